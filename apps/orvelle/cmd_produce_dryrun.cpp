// The dry run of a production (cmd_produce_dryrun.h).
#include "apps/orvelle/cmd_produce_dryrun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/clirun.h"

namespace fs = std::filesystem;

namespace {

std::string ReportPath(const std::string& inWorkFolder, const TPlanDocument& inDoc)
{
    return (fs::path(inWorkFolder) / (inDoc.mOutput + ".dry-run")).string();
}

// In the worker: the document's report into its file: the exit status and the
// number of findings on the first line, then what is printed.
int RunDryRunWorker(const TPlan& inPlan, const TPlanDocument& inDoc, TProduceStamper& ioStamper, bool inJson,
                    const std::string& inWorkFolder)
{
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
    return theFile ? 0 : 1;
}

// A document whose worker gave no report: the real run would not get it done either.
TDryRunPrinted LostReport(const TPlanDocument& inDoc, const std::string& inWhy, bool inJson)
{
    TDryRunDocument theDoc;
    theDoc.mPath = inDoc.mSourcePath;
    THostFinding theFinding;
    theFinding.mKind = THostFindingKind::kRunFails;
    theFinding.mFails = true;
    theFinding.mText = inWhy;
    theDoc.mReport.mFindings.push_back(theFinding);
    return PrintedDryRun(theDoc, inJson);
}

TDryRunPrinted ReadReport(const TPlanDocument& inDoc, const std::string& inWorkFolder, bool inJson)
{
    const std::string thePath = ReportPath(inWorkFolder, inDoc);
    std::ifstream theFile(thePath, std::ios::binary);
    TDryRunPrinted thePrinted;
    if (!(theFile >> thePrinted.mExit >> thePrinted.mFindings))
        return LostReport(inDoc, "the dry run of this document gave no report", inJson);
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
    std::vector<const TPlanDocument*> theQueue;
    for (const TPlanDocument& theDoc : inPlan.mDocuments)
        if (inShard.Holds(theDoc)) theQueue.push_back(&theDoc);
    std::map<const TPlanDocument*, TDryRunPrinted> theDone;
    std::map<pid_t, const TPlanDocument*> theRunning;
    size_t theNext = 0;
    const int theJobs = std::max(1, inJobs);
    while (theNext < theQueue.size() || !theRunning.empty()) {
        while (theNext < theQueue.size() && static_cast<int>(theRunning.size()) < theJobs) {
            const TPlanDocument* theDoc = theQueue[theNext++];
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t thePid = fork();
            if (thePid < 0) {
                theDone[theDoc] = LostReport(*theDoc, "no worker could be started for its dry run", inJson);
                continue;
            }
            if (thePid == 0) {
                int theStatus = 1;
                try {
                    theStatus = RunDryRunWorker(inPlan, *theDoc, ioStamper, inJson, inWorkFolder);
                } catch (const std::exception& theError) {
                    std::fprintf(stderr, "orvelle: %s: %s\n", theDoc->mSourcePath.c_str(), theError.what());
                }
                std::fflush(stdout);
                std::fflush(stderr);
                _exit(theStatus);
            }
            theRunning[thePid] = theDoc;
        }
        if (theRunning.empty()) break;
        int theStatus = 0;
        const pid_t thePid = waitpid(-1, &theStatus, 0);
        if (thePid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        auto theIt = theRunning.find(thePid);
        if (theIt == theRunning.end()) continue;
        const TPlanDocument* theDoc = theIt->second;
        theRunning.erase(theIt);
        if (WIFSIGNALED(theStatus))
            theDone[theDoc] = LostReport(
                *theDoc, "the dry run of this document was stopped (signal " + std::to_string(WTERMSIG(theStatus)) + ")",
                inJson);
        else
            theDone[theDoc] = ReadReport(*theDoc, inWorkFolder, inJson);
    }
    std::vector<TDryRunPrinted> theReports;
    for (const TPlanDocument* theDoc : theQueue) {
        auto theIt = theDone.find(theDoc);
        theReports.push_back(theIt != theDone.end() ? theIt->second
                                                    : LostReport(*theDoc, "its dry run did not finish", inJson));
    }
    return theReports;
}
