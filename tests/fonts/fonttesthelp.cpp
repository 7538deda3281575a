/*
 * Draws shaped lines of text into a new PDF with embedded fonts, and reads PDFs back through qpdf,
 * pdffonts, pdftotext and pdftoppm. WriteLines saves the file, and its path then goes to the
 * readers. Pages count from 0 here and are raised by one for the tools. Render turns a page into
 * grey pixels for both ink functions. Apart from QpdfCheck, a reader whose tool fails throws
 * instead of returning an empty result.
 */
#include "tests/fonts/fonttesthelp.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "comonpi/tmemorystream.h"
#include "tests/support/testsupport.h"

namespace fonttest {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kCJKCollection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const char* const kDevanagari = "/usr/share/fonts/truetype/Gargi/Gargi.ttf";
const char* const kCFFFont = "/usr/share/fonts/opentype/lobster/lobster.otf";

// Collects one content string per page, then turns each into a stream, finishes the fonts and
// saves. Every mPage must lie in 0 to inPages - 1, as it indexes theContents directly. A line that
// is not drawable is left out whole and its missing character described in mMissing, while the
// other lines are still drawn.
TWritten WriteLines(const std::string& inPath, int inPages, const std::vector<TLineSpec>& inLines)
{
    TWritten theResult;
    theResult.mPath = inPath;
    AVDoc theView = orvtest::NewTestDocument(inPages);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    {
        TEmbeddedFontSet theFonts(theDoc);
        std::vector<std::string> theContents(static_cast<size_t>(inPages));
        for (const TLineSpec& theSpec : inLines) {
            const TShapedLine& theLine = theFonts.ShapeLine(theSpec.mRequest, theSpec.mText);
            if (!theLine.IsDrawable()) {
                theResult.mMissing.push_back(DescribeCharacter(theLine.mMissing));
                continue;
            }
            PDPage thePage = PDDocAcquirePage(theDoc, theSpec.mPage);
            std::string& theContent = theContents[static_cast<size_t>(theSpec.mPage)];
            // BT puts the text position back at the origin, so each line's Td counts from there.
            // In one shared BT block, Td would count from the line before.
            theContent += "BT\n" + std::to_string(theSpec.mX) + " " + std::to_string(theSpec.mY) + " Td\n";
            theFonts.AppendShowLine(thePage, theLine, theSpec.mSize, theContent);
            theContent += "ET\n";
            PDPageRelease(thePage);
        }
        // The streams are made after the pages were drawn, as a run that finishes its
        // fonts at the end does.
        for (int i = 0; i < inPages; ++i) {
            const std::string& theContent = theContents[static_cast<size_t>(i)];
            if (theContent.empty()) continue;
            PDPage thePage = PDDocAcquirePage(theDoc, i);
            CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
            TMemoryStream theStream(theContent.data(), theContent.size());
            CosObj theObj = CosNewStream(theCosDoc, true, theStream.Get(), 0, false, CosNewDict(theCosDoc, false, 1),
                                         CosNewNull(), static_cast<ASInt32>(theContent.size()));
            PDPageAddCosContents(thePage, theObj);
            PDPageRelease(thePage);
        }
        // Finish runs after the last line is shaped and drawn and before the save; the block then
        // ends theFonts while its document is still open.
        theFonts.Finish();
        theResult.mFonts = theFonts.GetNumFonts();
    }
    HostSaveDocument(theView, inPath.c_str());
    orvtest::CloseTestDocument(theView);
    return theResult;
}

// Hands the exit code back instead of throwing, so a test can look at a failed check; qpdf gives 0
// for no problems, 2 for errors and 3 for warnings.
int QpdfCheck(const std::string& inPdf, std::string& outText)
{
    const orvtest::TCommandResult theResult = orvtest::RunCommand({"qpdf", "--check", inPdf});
    outText = theResult.mStdout + theResult.mStderr;
    return theResult.mExitCode;
}

std::vector<std::vector<std::string>> PdfFonts(const std::string& inPdf)
{
    const orvtest::TCommandResult theResult = orvtest::RunCommand({"pdffonts", inPdf});
    if (theResult.mExitCode != 0) throw std::runtime_error("pdffonts failed on " + inPdf + ": " + theResult.mStderr);
    std::vector<std::vector<std::string>> theRows;
    std::istringstream theLines(theResult.mStdout);
    std::string theLine;
    int theNumber = 0;
    while (std::getline(theLines, theLine)) {
        if (++theNumber <= 2) continue;  // the header and its rule
        std::istringstream theWords(theLine);
        std::vector<std::string> theRow;
        std::string theWord;
        while (theWords >> theWord) theRow.push_back(theWord);
        // name, type (one or two words), encoding, emb, sub, uni, object, generation
        if (theRow.size() < 8) continue;
        std::vector<std::string> theKept = {theRow[0]};
        const size_t theEnd = theRow.size();
        std::string theType;
        // The last six words have fixed places, so the type is whatever lies between them and the
        // name. In "ABCDEF+Name CID TrueType Identity-H yes yes yes 12 0", nine words, i takes 1
        // and 2 and gives "CID TrueType"; the next loop keeps words 3 to 6 and drops the object
        // and generation numbers.
        for (size_t i = 1; i + 6 < theEnd; ++i) theType += (theType.empty() ? "" : " ") + theRow[i];
        theKept.push_back(theType);
        for (size_t i = theEnd - 6; i < theEnd - 2; ++i) theKept.push_back(theRow[i]);
        theRows.push_back(theKept);
    }
    return theRows;
}

std::string PageText(const std::string& inPdf, int inPage)
{
    const orvtest::TCommandResult theResult = orvtest::RunCommand(
        {"pdftotext", "-f", std::to_string(inPage + 1), "-l", std::to_string(inPage + 1), inPdf, "-"});
    if (theResult.mExitCode != 0) throw std::runtime_error("pdftotext failed on " + inPdf + ": " + theResult.mStderr);
    return theResult.mStdout;
}

namespace {

struct TGray {
    int mWidth = 0;
    int mHeight = 0;
    std::string mPixels;
    unsigned char At(int inX, int inY) const
    {
        return static_cast<unsigned char>(mPixels[static_cast<size_t>(inY) * static_cast<size_t>(mWidth) + static_cast<size_t>(inX)]);
    }
};

TGray Render(const std::string& inPdf, int inPage)
{
    const std::string thePrefix = inPdf + ".ink";
    const orvtest::TCommandResult theResult =
        orvtest::RunCommand({"pdftoppm", "-gray", "-r", "72", "-f", std::to_string(inPage + 1), "-l",
                             std::to_string(inPage + 1), "-singlefile", inPdf, thePrefix});
    if (theResult.mExitCode != 0) throw std::runtime_error("pdftoppm failed on " + inPdf + ": " + theResult.mStderr);
    const std::string theBytes = orvtest::ReadFileBytes(thePrefix + ".pgm");
    std::remove((thePrefix + ".pgm").c_str());
    // Binary PGM: "P5", width, height, maximum, one blank, then the pixels.
    std::istringstream theHeader(theBytes);
    std::string theMagic;
    int theMax = 0;
    TGray theImage;
    theHeader >> theMagic >> theImage.mWidth >> theImage.mHeight >> theMax;
    // tellg stands on the one blank after the maximum. With P5, 612 792 and 255 on three lines it
    // is 14, so the pixels start at 15.
    const size_t theOffset = static_cast<size_t>(theHeader.tellg()) + 1;
    const size_t theCount = static_cast<size_t>(theImage.mWidth) * static_cast<size_t>(theImage.mHeight);
    if (theMagic != "P5" || theMax != 255 || theBytes.size() < theOffset + theCount)
        throw std::runtime_error("unexpected render of " + inPdf);
    theImage.mPixels = theBytes.substr(theOffset, theCount);
    return theImage;
}

}  // namespace

long InkOnPage(const std::string& inPdf, int inPage)
{
    const TGray theImage = Render(inPdf, inPage);
    long theDark = 0;
    // Where char is signed, white would read as -1 and count as dark without the cast.
    for (char thePixel : theImage.mPixels)
        if (static_cast<unsigned char>(thePixel) < 128) ++theDark;
    return theDark;
}

void InkColumns(const std::string& inPdf, int inPage, int& outLeft, int& outRight)
{
    const TGray theImage = Render(inPdf, inPage);
    outLeft = -1;
    outRight = -1;
    for (int x = 0; x < theImage.mWidth; ++x)
        for (int y = 0; y < theImage.mHeight; ++y)
            if (theImage.At(x, y) < 128) {
                // Columns are visited from left to right, so the first hit fixes outLeft and the
                // last one outRight; both stay -1 on a page without dark pixels.
                if (outLeft < 0) outLeft = x;
                outRight = x;
                break;
            }
}

std::string CleanText(const std::string& inText)
{
    std::string theText = inText;
    // Each of these marks takes three bytes in UTF-8, hence the 3 in erase. They go before the
    // trimming, since a mark at the end would stop it.
    for (const char* theMark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u200E", "\u200F"}) {
        for (size_t thePos; (thePos = theText.find(theMark)) != std::string::npos;) theText.erase(thePos, 3);
    }
    while (!theText.empty() && (theText.back() == '\n' || theText.back() == '\f' || theText.back() == ' '))
        theText.pop_back();
    return theText;
}

}  // namespace fonttest
