// --preview end to end: the real CLI on small documents made here, one per turn
// of the page. The picture shows the page as the saved result shows it (compared
// with pdftoppm's rendering of that result), the marks sit where the run says its
// stamps are, and nothing but the pictures is written: the input keeps its bytes
// and its time, no temporary file stays behind.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QColor>
#include <QImage>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A page of 612 x 792 with a crop box off the origin, turned by inRotate, with a
// line of body text; inPages of them.
void WritePages(const std::string& inPath, int inRotate, int inPages)
{
    QPDF theQPDF;
    theQPDF.emptyPDF();
    QPDFObjectHandle theFont = theQPDF.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    for (int i = 0; i < inPages; ++i) {
        QPDFObjectHandle thePage = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] /CropBox [20 30 590 770] /Rotate " + std::to_string(inRotate) +
            " /Resources << /Font << >> >> >>");
        thePage.getKey("/Resources").getKey("/Font").replaceKey("/F1", theFont);
        thePage.replaceKey("/Contents", theQPDF.newStream("BT /F1 12 Tf 72 400 Td (Body text of the page) Tj ET"));
        theQPDF.addPage(theQPDF.makeIndirectObject(thePage), false);
    }
    QPDFWriter theWriter(theQPDF, inPath.c_str());
    theWriter.setStaticID(true);
    theWriter.write();
}

// A red text at the top of every page: red is a colour no mark takes next to it.
void WriteRedStamp(const std::string& inPath, const char* inText)
{
    std::ofstream theFile(inPath);
    theFile << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nName (red)\nText (" << inText
            << ")\nFont (Helvetica Bold)\nSize (36)\nColorSpace (DeviceRGB)\nRed (255)\nGreen (0)\nBlue (0)\n"
               "Position (top)\nJustification (center)\nEnd_Message\n";
}

bool IsRed(QRgb inPixel);

// A blue square image in the middle of every page and a red "TTT" at the top
// (T's ink meets its box but for the descent below the baseline).
void WriteTextAndImageStamps(const std::string& inPath)
{
    std::ofstream theFile(inPath);
    theFile << "Begin_Options\nVersion (2)\nEnd_Options\n"
               "Begin_Message\nName (image)\nType (Image)\nWidth (2)\nHeight (2)\nBitsPerComponent (8)\nScale (60)\n"
               "ColorSpace (DeviceRGB)\nFilter (ASCIIHexDecode)\nImageData\n"
               "Begin_Data\n0000FF0000FF0000FF0000FF>\nEnd_Data\nEnd_Message\n"
               "Begin_Message\nName (text)\nText (TTT)\nFont (Helvetica Bold)\nSize (40)\nColorSpace (DeviceRGB)\n"
               "Red (255)\nGreen (0)\nBlue (0)\nPosition (top)\nJustification (center)\nEnd_Message\n";
}

// The numbers of the first "KEY": [a, b, c, d] after inFrom in a JSON text.
std::vector<double> JsonBox(const std::string& inJson, const std::string& inKey, size_t inFrom = 0)
{
    const size_t theKey = inJson.find("\"" + inKey + "\"", inFrom);
    if (theKey == std::string::npos)
        return {};
    const size_t theOpen = inJson.find('[', theKey);
    const size_t theClose = inJson.find(']', theOpen);
    if (theOpen == std::string::npos || theClose == std::string::npos)
        return {};
    std::vector<double> theNumbers;
    std::string theList = inJson.substr(theOpen + 1, theClose - theOpen - 1);
    for (size_t theStart = 0; theStart < theList.size();) {
        const size_t theComma = std::min(theList.find(',', theStart), theList.size());
        theNumbers.push_back(std::atof(theList.substr(theStart, theComma - theStart).c_str()));
        theStart = theComma + 1;
    }
    return theNumbers;
}

bool IsBlue(QRgb inPixel) { return qBlue(inPixel) > 200 && qRed(inPixel) < 90 && qGreen(inPixel) < 90; }
// A mark: strongly coloured, and neither of the stamps' two colours.
bool IsMark(QRgb inPixel)
{
    const int theHigh = std::max({qRed(inPixel), qGreen(inPixel), qBlue(inPixel)});
    const int theLow = std::min({qRed(inPixel), qGreen(inPixel), qBlue(inPixel)});
    return theHigh - theLow > 120 && !IsRed(inPixel) && !IsBlue(inPixel);
}

bool IsRed(QRgb inPixel) { return qRed(inPixel) > 200 && qGreen(inPixel) < 90 && qBlue(inPixel) < 90; }


template <typename TTest>
QRect Extent(const QImage& inImage, TTest inTest)
{
    int theLeft = inImage.width(), theTop = inImage.height(), theRight = -1, theBottom = -1;
    for (int y = 0; y < inImage.height(); ++y)
        for (int x = 0; x < inImage.width(); ++x)
            if (inTest(inImage.pixel(x, y))) {
                theLeft = std::min(theLeft, x);
                theRight = std::max(theRight, x);
                theTop = std::min(theTop, y);
                theBottom = std::max(theBottom, y);
            }
    return theRight < 0 ? QRect() : QRect(QPoint(theLeft, theTop), QPoint(theRight, theBottom));
}

QImage ReadImage(const std::string& inPath) { return QImage(QString::fromStdString(inPath)); }

struct TFileState {
    std::string mBytes;
    struct timespec mTime {};
};
TFileState StateOf(const std::string& inPath)
{
    TFileState theState;
    theState.mBytes = orvtest::ReadFileBytes(inPath);
    struct stat theInfo;
    if (stat(inPath.c_str(), &theInfo) == 0)
        theState.mTime = theInfo.st_mtim;
    return theState;
}
bool Same(const TFileState& inA, const TFileState& inB)
{
    return inA.mBytes == inB.mBytes && inA.mTime.tv_sec == inB.mTime.tv_sec && inA.mTime.tv_nsec == inB.mTime.tv_nsec;
}

std::vector<std::string> FilesIn(const std::string& inFolder)
{
    std::vector<std::string> theNames;
    for (const fs::directory_entry& theEntry : fs::recursive_directory_iterator(inFolder))
        if (!theEntry.is_directory())
            theNames.push_back(fs::relative(theEntry.path(), inFolder).string());
    std::sort(theNames.begin(), theNames.end());
    return theNames;
}

class PreviewCliTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        mInput = mDir.File("in.pdf");
        WritePages(mInput, GetParam(), 3);
        mStamps = mDir.File("stamps.txt");
        WriteRedStamp(mStamps, "TOP TTT");
    }
    orvtest::TTempDir mDir;
    std::string mInput;
    std::string mStamps;
};

