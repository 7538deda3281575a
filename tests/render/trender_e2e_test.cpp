// End to end on corpus PDFs: a text stamp built for a real page, saved through the
// host, is found by pdftotext and drawn by pdftoppm where its position says.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>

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

void PrintTo(const TE2ECase& inCase, std::ostream* outStream)
{
    *outStream << inCase.mFile << " page " << inCase.mPage + 1;
}

const char* const kPositionNames[4] = {"Top", "Bottom", "DiagonalFromTopLeft", "DiagonalFromBottomLeft"};

// A case and one of the four positions.
using TE2EParam = std::tuple<TE2ECase, int>;

// "rotate_0_90_180_270_360_pypdf_Page2_Rotate180_Bottom": file, page, rotation and position.
std::string E2EName(const ::testing::TestParamInfo<TE2EParam>& inInfo)
{
    const TE2ECase& theCase = std::get<0>(inInfo.param);
    std::string theFile = theCase.mFile;
    theFile = theFile.substr(0, theFile.rfind('.'));
    for (char& theChar : theFile) {
        if (!std::isalnum(static_cast<unsigned char>(theChar))) theChar = '_';
    }
    return theFile + "_Page" + std::to_string(theCase.mPage + 1) + "_Rotate" + std::to_string(theCase.mRotation) + "_" +
           kPositionNames[std::get<1>(inInfo.param)];
}

class RenderE2ETest : public ::testing::TestWithParam<TE2EParam> {
protected:
    void SetUp() override
    {
        ORV_SKIP_WITHOUT_CORPUS();
        TestHostInit();
    }
};

TEST_P(RenderE2ETest, StampShowsItsTextWhereItsPositionSays)
{
    const TE2ECase& theCase = std::get<0>(GetParam());
    const int thePosition = std::get<1>(GetParam());
    ASSERT_EQ(PageRotation(theCase.mFile, theCase.mPage), theCase.mRotation);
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

INSTANTIATE_TEST_SUITE_P(CorpusPages, RenderE2ETest,
                         ::testing::Combine(::testing::Values(TE2ECase{"minimal-F1-helvetica-qpdf.pdf", 0, 0},
                                                              TE2ECase{"pagelabels-11p-apex.pdf", 3, 0},
                                                              TE2ECase{"rotate-0-90-180-270-360-pypdf.pdf", 0, 90},
                                                              TE2ECase{"rotate-0-90-180-270-360-pypdf.pdf", 1, 180},
                                                              TE2ECase{"rotate-0-90-180-270-360-pypdf.pdf", 2, 270}),
                                            ::testing::Range(0, 4)),
                         E2EName);

TEST(RenderE2E, ExpandedCodesAppearInTheText)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TestHostInit();
    const TStampedPage theStamped = StampCorpusPage("pagelabels-11p-apex.pdf", 6, 1, "Page %g of %G");
    EXPECT_NE(theStamped.mText.find("Page 7 of 11"), std::string::npos) << theStamped.mText;
}

}  // namespace
