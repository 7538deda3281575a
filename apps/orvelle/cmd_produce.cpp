// `orvelle produce plan|run|assemble`: one Bates sequence over a document set.
//   plan      counts, hashes and numbers the set into a plan (nothing is stamped)
//   run       stamps the plan's documents (or one shard of them) through the plug-in
//   assemble  checks what the shards wrote and writes the ledger and load files
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/clirun.h"
#include "apps/orvelle/cmd_produce_dryrun.h"
#include "apps/orvelle/cmd_produce_stamper.h"
#include "production/tloadfiles.h"
#include "production/tplanbuild.h"
#include "production/tprogressline.h"
#include "production/trun.h"

namespace {

namespace fs = std::filesystem;

// Returns inDefault as it is when the option is absent, without checking it against the range. A
// caller can therefore pass a default outside inMin to inMax to learn that nothing was given:
// RunRun asks for j with default 0 and minimum 1. Text that is given must be one whole number
// within the range, both ends included.
int64_t NumberOption(TCliArgs& ioArgs, const char* inName, int64_t inDefault, int64_t inMin, int64_t inMax)
{
    std::optional<std::string> theText = ioArgs.TakeValue(inName);
    if (!theText) return inDefault;
    size_t theEnd = 0;
    long long theValue = 0;
    // stoll throws on text without a number and on a value too large for long long. Both end in
    // the catch and get the same usage message as a number out of range.
    try {
        theValue = std::stoll(*theText, &theEnd);
    } catch (const std::exception&) {
        theEnd = 0;
    }
    // theEnd is the number of characters stoll used, so trailing text is refused: for '12x' it is
    // 2 while the size is 3.
    if (theEnd == 0 || theEnd != theText->size() || theValue < inMin || theValue > inMax)
        throw TUsageError(std::string("--") + inName + " takes a whole number from " + std::to_string(inMin) + " to " +
                          std::to_string(inMax) + ", not '" + *theText + "'");
    return theValue;
}

// An empty value counts as missing, so the caller gets a non-empty string or the usage error is
// thrown. inWhat is the wording shown to the user, inName the option that has to be given.
std::string RequiredValue(TCliArgs& ioArgs, const char* inName, const char* inWhat)
{
    std::optional<std::string> theValue = ioArgs.TakeValue(inName);
    if (!theValue || theValue->empty()) throw TUsageError(std::string("no ") + inWhat + ": give --" + inName);
    return *theValue;
}

// The dry run of every planned document with the stamp file, before the plan is
// written: false after listing the documents that would fail.
bool EveryDocumentWouldStamp(const TPlan& inPlan, const std::string& inStampFile, bool inAllowSigned)
{
    CliInstallFrontEnd(true);
    std::string theFolder = (fs::temp_directory_path() / "orvelle-plan.XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside theFolder itself, so after this call the string holds the
    // name of the folder that was made.
    if (mkdtemp(theFolder.data()) == nullptr) {
        CliRun().Fail("cannot make a temporary folder for the dry run");
        return false;
    }
    TProduceStamper theStamper;
    theStamper.SetSaving(false, inAllowSigned);
    // An empty string means the stamper is ready. A failure is kept instead of being returned
    // here, so that the temporary folder is removed before the message is given.
    const std::string theFailure = theStamper.Prepare(inPlan, inStampFile, std::string(), theFolder);
    size_t theFailing = 0;
    if (theFailure.empty()) {
        // hardware_concurrency may return 0 when the number isn't known; one job is used then.
        const int theJobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        for (const TDryRunPrinted& theReport : DryRunProduction(inPlan, TShard{}, theJobs, theStamper, false, theFolder)) {
            // Only kExitFailed counts against the plan; a document whose dry run ends with another
            // exit code doesn't hold it up. The reports go to standard error, ahead of the summary
            // that refers to them as "above".
            if (theReport.mExit != kExitFailed) continue;
            ++theFailing;
            std::fputs(theReport.mText.c_str(), stderr);
        }
    }
    std::error_code theError;
    // The overload with an error code reports a file system error there instead of throwing, so a
    // folder that can't be removed doesn't change the result.
    fs::remove_all(theFolder, theError);
    if (!theFailure.empty()) {
        CliRun().Fail("no plan written: " + theFailure);
        return false;
    }
    if (theFailing == 0) return true;
    CliRun().Fail("no plan written: the dry run with " + inStampFile + " finds that " + std::to_string(theFailing) +
                  " of " + std::to_string(inPlan.mDocuments.size()) + " documents would fail (above)");
    return false;
}

// Settles the command line before BuildPlan counts anything, then passes two gates: the problems
// BuildPlan lists and, with --stamp-file, the dry run. WritePlan comes after both, so a set that
// fails at either gate leaves the plan path unwritten. Wrong usage is thrown as TUsageError, while
// problems with the documents are reported and end in a failure exit code.
int RunPlan(TCliArgs& ioArgs)
{
    TPlanRequest theRequest;
    theRequest.mPrefix = RequiredValue(ioArgs, "prefix", "prefix");
    // Both ends of the range are allowed, space (0x20) and '~' (0x7e). The cast makes a byte above
    // 0x7f compare by its value, 0xC3 as 195, also where char is signed.
    for (char c : theRequest.mPrefix)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e || c == '(' || c == ')' || c == '%')
            throw TUsageError("--prefix takes printable ASCII without '(', ')' or '%'");
    theRequest.mDigits = static_cast<int>(NumberOption(ioArgs, "digits", 7, 1, kMaxPlanDigits));
    // The upper limit is eighteen nines, the largest number of 18 digits, and it still fits in 64
    // bits. Zero is a permitted start. Whether the sequence fits --digits also depends on the page
    // count, which isn't known yet.
    theRequest.mStart = NumberOption(ioArgs, "start", 1, 0, 999999999999999999LL);
    theRequest.mVolume = ioArgs.TakeValue("volume").value_or("");
    theRequest.mNoDuplicates = ioArgs.TakeFlag("no-duplicates");
    theRequest.mSlipSheets = ioArgs.TakeFlag("slip-sheet");
    theRequest.mAllowSigned = ioArgs.TakeFlag("allow-signed");
    if (std::optional<std::string> theText = ioArgs.TakeValue("slip-text")) {
        // The slip-sheet flag has to be taken before this test, since it decides whether the text
        // is allowed.
        if (!theRequest.mSlipSheets) throw TUsageError("--slip-text goes with --slip-sheet");
        theRequest.mSlipText = *theText;
    }
    theRequest.mListFiles = ioArgs.TakeValues("list");
    const bool theQuiet = ioArgs.TakeFlag("quiet");
    const std::optional<std::string> theStampFile = ioArgs.TakeValue("stamp-file");
    std::optional<std::string> thePlanPath = ioArgs.TakeValue("o");
    // -o and --output are two names for one setting. Without -o the && skips the second TakeValue,
    // which leaves --output for the next statement to take.
    if (thePlanPath && ioArgs.TakeValue("output")) throw TUsageError("give the plan file once: -o plan.tsv or --output plan.tsv");
    if (!thePlanPath) thePlanPath = ioArgs.TakeValue("output");
    if (!thePlanPath || thePlanPath->empty()) throw TUsageError("no plan file: give -o plan.tsv");
    theRequest.mPlanPath = *thePlanPath;
    theRequest.mSets = ioArgs.Positionals();
    if (theRequest.mSets.empty() && theRequest.mListFiles.empty()) throw TUsageError("no documents: give files, folders or list files");
    // The two texts are joined only so that one loop checks both; the joined string isn't kept.
    for (char c : theRequest.mVolume + theRequest.mSlipText)
        if (c == '\t' || c == '\n' || c == '\r') throw TUsageError("--volume and --slip-text are one line without tabs");

    TProgressLine theProgress(!theQuiet, "plan");
    const auto theStart = std::chrono::steady_clock::now();
    // steady_clock doesn't follow changes of the system time, so the elapsed seconds can't run
    // backwards. The lambda refers to theProgress and theStart, which both outlive this call.
    TPlanOutcome theOutcome = BuildPlan(theRequest, [&](size_t inDone, size_t inTotal, int64_t inPages) {
        const double theSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - theStart).count();
        theProgress.Show(static_cast<int64_t>(inDone), static_cast<int64_t>(inTotal), inPages, inPages, inPages, theSeconds);
    });
    // Cleared before any warning or problem is printed, so that those messages don't share a line
    // with the progress display.
    theProgress.Clear();
    // Warnings are shown but don't stop the plan; only mProblems does.
    for (const std::string& theWarning : theOutcome.mWarnings) CliRun().Notice(theWarning);
    if (!theOutcome.mProblems.empty()) {
        for (const std::string& theProblem : theOutcome.mProblems) CliRun().Fail(theProblem);
        return CliRun().Fail("no plan written: " + std::to_string(theOutcome.mProblems.size()) + " problem(s)");
    }
    const TPlan& thePlan = theOutcome.mPlan;
    // Without --stamp-file the && skips the dry run. EveryDocumentWouldStamp has already reported
    // its reason when it returns false, so only the exit code is left to give.
    if (theStampFile && !EveryDocumentWouldStamp(thePlan, *theStampFile, theRequest.mAllowSigned)) return kExitFailed;
    WritePlan(thePlan, theRequest.mPlanPath);
    // The range runs from the first document's mFirst to the last one's mLast. Two documents of 3
    // and 2 pages, with prefix ABC, 7 digits and start 1, give ABC0000001 to ABC0000005.
    if (!theQuiet)
        std::printf("%s: %zu documents, %lld pages, %s to %s\n", theRequest.mPlanPath.c_str(), thePlan.mDocuments.size(),
                    static_cast<long long>(thePlan.TotalPages()), thePlan.Bates(thePlan.mDocuments.front().mFirst).c_str(),
                    thePlan.Bates(thePlan.mDocuments.back().mLast).c_str());
    return kExitOk;
}

