// `orvelle verify DIR [--plan plan.tsv]`: reads a production back and reports every
// page without a number, duplicate, gap, number out of order and, with the plan,
// every page count and output that differs; exit 0 only when all is well.
#include <chrono>
#include <cstdio>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/clirun.h"
#include "production/tprogressline.h"
#include "production/tverify.h"

namespace {

// Takes the options, has VerifyProduction do the checking, then turns its outcome into output and
// an exit code. --quiet drops the progress line and the closing success line, but findings are
// printed regardless.
int RunVerify(TCliArgs& ioArgs)
{
    const bool theQuiet = ioArgs.TakeFlag("quiet");
    const std::optional<std::string> thePlanPath = ioArgs.TakeValue("plan");
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1) throw TUsageError(theWords.empty() ? "no production folder" : "one production folder only");
    // Stays empty without --plan, and VerifyProduction then gets no plan to compare against.
    std::optional<TPlan> thePlan;
    if (thePlanPath) thePlan = ReadPlan(*thePlanPath);
    TProgressLine theProgress(!theQuiet, "verify");
    // A steady clock, so a change of the system time during a long run cannot distort the elapsed
    // seconds.
    const auto theStart = std::chrono::steady_clock::now();
    // The callback captures theProgress and theStart by reference; both outlive the call. It turns
    // the counts done so far and the time since theStart into one update of the progress line.
    const TVerifyOutcome theOutcome =
        VerifyProduction(theWords[0], thePlan, [&](size_t inDone, size_t inTotal, long long inPages) {
            const double theSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - theStart).count();
            theProgress.Show(static_cast<int64_t>(inDone), static_cast<int64_t>(inTotal), inPages, inPages, inPages, theSeconds);
        });
    // The progress line goes before anything is printed, so that no finding lands on the same
    // terminal line.
    theProgress.Clear();
    // Each finding goes to standard output as a line of its own and is also handed to the run's
    // record through FailTold; the summary below adds only the totals.
    for (const std::string& theFinding : theOutcome.mFindings) {
        std::printf("%s\n", theFinding.c_str());
        CliRun().FailTold(theFinding);
    }
    if (!theOutcome.Ok()) {
        // Standard output may be buffered, so it is flushed to bring the findings out before the
        // summary is reported.
        std::fflush(stdout);
        return CliRun().Fail(theWords[0] + ": " + std::to_string(theOutcome.mFindings.size()) + " finding(s) in " +
                             std::to_string(theOutcome.mDocuments) + " documents, " + std::to_string(theOutcome.mPages) +
                             " pages");
    }
    // Reached only when the outcome is Ok, which is what allows the line to claim that every page
    // is numbered.
    if (!theQuiet)
        std::printf("%s: %d documents, %lld pages: every page numbered once, in order\n", theWords[0].c_str(),
                    theOutcome.mDocuments, theOutcome.mPages);
    return kExitOk;
}

}  // namespace

static const TCliRegistrar gVerify({
    .mName = "verify",
    .mArguments = "DIR [--plan plan.tsv]",
    .mSummary = "read a production's numbers back and report every fault",
    .mDescription =
        "Finds the production numbers the stamping run left on every page of DIR's PDF documents (by the run's "
        "marks, so body text that looks like a number never counts) and checks them as one sequence: pages without "
        "a number or with more than one, duplicates, gaps, numbers out of order, each named by file and page. With "
        "the plan also missing documents, page counts, first numbers and outputs whose sha256 differs from the "
        "run's record. Without a plan the prefix and digit count are taken from the set itself.",
    .mOptions = {{"plan", "plan.tsv", "also check against the plan the production was made from"}, kCliQuietOption},
    .mExamples = {"orvelle verify out/prod --plan plan.tsv"},
    .mExits = {{0, "every page is numbered once, in order"}, {1, "there are findings (listed on standard output)"}},
    .mRun = RunVerify,
});
