// `orvelle about`: chooses the plug-in's About item ("Orvelle...") and prints the
// texts the box shows, then closes it as the user would with OK.
#include "apps/orvelle/cli.h"

#include "host/loader.h"
#include "platform/pdialog.h"
#include "platform/pheadless.h"

#include <cstdio>

static int RunAbout(TCliArgs& ioArgs)
{
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (!theWords.empty())
        throw TUsageError("no arguments expected");
    CliInstallFrontEnd(true);
    std::string theMessage;
    if (LoadOrvellePlugIn(&theMessage) != 0)
        return CliReportError(theMessage);

    // The box waits for the user: the first wait prints its labels and presses OK.
    bool theShown = false;
    PGetHeadlessBackend().SetInputSource([&theShown]() {
        PWindow theBox = PGetActiveDialog();
        if (theShown || theBox == nullptr)
            return false;
        theShown = true;
        for (PWindow theControl : PGetChildren(theBox)) {
            if (PGetControlKind(theControl) == PControlKind::kLabel)
                std::printf("%s\n", PGetWindowTextString(theControl).c_str());
        }
        PWindow theOk = PGetDlgItem(theBox, 1);
        return theOk != nullptr ? PUserClick(theOk) : PUserClose(theBox);
    });
    TMenuItemRun theRun = TMenuItemRun::kMissing;
    try {
        theRun = HostExecuteMenuItemIfEnabled("KWEL:DoAboutOrvelle");
    } catch (const ASException& theError) {
        PGetHeadlessBackend().SetInputSource(nullptr);
        return CliReportError(HostErrorText(theError.GetCode()));
    }
    PGetHeadlessBackend().SetInputSource(nullptr);
    if (theRun != TMenuItemRun::kDone)
        return CliReportError("the plug-in offers no About item");
    if (!theShown)
        return CliReportError("the About box did not open");
    return kExitOk;
}

ORV_CLI_COMMAND(about, "about", RunAbout);