// Reads the options and the shard, then the plan, and takes one of two paths with the same
// TProduceStamper. The dry run works in a temporary folder and returns early; the real run sets up
// the state folder under --out and hands RunProduction a callback that stamps one document. On
// both paths SetSaving comes before Prepare, and Prepare before any stamping.
int RunRun(TCliArgs& ioArgs)
{
    const bool theQuiet = ioArgs.TakeFlag("quiet");
    TRunRequest theRequest;
    theRequest.mOutFolder = RequiredValue(ioArgs, "out", "output folder");
    const std::optional<std::string> theStampFile = ioArgs.TakeValue("stamp-file");
    const unsigned theCores = std::max(1u, std::thread::hardware_concurrency());
    // -j is looked at first. The minimum of 1 keeps a user from giving 0, so 0 means that -j is
    // absent, and --jobs or else the number of cores applies.
    theRequest.mJobs = static_cast<int>(NumberOption(ioArgs, "j", 0, 1, 1024));
    if (theRequest.mJobs == 0) theRequest.mJobs = static_cast<int>(NumberOption(ioArgs, "jobs", theCores, 1, 1024));
    const std::optional<std::string> theShardText = ioArgs.TakeValue("shard");
    const int theShardCount = static_cast<int>(NumberOption(ioArgs, "shard-count", 0, 1, 1000000));
    theRequest.mResume = ioArgs.TakeFlag("resume");
    const bool theIncremental = ioArgs.TakeFlag("incremental");
    const bool theAllowSigned = ioArgs.TakeFlag("allow-signed");
    const bool theDryRun = ioArgs.TakeFlag(kCliDryRunOption.mName);
    const bool theJson = ioArgs.TakeFlag(kCliJsonOption.mName);
    if (theJson && !theDryRun) throw TUsageError("--json goes with --dry-run");
    theRequest.mQuiet = theQuiet;
    theRequest.mMessagePrefix = CliMessagePrefix();
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1) throw TUsageError(theWords.empty() ? "no plan file" : "one plan file only");
    theRequest.mPlanPath = theWords[0];
    // --shard takes precedence over the environment and over --shard-count. Without it
    // ShardFromEnvironment is asked, and a false result is an error only when --shard-count was
    // given; otherwise the run goes on.
    try {
        std::string theWhere;
        if (theShardText)
            theRequest.mShard = ParseShard(*theShardText);
        else if (!ShardFromEnvironment(theShardCount, theRequest.mShard, theWhere) && theShardCount > 0)
            throw TUsageError("--shard-count needs JOB_COMPLETION_INDEX in the environment");
    } catch (const std::invalid_argument& theError) {
        // A shard that can't be parsed is a mistake in what the user gave, so it is passed on as a
        // usage error with the parser's own text.
        throw TUsageError(theError.what());
    }

    // Read after the command line is settled, so wrong usage is reported before the plan file is
    // opened.
    const TPlan thePlan = ReadPlan(theRequest.mPlanPath);
    CliInstallFrontEnd(true);
    TProduceStamper theStamper;
    theStamper.SetSaving(theIncremental, theAllowSigned);
    std::error_code theError;
    if (theDryRun) {
        // Nothing goes into the production folder: the work is done in a folder of its own.
        std::string theTemplate = (fs::temp_directory_path() / "orvelle-dry-run.XXXXXX").string();
        if (mkdtemp(theTemplate.data()) == nullptr) return CliReportError("cannot make a temporary folder for the dry run");
        // The production folder is still passed, although the work happens in the temporary one
        // given as the last argument. The real run below leaves that argument out.
        const std::string theFailure = theStamper.Prepare(thePlan, theStampFile, theRequest.mOutFolder, theTemplate);
        // Starts as a failure, so a failed Prepare needs no exit code of its own and both branches
        // reach the removal of the temporary folder. PrintDryRun supplies the code otherwise, and
        // has finished before the folder goes.
        int theExit = kExitFailed;
        if (!theFailure.empty())
            CliReportError(theFailure);
        else
            theExit = PrintDryRun(DryRunProduction(thePlan, theRequest.mShard, theRequest.mJobs, theStamper, theJson,
                                                   theTemplate),
                                  theJson);
        fs::remove_all(theTemplate, theError);
        return theExit;
    }
    // Missing parent folders are made too, and folders that exist already are no error, which a
    // repeated run on the same production needs.
    fs::create_directories(fs::path(theRequest.mOutFolder) / kStateFolder / "work", theError);
    const std::string theFailure = theStamper.Prepare(thePlan, theStampFile, theRequest.mOutFolder);
    if (!theFailure.empty()) return CliReportError(theFailure);
    // The lambda holds theStamper by reference, so theStamper must live until RunProduction has
    // returned. Both are local here, and the prepared stamper serves every call.
    theRequest.mStamper = [&](const TPlanDocument& inDoc, const std::string& inInput, const std::string& inOutput) {
        return theStamper.StampDocument(inDoc, inInput, inOutput);
    };
    const auto theStart = std::chrono::steady_clock::now();
    const TRunOutcome theOutcome = RunProduction(thePlan, theRequest);
    const double theSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - theStart).count();
    // Stays empty when there is a single shard. Otherwise it begins with a space, because it is
    // put straight after "documents": index 0 of 8 gives " of shard 0/8".
    const std::string theShard = theRequest.mShard.mCount > 1 ? " of shard " + std::to_string(theRequest.mShard.mIndex) +
                                                                    "/" + std::to_string(theRequest.mShard.mCount)
                                                              : std::string();
    for (const std::string& theText : theOutcome.mFailed) CliRun().Fail(theText);
    if (!theOutcome.Ok()) {
        // Which are done is kept in the folder; what is left is the shorter list to show.
        std::string theLeft;
        // At most 20 names are listed. With 25 left, 20 are joined by commas and " and 5 more"
        // follows.
        for (size_t i = 0; i < theOutcome.mNotDone.size() && i < 20; ++i) theLeft += (i ? ", " : "") + theOutcome.mNotDone[i];
        if (theOutcome.mNotDone.size() > 20) theLeft += " and " + std::to_string(theOutcome.mNotDone.size() - 20) + " more";
        if (!theLeft.empty())
            CliRun().Notice("not done: " + theLeft + " (the done ones are recorded in " +
                            (fs::path(theRequest.mOutFolder) / kStateFolder / "done").string() + ")");
        // Documents kept from before count as done: with 100 planned, 60 stamped now and 30 kept,
        // the message says 90 of 100 are done, 30 of them kept, and 10 not done. The advice to
        // give the same command again is added only for a stopped run, not for one that ended with
        // failures.
        return CliRun().Fail(std::string(theOutcome.mStopped ? "run stopped" : "run finished with failures") + ": " +
                             std::to_string(theOutcome.mDone + theOutcome.mSkipped) + " of " +
                             std::to_string(theOutcome.mPlanned) + " documents" + theShard + " are done (" +
                             std::to_string(theOutcome.mSkipped) + " kept from before); " +
                             std::to_string(theOutcome.mPlanned - theOutcome.mDone - theOutcome.mSkipped) + " not done" +
                             (theOutcome.mStopped ? "; the same command again finishes the rest with the same numbers" : ""));
    }
    // The seconds cover this run alone, so they belong to the stamped count and not to the
    // documents kept from before.
    if (!theQuiet)
        std::printf("%s: %d documents%s done (%d stamped in %.1f s, %d kept from before)\n", theRequest.mOutFolder.c_str(),
                    theOutcome.mPlanned, theShard.c_str(), theOutcome.mDone, theSeconds, theOutcome.mSkipped);
    return kExitOk;
}

