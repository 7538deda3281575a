// The stamps of one run on pages whose content saves and restores in pairs, and on
// pages that do not: what is drawn and read back (pdftoppm, pdftotext), how many
// stamp streams each page gets, a second run over the first, and Undo of both and
// of a file stamped before stamps were joined.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/testsupport.h"

namespace {

constexpr int kPages = 3;

// A page's own content: a line of text and a grey box, then what makes it
// unpaired. An unmatched Q followed by a tiny clip is what hides a stamp drawn
// after it when the stamp has no bracket of its own.
struct TContentCase {
    const char* mName;
    const char* mContent;
    bool mBalanced;
    // Readers stop drawing a page at a Q with nothing to restore: with a bracket per
    // item, every stamp but the page's last overlay is still drawn before it.
    bool mLastOverlayLost;
};
const TContentCase kContents[] = {
    {"balanced", "BT /F1 12 Tf 72 500 Td (Body text) Tj ET q 0.8 g 200 350 200 100 re f Q", true, false},
    {"extra q", "BT /F1 12 Tf 72 500 Td (Body text) Tj ET q 0.8 g 200 350 200 100 re f 0 0 1 1 re W n", false, false},
    {"extra Q", "BT /F1 12 Tf 72 500 Td (Body text) Tj ET Q 0 0 1 1 re W n", false, true},
};

// The two items' layers: overlay or underlay.
struct TLayerCase {
    const char* mName;
    bool mFirstUnder;
    bool mSecondUnder;
};
const TLayerCase kLayers[] = {
    {"overlays", false, false},
    {"underlays", true, true},
    {"underlay and overlay", true, false},
};

std::string PdfText(const std::string& inPdf) { return orvtest::RunCommand({"pdftotext", "-q", inPdf, "-"}).mStdout; }

bool QpdfCheckClean(const std::string& inPdf)
{
    const orvtest::TCommandResult theCheck = orvtest::RunCommand({"qpdf", "--check", inPdf});
    return theCheck.mExitCode == 0 && theCheck.mStderr.empty();
}

// Page 2 rendered in grey at 36 dpi (306 x 396 pixels for 612 x 792 points).
struct TRender {
    int mWidth = 0, mHeight = 0;
    std::string mPixels;
    // Whether anything dark is drawn inside the box, in points from the bottom left.
    bool InkIn(double inLeft, double inBottom, double inRight, double inTop) const
    {
        const double theScale = 36.0 / 72.0;
        for (int y = static_cast<int>(mHeight - inTop * theScale); y < mHeight - inBottom * theScale; ++y) {
            for (int x = static_cast<int>(inLeft * theScale); x < inRight * theScale; ++x) {
                if (x >= 0 && y >= 0 && x < mWidth && y < mHeight &&
                    static_cast<unsigned char>(mPixels[static_cast<size_t>(y * mWidth + x)]) < 128)
                    return true;
            }
        }
        return false;
    }
};

TRender RenderPage2(const std::string& inPdf, const orvtest::TTempDir& inDir)
{
    const std::string theRoot = inDir.File("render");
    orvtest::RunCommand({"pdftoppm", "-q", "-gray", "-r", "36", "-f", "2", "-l", "2", "-singlefile", inPdf, theRoot});
    const std::string theBytes = orvtest::ReadFileBytes(theRoot + ".pgm");
    TRender theRender;
    std::istringstream theHeader(theBytes);
    std::string theMagic;
    int theMax = 0;
    theHeader >> theMagic >> theRender.mWidth >> theRender.mHeight >> theMax;
    if (theMagic == "P5" && theRender.mWidth > 0)
        theRender.mPixels = theBytes.substr(static_cast<size_t>(theHeader.tellg()) + 1);
    return theRender;
}

// How many stamp streams the file holds: each carries the undo mark in its
// dictionary, which the writer leaves in the clear.
int MarkedStreams(const std::string& inPdf)
{
    const std::string theBytes = orvtest::ReadFileBytes(inPdf);
    int theCount = 0;
    for (size_t theAt = theBytes.find("/UndoLevel"); theAt != std::string::npos;
         theAt = theBytes.find("/UndoLevel", theAt + 1))
        ++theCount;
    return theCount;
}

// Two text items, one at the bottom and one at the top, both centred (inLeft false)
// or both at the left.
std::string WriteStamps(const orvtest::TTempDir& inDir, const char* inName, const char* inBottom, const char* inTop,
                        const TLayerCase& inLayers, bool inLeft)
{
    const std::string thePath = inDir.File(inName);
    std::ofstream theFile(thePath);
    theFile << "Begin_Options\nVersion (2)\nEnd_Options\n";
    const struct {
        const char* mText;
        const char* mPosition;
        bool mUnder;
    } kItems[] = {{inBottom, "bottom", inLayers.mFirstUnder}, {inTop, "top", inLayers.mSecondUnder}};
    for (const auto& theItem : kItems) {
        theFile << "Begin_Message\nType (Text)\nText (" << theItem.mText << ")\nPosition (" << theItem.mPosition
                << ")\nJustification (" << (inLeft ? "left" : "center") << ")\nSize (14)\nUnderlay ("
                << (theItem.mUnder ? "yes" : "no") << ")\nEnd_Message\n";
    }
    return thePath;
}

// Where the stamps of WriteStamps land on a page of 612 x 792 points.
struct TBox {
    double mLeft, mBottom, mRight, mTop;
};
constexpr TBox kBottomCentre{250, 0, 362, 60};
constexpr TBox kTopCentre{250, 732, 362, 792};
constexpr TBox kBottomLeft{0, 0, 120, 60};
constexpr TBox kTopLeft{0, 732, 120, 792};
constexpr TBox kBodyText{72, 495, 150, 515};

bool Drawn(const TRender& inRender, const TBox& inBox)
{
    return inRender.InkIn(inBox.mLeft, inBox.mBottom, inBox.mRight, inBox.mTop);
}

bool Has(const std::string& inText, const char* inWord) { return inText.find(inWord) != std::string::npos; }

class RunStampsTest : public ::testing::Test {
protected:
    std::string Stamp(const std::string& inInput, const std::string& inStamps, const char* inOutput)
    {
        const std::string theOutput = mDir.File(inOutput);
        const orvtest::TCommandResult theRun =
            orvtest::RunOrvelle({"stamp", inInput, "--stamp-file", inStamps, "-o", theOutput, "--quiet"});
        EXPECT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
        return theOutput;
    }
    std::string Undo(const std::string& inInput, const char* inOutput)
    {
        const std::string theOutput = mDir.File(inOutput);
        const orvtest::TCommandResult theRun = orvtest::RunOrvelle({"undo", inInput, "-o", theOutput, "--quiet"});
        EXPECT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
        return theOutput;
    }

