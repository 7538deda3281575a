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
        // A turned page is drawn turned: its longer side is the page's height, or
        // across for a quarter turn.
        const bool theAcross = GetParam() % 180 != 0;
        EXPECT_EQ(thePicture.width() > thePicture.height(), theAcross) << theName;
    }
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