TEST_P(PreviewCliTest, ThePictureShowsThePageAsTheSavedResultDoes)
{
    const std::string theOut = mDir.File("out.pdf");
    const std::string thePicture = mDir.File("page.png");
    const orvtest::TCommandResult theRun =
        orvtest::RunOrvelle({"stamp", mInput, "--stamp-file", mStamps, "-o", theOut, "--preview", thePicture, "--preview-pages", "2"});
    ASSERT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
    EXPECT_NE(theRun.mStderr.find("preview of page 2 written to " + thePicture), std::string::npos) << theRun.mStderr;
    EXPECT_EQ(orvtest::RunCommand({"qpdf", "--check", theOut}).mExitCode, 0);
    const QImage thePreview = ReadImage(thePicture);
    ASSERT_FALSE(thePreview.isNull());
    EXPECT_EQ(std::max(thePreview.width(), thePreview.height()), 1000);

    // pdftoppm's picture of the saved page's crop box at the same size.
    const orvtest::TCommandResult theRender = orvtest::RunCommand(
        {"pdftoppm", "-png", "-cropbox", "-f", "2", "-l", "2", "-scale-to", "1000", "-singlefile", theOut, mDir.File("ref")});
    ASSERT_EQ(theRender.mExitCode, 0) << theRender.mStderr;
    const QImage theReference = ReadImage(mDir.File("ref.png"));
    ASSERT_FALSE(theReference.isNull());
    EXPECT_NEAR(theReference.width(), thePreview.width(), 1);
    EXPECT_NEAR(theReference.height(), thePreview.height(), 1);
    const QRect theShown = Extent(thePreview, IsRed);
    const QRect theSaved = Extent(theReference, IsRed);
    ASSERT_FALSE(theSaved.isEmpty()) << "the saved page has no red stamp";
    ASSERT_FALSE(theShown.isEmpty()) << "the preview has no red stamp";
    EXPECT_NEAR(theShown.left(), theSaved.left(), 2);
    EXPECT_NEAR(theShown.right(), theSaved.right(), 2);
    EXPECT_NEAR(theShown.top(), theSaved.top(), 2);
    EXPECT_NEAR(theShown.bottom(), theSaved.bottom(), 2);
}

