// What the font engine costs a stamping run, page by page, on a 10,000-page document:
// shaping a line that changes on every page ("第n页 共N页"), drawing it (resources and
// operators) and making the page's stream, against the same steps for an ASCII line in
// a standard font written as a plain string; then finishing the fonts (subsetting) and
// saving. Prints microseconds per page, the finish and save times, the file sizes and
// the peak memory of the process.
//
// usage: font_bench [PAGES] [OUT_DIR]
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "comonpi/tmemorystream.h"
#include "stamp/tembeddedfontset.h"
#include "stamp/tstampfont.h"
#include "tests/support/testsupport.h"

namespace {

using TClock = std::chrono::steady_clock;

double Micros(TClock::time_point inStart, TClock::time_point inEnd)
{
    return std::chrono::duration<double, std::micro>(inEnd - inStart).count();
}

void AddStream(PDDoc inDoc, PDPage inPage, const std::string& inContent)
{
    CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
    TMemoryStream theStream(inContent.data(), inContent.size());
    PDPageAddCosContents(inPage, CosNewStream(theCosDoc, true, theStream.Get(), 0, false, CosNewDict(theCosDoc, false, 1),
                                              CosNewNull(), static_cast<ASInt32>(inContent.size())));
}

long FileSize(const std::string& inPath)
{
    struct stat theStat;
    return stat(inPath.c_str(), &theStat) == 0 ? static_cast<long>(theStat.st_size) : -1;
}

void Run(bool inEmbedded, int inPages, const std::string& inOut)
{
    AVDoc theView = orvtest::NewTestDocument(inPages);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    const std::string theTotal = std::to_string(inPages);
    double theFinish = 0;
    const auto theStart = TClock::now();
    {
        TEmbeddedFontSet theFonts(theDoc);
        const TFontRequest theRequest = FontRequestForStandardFont("Helvetica");
        for (int i = 0; i < inPages; ++i) {
            PDPage thePage = PDDocAcquirePage(theDoc, i);
            const std::string theNumber = std::to_string(i + 1);
            std::string theContent = "BT\n1 0 0 1 280 20 Tm\n";
            if (inEmbedded) {
                const TShapedLine& theLine = theFonts.ShapeLine(theRequest, "第" + theNumber + "页 共" + theTotal + "页");
                theFonts.AppendShowLine(thePage, theLine, 10, theContent);
            } else {
                TStampFont theFont(thePage, "Helvetica");
                TString theName;
                theFont.GetResourceName(thePage, theName);
                theContent += "/" + std::string(theName.GetText()) + " 10 Tf\n(Page " + theNumber + " of " + theTotal + ") Tj\n";
            }
            theContent += "ET\n";
            AddStream(theDoc, thePage, theContent);
            PDPageRelease(thePage);
        }
        const auto theFinishStart = TClock::now();
        theFonts.Finish();
        theFinish = Micros(theFinishStart, TClock::now());
    }
    const double thePerPage = Micros(theStart, TClock::now()) / inPages;
    const auto theSaveStart = TClock::now();
    HostSaveDocument(theView, inOut.c_str());
    const double theSave = Micros(theSaveStart, TClock::now());
    orvtest::CloseTestDocument(theView);
    std::printf("%-9s %6d pages: %7.1f us/page (finish %.1f ms), save %.1f ms, file %ld bytes\n",
                inEmbedded ? "embedded" : "standard", inPages, thePerPage, theFinish / 1000, theSave / 1000,
                FileSize(inOut));
}

}  // namespace

int main(int argc, char** argv)
{
    const int thePages = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string theDir = argc > 2 ? argv[2] : "/tmp";
    orvtest::TestHostInit();
    // Once before timing: fontconfig's start and the face's first load belong to the
    // process, not to a page.
    Run(true, 1, theDir + "/font_bench_warm.pdf");
    Run(false, thePages, theDir + "/font_bench_standard.pdf");
    Run(true, thePages, theDir + "/font_bench_embedded.pdf");
    struct rusage theUsage;
    getrusage(RUSAGE_SELF, &theUsage);
    std::printf("peak memory %ld KB\n", theUsage.ru_maxrss);
    return 0;
}
