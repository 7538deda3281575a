// Cost of building one page's text stamp (code expansion, placement, operators and
// the new stream) on a 10,000-page document, in two shapes: every page carrying its
// own copy of the stamp's font, and no page carrying it (the first page gets a new
// font, later pages find it in the document). Prints the average microseconds per
// page and the averages of the first and the last thousand pages.
//
// usage: render_bench [PAGES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stamp/tstampitem.h"
#include "stamp/tstamprender.h"
#include "tests/support/testsupport.h"

namespace {

ASAtom Atom(const char* inName)
{
    return ASAtomFromString(inName);
}

CosObj NewHelveticaBold(CosDoc inCosDoc)
{
    CosObj theFont = CosNewDict(inCosDoc, true, 4);
    CosDictPut(theFont, Atom("Type"), CosNewName(inCosDoc, false, Atom("Font")));
    CosDictPut(theFont, Atom("Subtype"), CosNewName(inCosDoc, false, Atom("Type1")));
    CosDictPut(theFont, Atom("BaseFont"), CosNewName(inCosDoc, false, Atom("Helvetica-Bold")));
    CosDictPut(theFont, Atom("Encoding"), CosNewName(inCosDoc, false, Atom("WinAnsiEncoding")));
    return theFont;
}

void Run(const char* inLabel, int inPages, bool inFontOnEveryPage)
{
    AVDoc theView = orvtest::NewTestDocument(inPages);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    if (inFontOnEveryPage) {
        CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
        for (int i = 0; i < inPages; ++i) {
            PDPage thePage = PDDocAcquirePage(theDoc, i);
            PDPageAddCosResource(thePage, "Font", "F1", NewHelveticaBold(theCosDoc));
            PDPageRelease(thePage);
        }
    }
    TStampItem theItem;
    theItem.SetText(TString("Page %g of %G"));
    theItem.SetPosition(1);
    theItem.SetSize(10);

    std::vector<double> theMicros(static_cast<size_t>(inPages));
    for (int i = 0; i < inPages; ++i) {
        PDPage thePage = PDDocAcquirePage(theDoc, i);
        const auto theStart = std::chrono::steady_clock::now();
        CosObj theStream = BuildTextContent(theItem, theDoc, thePage, 12, 12, 8, 8);
        const auto theEnd = std::chrono::steady_clock::now();
        if (CosObjGetType(theStream) != CosStream) {
            std::fprintf(stderr, "render_bench: no stream on page %d\n", i + 1);
            std::exit(1);
        }
        theMicros[static_cast<size_t>(i)] = std::chrono::duration<double, std::micro>(theEnd - theStart).count();
        PDPageRelease(thePage);
    }
    orvtest::CloseTestDocument(theView);

    auto theAverage = [&](int inFrom, int inTo) {
        double theSum = 0;
        for (int i = inFrom; i < inTo; ++i)
            theSum += theMicros[static_cast<size_t>(i)];
        return inTo > inFrom ? theSum / (inTo - inFrom) : 0.0;
    };
    const int theBlock = inPages >= 2000 ? 1000 : inPages / 2;
    std::printf("%-34s %6d pages: %7.2f us/page; first %d: %7.2f us, last %d: %7.2f us\n", inLabel, inPages,
                theAverage(0, inPages), theBlock, theAverage(0, theBlock), theBlock,
                theAverage(inPages - theBlock, inPages));
}

// The host calls every page's stamp needs whatever the plug-in does: the page box,
// its rotation, and a new stream of 156 bytes with its two-entry dictionary.
void RunHostFloor(int inPages)
{
    AVDoc theView = orvtest::NewTestDocument(inPages);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    const std::string theBytes(156, ' ');
    double theTotal = 0;
    for (int i = 0; i < inPages; ++i) {
        PDPage thePage = PDDocAcquirePage(theDoc, i);
        const auto theStart = std::chrono::steady_clock::now();
        ASFixedRect theBox;
        PDPageGetCropBox(thePage, &theBox);
        (void)PDPageGetRotate(thePage);
        ASStm theStm = ASMemStmRdOpen(theBytes.data(), theBytes.size());
        CosObj theDict = CosNewDict(theCosDoc, false, 5);
        CosDictPut(theDict, Atom("Length"), CosNewInteger(theCosDoc, false, 156));
        CosDictPut(theDict, Atom("UndoLevel"), CosNewInteger(theCosDoc, false, 1));
        (void)CosNewStream(theCosDoc, true, theStm, 0, false, theDict, CosNewNull(), 156);
        ASStmClose(theStm);
        theTotal += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - theStart).count();
        PDPageRelease(thePage);
    }
    orvtest::CloseTestDocument(theView);
    std::printf("%-34s %6d pages: %7.2f us/page\n", "host floor (box, rotation, stream)", inPages,
                theTotal / inPages);
}

}  // namespace

int main(int argc, char** argv)
{
    const int thePages = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (thePages < 2) {
        std::fprintf(stderr, "usage: render_bench [PAGES >= 2]\n");
        return 2;
    }
    orvtest::TestHostInit();
    Run("font copy on every page", thePages, true);
    Run("font found in the document", thePages, false);
    RunHostFloor(thePages);
    return 0;
}
