// How a dry run tells what it found: per document, per item and run of pages with
// the same outcome ("pages 1–4,000: …"), the expanded text of the first and last
// page, the stamp's box, the font and the findings; as text on standard output or
// as one JSON document (docs/dry-run.schema.json). The exit status: 0 without
// findings, 3 with findings when the real run would succeed, 1 when it would fail.
// Siblings: menurun.h (the dry run of one menu item), host/hoststampreport.h (the
// report itself).
#pragma once

#include <string>
#include <vector>

#include "host/hoststampreport.h"

class TCliRun;

struct TDryRunDocument {
    std::string mPath;
    THostStampReport mReport;
    std::string mFirstNumber;  // a production's document: the Bates number of its first page
};

inline constexpr int kExitFindings = 3;

// The failures recorded on the run so far become findings of the report (the real
// run would stop with them); failures a finding already tells are left out.
void AddRunFailures(const TCliRun& inRun, THostStampReport& ioReport);

// Prints the documents' reports; answers the exit status.
int PrintDryRun(const std::vector<TDryRunDocument>& inDocuments, bool inJson);

// One document's report as printed (its text, or its JSON object for the
// "documents" list), with its exit status: what a worker process hands back.
struct TDryRunPrinted {
    std::string mText;
    int mExit = 0;
    size_t mFindings = 0;
};
TDryRunPrinted PrintedDryRun(const TDryRunDocument& inDocument, bool inJson);
int PrintDryRun(const std::vector<TDryRunPrinted>& inDocuments, bool inJson);

// The exit status the reports stand for.
int DryRunExitStatus(const std::vector<TDryRunDocument>& inDocuments);