// Leaves the checking and writing to AssembleProduction and turns its outcome into messages and an
// exit code. Problems are listed one by one before their count, and any of them makes the command
// fail. On success the files written are printed one a line, unless --quiet was given. The folder
// is the one that produce run was given as --out.
int RunAssemble(TCliArgs& ioArgs)
{
    const bool theQuiet = ioArgs.TakeFlag("quiet");
    const std::string theOut = RequiredValue(ioArgs, "out", "production folder");
    const std::string theEncodingName = ioArgs.TakeValue("encoding").value_or("utf-8");
    TDatEncoding theEncoding = TDatEncoding::kUtf8Bom;
    // cp1252 is taken as a second name for windows-1252. Names are compared exactly, so capitals
    // are refused.
    if (theEncodingName == "windows-1252" || theEncodingName == "cp1252")
        theEncoding = TDatEncoding::kWindows1252;
    else if (theEncodingName != "utf-8")
        throw TUsageError("--encoding takes utf-8 or windows-1252");
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1) throw TUsageError(theWords.empty() ? "no plan file" : "one plan file only");
    const TPlan thePlan = ReadPlan(theWords[0]);
    const TAssembleOutcome theOutcome = AssembleProduction(thePlan, theOut, theEncoding);
    for (const std::string& theProblem : theOutcome.mProblems) CliRun().Fail(theProblem);
    if (!theOutcome.mProblems.empty())
        return CliRun().Fail(std::to_string(theOutcome.mProblems.size()) + " problem(s); no load file written");
    if (!theQuiet)
        for (const std::string& theFile : theOutcome.mWritten) std::printf("%s\n", theFile.c_str());
    return kExitOk;
}

}  // namespace

