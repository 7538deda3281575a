// `orvelle stamp IN.pdf --stamp-file FILE.txt (-o OUT.pdf | --in-place)`: Stamp
// Using File on IN.pdf through the loaded plug-in's menu item, the chooser
// answered with FILE.txt; the result is saved only when the command succeeded.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/orvelle/cmdlinked.h"
#include "host/loader.h"
#include "host/sdk/piwrappers.h"
#include "platform/pchoosers.h"
#include "stamp/tstampfile.h"

namespace {

// The stamp file must be a file we can read; the command says which one is wrong
// before it opens anything.
bool CheckStampFile(const std::string& inPath, std::string& outAbsolute)
{
    struct stat theStat;
    if (stat(inPath.c_str(), &theStat) != 0) {
        CliReportError(inPath + ": cannot use the stamp file: " + std::strerror(errno));
        return false;
    }
    if (!S_ISREG(theStat.st_mode)) {
        CliReportError(inPath + ": cannot use the stamp file: not a regular file");
        return false;
    }
    char theBuffer[PATH_MAX];
    outAbsolute = realpath(inPath.c_str(), theBuffer) != nullptr ? theBuffer : inPath;
    return true;
}

// A stamp file whose reading stopped at a bad item stamps only the items before it,
// and the command itself stays silent about that: the CLI tells where it stopped.
void NoteEarlyStop(const std::string& inPath)
{
    try {
        ASPathName thePathName = ASPathFromPlatformPath(inPath.c_str());
        TStampFile theFile(thePathName);
        ASFileSysReleasePath(ASGetDefaultFileSys(), thePathName);
        if (!theFile.Read())
            return;
        const TReadReport& theStop = theFile.GetReadReport().mItems;
        if (theStop.mReason == TReadStop::kNone)
            return;
        CliRun().Notice(inPath + ": reading stopped at line " + std::to_string(theStop.mLineNumber) + " (" +
                        ReadStopText(theStop.mReason) + "); " + std::to_string(theFile.GetNumItems()) +
                        " item(s) before it were stamped, nothing after it (orvelle check " + inPath +
                        " tells more)");
    } catch (const ASException&) {
        // Only a note: the stamping itself is done.
    }
}

int RunStamp(TCliArgs& ioArgs)
{
    ioArgs.TakeCommonOptions();
    std::optional<std::string> theStampFile = ioArgs.TakeValue("stamp-file");
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1)
        throw TUsageError(theWords.empty() ? "no input file" : "more than one input file");
    if (!theStampFile || theStampFile->empty())
        throw TUsageError("no stamp file: give --stamp-file FILE.txt");
    const std::string& theInput = theWords[0];
    const std::string theOutput = ioArgs.OutputFor(theInput);

    CliInstallFrontEnd(ioArgs.Quiet());
    std::string theStampPath;
    if (!CheckStampFile(*theStampFile, theStampPath))
        return kExitFailed;
    AVDoc theView = CliOpenDocument(theInput);
    if (theView == nullptr)
        return kExitFailed;
    // The linked-in tables serve only the note on an early stop; the stamping is the plug-in's.
    if (!CliImportHostTables())
        return CliReportError("the host does not offer the tables the stamping needs");
    std::string thePlugInMessage;
    if (LoadOrvellePlugIn(&thePlugInMessage) != 0)
        return CliReportError(thePlugInMessage);

    PHeadlessChooser& theChooser = PGetHeadlessChooser();
    theChooser.Clear();
    theChooser.PushPath(theStampPath);
    try {
        switch (HostExecuteMenuItemIfEnabled("KWEL:DoStampFile")) {
        case TMenuItemRun::kDone:
            break;
        case TMenuItemRun::kDisabled:
            return CliReportError(theInput + ": Stamp Using File... is not available: the document may not be edited");
        case TMenuItemRun::kMissing:
            return CliReportError("the plug-in offers no Stamp Using File... item");
        }
    } catch (const ASException& theError) {
        return CliReportError(theInput, theError.GetCode());
    }
    // The command shows its own failures (a stamp file that cannot be read) as
    // alerts; a notice such as an item without text is no failure.
    if (CliRun().Failed())
        return kExitFailed;
    NoteEarlyStop(theStampPath);
    return CliSaveDocument(theView, theOutput) ? kExitOk : kExitFailed;
}

}  // namespace

ORV_CLI_COMMAND(stamp, "stamp IN.pdf --stamp-file FILE.txt -o OUT.pdf | --in-place [--quiet]", RunStamp);
