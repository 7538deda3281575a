/*
 * Prepares small documents for the rendering tests and measures what a stamp does to them.
 * MakeTestFont and SetPageRotation shape the document in memory, and StampPage adds an item's
 * content to a page. RenderPage and PageText run command line tools on a PDF file, so a change
 * shows there only after SaveDocument has written it. DiffImages reports where two renders differ,
 * while TextMatrixOf reads a placement straight from the operators.
 */
#include "tests/render/rendertesthelp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "stamp/tstampitem.h"
#include "stamp/tstamprender.h"
#include "tests/support/testsupport.h"

namespace rendertest {

namespace {

ASAtom Atom(const char* inName)
{
    return ASAtomFromString(inName);
}

}  // namespace

// Only the font and its descriptor are indirect objects; the names, numbers and widths sit
// directly inside them. Widths and heights are in thousandths of the font size: 1000 at size 10
// makes each byte 10 points wide. The caller still has to add the result to a page's font
// resources.
CosObj MakeTestFont(PDDoc inDoc, const char* inBaseFont, int inWidth, int inCapHeight, int inAscent, int inDescent)
{
    CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
    CosObj theFont = CosNewDict(theCosDoc, true, 8);
    CosDictPut(theFont, Atom("Type"), CosNewName(theCosDoc, false, Atom("Font")));
    CosDictPut(theFont, Atom("Subtype"), CosNewName(theCosDoc, false, Atom("Type1")));
    CosDictPut(theFont, Atom("BaseFont"), CosNewName(theCosDoc, false, Atom(inBaseFont)));
    CosDictPut(theFont, Atom("FirstChar"), CosNewInteger(theCosDoc, false, 0));
    CosDictPut(theFont, Atom("LastChar"), CosNewInteger(theCosDoc, false, 255));
    CosObj theWidths = CosNewArray(theCosDoc, false, 256);
    for (int i = 0; i < 256; ++i)
        CosArrayInsert(theWidths, i, CosNewInteger(theCosDoc, false, inWidth));
    CosDictPut(theFont, Atom("Widths"), theWidths);
    CosObj theDescriptor = CosNewDict(theCosDoc, true, 8);
    CosDictPut(theDescriptor, Atom("Type"), CosNewName(theCosDoc, false, Atom("FontDescriptor")));
    CosDictPut(theDescriptor, Atom("FontName"), CosNewName(theCosDoc, false, Atom(inBaseFont)));
    CosDictPut(theDescriptor, Atom("CapHeight"), CosNewInteger(theCosDoc, false, inCapHeight));
    CosDictPut(theDescriptor, Atom("Ascent"), CosNewInteger(theCosDoc, false, inAscent));
    CosDictPut(theDescriptor, Atom("Descent"), CosNewInteger(theCosDoc, false, inDescent));
    CosDictPut(theDescriptor, Atom("Flags"), CosNewInteger(theCosDoc, false, 32));
    CosDictPut(theFont, Atom("FontDescriptor"), theDescriptor);
    return theFont;
}

void SetPageRotation(PDPage inPage, int inRotation)
{
    CosObj thePage = PDPageGetCosObj(inPage);
    CosDictPut(thePage, Atom("Rotate"), CosNewInteger(CosObjGetDoc(thePage), false, inRotation));
}

std::vector<double> TextMatrixOf(const std::string& inContent)
{
    const size_t theEnd = inContent.find(" Tm");
    if (theEnd == std::string::npos)
        return {};
    size_t theStart = theEnd;
    // Each step back starts one place before the blank found last, so six steps from the blank
    // before Tm end at the blank before the first number. The test for 0 keeps theStart - 1 from
    // wrapping round, which would search again from the end.
    for (int theCount = 0; theCount < 6 && theStart > 0; ++theCount) {
        theStart = inContent.rfind(' ', theStart - 1);
        if (theStart == std::string::npos)
            return {};
    }
    std::istringstream theStream(inContent.substr(theStart, theEnd - theStart));
    std::vector<double> theValues(6);
    for (double& theValue : theValues)
        theStream >> theValue;
    return theValues;
}

ASInt32 StreamDictInteger(CosObj inStream, const char* inKey)
{
    return CosIntegerValue(CosDictGet(CosStreamDict(inStream), Atom(inKey)));
}

bool StampPage(TStampItem& ioItem, PDDoc inDoc, int inPage)
{
    PDPage thePage = PDDocAcquirePage(inDoc, inPage);
    CosObj theContent = ioItem.GetType() == kStampTypeImage
                            ? BuildImageContent(ioItem, inDoc, thePage, 12, 12, 8, 8)
                            : BuildTextContent(ioItem, inDoc, thePage, 12, 12, 8, 8);
    const bool theHaveContent = CosObjGetType(theContent) == CosStream;
    // A missing key comes back as a null object: a page without contents takes the stamp alone and
    // needs no brackets.
    if (theHaveContent && CosObjGetType(CosDictGet(PDPageGetCosObj(thePage), Atom("Contents"))) == CosNull) {
        PDPageAddCosContents(thePage, theContent);
    } else if (theHaveContent) {
        // The page's own content in q ... Q, so that a transformation it leaves
        // behind does not move the stamp; then the stamp.
        CosObj thePageDict = PDPageGetCosObj(thePage);
        CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
        // Both operators are given as exactly three bytes, matching the fixed lengths below. The
        // blanks around the letter keep it apart from the tokens of the neighbouring streams.
        auto theBracket = [&](const char* inBytes) {
            ASStm theStm = ASMemStmRdOpen(inBytes, 3);
            CosObj theDict = CosNewDict(theCosDoc, false, 1);
            CosDictPut(theDict, Atom("Length"), CosNewInteger(theCosDoc, false, 3));
            CosObj theStream = CosNewStream(theCosDoc, true, theStm, 0, false, theDict, CosNewNull(), 3);
            ASStmClose(theStm);
            return theStream;
        };
        CosObj theOld = CosDictGet(thePageDict, Atom("Contents"));
        // One old stream gives four entries: q, old, Q, stamp. An old array of three streams gives
        // six, so 4 is only the starting size.
        CosObj theArray = CosNewArray(theCosDoc, false, 4);
        CosArrayInsert(theArray, 0, theBracket(" q "));
        if (CosObjGetType(theOld) == CosStream) {
            CosArrayInsert(theArray, 1, theOld);
        } else if (CosObjGetType(theOld) == CosArray) {
            for (ASTCount i = 0; i < CosArrayLength(theOld); ++i)
                CosArrayInsert(theArray, CosArrayLength(theArray), CosArrayGet(theOld, i));
        }
        CosArrayInsert(theArray, CosArrayLength(theArray), theBracket(" Q "));
        CosArrayInsert(theArray, CosArrayLength(theArray), theContent);
        CosDictPut(thePageDict, Atom("Contents"), theArray);
    }
    PDPageRelease(thePage);
    return theHaveContent;
}

void SaveDocument(AVDoc inView, const std::string& inPath)
{
    HostSaveDocument(inView, inPath.c_str());
}

TGrayImage RenderPage(const std::string& inPdf, int inPage, int inDpi)
{
    const std::string thePrefix = inPdf + ".render";
    // Pages are counted from 0 here and from 1 by pdftoppm. With -singlefile the output is named
    // after the prefix alone, without a page number, so its name is known below.
    const orvtest::TCommandResult theResult =
        orvtest::RunCommand({"pdftoppm", "-gray", "-r", std::to_string(inDpi), "-f", std::to_string(inPage + 1), "-l",
                             std::to_string(inPage + 1), "-singlefile", inPdf, thePrefix});
    if (theResult.mExitCode != 0)
        throw std::runtime_error("pdftoppm failed on " + inPdf + ": " + theResult.mStderr);
    const std::string theBytes = orvtest::ReadFileBytes(thePrefix + ".pgm");
    // Removed before the checks, so a render that is refused leaves no file behind.
    std::remove((thePrefix + ".pgm").c_str());
    // Binary PGM: "P5", width, height, maximum, one blank, then the pixels.
    std::istringstream theHeader(theBytes);
    std::string theMagic;
    int theMax = 0;
    TGrayImage theImage;
    theHeader >> theMagic >> theImage.mWidth >> theImage.mHeight >> theMax;
    if (theMagic != "P5" || theMax != 255)
        throw std::runtime_error("unexpected render of " + inPdf);
    // Reading stops right behind the maximum, so one more byte reaches the pixels. For the header
    // P5, 612 792, 255 with line ends that is 14 + 1 = 15. Skipping all blanks would be wrong, as
    // a dark pixel can have the value of a blank.
    const size_t theOffset = static_cast<size_t>(theHeader.tellg()) + 1;
    const size_t theCount = static_cast<size_t>(theImage.mWidth) * theImage.mHeight;
    if (theBytes.size() < theOffset + theCount)
        throw std::runtime_error("short render of " + inPdf);
    theImage.mPixels.assign(theBytes.begin() + static_cast<long>(theOffset),
                            theBytes.begin() + static_cast<long>(theOffset + theCount));
    return theImage;
}

TDiff DiffImages(const TGrayImage& inBefore, const TGrayImage& inAfter, int inThreshold)
{
    TDiff theDiff;
    if (inBefore.mWidth != inAfter.mWidth || inBefore.mHeight != inAfter.mHeight)
        throw std::runtime_error("renders of different sizes");
    double theSumX = 0, theSumY = 0, theLeftY = 0, theRightY = 0;
    for (int y = 0; y < inAfter.mHeight; ++y) {
        for (int x = 0; x < inAfter.mWidth; ++x) {
            if (std::abs(static_cast<int>(inBefore.At(x, y)) - static_cast<int>(inAfter.At(x, y))) <= inThreshold)
                continue;
            ++theDiff.mCount;
            theSumX += x;
            theSumY += y;
            if (x < inAfter.mWidth / 2) {
                ++theDiff.mLeftCount;
                theLeftY += y;
            } else {
                ++theDiff.mRightCount;
                theRightY += y;
            }
        }
    }
    // Pixel sums become a mean and then a share of the size: columns 0 and 10 in a width of 20
    // give 0.25. Without a difference the centre stays 0, 0, so mCount must be looked at first.
    if (theDiff.mCount > 0) {
        theDiff.mCenterX = theSumX / theDiff.mCount / inAfter.mWidth;
        theDiff.mCenterY = theSumY / theDiff.mCount / inAfter.mHeight;
    }
    // One half can be empty while the other is not, so each has its own guard. A line rising to
    // the right gives a smaller mRightHalfY than mLeftHalfY, as y counts from the top.
    if (theDiff.mLeftCount > 0)
        theDiff.mLeftHalfY = theLeftY / theDiff.mLeftCount / inAfter.mHeight;
    if (theDiff.mRightCount > 0)
        theDiff.mRightHalfY = theRightY / theDiff.mRightCount / inAfter.mHeight;
    return theDiff;
}

std::string PageText(const std::string& inPdf, int inPage)
{
    const orvtest::TCommandResult theResult = orvtest::RunCommand(
        {"pdftotext", "-f", std::to_string(inPage + 1), "-l", std::to_string(inPage + 1), inPdf, "-"});
    if (theResult.mExitCode != 0)
        throw std::runtime_error("pdftotext failed on " + inPdf + ": " + theResult.mStderr);
    return theResult.mStdout;
}

}  // namespace rendertest
