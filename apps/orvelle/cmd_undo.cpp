// `orvelle undo IN.pdf (-o OUT.pdf | --in-place)`: Undo Last Stamp on IN.pdf
// through the loaded plug-in's menu item.
#include "apps/orvelle/cmdlinked.h"
#include "host/loader.h"

namespace {

int RunUndo(TCliArgs& ioArgs)
{
    ioArgs.TakeCommonOptions();
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1)
        throw TUsageError(theWords.empty() ? "no input file" : "more than one input file");
    const std::string& theInput = theWords[0];
    const std::string theOutput = ioArgs.OutputFor(theInput);

    CliInstallFrontEnd(ioArgs.Quiet());
    AVDoc theView = CliOpenDocument(theInput);
    if (theView == nullptr)
        return kExitFailed;
    std::string thePlugInMessage;
    if (LoadOrvellePlugIn(&thePlugInMessage) != 0)
        return CliReportError(thePlugInMessage);
    try {
        // Undo asks only for marks; whether the document may be changed at all is
        // what the stamping items' rule answers.
        if (!HostMenuItemIsEnabled("KWEL:DoStampFile"))
            return CliReportError(theInput + ": Undo Last Stamp is not available: the document may not be edited");
        switch (HostExecuteMenuItemIfEnabled("KWEL:DoUndoStamp")) {
        case TMenuItemRun::kDone:
            break;
        case TMenuItemRun::kDisabled:
            return CliReportError(theInput + ": nothing to undo");
        case TMenuItemRun::kMissing:
            return CliReportError("the plug-in offers no Undo Last Stamp item");
        }
    } catch (const ASException& theError) {
        return CliReportError(theInput, theError.GetCode());
    }
    if (CliRun().Failed())
        return kExitFailed;
    return CliSaveDocument(theView, theOutput) ? kExitOk : kExitFailed;
}

}  // namespace

ORV_CLI_COMMAND(undo, "undo IN.pdf -o OUT.pdf | --in-place [--quiet]", RunUndo);