TEST_P(PreviewCliTest, APreviewAloneWritesThePicturesOnly)
{
    const TFileState theBefore = StateOf(mInput);
    const std::string theFolder = mDir.File("pictures");
    fs::create_directory(theFolder);
    const orvtest::TCommandResult theRun = orvtest::RunOrvelle({"stamp", mInput, "--stamp-file", mStamps, "--preview", theFolder});
    ASSERT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
    // The first and the last page stamped, and nothing else anywhere.
    EXPECT_EQ(FilesIn(mDir.Path()),
              (std::vector<std::string>{"in.pdf", "pictures/page-1.png", "pictures/page-3.png", "stamps.txt"}));
    EXPECT_TRUE(Same(StateOf(mInput), theBefore));
    for (const char* theName : {"pictures/page-1.png", "pictures/page-3.png"}) {
        const QImage thePicture = ReadImage(mDir.File(theName));
        ASSERT_FALSE(thePicture.isNull()) << theName;
        EXPECT_FALSE(Extent(thePicture, IsRed).isEmpty()) << theName << ": the stamp is not drawn";
        // The stamp's box is marked, inside the crop box's line along the edge.
        const QRect theMarks = Extent(thePicture.copy(thePicture.rect().adjusted(6, 6, -6, -6)), IsMark);
        EXPECT_FALSE(theMarks.isEmpty()) << theName << ": no stamp box marked";
        // A turned page is drawn turned: its longer side is the page's height, or
        // across for a quarter turn.
        const bool theAcross = GetParam() % 180 != 0;
        EXPECT_EQ(thePicture.width() > thePicture.height(), theAcross) << theName;
    }
}

TEST_P(PreviewCliTest, EachStampIsDrawnWhereTheRunReportsItsBoxAndMarkedThere)
{
    const std::string theStamps = mDir.File("two.txt");
    WriteTextAndImageStamps(theStamps);
    const std::string thePicture = mDir.File("page.png");
    const orvtest::TCommandResult theRun = orvtest::RunOrvelle(
        {"stamp", mInput, "--stamp-file", theStamps, "--dry-run", "--json", "--preview", thePicture, "--preview-pages", "2"});
    ASSERT_TRUE(theRun.mExitCode == 0 || theRun.mExitCode == 3) << theRun.mStderr << theRun.mStdout;
    const QImage thePreview = ReadImage(thePicture);
    ASSERT_FALSE(thePreview.isNull()) << theRun.mStderr;

    // The page as shown: its crop box turned; pixels per point of the picture.
    const std::vector<double> theCrop = JsonBox(theRun.mStdout, "crop_box");
    ASSERT_EQ(theCrop.size(), 4u) << theRun.mStdout;
    const bool theAcross = GetParam() % 180 != 0;
    const double theShownWidth = theAcross ? theCrop[3] - theCrop[1] : theCrop[2] - theCrop[0];
    const double theScale = thePreview.width() / theShownWidth;

    struct TStampCheck {
        const char* mItem;
        bool (*mInk)(QRgb);
        bool mDescends;  // text: the box reaches below the baseline, the ink of a T does not
    };
    for (const TStampCheck& theCheck : {TStampCheck{"\"name\":\"text\"", IsRed, true},
                                        TStampCheck{"\"name\":\"image\"", IsBlue, false}}) {
        const size_t theItem = theRun.mStdout.find(theCheck.mItem);
        ASSERT_NE(theItem, std::string::npos) << theCheck.mItem << " in " << theRun.mStdout;
        const std::vector<double> theView = JsonBox(theRun.mStdout, "view_box", theItem);
        ASSERT_EQ(theView.size(), 4u) << theRun.mStdout;
        // [left, top, right, bottom] on the shown page, in points.
        const QRect theInk = Extent(thePreview, theCheck.mInk);
        ASSERT_FALSE(theInk.isEmpty()) << theCheck.mItem;
        SCOPED_TRACE(std::string(theCheck.mItem) + " ink " + std::to_string(theInk.left()) + "," +
                     std::to_string(theInk.top()) + " " + std::to_string(theInk.right()) + "," +
                     std::to_string(theInk.bottom()));
        EXPECT_NEAR(theInk.left(), theView[0] * theScale, 2.5);
        EXPECT_NEAR(theInk.right() + 1, theView[2] * theScale, 2.5);
        EXPECT_NEAR(theInk.top(), theView[1] * theScale, 2.5);
        if (theCheck.mDescends) {
            EXPECT_LT(theInk.bottom() + 1, theView[3] * theScale);
            EXPECT_GT(theInk.bottom() + 1, theView[3] * theScale - 0.25 * 40 * theScale);
        } else {
            EXPECT_NEAR(theInk.bottom() + 1, theView[3] * theScale, 2.5);
        }
        // The mark runs along the box: on the middle of its top edge, within a pixel or two.
        const int theX = static_cast<int>((theView[0] + theView[2]) / 2 * theScale);
        const int theY = static_cast<int>(theView[1] * theScale);
        bool theMarked = false;
        for (int y = theY - 2; y <= theY + 2; ++y)
            for (int x = theX - 2; x <= theX + 2; ++x)
                theMarked = theMarked || (thePreview.valid(x, y) && IsMark(thePreview.pixel(x, y)));
        EXPECT_TRUE(theMarked) << "no mark at " << theX << "," << theY;
    }
}

