// What the page tree's repair and the content check add to a stamping run: for one
// input, the best of N rounds of
//   listing the pages as qpdf alone does it (processFile + getAllPages), and the
//   same read through the host's file source (what every open of the host does),
//   the same through the host's page tree walk and true counts (RepairPageTree),
//   the content check of every page (what stamping every page costs at most),
// each in milliseconds and per page in microseconds.
//
// usage: orv_bench_pagetree IN.pdf [ROUNDS]   (default 5)
#include "host/hostfilesource.h"
#include "host/hostinternal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

double Millis(TClock::time_point inFrom) { return std::chrono::duration<double, std::milli>(TClock::now() - inFrom).count(); }

std::unique_ptr<QPDF> Read(const char* inPath)
{
    auto theQPDF = std::make_unique<QPDF>();
    theQPDF->setSuppressWarnings(true);
    theQPDF->processFile(inPath);
    return theQPDF;
}

std::unique_ptr<QPDF> ReadThroughHost(const char* inPath)
{
    auto theQPDF = std::make_unique<QPDF>();
    theQPDF->setSuppressWarnings(true);
    const int theFd = open(inPath, O_RDONLY | O_CLOEXEC);
    if (theFd < 0) throw std::runtime_error(std::string("cannot open ") + inPath);
    theQPDF->processInputSource(std::make_shared<THostFileSource>(inPath, theFd));
    return theQPDF;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: orv_bench_pagetree IN.pdf [ROUNDS]\n");
        return 2;
    }
    const int theRounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const int theFd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (theFd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    double theQpdf = 1e300, theHostSource = 1e300, theRepair = 1e300, theCheck = 1e300, theRead = 1e300;
    size_t thePages = 0, theBroken = 0;
    for (int theRound = 0; theRound < theRounds; ++theRound) {
        TClock::time_point theStart = TClock::now();
        std::unique_ptr<QPDF> theQPDF = Read(argv[1]);
        theRead = std::min(theRead, Millis(theStart));
        theStart = TClock::now();
        thePages = theQPDF->getAllPages().size();
        theQpdf = std::min(theQpdf, Millis(theStart));

        theStart = TClock::now();
        theQPDF = ReadThroughHost(argv[1]);
        (void)theQPDF->getAllPages();
        theHostSource = std::min(theHostSource, Millis(theStart));

        theQPDF = Read(argv[1]);
        theStart = TClock::now();
        orvhost::TPageTreeRepair theResult = orvhost::RepairPageTree(*theQPDF, theFd);
        theRepair = std::min(theRepair, Millis(theStart));
        if (theResult.mUnreadable) {
            std::fprintf(stderr, "%s: its page tree cannot be read\n", argv[1]);
            return 1;
        }

        theStart = TClock::now();
        theBroken = 0;
        for (const QPDFObjectHandle& thePage : theQPDF->getAllPages()) theBroken += orvhost::CheckPageContent(thePage).mBroken;
        theCheck = std::min(theCheck, Millis(theStart));
    }
    close(theFd);
    const double thePer = thePages ? 1000.0 / static_cast<double>(thePages) : 0;
    std::printf("%s: %zu pages, best of %d rounds; reading the file %.1f ms\n", argv[1], thePages, theRounds, theRead);
    std::printf("  pages listed by qpdf alone      %8.1f ms  %6.2f us a page\n", theQpdf, theQpdf * thePer);
    std::printf("  read and listed, file source    %8.1f ms  %6.2f us a page (against %.1f ms through a FILE*)\n",
                theHostSource, theHostSource * thePer, theRead + theQpdf);
    std::printf("  pages listed with true counts   %8.1f ms  %6.2f us a page\n", theRepair, theRepair * thePer);
    std::printf("  content check of every page     %8.1f ms  %6.2f us a page (%zu broken)\n", theCheck,
                theCheck * thePer, theBroken);
    return 0;
}
