// Running a production plan in worker processes (trun.h).
#include "production/trun.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "production/tprogressline.h"
#include "production/tsha256.h"
#include "production/tworkers.h"

namespace fs = std::filesystem;

namespace {

// How a worker ends: the parent tells the document's fate from it.
enum : int {
    // RunWorker returns one of these and mEnded in RunProduction reads it back with WEXITSTATUS,
    // so a new value needs its own case there or it is reported as "not stamped".
    kWorkerDone = 0,
    kWorkerFailed = 1,         // this document failed; the others go on
    kWorkerSourceChanged = 3,  // the source vanished or changed since the plan
    kWorkerNotWritten = 4,     // the output could not be written: the run stops
};

// inName may carry a subfolder: "done/" holds the records of finished outputs, "work/" the slip
// sheets waiting to be stamped.
std::string StatePath(const std::string& inOut, const std::string& inName)
{
    return (fs::path(inOut) / kStateFolder / inName).string();
}

// Takes plain digits only, so a sign, a space or an empty text is refused. The limit of nine
// digits keeps std::stoi from overflowing: 999999999 still fits a 32-bit int. outValue is left
// alone when the result is false.
bool ParseCount(const std::string& inText, int& outValue)
{
    if (inText.empty() || inText.size() > 9) return false;
    for (char c : inText)
        if (c < '0' || c > '9') return false;
    outValue = std::stoi(inText);
    return true;
}

// A file that is missing or cannot be opened gives an empty text, which the callers take as
// "nothing recorded". The trailing line end is cut so that a hash written with "\n" compares equal
// to a freshly computed one.
std::string ReadSmall(const std::string& inPath)
{
    std::ifstream theFile(inPath, std::ios::binary);
    std::string theText((std::istreambuf_iterator<char>(theFile)), std::istreambuf_iterator<char>());
    while (!theText.empty() && (theText.back() == '\n' || theText.back() == '\r')) theText.pop_back();
    return theText;
}

// Holds the whole file in memory between reading and writing, so a large native document costs its
// full size in the worker.
void CopyAtomically(const std::string& inFrom, const std::string& inTo)
{
    std::ifstream theFile(inFrom, std::ios::binary);
    if (!theFile) throw std::runtime_error(inFrom + ": cannot read: " + std::strerror(errno));
    std::string theBytes((std::istreambuf_iterator<char>(theFile)), std::istreambuf_iterator<char>());
    WriteFileAtomically(inTo, theBytes);
}

// The worker: one document from source to recorded output.
int RunWorker(const TPlan& inPlan, const TPlanDocument& inDoc, const TRunRequest& inRequest)
{
    // The plan's time and zone for every date code, on every machine.
    setenv("SOURCE_DATE_EPOCH", std::to_string(inPlan.mTime).c_str(), 1);
    // tzset below makes the new zone take effect, since localtime_r need not look at TZ again by
    // itself. The changes to the environment stay inside this worker process.
    setenv("TZ", inPlan.TimeZone().c_str(), 1);
    tzset();
    const std::string theOutput = (fs::path(inRequest.mOutFolder) / inDoc.mOutput).string();
    std::string theHash;
    try {
        // Hashed before anything is written, so a source that no longer matches the plan leaves no
        // new output behind. A source that cannot be read for whatever reason ends up in the same
        // branch as one that is gone.
        theHash = Sha256OfFile(inDoc.mSourcePath);
    } catch (const std::exception&) {
        std::fprintf(stderr, "%s%s: the source has gone since the plan was made; not stamped\n",
                     inRequest.mMessagePrefix.c_str(), inDoc.mSourcePath.c_str());
        return kWorkerSourceChanged;
    }
    if (theHash != inDoc.mSha256) {
        std::fprintf(stderr, "%s%s: the source changed since the plan was made (sha256 differs); not stamped\n",
                     inRequest.mMessagePrefix.c_str(), inDoc.mSourcePath.c_str());
        return kWorkerSourceChanged;
    }
    std::string theInput = inDoc.mSourcePath;
    try {
        // A document produced natively gives two files: an unchanged copy of the source under
        // mNative, and a placeholder PDF that is stamped in the source's place to carry the
        // number. The placeholder is built in the work folder, so the unstamped page never appears
        // among the outputs.
        if (inDoc.mKind == TPlanKind::kSlipSheet) {
            theInput = StatePath(inRequest.mOutFolder, "work/" + inDoc.mOutput);
            WriteSlipSheet(theInput, inPlan.mSlipText, fs::path(inDoc.mSourcePath).filename().string());
            CopyAtomically(inDoc.mSourcePath, (fs::path(inRequest.mOutFolder) / inDoc.mNative).string());
        }
    } catch (const std::exception& theError) {
        std::fprintf(stderr, "%s%s\n", inRequest.mMessagePrefix.c_str(), theError.what());
        return kWorkerNotWritten;
    }
    const TStampOutcome theStamped = inRequest.mStamper(inDoc, theInput, theOutput);
    // Removed before the failure is looked at, so the work folder is cleared of it whether or not
    // stamping succeeded.
    if (inDoc.mKind == TPlanKind::kSlipSheet) unlink(theInput.c_str());
    if (!theStamped.mFailure.empty()) {
        std::fprintf(stderr, "%s%s: %s\n", inRequest.mMessagePrefix.c_str(), inDoc.mSourcePath.c_str(),
                     theStamped.mFailure.c_str());
        // The stamper's flag decides how far the failure reaches: kWorkerNotWritten makes the
        // parent stop the run, kWorkerFailed costs this document alone.
        return theStamped.mNotWritten ? kWorkerNotWritten : kWorkerFailed;
    }
    try {
        // The record comes last and holds the hash of the output as read back from disk.
        // RunProduction skips a document only when record and output agree, so a document stamped
        // for the first time counts as done only once this is in place.
        WriteFileAtomically(StatePath(inRequest.mOutFolder, "done/" + inDoc.mOutput + ".sha256"),
                            Sha256OfFile(theOutput) + "\n");
    } catch (const std::exception& theError) {
        std::fprintf(stderr, "%s%s\n", inRequest.mMessagePrefix.c_str(), theError.what());
        return kWorkerNotWritten;
    }
    return kWorkerDone;
}

// ".NAME.orvsave-XXXXXX" (the host's save) or ".NAME.tmp-XXXXXX" of a planned name:
// what a worker killed while writing leaves behind.
bool IsStaleTemporary(const std::set<std::string>& inOurs, const std::string& inName)
{
    if (inName.size() < 2 || inName[0] != '.') return false;
    for (const char* theMark : {".orvsave-", ".tmp-"}) {
        // The last mark in the name counts, and what stands between the leading dot and the mark
        // must be a planned name: ".a.pdf.tmp-x1y2z3" has its mark at 6, and substr(1, 5) gives
        // "a.pdf".
        const size_t theAt = inName.rfind(theMark);
        if (theAt != std::string::npos && inOurs.count(inName.substr(1, theAt - 1))) return true;
    }
    return false;
}

// Removal reports through an error code instead of throwing, so a leftover that cannot be deleted
// does not stop the run.
void RemoveStaleTemporaries(const TPlan& inPlan, const std::string& inOutFolder, const TShard& inShard)
{
    std::set<std::string> theOurs;
    for (const TPlanDocument& theDoc : inPlan.mDocuments) {
        if (!inShard.Holds(theDoc)) continue;
        theOurs.insert(theDoc.mOutput);
        if (!theDoc.mNative.empty()) theOurs.insert(theDoc.mNative);
    }
    std::error_code theError;
    for (const fs::directory_entry& theEntry : fs::directory_iterator(inOutFolder, theError))
        if (IsStaleTemporary(theOurs, theEntry.path().filename().string())) fs::remove(theEntry.path(), theError);
}

// Runs before any worker starts and throws when the folder belongs to another plan or holds
// foreign files. mResume lifts both refusals, but the state folders are still made and a missing
// plan record is still written.
void CheckOutFolder(const TPlan& inPlan, const TRunRequest& inRequest)
{
    std::error_code theError;
    fs::create_directories(fs::path(inRequest.mOutFolder) / kStateFolder / "done", theError);
    fs::create_directories(fs::path(inRequest.mOutFolder) / kStateFolder / "work", theError);
    if (theError)
        throw std::runtime_error(inRequest.mOutFolder + ": cannot make the output folder: " + theError.message());
    const std::string thePlanHash = Sha256OfFile(inRequest.mPlanPath);
    const std::string theRecorded = ReadSmall(StatePath(inRequest.mOutFolder, "plan.sha256"));
    if (!theRecorded.empty() && theRecorded != thePlanHash && !inRequest.mResume)
        throw std::runtime_error(inRequest.mOutFolder + ": the folder holds the output of another plan; give another "
                                 "folder (or --resume to keep going in it)");
    // Only the first plan is recorded. Resuming with a different plan leaves the first hash in
    // place, so a later run of that plan needs --resume again.
    if (theRecorded.empty()) WriteFileAtomically(StatePath(inRequest.mOutFolder, "plan.sha256"), thePlanHash + "\n");
    if (inRequest.mResume) return;
    // Names of the whole plan, not of this shard: other shards may write to the same folder, and
    // their outputs must not be taken for foreign files.
    std::set<std::string> theOurs;
    for (const TPlanDocument& theDoc : inPlan.mDocuments) {
        theOurs.insert(theDoc.mOutput);
        if (!theDoc.mNative.empty()) theOurs.insert(theDoc.mNative);
    }
    std::vector<std::string> theOthers;
    for (const fs::directory_entry& theEntry : fs::directory_iterator(inRequest.mOutFolder)) {
        const std::string theName = theEntry.path().filename().string();
        // The state folder made above passes here through IsProductionFileName; without that a new
        // folder would be refused for its own records.
        if (theOurs.count(theName) || IsProductionFileName(inPlan, theName)) continue;
        if (!IsStaleTemporary(theOurs, theName)) theOthers.push_back(theName);
    }
    if (!theOthers.empty()) {
        // Directory order is unspecified, so sorting keeps the message the same from run to run.
        // With seven foreign files it names the first five and ends in ", ...".
        std::sort(theOthers.begin(), theOthers.end());
        std::string theText = inRequest.mOutFolder + ": the output folder holds files that are no part of this production (";
        for (size_t i = 0; i < theOthers.size() && i < 5; ++i) theText += (i ? ", " : "") + theOthers[i];
        if (theOthers.size() > 5) theText += ", ...";
        throw std::runtime_error(theText + "); give an empty folder, or --resume to write beside them");
    }
}

}  // namespace

