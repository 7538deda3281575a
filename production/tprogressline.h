// One line of progress on a terminal for the long production commands: documents
// and pages done, pages per second and the time left. Silent when standard error
// is no terminal or the user asked for quiet.
#pragma once

#include <cstdint>
#include <string>

class TProgressLine {
public:
    TProgressLine(bool inWanted, std::string inWhat);
    ~TProgressLine();
    // inPagesThisRun over inSeconds gives the rate; the time left is the pages still to
    // do at that rate.
    void Show(int64_t inDocsDone, int64_t inDocs, int64_t inPagesDone, int64_t inPages, int64_t inPagesThisRun,
              double inSeconds);
    void Clear();

private:
    bool mShown = false;
    bool mActive = false;
    std::string mWhat;
    double mLastDrawn = -1;
};
