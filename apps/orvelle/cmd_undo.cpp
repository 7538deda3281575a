// `orvelle undo IN.pdf (-o OUT.pdf | --in-place)`: Undo Last Stamp on IN.pdf
// through the loaded plug-in's menu item.
#include "apps/orvelle/cli.h"
#include "apps/orvelle/menurun.h"

namespace {

int RunUndo(TCliArgs& ioArgs)
{
    ioArgs.TakeCommonOptions();
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1)
        throw TUsageError(theWords.empty() ? "no input file" : "more than one input file");
    const std::string& theInput = theWords[0];
    const std::string theOutput = ioArgs.OutputFor(theInput);

    TUiRunOptions theOptions;
    theOptions.mMenuItem = "KWEL:DoUndoStamp";
    theOptions.mInput = theInput;
    theOptions.mOutput = theOutput;
    theOptions.mQuiet = ioArgs.Quiet();
    // Undo asks only for marks; whether the document may be changed at all is
    // what the stamping items' rule answers.
    theOptions.mGateItem = "KWEL:DoStampFile";
    theOptions.mGateWhy = theInput + ": Undo Last Stamp is not available: the document may not be edited";
    theOptions.mDisabledWhy = theInput + ": nothing to undo";
    return RunMenuItemWithDialogs(theOptions);
}

}  // namespace

// An undo appended as an incremental update leaves the stamped revision readable
// in the file; the help says so, and how to be rid of it.
static const TCliRegistrar gUndo({
    .mName = "undo",
    .mArguments = "IN.pdf (-o OUT.pdf | --in-place)",
    .mSummary = "take the last stamping run off (Undo Last Stamp)",
    .mDescription =
        "Takes off every stamp of the last stamping run, found by the marks the run left in the document, and "
        "saves the result. A document without such marks fails with \"nothing to undo\".\n"
        "With --incremental (or on a file saved incrementally before) the earlier revisions, stamps included, stay "
        "in the file and can be read back from it; a full save removes them: orvelle resave IN.pdf -o OUT.pdf "
        "(without --incremental).",
    .mSaving = true,
    .mExamples = {"orvelle undo out/bates.pdf -o out/clean.pdf"},
    .mRun = RunUndo,
});
