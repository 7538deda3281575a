// `orvelle undo IN.pdf (-o OUT.pdf | --in-place)`: Undo Last Stamp on IN.pdf.
#include "apps/orvelle/cmdlinked.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tundo.h"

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
    if (!CliImportHostTables())
        return CliReportError("the host does not offer the tables the undo needs");
    if (!CliCheckEditable(theView, theInput))
        return kExitFailed;
    if (!CanUndoLastStamp(nullptr))
        return CliReportError(theInput + ": nothing to undo");
    const int theFailuresBefore = CliFailureAlertCount();
    try {
        DoUndoLastStamp(nullptr);
    } catch (const ASException& theError) {
        return CliReportError(theInput, theError.GetCode());
    }
    if (CliFailureAlertCount() != theFailuresBefore)
        return kExitFailed;
    return CliSaveDocument(theView, theOutput) ? kExitOk : kExitFailed;
}

}  // namespace

ORV_CLI_COMMAND(undo, "undo IN.pdf -o OUT.pdf | --in-place [--quiet]", RunUndo);
