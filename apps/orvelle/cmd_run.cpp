// `orvelle run ITEM-NAME [IN.pdf] [-o OUT.pdf | --in-place] [--ui-script FILE]`:
// chooses any menu item of the plug-in by its name ("KWEL:DoSingleStamp", ...)
// and answers its dialogs and choosers with the script; without one, each dialog's
// state is printed and the dialog cancelled.
#include "apps/orvelle/cli.h"
#include "apps/orvelle/clipreview.h"
#include "apps/orvelle/menurun.h"

// Turns the command line into a TUiRunOptions and hands it to RunMenuItemWithDialogs, whose answer
// is the exit status. Options are taken first, so the positionals left are the item name and at
// most one document. Combinations that need a document are refused as usage errors before the
// script is loaded or anything is run. The options point at the local preview, which has to live
// until the run returns.
static int RunRun(TCliArgs& ioArgs)
{
    ioArgs.TakeDryRunOptions();
    ioArgs.TakeCommonOptions();
    const std::optional<std::string> theScriptPath = ioArgs.TakeValue("ui-script");
    TCliPreview thePreview(ioArgs);
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.empty())
        throw TUsageError("no menu item name");
    if (theWords.size() > 2)
        throw TUsageError("more than one document");
    TUiRunOptions theOptions;
    theOptions.mMenuItem = theWords[0];
    if (theWords.size() == 2)
        theOptions.mInput = theWords[1];
    if (ioArgs.DryRun() && !theOptions.mInput)
        throw TUsageError("--dry-run needs a document");
    theOptions.mDryRun = ioArgs.DryRun();
    theOptions.mJson = ioArgs.Json();
    // An output is named only for a real run with -o or --in-place; a dry run leaves mOutput unset
    // even when -o is given.
    if (!ioArgs.DryRun() && (ioArgs.Output() || ioArgs.InPlace())) {
        if (!theOptions.mInput)
            throw TUsageError("-o and --in-place need a document");
        theOptions.mOutput = ioArgs.OutputFor(*theOptions.mInput);
    }
    if (thePreview.Active() && !theOptions.mInput)
        throw TUsageError("--preview needs a document");
    theOptions.mPreview = &thePreview;
    // A script that cannot be loaded ends with kExitFailed, not as a usage error.
    TUiScript theScript;
    if (!LoadUiScriptOption(theScriptPath, theScript, theOptions))
        return kExitFailed;
    theOptions.mQuiet = ioArgs.Quiet();
    return RunMenuItemWithDialogs(theOptions);
}

// RunRun is reached only through mRun of this entry, a static object constructed as the program
// starts.
static const TCliRegistrar gRun({
    .mName = "run",
    .mArguments = "ITEM-NAME [IN.pdf] [-o OUT.pdf | --in-place | --dry-run [--json]]",
    .mSummary = "choose a menu item of the plug-in by its name (scripted)",
    .mDescription =
        "Chooses the plug-in's menu item ITEM-NAME (as orvelle menus lists them, e.g. KWEL:DoSingleStamp) with "
        "IN.pdf as the active document, and answers its dialogs and choosers with the user actions of the script; "
        "without one, each dialog's state is printed and the dialog cancelled. The document is saved only when "
        "-o or --in-place is given and the run succeeded.",
    .mOptions = WithPreviewOptions({{"ui-script", "FILE", "answer the dialogs with the user actions of the script FILE"},
                                    kCliDryRunOption,
                                    kCliJsonOption}),
    .mSaving = true,
    .mExamples = {"orvelle run KWEL:DoSingleStamp examples/sample.pdf --ui-script answers.txt -o out.pdf"},
    .mExits = {kCliDryRunFindingsExit},
    .mRun = RunRun,
});
