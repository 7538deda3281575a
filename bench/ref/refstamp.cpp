// The yardstick for the stamping benchmark: the same two stamps as
// bench/apply/run's stamp file ("Page %g of %G" centred at the bottom, the
// six-digit Bates number at the top right, Helvetica 10) written straight on
// libqpdf, as a small stamper of its own would: one shared Helvetica font, one
// shared "q" stream in front of every page and one new content stream a page.
// A benchmark, not product code: it handles what the benchmark's inputs hold.
//
// usage: orv_refstamp IN.pdf OUT.pdf
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr double kSize = 10.0;
constexpr double kMargin = 18.0;
constexpr char kFontName[] = "/OrvRefF1";

// Helvetica advance widths (1/1000 em) of the characters the two stamps use.
double TextWidth(const std::string& inText)
{
    double theWidth = 0;
    for (char c : inText) {
        switch (c) {
        case ' ': case 'f': theWidth += 278; break;
        case 'P': theWidth += 667; break;
        default: theWidth += 556; break;  // digits and a, e, g, o
        }
    }
    return theWidth * kSize / 1000.0;
}

std::string Show(double inX, double inY, const std::string& inText)
{
    char theLine[160];
    std::snprintf(theLine, sizeof theLine, "BT %s %g Tf %.2f %.2f Td (%s) Tj ET\n", kFontName, kSize, inX,
        inY, inText.c_str());
    return theLine;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.pdf OUT.pdf\n", argv[0]);
        return 2;
    }
    try {
        QPDF thePdf;
        thePdf.processFile(argv[1]);
        QPDFObjectHandle theFont = thePdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle theSave = QPDFObjectHandle::newStream(&thePdf, "q\n");

        QPDFPageDocumentHelper theDoc(thePdf);
        auto thePages = theDoc.getAllPages();
        const std::string theCount = std::to_string(thePages.size());
        long theIndex = 0;
        for (auto& thePage : thePages) {
            ++theIndex;
            auto theBox = thePage.getMediaBox().getArrayAsRectangle();
            std::string theNumber = "Page " + std::to_string(theIndex) + " of " + theCount;
            char theBates[32];
            std::snprintf(theBates, sizeof theBates, "%06ld", theIndex);
            std::string theText = "Q\n";
            theText += Show((theBox.llx + theBox.urx - TextWidth(theNumber)) / 2, theBox.lly + kMargin, theNumber);
            theText += Show(theBox.urx - kMargin - TextWidth(theBates), theBox.ury - kMargin - kSize, theBates);

            // The font goes into the page's own font dictionary (shared ones take it once).
            QPDFObjectHandle theResources = thePage.getAttribute("/Resources", false);
            if (!theResources.isDictionary()) {
                theResources = QPDFObjectHandle::newDictionary();
                thePage.getObjectHandle().replaceKey("/Resources", theResources);
            }
            QPDFObjectHandle theFonts = theResources.getKey("/Font");
            if (!theFonts.isDictionary()) {
                theFonts = QPDFObjectHandle::newDictionary();
                theResources.replaceKey("/Font", theFonts);
            }
            if (!theFonts.hasKey(kFontName))
                theFonts.replaceKey(kFontName, theFont);

            thePage.addPageContents(theSave, true);
            thePage.addPageContents(QPDFObjectHandle::newStream(&thePdf, theText), false);
        }
        QPDFWriter theWriter(thePdf, argv[2]);
        theWriter.write();
    } catch (std::exception& e) {
        std::fprintf(stderr, "orv_refstamp: %s\n", e.what());
        return 1;
    }
    return 0;
}