TShard ParseShard(const std::string& inText)
{
    const size_t theSlash = inText.find('/');
    TShard theShard;
    // "2/8" gives index 2 of 8. "-1/4" fails because ParseCount takes no sign, and "1/2/3" because
    // the part after the first slash is not all digits. "8/8" passes here and is refused by the
    // next check.
    if (theSlash == std::string::npos || !ParseCount(inText.substr(0, theSlash), theShard.mIndex) ||
        !ParseCount(inText.substr(theSlash + 1), theShard.mCount) || theShard.mCount < 1)
        throw std::invalid_argument("--shard takes K/N, K from 0 to N-1: " + inText);
    if (theShard.mIndex >= theShard.mCount)
        throw std::invalid_argument("--shard " + inText + ": K counts from 0 and must be below N");
    return theShard;
}

bool ShardFromEnvironment(int inCount, TShard& outShard, std::string& outWhere)
{
    auto Get = [](const char* inName) {
        const char* theValue = std::getenv(inName);
        return std::string(theValue != nullptr ? theValue : "");
    };
    int theId = 0, theCount = 0, theMin = 0;
    // The SLURM pair is looked at first and wins when both engines' variables are set. Both of its
    // values must parse, otherwise the next source is tried.
    if (ParseCount(Get("SLURM_ARRAY_TASK_ID"), theId) && ParseCount(Get("SLURM_ARRAY_TASK_COUNT"), theCount)) {
        // Brings the ids down to count from 0: in an array of 1 to 4, task 3 becomes shard 2 of 4.
        // Without a minimum the id is used as it is.
        if (ParseCount(Get("SLURM_ARRAY_TASK_MIN"), theMin)) theId -= theMin;
        outShard = TShard{theId, theCount};
        outWhere = "SLURM_ARRAY_TASK_ID/SLURM_ARRAY_TASK_COUNT";
    } else if (ParseCount(Get("JOB_COMPLETION_INDEX"), theId) && inCount > 0) {
        // The count comes from the caller here, so the index alone, with inCount at 0, is not
        // enough and the result is false.
        outShard = TShard{theId, inCount};
        outWhere = "JOB_COMPLETION_INDEX";
    } else {
        return false;
    }
    // Values that are set but do not fit, such as index 5 of 4, throw instead of returning false,
    // so the caller cannot mistake them for no shard given and run the whole plan.
    if (outShard.mCount < 1 || outShard.mIndex < 0 || outShard.mIndex >= outShard.mCount)
        throw std::invalid_argument(outWhere + " gives shard " + std::to_string(outShard.mIndex) + " of " +
                                    std::to_string(outShard.mCount));
    return true;
}

