// Progress of the production commands on a terminal (tprogressline.h).
#include "production/tprogressline.h"

#include <unistd.h>

#include <cstdio>

// The terminal test is made once, here; when standard error is redirected to a file, Show returns
// at once and no escape codes reach it.
TProgressLine::TProgressLine(bool inWanted, std::string inWhat) : mActive(inWanted && isatty(2)), mWhat(std::move(inWhat)) {}

TProgressLine::~TProgressLine() { Clear(); }

void TProgressLine::Show(int64_t inDocsDone, int64_t inDocs, int64_t inPagesDone, int64_t inPages, int64_t inPagesThisRun,
                         double inSeconds)
{
    if (!mActive) return;
    // A tenth of a second between drawings keeps a fast run from spending its time on the terminal.
    if (mShown && inDocsDone < inDocs && inSeconds - mLastDrawn < 0.1) return;
    mLastDrawn = inSeconds;
    // A rate of 0, at the start or while no page of this run is done, leaves the time left at
    // --:--.
    const double theRate = inSeconds > 0 ? static_cast<double>(inPagesThisRun) / inSeconds : 0;
    char theLeft[32] = "--:--";
    if (theRate > 0) {
        // Rounded to whole seconds: 900 pages left at 4 pages/s is 225 s, shown as 00:03:45.
        const long theSeconds = static_cast<long>(static_cast<double>(inPages - inPagesDone) / theRate + 0.5);
        std::snprintf(theLeft, sizeof(theLeft), "%02ld:%02ld:%02ld", theSeconds / 3600, theSeconds / 60 % 60, theSeconds % 60);
    }
    std::fprintf(stderr, "\r\033[K%s: %lld/%lld documents, %lld/%lld pages, %.1f pages/s, %s left", mWhat.c_str(),
                 static_cast<long long>(inDocsDone), static_cast<long long>(inDocs), static_cast<long long>(inPagesDone),
                 static_cast<long long>(inPages), theRate, theLeft);
    std::fflush(stderr);
    mShown = true;
}

void TProgressLine::Clear()
{
    // Erases only a line that was drawn, so repeated calls and the destructor's are harmless.
    if (mShown) std::fputs("\r\033[K", stderr);
    mShown = false;
}
