// End to end on corpus PDFs: a text stamp built for a real page, saved through the
// host, is found by pdftotext and drawn by pdftoppm where its position says.
#include <gtest/gtest.h>

#include <string>

#include "stamp/tstampitem.h"
#include "tests/render/rendertesthelp.h"
#include "tests/support/testsupport.h"

namespace {

using namespace orvtest;
using namespace rendertest;

struct TStampedPage {
    TDiff mDiff;
    std::string mText;
    int mCheckExit = -1;
};

// Stamps inText at inPosition on one page of a corpus file; renders the page before
// and after.
TStampedPage StampCorpusPage(const std::string& inFile, int inPage, int inPosition, const char* inText)
{
    TTempDir theDir;
    const std::string theBefore = theDir.File("before.pdf");
    const std::string theAfter = theDir.File("after.pdf");
    AVDoc theView = OpenTestDocument(CorpusPdf(inFile));
    PDDoc theDoc = AVDocGetPDDoc(theView);
    SaveDocument(theView, theBefore);
    TStampItem theItem;
    theItem.SetText(TString(inText));
    theItem.SetSize(28);
    theItem.SetPosition(inPosition);
    EXPECT_TRUE(StampPage(theItem, theDoc, inPage));
    SaveDocument(theView, theAfter);
    CloseTestDocument(theView);

    TStampedPage theResult;
    theResult.mDiff = DiffImages(RenderPage(theBefore, inPage, 36), RenderPage(theAfter, inPage, 36));
    theResult.mText = PageText(theAfter, inPage);
    theResult.mCheckExit = RunCommand({"qpdf", "--check", theAfter}).mExitCode;
    return theResult;
}

int PageRotation(const std::string& inFile, int inPage)
{
    AVDoc theView = OpenTestDocument(CorpusPdf(inFile));
    PDPage thePage = PDDocAcquirePage(AVDocGetPDDoc(theView), inPage);
    const int theRotation = PDPageGetRotate(thePage);
    PDPageRelease(thePage);
    CloseTestDocument(theView);
    return theRotation;
}

struct TE2ECase {
    const char* mFile;
    int mPage;
    int mRotation;  // as the host reports it, to be sure the case tests what it says
};

class RenderE2ETest : public ::testing::TestWithParam<TE2ECase> {
protected:
    void SetUp() override { TestHostInit(); }
};

TEST_P(RenderE2ETest, StampShowsItsTextWhereItsPositionSays)
{
    const TE2ECase& theCase = GetParam();
    ASSERT_EQ(PageRotation(theCase.mFile, theCase.mPage), theCase.mRotation);
    const char* const kNames[4] = {"top", "bottom", "diag-topleft", "diag-bottomleft"};
    for (int thePosition = 0; thePosition < 4; ++thePosition) {
        SCOPED_TRACE(std::string(theCase.mFile) + " " + kNames[thePosition]);
        const TStampedPage theStamped =
            StampCorpusPage(theCase.mFile, theCase.mPage, thePosition, "ORV %g/%G STAMPED WITH A LONGER LINE");
        EXPECT_EQ(theStamped.mCheckExit, 0);
        // pdftotext splits a slanted line into pieces; the straight ones come whole.
        if (thePosition < 2) {
            EXPECT_NE(theStamped.mText.find("STAMPED WITH A LONGER LINE"), std::string::npos) << theStamped.mText;
        }
        const TDiff& theDiff = theStamped.mDiff;
        ASSERT_GT(theDiff.mCount, 100);
        switch (thePosition) {
        case 0:
            EXPECT_LT(theDiff.mCenterY, 0.12);
            EXPECT_NEAR(theDiff.mCenterX, 0.5, 0.15);
            break;
        case 1:
            EXPECT_GT(theDiff.mCenterY, 0.88);
            EXPECT_NEAR(theDiff.mCenterX, 0.5, 0.15);
            break;
        case 2:
            // From the top left down to the bottom right, through the middle.
            EXPECT_NEAR(theDiff.mCenterY, 0.5, 0.12);
            EXPECT_NEAR(theDiff.mCenterX, 0.5, 0.12);
            EXPECT_LT(theDiff.mLeftHalfY + 0.1, theDiff.mRightHalfY);
            break;
        default:
            EXPECT_NEAR(theDiff.mCenterY, 0.5, 0.12);
            EXPECT_NEAR(theDiff.mCenterX, 0.5, 0.12);
            EXPECT_GT(theDiff.mLeftHalfY, theDiff.mRightHalfY + 0.1);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CorpusPages, RenderE2ETest,
                         ::testing::Values(TE2ECase{"minimal-F1-helvetica-qpdf.pdf", 0, 0},
                                           TE2ECase{"pagelabels-11p-apex.pdf", 3, 0},
                                           TE2ECase{"rotate-0-90-180-270-360-pypdf.pdf", 0, 90},
                                           TE2ECase{"rotate-0-90-180-270-360-pypdf.pdf", 1, 180},
                                           TE2ECase{"rotate-0-90-180-270-360-pypdf.pdf", 2, 270}));

TEST(RenderE2E, ExpandedCodesAppearInTheText)
{
    TestHostInit();
    const TStampedPage theStamped = StampCorpusPage("pagelabels-11p-apex.pdf", 6, 1, "Page %g of %G");
    EXPECT_NE(theStamped.mText.find("Page 7 of 11"), std::string::npos) << theStamped.mText;
}

}  // namespace
