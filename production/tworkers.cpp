// Documents worked in worker processes (tworkers.h).
#include "production/tworkers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

namespace {

[[noreturn]] void RunInWorker(const TWorkerJobs& inJobs, size_t inJob)
{
    // The status starts as the failure value, so both handlers below only have to print their line
    // and the worker still exits with it.
    int theStatus = inJobs.mFailedStatus;
    try {
        theStatus = inJobs.mRun(inJob);
    } catch (const std::exception& theError) {
        std::fprintf(stderr, "%s%s: %s\n", inJobs.mMessagePrefix.c_str(), inJobs.mName(inJob).c_str(), theError.what());
    } catch (...) {
        std::fprintf(stderr, "%s%s: %s\n", inJobs.mMessagePrefix.c_str(), inJobs.mName(inJob).c_str(),
                     inJobs.mUnknownError.c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // No exit handlers or destructors: they belong to the parent's state.
    _exit(theStatus);
}

}  // namespace

void RunWorkers(const TWorkerJobs& inJobs)
{
    std::map<pid_t, size_t> theRunning;
    size_t theNext = 0;
    const size_t theAtOnce = static_cast<size_t>(std::max(1, inJobs.mJobs));
    while (theNext < inJobs.mCount || !theRunning.empty()) {
        // mMayStart is asked last, so it is consulted only when a job is left and a slot is free.
        while (theNext < inJobs.mCount && theRunning.size() < theAtOnce && (!inJobs.mMayStart || inJobs.mMayStart())) {
            const size_t theJob = theNext++;
            // What is buffered now would otherwise be written by the worker as well.
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t thePid = fork();
            if (thePid < 0) {
                // The job counts as used up and takes no slot; the loop goes on with the next one.
                inJobs.mNotStarted(theJob, std::strerror(errno));
                continue;
            }
            // Never returns in the worker, so the child cannot reach the map or start jobs itself.
            if (thePid == 0) RunInWorker(inJobs, theJob);
            theRunning[thePid] = theJob;
        }
        // Nothing was started and nothing runs, so waiting would have no child to wait for. This
        // is how a refusal by mMayStart ends the run.
        if (theRunning.empty()) break;
        int theStatus = 0;
        const pid_t thePid = waitpid(-1, &theStatus, 0);
        if (thePid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const auto theIt = theRunning.find(thePid);
        // Waiting for -1 also reports children that were not started here; they belong to no job.
        if (theIt == theRunning.end()) continue;
        const size_t theJob = theIt->second;
        theRunning.erase(theIt);
        inJobs.mEnded(theJob, theStatus);
    }
}
