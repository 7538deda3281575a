// Documents worked in worker processes: each job runs in a process of its own,
// forked from this one so that every worker starts from the same prepared state
// (the plug-in loaded, the stamp file read), at most a given number at once, and
// this process waits for them one by one. The production run (trun.h) and its dry
// run (apps/orvelle/cmd_produce_dryrun.h) both run their documents this way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct TWorkerJobs {
    size_t mCount = 0;  // jobs 0 .. mCount-1, started in that order
    int mJobs = 1;      // workers at once (at least one)
    // In the worker: job i's work; its answer is the worker's exit status.
    std::function<int(size_t inJob)> mRun;
    // A job that throws ends its worker with mFailedStatus after one line on
    // standard error: mMessagePrefix (which names the command), the job's name
    // (its document), and the reason.
    int mFailedStatus = 1;
    std::string mMessagePrefix = "orvelle: ";
    std::function<std::string(size_t inJob)> mName;
    // What that line says of an exception that is no std::exception.
    std::string mUnknownError = "an unexpected error";
    // In this process: job i's worker ended, with waitpid's status.
    std::function<void(size_t inJob, int inWaitStatus)> mEnded;
    // In this process: no worker could be started for job i (fork's reason).
    std::function<void(size_t inJob, const std::string& inWhy)> mNotStarted;
    // Asked before each start: false starts no more jobs; those running are waited for.
    std::function<bool()> mMayStart;
};

// Runs the jobs; back when every worker started has ended (or waiting failed).
void RunWorkers(const TWorkerJobs& inJobs);