TEST(PreviewCliFindings, TextAStampHidesIsHatchedWhereTheRunSaysItIs)
{
    orvtest::TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    {
        QPDF theQPDF;
        theQPDF.emptyPDF();
        QPDFObjectHandle thePage = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
            "/BaseFont /Helvetica >> >> >> >>");
        thePage.replaceKey("/Contents", theQPDF.newStream("BT /F1 30 Tf 200 745 Td (HIDDEN WORDS) Tj ET"));
        theQPDF.addPage(theQPDF.makeIndirectObject(thePage), false);
        QPDFWriter theWriter(theQPDF, theInput.c_str());
        theWriter.write();
    }
    const std::string theStamps = theDir.File("stamps.txt");
    WriteRedStamp(theStamps, "OVER THE TOP LINE");
    const std::string thePicture = theDir.File("page.png");
    const orvtest::TCommandResult theRun =
        orvtest::RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "--dry-run", "--json", "--preview", thePicture});
    ASSERT_EQ(theRun.mExitCode, 3) << theRun.mStderr << theRun.mStdout;
    const size_t theFinding = theRun.mStdout.find("\"hides-text\"", theRun.mStdout.find("\"findings\":[{"));
    ASSERT_NE(theFinding, std::string::npos) << theRun.mStdout;
    const std::vector<double> theArea = JsonBox(theRun.mStdout, "box", theFinding);
    ASSERT_EQ(theArea.size(), 4u) << theRun.mStdout;
    const QImage theImage = ReadImage(thePicture);
    ASSERT_FALSE(theImage.isNull());
    // Unturned, uncropped: a point's pixel is its distance from the top left.
    const double theScale = theImage.height() / 792.0;
    const QRect theHatch(QPoint(static_cast<int>(theArea[0] * theScale) + 3, static_cast<int>((792 - theArea[3]) * theScale) + 3),
                         QPoint(static_cast<int>(theArea[2] * theScale) - 3, static_cast<int>((792 - theArea[1]) * theScale) - 3));
    ASSERT_TRUE(theHatch.isValid());
    int theMarked = 0;
    for (int y = theHatch.top(); y <= theHatch.bottom(); ++y)
        for (int x = theHatch.left(); x <= theHatch.right(); ++x)
            theMarked += IsMark(theImage.pixel(x, y)) ? 1 : 0;
    // Hatched: a good part of the area, not all of it (the text stays readable).
    const int theAll = theHatch.width() * theHatch.height();
    EXPECT_GT(theMarked, theAll / 20) << theMarked << " of " << theAll;
    EXPECT_LT(theMarked, theAll / 2) << theMarked << " of " << theAll;
}