bool IsProductionFileName(const TPlan& inPlan, const std::string& inName)
{
    const std::string theVolume = inPlan.VolumeName();
    return inName == kStateFolder || inName == "ledger.csv" || inName == theVolume + ".opt" || inName == theVolume + ".dat";
}

std::string ReadOutputRecord(const std::string& inOutFolder, const std::string& inOutput)
{
    return ReadSmall(StatePath(inOutFolder, "done/" + inOutput + ".sha256"));
}

void WriteSlipSheet(const std::string& inPath, const std::string& inText, const std::string& inSourceName)
{
    QPDF thePdf;
    thePdf.emptyPDF();
    auto theFont = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    auto Escape = [](const std::string& inRaw) {
        std::string theOut;
        for (char c : inRaw) {
            // Parentheses and the backslash have meaning inside a PDF string, so "a(1).txt" is
            // written as "a\(1\).txt"; control characters become spaces. The cast matters where
            // char is signed: a byte from 0x80 up would otherwise be negative and be blanked too.
            if (c == '(' || c == ')' || c == '\\') theOut += '\\';
            theOut += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        }
        return theOut;
    };
    // Positions are in points from the lower left corner: both lines start 72 points, one inch,
    // from the left edge, the source name 30 points below the main text. The page below is 612 by
    // 792 points, US Letter.
    const std::string theContent = "BT /F1 24 Tf 72 500 Td (" + Escape(inText) + ") Tj ET\nBT /F1 11 Tf 72 470 Td (" +
                                   Escape(inSourceName) + ") Tj ET\n";
    auto thePage = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    thePage.replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
    // getKey returns a handle to the same dictionary the page holds, so these replaceKey calls
    // build up the page's own resources and not a copy.
    thePage.getKey("/Resources").replaceKey("/Font", QPDFObjectHandle::newDictionary());
    thePage.getKey("/Resources").getKey("/Font").replaceKey("/F1", thePdf.makeIndirectObject(theFont));
    thePage.replaceKey("/Contents", thePdf.newStream(theContent));
    QPDFPageDocumentHelper(thePdf).addPage(QPDFPageObjectHelper(thePdf.makeIndirectObject(thePage)), false);
    QPDFWriter theWriter(thePdf, inPath.c_str());
    // The file ID then comes from the content; by default qpdf mixes in the time and the file
    // name, and two machines would write different bytes for the same sheet.
    theWriter.setDeterministicID(true);
    theWriter.write();
}

