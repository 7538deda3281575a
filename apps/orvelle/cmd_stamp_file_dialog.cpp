// The Parameter File dialog's two commands, answered by the script; without one
// the dialog's state is printed and it is cancelled. With a document, its Stamp
// button stamps that document.
//   `orvelle edit-stamp-file FILE.txt [IN.pdf] [-o OUT.pdf | --in-place] [--ui-script FILE]`:
//     on a stamp file (the command's file chooser answers FILE.txt)
//   `orvelle new-stamp-file [IN.pdf] [-o OUT.pdf | --in-place] [--ui-script FILE]`:
//     on a new stamp file
#include <sys/stat.h>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/menurun.h"

namespace {

// Both commands run through here and differ in the menu item and in whether the first word is a
// stamp file. With inWithFile, "stamps.txt a.pdf" gives stamps.txt as the stamp file and a.pdf as
// the document; without it, "a.pdf" alone is the document. Usage errors are thrown, while a bad
// script or stamp file returns a failing exit code.
int RunStampFileCommand(TCliArgs& ioArgs, const char* inMenuItem, bool inWithFile)
{
    ioArgs.TakeCommonOptions();
    const std::optional<std::string> theScriptPath = ioArgs.TakeValue("ui-script");
    std::vector<std::string> theWords = ioArgs.Positionals();
    std::optional<std::string> theStampFile;
    if (inWithFile) {
        if (theWords.empty())
            throw TUsageError("no stamp file");
        // The name is copied before the erase, which destroys the string front() refers to.
        theStampFile = theWords.front();
        theWords.erase(theWords.begin());
    }
    // The stamp file is already off the list, so edit-stamp-file takes up to two words and
    // new-stamp-file one.
    if (theWords.size() > 1)
        throw TUsageError("more than one document");
    std::optional<std::string> theInput;
    std::optional<std::string> theOutput;
    if (!theWords.empty())
        theInput = theWords.front();
    // An output choice needs a document to save. A document without one is accepted, and theOutput
    // then stays empty.
    if (ioArgs.Output() || ioArgs.InPlace()) {
        if (!theInput)
            throw TUsageError("-o and --in-place need a document");
        theOutput = ioArgs.OutputFor(*theInput);
    }

    // Declared at function scope, so the script lives until the menu run below has returned.
    TUiScript theScript;
    TUiRunOptions theOptions;
    if (!LoadUiScriptOption(theScriptPath, theScript, theOptions))
        return kExitFailed;
    theOptions.mMenuItem = inMenuItem;
    theOptions.mInput = theInput;
    theOptions.mOutput = theOutput;
    theOptions.mQuiet = ioArgs.Quiet();
    if (theStampFile) {
        struct stat theStat;
        // S_ISREG looks at theStat only when stat succeeded and filled it. stat follows symbolic
        // links, so a link to a regular file passes and a directory is refused.
        if (stat(theStampFile->c_str(), &theStat) != 0 || !S_ISREG(theStat.st_mode)) {
            // This path ends before RunMenuItemWithDialogs, so the front end is installed here,
            // ahead of the error report.
            CliInstallFrontEnd(true);
            return CliReportError(*theStampFile + ": no such stamp file");
        }
        // Queued as the answer to the file chooser the menu item opens; new-stamp-file queues
        // none.
        theOptions.mOpenAnswers.push_back(*theStampFile);
    }
    return RunMenuItemWithDialogs(theOptions);
}

int RunEditStampFile(TCliArgs& ioArgs)
{
    return RunStampFileCommand(ioArgs, "KWEL:DoEditStampFile", true);
}

int RunNewStampFile(TCliArgs& ioArgs)
{
    return RunStampFileCommand(ioArgs, "KWEL:DoNewStampFile", false);
}

}  // namespace

static const TCliRegistrar gEditStampFile({
    .mName = "edit-stamp-file",
    .mArguments = "FILE.txt [IN.pdf] [-o OUT.pdf | --in-place]",
    .mSummary = "the Parameter File dialog on a stamp file (scripted)",
    .mDescription =
        "Opens the Parameter File dialog on the stamp file FILE.txt and answers it with the user actions of the "
        "script (without one, the dialog's state is printed and it is cancelled). With a document, the dialog's "
        "Stamp button stamps it, and the result is saved with -o or --in-place.",
    .mOptions = {{"ui-script", "FILE", "answer the dialog with the user actions of the script FILE"}},
    .mSaving = true,
    .mExamples = {"orvelle edit-stamp-file stamps.txt --ui-script edit.txt"},
    .mRun = RunEditStampFile,
});
static const TCliRegistrar gNewStampFile({
    .mName = "new-stamp-file",
    .mArguments = "[IN.pdf] [-o OUT.pdf | --in-place]",
    .mSummary = "the Parameter File dialog on a new stamp file (scripted)",
    .mDescription =
        "Opens the Parameter File dialog on a new stamp file and answers it with the user actions of the script "
        "(without one, the dialog's state is printed and it is cancelled). With a document, the dialog's Stamp "
        "button stamps it, and the result is saved with -o or --in-place.",
    .mOptions = {{"ui-script", "FILE", "answer the dialog with the user actions of the script FILE"}},
    .mSaving = true,
    .mExamples = {"orvelle new-stamp-file --ui-script make.txt"},
    .mRun = RunNewStampFile,
});
