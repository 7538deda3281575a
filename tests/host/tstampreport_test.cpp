// A reported run reads each page's boxes and rotation once and answers the plug-in's
// PDPageGetMediaBox, PDPageGetCropBox and PDPageGetRotate from there: the answers are
// the ones the page procedures give outside a report, whatever the page tree gives
// each page and in whatever order the pages are asked.
#include "host/hoststampreport.h"

#include "tests/host/hosttesthelp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orvtest;

struct TBoxes {
    ASFixedRect mMedia;
    ASFixedRect mCrop;
    ASInt32 mRotate;
};

TBoxes BoxesOf(PDDoc inDoc, ASInt32 inIndex)
{
    TBoxes theBoxes{};
    PDPage thePage = PDDocAcquirePage(inDoc, inIndex);
    PDPageGetMediaBox(thePage, &theBoxes.mMedia);
    PDPageGetCropBox(thePage, &theBoxes.mCrop);
    theBoxes.mRotate = PDPageGetRotate(thePage);
    PDPageRelease(thePage);
    return theBoxes;
}

void ExpectSame(const TBoxes& inGot, const TBoxes& inWanted, ASInt32 inIndex)
{
    for (const auto& [theGot, theWanted] : {std::pair{inGot.mMedia, inWanted.mMedia}, std::pair{inGot.mCrop, inWanted.mCrop}}) {
        EXPECT_EQ(theGot.left, theWanted.left) << "page " << inIndex + 1;
        EXPECT_EQ(theGot.bottom, theWanted.bottom) << "page " << inIndex + 1;
        EXPECT_EQ(theGot.right, theWanted.right) << "page " << inIndex + 1;
        EXPECT_EQ(theGot.top, theWanted.top) << "page " << inIndex + 1;
    }
    EXPECT_EQ(inGot.mRotate, inWanted.mRotate) << "page " << inIndex + 1;
}

// Objects 1 catalog, 2 font, 3 content; then the tree from object 4.
struct TTree {
    std::vector<std::string> mObjects{"<< /Type /Catalog /Pages 4 0 R >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      "<< /Length 0 >>\nstream\n\nendstream"};
    int Add(const std::string& inBody)
    {
        mObjects.push_back(inBody);
        return static_cast<int>(mObjects.size());
    }
};

std::string Ref(int inObject) { return std::to_string(inObject) + " 0 R"; }

std::string PageBody(int inParent, const std::string& inOwn)
{
    return "<< /Type /Page /Parent " + Ref(inParent) + " " + inOwn +
           " /Resources << /Font << /F1 2 0 R >> >> /Contents 3 0 R >>";
}

// Nodes at several levels give boxes and rotations; pages take some and override
// others (a media box of their own clips the crop box they inherit).
std::vector<std::string> BranchingTree()
{
    TTree theTree;
    // 4 root, 5 node A, 6 node B, 7 node C (below B), pages from 8.
    theTree.Add("<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 5 /MediaBox [0 0 600 800] /Rotate 90 >>");
    theTree.Add("<< /Type /Pages /Parent 4 0 R /Kids [8 0 R 9 0 R] /Count 2 /CropBox [50 50 550 750] >>");
    theTree.Add("<< /Type /Pages /Parent 4 0 R /Kids [7 0 R 10 0 R 11 0 R] /Count 3 /Rotate 0 /MediaBox [0 0 500 500] >>");
    theTree.Add("<< /Type /Pages /Parent 6 0 R /Kids [12 0 R] /Count 1 /CropBox [10 10 400 400] /Rotate 270 >>");
    theTree.Add(PageBody(5, ""));
    theTree.Add(PageBody(5, "/Rotate 180 /MediaBox [0 0 300 300]"));
    theTree.Add(PageBody(6, ""));
    theTree.Add(PageBody(6, "/CropBox [0 0 100 100] /Rotate -90"));
    theTree.Add(PageBody(7, "/MediaBox [5 5 450 450]"));
    return theTree.mObjects;
}

// A chain of 70 nodes, each with a page and the next node: the pages deep down are
// further from the root than boxes are looked for, and share their way up with
// pages nearer the root.
std::vector<std::string> DeepTree()
{
    constexpr int kDepth = 70;
    TTree theTree;
    const int theFirstNode = 4, theFirstPage = theFirstNode + kDepth;
    for (int i = 0; i < kDepth; ++i) {
        std::string theKids = Ref(theFirstPage + i) + (i + 1 < kDepth ? " " + Ref(theFirstNode + i + 1) : "");
        std::string theOwn = i == 0 ? "/MediaBox [0 0 400 400] /Rotate 90" : (i == 9 ? "/CropBox [20 20 380 380]" : "");
        theTree.Add("<< /Type /Pages " + (i > 0 ? "/Parent " + Ref(theFirstNode + i - 1) + " " : std::string()) +
                    "/Kids [" + theKids + "] /Count " + std::to_string(kDepth - i) + " " + theOwn + " >>");
    }
    for (int i = 0; i < kDepth; ++i) theTree.Add(PageBody(theFirstNode + i, ""));
    return theTree.mObjects;
}

TEST(StampReportTest, ReportedPagesHaveTheBoxesTheirTreeGivesThem)
{
    TTempDir theDir;
    struct TCase {
        const char* mName;
        std::vector<std::string> mObjects;
        std::vector<ASInt32> mOrder;  // the pages asked, in this order (from 0)
    };
    const std::vector<TCase> theCases{
        {"nodes at several levels", BranchingTree(), {0, 1, 2, 3, 4, 4, 2}},
        {"a chain deeper than boxes are looked for, the deepest page first", DeepTree(), {69, 29, 65, 64, 63, 0, 9, 69}},
        {"the same chain from the root down", DeepTree(), {0, 9, 10, 63, 64, 65, 69}},
    };
    for (const TCase& theCase : theCases) {
        SCOPED_TRACE(theCase.mName);
        const std::string thePath = theDir.File("tree.pdf");
        WriteRawPdf(thePath, theCase.mObjects);
        PDDoc theDoc = OpenPDDoc(thePath);
        std::vector<TBoxes> theWanted;
        for (ASInt32 i = 0; i < PDDocGetNumPages(theDoc); ++i) theWanted.push_back(BoxesOf(theDoc, i));
        HostBeginStampReport(theDoc, THostReportInput());
        for (ASInt32 theIndex : theCase.mOrder) {
            ASSERT_LT(static_cast<size_t>(theIndex), theWanted.size());
            ExpectSame(BoxesOf(theDoc, theIndex), theWanted[static_cast<size_t>(theIndex)], theIndex);
        }
        const THostStampReport theReport = HostEndStampReport(theDoc);
        EXPECT_TRUE(theReport.mPages.empty()) << "pages no stamp went on are not in the report";
        PDDocClose(theDoc);
    }
}

}  // namespace
