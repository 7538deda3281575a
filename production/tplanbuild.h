// Making a production plan from a document set: files, folders (recursed, natural
// order of the relative path) and list files (one path a line, order kept); each
// document opened far enough to count its pages from the page tree, hashed, checked
// for what stamping needs, and given its range.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "production/tplan.h"

struct TPlanRequest {
    std::vector<std::string> mSets;       // files and folders; "@FILE" is a list file
    std::vector<std::string> mListFiles;  // list files given with --list
    std::string mPrefix;
    int mDigits = 7;
    int64_t mStart = 1;
    std::string mVolume;
    bool mNoDuplicates = false;
    bool mSlipSheets = false;
    bool mAllowSigned = false;            // signed documents are planned (the run needs --allow-signed too)
    std::string mSlipText = "Document produced natively";
    std::string mPlanPath;                 // where the plan goes: sources are written relative to its folder
};

struct TPlanOutcome {
    TPlan mPlan;
    std::vector<std::string> mProblems;    // each refuses the plan
    std::vector<std::string> mWarnings;    // told, the plan is still made
};

// Progress: documents looked at, of how many.
using TPlanProgress = std::function<void(size_t inDone, size_t inTotal, int64_t inPages)>;

// The production time: SOURCE_DATE_EPOCH when set, else now; with the local offset.
void TakeProductionTime(TPlan& ioPlan);

TPlanOutcome BuildPlan(const TPlanRequest& inRequest, const TPlanProgress& inProgress = {});

// The documents of a set in production order (absolute paths); problems with the
// set itself (missing paths, unreadable list files) are added to ioProblems.
std::vector<std::string> CollectSet(const TPlanRequest& inRequest, std::vector<std::string>& ioProblems);
