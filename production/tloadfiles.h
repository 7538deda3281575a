// What `produce assemble` writes once every planned output is there and matches
// its record: the ledger (CSV), an Opticon image cross-reference (.opt) and a
// Concordance load file (.dat).
#pragma once

#include <string>
#include <vector>

#include "production/tplan.h"

enum class TDatEncoding { kUtf8Bom, kWindows1252 };

struct TAssembleOutcome {
    std::vector<std::string> mProblems;  // one per document missing or differing, naming it
    std::vector<std::string> mWritten;   // the files written
};

TAssembleOutcome AssembleProduction(const TPlan& inPlan, const std::string& inOutFolder, TDatEncoding inEncoding);

// The three texts, from a plan and each document's output sha256 (same order).
std::string LedgerCsv(const TPlan& inPlan, const std::vector<std::string>& inOutputHashes);
std::string OpticonOpt(const TPlan& inPlan);
// Throws std::runtime_error naming the document when a value cannot be written in
// the encoding or holds the field separator or quote.
std::string ConcordanceDat(const TPlan& inPlan, const std::vector<std::string>& inOutputHashes, TDatEncoding inEncoding);

// Pages of a PDF from its page tree; -1 when it cannot be read.
long long CountPdfPages(const std::string& inPath);