INSTANTIATE_TEST_SUITE_P(Turns, PreviewCliTest, ::testing::Values(0, 90, 180, 270),
                         [](const ::testing::TestParamInfo<int>& inInfo) { return "Rotate" + std::to_string(inInfo.param); });

struct TRefusal {
    const char* mName;
    std::vector<std::string> mArgs;  // after "stamp IN --stamp-file S"
    int mExit;
    const char* mSays;
};

TEST(PreviewCliRefusals, WrongRequestsFailBeforeAnythingIsWritten)
{
    orvtest::TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    WritePages(theInput, 0, 2);
    const std::string theStamps = theDir.File("stamps.txt");
    WriteRedStamp(theStamps, "X");
    const TFileState theBefore = StateOf(theInput);
    const TRefusal theCases[] = {
        {"not a page", {"--preview", theDir.File("a.png"), "--preview-pages", "1,x"}, 2, "'x' is not a page number"},
        {"page zero", {"--preview", theDir.File("a.png"), "--preview-pages", "0"}, 2, "'0' is not a page number"},
        {"a file for two pages", {"--preview", theDir.File("a.png"), "--preview-pages", "1,2"}, 2, "takes one page"},
        {"pages without preview", {"--preview-pages", "1", "-o", theDir.File("out.pdf")}, 2, "without --preview"},
        {"beyond the document", {"--preview", theDir.File("a.png"), "--preview-pages", "-3"}, 1, "the document has 2 pages"},
        {"no such folder", {"--preview", theDir.File("none/a.png")}, 1, "does not exist"},
    };
    for (const TRefusal& theCase : theCases) {
        std::vector<std::string> theArgs{"stamp", theInput, "--stamp-file", theStamps};
        theArgs.insert(theArgs.end(), theCase.mArgs.begin(), theCase.mArgs.end());
        const orvtest::TCommandResult theRun = orvtest::RunOrvelle(theArgs);
        EXPECT_EQ(theRun.mExitCode, theCase.mExit) << theCase.mName << ": " << theRun.mStderr;
        EXPECT_NE(theRun.mStderr.find(theCase.mSays), std::string::npos) << theCase.mName << ": " << theRun.mStderr;
        EXPECT_EQ(FilesIn(theDir.Path()), (std::vector<std::string>{"in.pdf", "stamps.txt"})) << theCase.mName;
    }
    EXPECT_TRUE(Same(StateOf(theInput), theBefore));
}

TEST(PreviewCliCommands, SingleAndRunDrawTheirResultToo)
{
    orvtest::TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    WritePages(theInput, 90, 1);
    const std::string theHome = theDir.File("home");
    fs::create_directory(theHome);
    const orvtest::TCommandResult theSingle = orvtest::RunOrvelle(
        {"single", theInput, "--text", "SINGLE", "--size", "40", "--color", "255,0,0", "--preview", theDir.File("single.png")}, theHome);
    ASSERT_EQ(theSingle.mExitCode, 0) << theSingle.mStderr;
    EXPECT_FALSE(Extent(ReadImage(theDir.File("single.png")), IsRed).isEmpty());

    const std::string theScript = theDir.File("script.txt");
    std::ofstream(theScript) << "type 3 RUN\ntype 9 40\nclick 1\n";
    const orvtest::TCommandResult theRun =
        orvtest::RunOrvelle({"run", "KWEL:DoSingleStamp", theInput, "--ui-script", theScript, "--preview", theDir.File("run.png")}, theHome);
    ASSERT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
    EXPECT_FALSE(ReadImage(theDir.File("run.png")).isNull());
    // A run without a document has nothing to draw.
    const orvtest::TCommandResult theNoDocument =
        orvtest::RunOrvelle({"run", "KWEL:DoAboutOrvelle", "--preview", theDir.File("about.png")}, theHome);
    EXPECT_EQ(theNoDocument.mExitCode, 2) << theNoDocument.mStderr;
}

}  // namespace
