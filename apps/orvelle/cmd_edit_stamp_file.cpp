// `orvelle edit-stamp-file FILE.txt [IN.pdf] [-o OUT.pdf | --in-place] [--ui-script FILE]`:
// the Parameter File dialog on a stamp file (the command's file chooser answers
// FILE.txt), answered by the script; without one its state is printed and it is
// cancelled. With a document, its Stamp button stamps that document.
#include <sys/stat.h>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/uiscript.h"

int RunStampFileCommand(TCliArgs& ioArgs, const char* inMenuItem, bool inWithFile)
{
    ioArgs.TakeCommonOptions();
    const std::optional<std::string> theScriptPath = ioArgs.TakeValue("ui-script");
    std::vector<std::string> theWords = ioArgs.Positionals();
    std::optional<std::string> theStampFile;
    if (inWithFile) {
        if (theWords.empty())
            throw TUsageError("no stamp file");
        theStampFile = theWords.front();
        theWords.erase(theWords.begin());
    }
    if (theWords.size() > 1)
        throw TUsageError("more than one document");
    std::optional<std::string> theInput;
    std::optional<std::string> theOutput;
    if (!theWords.empty())
        theInput = theWords.front();
    if (ioArgs.Output() || ioArgs.InPlace()) {
        if (!theInput)
            throw TUsageError("-o and --in-place need a document");
        theOutput = ioArgs.OutputFor(*theInput);
    }

    TUiScript theScript;
    if (theScriptPath) {
        std::string theError;
        if (!theScript.LoadFile(*theScriptPath, theError)) {
            CliInstallFrontEnd(true);
            return CliReportError(theError);
        }
    }
    TUiRunOptions theOptions;
    theOptions.mMenuItem = inMenuItem;
    theOptions.mInput = theInput;
    theOptions.mOutput = theOutput;
    theOptions.mScript = theScriptPath ? &theScript : nullptr;
    theOptions.mQuiet = ioArgs.Quiet();
    if (theStampFile) {
        struct stat theStat;
        if (stat(theStampFile->c_str(), &theStat) != 0 || !S_ISREG(theStat.st_mode)) {
            CliInstallFrontEnd(true);
            return CliReportError(*theStampFile + ": no such stamp file");
        }
        theOptions.mOpenAnswers.push_back(*theStampFile);
    }
    return RunMenuItemWithDialogs(theOptions);
}

static int RunEditStampFile(TCliArgs& ioArgs)
{
    return RunStampFileCommand(ioArgs, "KWEL:DoEditStampFile", true);
}

static TCliRegistrar gCliRegistrarEditStampFile(
    "edit-stamp-file", "edit-stamp-file FILE.txt [IN.pdf] [-o OUT.pdf | --in-place] [--ui-script FILE] [--quiet]",
    RunEditStampFile);
