// The dry run of a production (cmd_produce_dryrun.h).
#include "apps/orvelle/cmd_produce_dryrun.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/clirun.h"
#include "production/tworkers.h"

namespace fs = std::filesystem;

namespace {

// Runs each document the shard holds through the stamper in a worker process and answers one
// printed report per document, in queue order. What a worker computes stays in its own memory, so
// the report travels back in a file whose name both sides derive from the document's output name.
// The callbacks handed to RunWorkers turn each ending into an entry: a report read back, a worker
// stopped by a signal, or one that never started. Where no report can be had, a failing finding
// takes its place, so the result has no gaps. The stamper must have been prepared before this
// starts.
std::string ReportPath(const std::string& inWorkFolder, const TPlanDocument& inDoc)
{
    return (fs::path(inWorkFolder) / (inDoc.mOutput + ".dry-run")).string();
}

// In the worker: the document's report into its file: the exit status and the
// number of findings on the first line, then what is printed.
int RunDryRunWorker(const TPlan& inPlan, const TPlanDocument& inDoc, TProduceStamper& ioStamper, bool inJson,
                    const std::string& inWorkFolder)
{
    // A slip sheet stands in for its source: it is written under the output name in the work
    // folder, run like any other input, and removed once its report is printed.
    std::string theInput = inDoc.mSourcePath;
    if (inDoc.mKind == TPlanKind::kSlipSheet) {
        theInput = (fs::path(inWorkFolder) / inDoc.mOutput).string();
        WriteSlipSheet(theInput, inPlan.mSlipText, fs::path(inDoc.mSourcePath).filename().string());
    }
    const TDryRunPrinted thePrinted = PrintedDryRun(ioStamper.DryRunDocument(inDoc, theInput), inJson);
    if (inDoc.mKind == TPlanKind::kSlipSheet) std::remove(theInput.c_str());
    std::ofstream theFile(ReportPath(inWorkFolder, inDoc), std::ios::binary);
    theFile << thePrinted.mExit << " " << thePrinted.mFindings << "\n" << thePrinted.mText;
    theFile.close();
    // The stream state is asked after close, so a failed open, write or final flush all end the
    // worker with 1.
    return theFile ? 0 : 1;
}

// A document whose worker gave no report: the real run would not get it done either.
TDryRunPrinted LostReport(const TPlanDocument& inDoc, const std::string& inWhy, bool inJson)
{
    // A document with a single failing finding goes through the same PrintedDryRun as a real
    // report, so text and JSON output keep one form.
    TDryRunDocument theDoc;
    theDoc.mPath = inDoc.mSourcePath;
    THostFinding theFinding;
    theFinding.mKind = THostFindingKind::kRunFails;
    theFinding.mFails = true;
    theFinding.mText = inWhy;
    theDoc.mReport.mFindings.push_back(theFinding);
    return PrintedDryRun(theDoc, inJson);
}

// Undoes the layout RunDryRunWorker wrote: "1 2\nabc" gives mExit 1, mFindings 2 and mText "abc".
// A file that is missing or does not begin with two numbers becomes a LostReport.
TDryRunPrinted ReadReport(const TPlanDocument& inDoc, const std::string& inWorkFolder, bool inJson)
{
    const std::string thePath = ReportPath(inWorkFolder, inDoc);
    std::ifstream theFile(thePath, std::ios::binary);
    TDryRunPrinted thePrinted;
    if (!(theFile >> thePrinted.mExit >> thePrinted.mFindings))
        return LostReport(inDoc, "the dry run of this document gave no report", inJson);
    // Drops only the newline after the numbers; the printed text may itself begin with blanks,
    // which must stay.
    theFile.ignore(1);
    std::ostringstream theText;
    theText << theFile.rdbuf();
    thePrinted.mText = theText.str();
    theFile.close();
    std::remove(thePath.c_str());
    return thePrinted;
}

}  // namespace

std::vector<TDryRunPrinted> DryRunProduction(const TPlan& inPlan, const TShard& inShard, int inJobs,
                                             TProduceStamper& ioStamper, bool inJson, const std::string& inWorkFolder)
{
    // A job number is an index into this queue, not into the plan; the pointers refer to inPlan's
    // own documents.
    std::vector<const TPlanDocument*> theQueue;
    for (const TPlanDocument& theDoc : inPlan.mDocuments)
        if (inShard.Holds(theDoc)) theQueue.push_back(&theDoc);
    std::map<size_t, TDryRunPrinted> theDone;
    TWorkerJobs theJobs;
    theJobs.mCount = theQueue.size();
    theJobs.mJobs = inJobs;
    theJobs.mRun = [&](size_t inJob) { return RunDryRunWorker(inPlan, *theQueue[inJob], ioStamper, inJson, inWorkFolder); };
    // The worker's own lines name the command, as those of the real run do.
    theJobs.mMessagePrefix = CliMessagePrefix();
    theJobs.mName = [&](size_t inJob) { return theQueue[inJob]->mSourcePath; };
    theJobs.mUnknownError = "no report (an unexpected error)";
    theJobs.mNotStarted = [&](size_t inJob, const std::string& inWhy) {
        theDone[inJob] = LostReport(*theQueue[inJob], "no worker could be started for its dry run: " + inWhy, inJson);
    };
    // The wait status is asked only about a signal; for any other ending the report file decides.
    theJobs.mEnded = [&](size_t inJob, int inStatus) {
        theDone[inJob] =
            WIFSIGNALED(inStatus)
                ? LostReport(*theQueue[inJob],
                             "the dry run of this document was stopped (signal " + std::to_string(WTERMSIG(inStatus)) + ")",
                             inJson)
                : ReadReport(*theQueue[inJob], inWorkFolder, inJson);
    };
    RunWorkers(theJobs);
    std::vector<TDryRunPrinted> theReports;
    // Workers may end in any order; walking the indexes restores the plan's order, and a job
    // without an entry still gets a report.
    for (size_t i = 0; i < theQueue.size(); ++i) {
        auto theIt = theDone.find(i);
        theReports.push_back(theIt != theDone.end() ? theIt->second
                                                    : LostReport(*theQueue[i], "its dry run did not finish", inJson));
    }
    return theReports;
}