    orvtest::TTempDir mDir;
};

TEST_F(RunStampsTest, PagesOfEachKindWithEachLayerStampSecondRunAndUndo)
{
    for (const TContentCase& theContent : kContents) {
        for (const TLayerCase& theLayers : kLayers) {
            const std::string theCase = std::string(theContent.mName) + ", " + theLayers.mName;
            const bool theSecondLost = theContent.mLastOverlayLost && !theLayers.mSecondUnder;
            const std::string theInput = mDir.File("in.pdf");
            orvtest::WriteSimplePdf(theInput, kPages, theContent.mContent);
            const std::string theOriginalText = PdfText(theInput);
            const TRender theOriginal = RenderPage2(theInput, mDir);
            ASSERT_TRUE(Drawn(theOriginal, kBodyText)) << theCase;

            const std::string theFirst = Stamp(
                theInput, WriteStamps(mDir, "first.txt", "Alpha %g", "Bravo %g", theLayers, false), "first.pdf");
            EXPECT_TRUE(QpdfCheckClean(theFirst)) << theCase;
            const std::string theFirstText = PdfText(theFirst);
            EXPECT_TRUE(Has(theFirstText, "Body text")) << theCase;
            EXPECT_TRUE(Has(theFirstText, "Alpha 2")) << theCase;
            EXPECT_TRUE(theSecondLost || Has(theFirstText, "Bravo 2")) << theCase;
            const TRender theFirstRender = RenderPage2(theFirst, mDir);
            EXPECT_TRUE(Drawn(theFirstRender, kBodyText)) << theCase;
            EXPECT_TRUE(Drawn(theFirstRender, kBottomCentre)) << theCase;
            EXPECT_TRUE(theSecondLost || Drawn(theFirstRender, kTopCentre)) << theCase;
            // A balanced page gets one stream per side the run draws on; any other
            // page one per item.
            const int theSides = theLayers.mFirstUnder == theLayers.mSecondUnder ? 1 : 2;
            EXPECT_EQ(MarkedStreams(theFirst), kPages * (theContent.mBalanced ? theSides : 2)) << theCase;

            // A second run over the first: the first run's stamps all show (its
            // brackets are inside this run's); Undo takes this run's off again.
            const std::string theSecond = Stamp(
                theFirst, WriteStamps(mDir, "second.txt", "Charlie %g", "Delta %g", theLayers, true), "second.pdf");
            EXPECT_TRUE(QpdfCheckClean(theSecond)) << theCase;
            const std::string theSecondText = PdfText(theSecond);
            for (const char* theWord : {"Alpha 2", "Bravo 2", "Charlie 2", "Body text"})
                EXPECT_TRUE(Has(theSecondText, theWord)) << theCase << ": " << theWord;
            EXPECT_TRUE(theSecondLost || Has(theSecondText, "Delta 2")) << theCase;
            const TRender theSecondRender = RenderPage2(theSecond, mDir);
            for (const TBox& theBox : {kBodyText, kBottomCentre, kTopCentre, kBottomLeft})
                EXPECT_TRUE(Drawn(theSecondRender, theBox)) << theCase << " at " << theBox.mLeft << " " << theBox.mBottom;
            EXPECT_TRUE(theSecondLost || Drawn(theSecondRender, kTopLeft)) << theCase;
            EXPECT_EQ(MarkedStreams(theSecond), kPages * (theContent.mBalanced ? theSides : 2)) << theCase;

            const std::string theSecondUndone = Undo(theSecond, "second-undone.pdf");
            EXPECT_TRUE(QpdfCheckClean(theSecondUndone)) << theCase;
            const std::string theSecondUndoneText = PdfText(theSecondUndone);
            EXPECT_FALSE(Has(theSecondUndoneText, "Charlie") || Has(theSecondUndoneText, "Delta")) << theCase;
            for (const char* theWord : {"Alpha 2", "Bravo 2", "Body text"})
                EXPECT_TRUE(Has(theSecondUndoneText, theWord)) << theCase << ": " << theWord;
            if (!theSecondLost) {
                EXPECT_EQ(theSecondUndoneText, theFirstText) << theCase;
            }

            // Undo of the first run gives the pages back as they were.
            const std::string theUndone = Undo(theFirst, "undone.pdf");
            EXPECT_TRUE(QpdfCheckClean(theUndone)) << theCase;
            EXPECT_EQ(PdfText(theUndone), theOriginalText) << theCase;
            EXPECT_EQ(RenderPage2(theUndone, mDir).mPixels, theOriginal.mPixels) << theCase;
        }
    }
}

// A file stamped by a run that gave every item its own bracket and stream: Undo
// takes both of the run's streams off, and a new run stamps over it.
TEST_F(RunStampsTest, FileWithAStreamPerItemUndoesAndStampsAgain)
{
    const std::string theBody = "BT /F1 12 Tf 72 500 Td (Body text) Tj ET";
    auto theStream = [](const std::string& inBytes, bool inMarked) {
        return "<< /Length " + std::to_string(inBytes.size()) + (inMarked ? " /UndoLevel 1" : "") + " >>\nstream\n" +
               inBytes + "\nendstream";
    };
    const std::string theInput = mDir.File("older.pdf");
    // q q S Q T1 Q T2, the two stamps marked.
    orvtest::WriteRawPdf(
        theInput,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
         "/Contents [5 0 R 5 0 R 7 0 R 6 0 R 8 0 R 6 0 R 9 0 R] /SaveStreams << /q 5 0 R /Q 6 0 R >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", theStream(" q ", false), theStream(" Q ", false),
         theStream(theBody, false),
         theStream(" q BT /F1 14 Tf 250 30 Td (Older one) Tj ET Q", true),
         theStream(" q BT /F1 14 Tf 450 760 Td (Older two) Tj ET Q", true)});
    const std::string theStampedText = PdfText(theInput);
    ASSERT_NE(theStampedText.find("Older two"), std::string::npos);

    const std::string theUndone = Undo(theInput, "older-undone.pdf");
    EXPECT_TRUE(QpdfCheckClean(theUndone));
    const std::string theUndoneText = PdfText(theUndone);
    EXPECT_NE(theUndoneText.find("Body text"), std::string::npos);
    EXPECT_EQ(theUndoneText.find("Older"), std::string::npos);

    const std::string theAgain = Stamp(theInput, WriteStamps(mDir, "again.txt", "Echo", "Foxtrot", kLayers[0], false),
                                       "older-again.pdf");
    EXPECT_TRUE(QpdfCheckClean(theAgain));
    const std::string theAgainText = PdfText(theAgain);
    for (const char* theWord : {"Older one", "Older two", "Echo", "Foxtrot", "Body text"})
        EXPECT_NE(theAgainText.find(theWord), std::string::npos) << theWord;
    EXPECT_EQ(MarkedStreams(theAgain), 1) << "the older two lost their marks; this run made one";
    EXPECT_EQ(PdfText(Undo(theAgain, "older-again-undone.pdf")), theStampedText);
}

}  // namespace
