// Running a production plan: every document of the plan (or of one shard) stamped
// in a worker process of its own, forked from one prepared state, so the output of
// a document does not depend on which worker, shard or machine made it.
//
// The output folder holds the outputs under their planned names and a state folder
// (kStateFolder) with one record per finished output (its sha256). A document whose
// output exists and matches its record is skipped, so a stopped run is finished by
// running it again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "production/tplan.h"

inline constexpr const char* kStateFolder = ".orvelle-production";

struct TShard {
    int mIndex = 0;  // from 0
    int mCount = 1;
    bool Holds(const TPlanDocument& inDoc) const { return (inDoc.mIndex - 1) % mCount == mIndex; }
};

// "K/N" (K from 0 to N-1); throws std::invalid_argument with the reason.
TShard ParseShard(const std::string& inText);
// The shard an engine gives through the environment: SLURM_ARRAY_TASK_ID with
// SLURM_ARRAY_TASK_COUNT (less SLURM_ARRAY_TASK_MIN when the array does not start at
// 0), or JOB_COMPLETION_INDEX with inCount (> 0). False when none is set.
bool ShardFromEnvironment(int inCount, TShard& outShard, std::string& outWhere);

// What stamping one document came to: an empty failure on success. mNotWritten
// tells a failure of writing (a full disk), which stops the run, from one of the
// document itself (refused, damaged), after which the others go on.
struct TStampOutcome {
    std::string mFailure;
    bool mNotWritten = false;
};

// Stamps inInput into inOutput for one document; runs in the worker process.
using TDocumentStamper =
    std::function<TStampOutcome(const TPlanDocument& inDoc, const std::string& inInput, const std::string& inOutput)>;

struct TRunRequest {
    std::string mPlanPath;
    std::string mOutFolder;
    int mJobs = 1;
    TShard mShard;
    bool mResume = false;  // the folder may hold files that are no part of this production
    bool mQuiet = false;
    TDocumentStamper mStamper;
    // How the workers' lines on standard error start (the CLI's names the command).
    std::string mMessagePrefix = "orvelle: ";
};

struct TRunOutcome {
    int mPlanned = 0;   // documents of this shard
    int mSkipped = 0;   // already done and unchanged
    int mDone = 0;      // stamped by this run
    std::vector<std::string> mFailed;     // one text per document not done, naming it
    bool mStopped = false;                // the run stopped early (a worker killed, an output not written)
    std::vector<std::string> mNotDone;    // output names of the shard's documents not done, in plan order
    bool Ok() const { return mFailed.empty() && !mStopped && mSkipped + mDone == mPlanned; }
};

// Throws std::runtime_error when the run cannot start (unreadable plan, a folder
// holding other files).
TRunOutcome RunProduction(const TPlan& inPlan, const TRunRequest& inRequest);

// The record of a finished output: its sha256, or empty when there is none.
std::string ReadOutputRecord(const std::string& inOutFolder, const std::string& inOutput);

// Writes the one-page placeholder PDF of a document produced natively.
void WriteSlipSheet(const std::string& inPath, const std::string& inText, const std::string& inSourceName);

// Names a production folder may hold besides the outputs: the state folder and the
// ledger and load files.
bool IsProductionFileName(const TPlan& inPlan, const std::string& inName);