// This entry has no mRun: it carries the text for the group, while the three registrations after
// it tie each subcommand to its function. They are static objects that register through their
// constructors, so nothing else in this file needs to mention them.
static const TCliRegistrar gProduce({
    .mName = "produce",
    .mArguments = "plan|run|assemble ...",
    .mSummary = "one Bates sequence over a document set: plan, run, assemble",
    .mDescription =
        "A production numbers every page of a document set with one Bates sequence (a prefix and a fixed digit "
        "count, ABC0000001): plan counts and numbers the set, run stamps it (in worker processes, or as one shard "
        "of many machines), assemble checks the outputs and writes the load files; orvelle verify reads the "
        "numbers back.",
});
// The names here must agree with those RunPlan takes, and the defaults in the help text, 7 digits
// and start 1, with those it passes to NumberOption. The output entry has no text because the one
// for o covers it.
static const TCliRegistrar gProducePlan({
    .mName = "produce plan",
    .mArguments = "SET... --prefix P [--digits D] -o plan.tsv",
    .mSummary = "count and number a document set into a plan",
    .mDescription =
        "Counts the pages of every document of the set (files, folders recursed in natural order of their "
        "relative paths, hidden files skipped, and list files given as @FILE or --list FILE with one path a line), "
        "hashes them and gives each its range of one Bates sequence and its output name (named by its first "
        "number). Every problem is listed before anything is written: unreadable or password-protected files, "
        "documents that may not be changed, files that are no PDF, signed documents, a sequence that overflows "
        "its digits, duplicates.\n"
        "With --stamp-file every document then goes through the dry run (the plug-in's run in memory, nothing "
        "written) with the numbers the plan gives it; when any would fail, those are listed and no plan is written.",
    .mOptions =
        {
            {"prefix", "P", "the Bates prefix: printable ASCII without '(', ')' or '%' (required)"},
            {"digits", "D", "the digits of the number, 1 to 18 (default 7)"},
            {"start", "N", "the first number (default 1)"},
            {"volume", "V", "the volume name of the load files (default the prefix)"},
            {"o", "plan.tsv", "the plan file to write (required; also --output)"},
            {"output", "plan.tsv", nullptr},
            {"list", "FILE", "a file listing documents, one path a line, relative to the list (repeatable)", true},
            {"no-duplicates", nullptr, "refuse documents with the same sha256 instead of noting them"},
            {"slip-sheet", nullptr, "a one-page placeholder for each non-PDF or refused document"},
            {"slip-text", "T", "the placeholder's text (with --slip-sheet)"},
            {"allow-signed", nullptr, "plan signed documents too (the run then needs --allow-signed)"},
            {"stamp-file", "F.txt", "first run every document through the dry run with F.txt and its numbers"},
            kCliQuietOption,
        },
    .mExamples = {"orvelle produce plan docs/ @more.txt --prefix ABC --digits 7 -o plan.tsv"},
    .mExits = {{1, "the set has problems (each listed); no plan was written"}},
    .mRun = RunPlan,
});
// RunRun takes the dry-run and json flags through the same shared constants that are listed here,
// so their spelling can't drift apart; the other names are written out in both places. Shards
// count from 0, so eight of them run from 0/8 to 7/8.
static const TCliRegistrar gProduceRun({
    .mName = "produce run",
    .mArguments = "plan.tsv --out DIR [--stamp-file F.txt] [-j N] [--shard K/N] [--dry-run [--json]]",
    .mSummary = "stamp the plan's documents, or one shard of them",
    .mDescription =
        "Stamps every document of the plan through the plug-in's Stamp Using File, in worker processes, the stamp "
        "file's Bates codes resolved to each page's production number (without --stamp-file: the production number "
        "alone at the bottom right in 10 pt Helvetica). The shard comes from --shard K/N (K from 0), else "
        "SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT, else JOB_COMPLETION_INDEX with --shard-count N. Outputs "
        "that exist and match their record are kept, so the same command finishes a run that was stopped, with the "
        "same numbers and bytes.\n"
        "With --dry-run every document goes through the plug-in in memory and its report is printed, per document "
        "as orvelle stamp --dry-run prints it; nothing is written, not even the production folder.",
    .mOptions =
        {
            {"out", "DIR", "the production folder (required)"},
            {"stamp-file", "F.txt", "the stamp file each document is stamped with"},
            {"j", "N", "N worker processes (default the number of cores; also --jobs N)"},
            {"jobs", "N", nullptr},
            {"shard", "K/N", "stamp shard K of N only (K from 0)"},
            {"shard-count", "N", "the number of shards, the shard from JOB_COMPLETION_INDEX"},
            {"resume", nullptr, "go on in a folder that holds files that are no part of the production"},
            {"incremental", nullptr, "save each output as an incremental update of its source"},
            {"allow-signed", nullptr, "stamp signed documents, as incremental updates"},
            kCliDryRunOption,
            kCliJsonOption,
            kCliQuietOption,
        },
    .mExamples = {"orvelle produce run plan.tsv --out out/prod -j 4",
                  "orvelle produce run plan.tsv --out /shared/prod --shard 0/8"},
    .mExits = {{1, "a document failed or the run stopped; the same command again finishes the rest"},
               kCliDryRunFindingsExit},
    .mRun = RunRun,
});
// The default utf-8 corresponds to kUtf8Bom in RunAssemble, which is why the description promises
// a byte order mark. A change of default has to be made in both places.
static const TCliRegistrar gProduceAssemble({
    .mName = "produce assemble",
    .mArguments = "plan.tsv --out DIR [--encoding utf-8|windows-1252]",
    .mSummary = "check the outputs, write the ledger and the load files",
    .mDescription =
        "Checks every planned output against its record and page count and writes ledger.csv, VOLUME.opt (Opticon) "
        "and VOLUME.dat (Concordance: UTF-8 with a byte order mark, or Windows-1252) into DIR. A document that is "
        "missing or differs is named, and then no load file is written.",
    .mOptions =
        {
            {"out", "DIR", "the production folder (required)"},
            {"encoding", "utf-8|windows-1252", "the encoding of VOLUME.dat (default utf-8)"},
            kCliQuietOption,
        },
    .mExamples = {"orvelle produce assemble plan.tsv --out out/prod"},
    .mExits = {{1, "outputs are missing or differ (each named); no load file was written"}},
    .mRun = RunAssemble,
});
