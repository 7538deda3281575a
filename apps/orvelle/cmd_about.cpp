// `orvelle about [--ui-script FILE]`: chooses the plug-in's About item
// ("Orvelle...") and prints the texts of the box's labels as it shows them, after
// the marker substitution; then the box is closed as a user closes it. With a
// script, the script answers the box instead.
#include <cstdio>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/menurun.h"

namespace {

void PrintLabels(PWindow inBox)
{
    for (PWindow theControl : PGetChildren(inBox)) {
        if (PGetControlKind(theControl) == PControlKind::kLabel)
            std::printf("%s\n", PGetWindowTextString(theControl).c_str());
    }
}

}  // namespace

static int RunAbout(TCliArgs& ioArgs)
{
    const std::optional<std::string> theScriptPath = ioArgs.TakeValue("ui-script");
    const bool theQuiet = ioArgs.TakeFlag("quiet");
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (!theWords.empty())
        throw TUsageError("no arguments expected");
    TUiScript theScript;
    TUiRunOptions theOptions;
    theOptions.mMenuItem = "KWEL:DoAboutOrvelle";
    theOptions.mQuiet = theQuiet;
    theOptions.mNoScriptView = PrintLabels;
    if (!LoadUiScriptOption(theScriptPath, theScript, theOptions))
        return kExitFailed;
    return RunMenuItemWithDialogs(theOptions);
}

static const TCliRegistrar gAbout({
    .mName = "about",
    .mArguments = "",
    .mSummary = "show the plug-in's About box",
    .mDescription = "Chooses the plug-in's About item and prints the texts of the box as it shows them; then the box "
                    "is closed as a user closes it. With --ui-script the script answers the box instead.",
    .mOptions = {{"ui-script", "FILE", "answer the box with the user actions of the script FILE"}, kCliQuietOption},
    .mExamples = {"orvelle about"},
    .mRun = RunAbout,
});
