// Reading a production back: every page's stamps found by the marks the stamping
// run leaves on its streams ("UndoLevel"), so body text that looks like a number
// never counts; the numbers they print checked as one unbroken sequence, and with
// a plan against its documents, page counts and recorded hashes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "production/tplan.h"

struct TVerifyOutcome {
    std::vector<std::string> mFindings;  // each names the file and, where it applies, the page
    int mDocuments = 0;
    long long mPages = 0;
    bool Ok() const { return mFindings.empty(); }
};

using TVerifyProgress = std::function<void(size_t inDone, size_t inTotal, long long inPages)>;

TVerifyOutcome VerifyProduction(const std::string& inFolder, const std::optional<TPlan>& inPlan,
                                const TVerifyProgress& inProgress = {});

// The texts the marked stamp streams of each page show, one entry per page
// (strings of one stream joined, streams separated by a line break). Throws on an
// unreadable file.
std::vector<std::string> MarkedPageTexts(const std::string& inPdfPath);