// Checks the folder, queues the shard's documents that have no matching record, runs one worker
// for each, and adds up their fates in the parent. Documents that fail are reported in the
// outcome; exceptions are for a run that cannot start.
TRunOutcome RunProduction(const TPlan& inPlan, const TRunRequest& inRequest)
{
    CheckOutFolder(inPlan, inRequest);
    // Another shard's temporaries may be in use: each run clears only those its own
    // documents left.
    RemoveStaleTemporaries(inPlan, inRequest.mOutFolder, inRequest.mShard);
    TRunOutcome theOutcome;
    std::vector<const TPlanDocument*> theQueue;
    int64_t theShardPages = 0, thePagesDone = 0;
    for (const TPlanDocument& theDoc : inPlan.mDocuments) {
        // Shards take turns through the plan: with three shards, shard 1 holds documents 2, 5, 8
        // and so on.
        if (!inRequest.mShard.Holds(theDoc)) continue;
        ++theOutcome.mPlanned;
        theShardPages += theDoc.mPages;
        const std::string theOutput = (fs::path(inRequest.mOutFolder) / theDoc.mOutput).string();
        const std::string theRecord = ReadOutputRecord(inRequest.mOutFolder, theDoc.mOutput);
        std::error_code theError;
        if (!theRecord.empty() && fs::exists(theOutput, theError)) {
            std::string theHash;
            try {
                // The output itself is hashed again, so one altered or cut short after its record
                // was written is stamped anew. If it cannot be read, theHash stays empty, cannot
                // equal the non-empty record, and the document is queued.
                theHash = Sha256OfFile(theOutput);
            } catch (const std::exception&) {
            }
            if (theHash == theRecord) {
                ++theOutcome.mSkipped;
                thePagesDone += theDoc.mPages;
                continue;
            }
        }
        // Points into inPlan, which must stay unchanged and alive until RunWorkers is through.
        theQueue.push_back(&theDoc);
    }

    TProgressLine theProgress(!inRequest.mQuiet, "run");
    const auto theStart = std::chrono::steady_clock::now();
    int64_t thePagesThisRun = 0;
    auto Draw = [&] {
        // A failed document counts as a document done, but its pages are not added, so the page
        // count stays short of the total by the pages of the failures.
        theProgress.Show(theOutcome.mSkipped + theOutcome.mDone + static_cast<int>(theOutcome.mFailed.size()),
                         theOutcome.mPlanned, thePagesDone, theShardPages, thePagesThisRun,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - theStart).count());
    };
    auto Name = [&](size_t inJob) { return theQueue[inJob]->mOutput + " (" + theQueue[inJob]->mSource + ")"; };
    TWorkerJobs theJobs;
    theJobs.mCount = theQueue.size();
    theJobs.mJobs = inRequest.mJobs;
    theJobs.mRun = [&](size_t inJob) { return RunWorker(inPlan, *theQueue[inJob], inRequest); };
    theJobs.mFailedStatus = kWorkerFailed;
    theJobs.mMessagePrefix = inRequest.mMessagePrefix;
    theJobs.mName = [&](size_t inJob) { return theQueue[inJob]->mSourcePath; };
    theJobs.mUnknownError = "not stamped (an unexpected error)";
    // Turns false once a worker was killed, could not be started or could not write its output.
    theJobs.mMayStart = [&] { return !theOutcome.mStopped; };
    theJobs.mNotStarted = [&](size_t inJob, const std::string& inWhy) {
        theOutcome.mFailed.push_back(Name(inJob) + ": no worker could be started: " + inWhy);
        theOutcome.mStopped = true;
    };
    // Runs in the parent, where the counters live; a change made inside a forked worker would be
    // lost with that process.
    theJobs.mEnded = [&](size_t inJob, int inStatus) {
        const TPlanDocument* theDoc = theQueue[inJob];
        // Takes the progress line off before the next is drawn. Clear also resets mShown, so the
        // Draw at the end is not held back by the limit of a tenth of a second.
        theProgress.Clear();
        if (WIFEXITED(inStatus) && WEXITSTATUS(inStatus) == kWorkerDone) {
            ++theOutcome.mDone;
            thePagesDone += theDoc->mPages;
            thePagesThisRun += theDoc->mPages;
        } else if (WIFSIGNALED(inStatus)) {
            theOutcome.mFailed.push_back(Name(inJob) + ": its worker was killed (signal " + std::to_string(WTERMSIG(inStatus)) + ")");
            theOutcome.mStopped = true;
        } else {
            // A status that is neither an exit nor a signal counts as a plain failure. An exit
            // code outside the enum is reported as "not stamped" as well, and the run goes on.
            const int theCode = WIFEXITED(inStatus) ? WEXITSTATUS(inStatus) : kWorkerFailed;
            theOutcome.mFailed.push_back(Name(inJob) + (theCode == kWorkerSourceChanged ? ": source gone or changed since the plan"
                                                        : theCode == kWorkerNotWritten  ? ": output not written"
                                                                                        : ": not stamped"));
            if (theCode == kWorkerNotWritten) theOutcome.mStopped = true;
        }
        Draw();
    };
    // Drawn before the first worker ends, so documents skipped from an earlier run show as done
    // from the start.
    Draw();
    RunWorkers(theJobs);
    theProgress.Clear();
    for (const TPlanDocument* theDoc : theQueue)
        if (ReadOutputRecord(inRequest.mOutFolder, theDoc->mOutput).empty()) theOutcome.mNotDone.push_back(theDoc->mOutput);
    return theOutcome;
}
