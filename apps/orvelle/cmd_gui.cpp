// orvelle gui [IN.pdf]: starts the viewer, orvelle-gui, which is installed beside
// orvelle, on the document given.
#include "apps/orvelle/cli.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder of the running executable: the viewer is looked for there only, never
// on the search path, so that no environment setting picks another program.
std::string ExecutableFolder()
{
    std::vector<char> theBuffer(4096);
    const ssize_t theLength = readlink("/proc/self/exe", theBuffer.data(), theBuffer.size() - 1);
    if (theLength <= 0)
        return {};
    std::string thePath(theBuffer.data(), static_cast<size_t>(theLength));
    const size_t theSlash = thePath.rfind('/');
    return theSlash == std::string::npos ? std::string() : thePath.substr(0, theSlash);
}

int RunGui(TCliArgs& ioArgs)
{
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() > 1)
        throw TUsageError("more than one input file");
    if (!theWords.empty()) {
        struct stat theInfo;
        if (stat(theWords.front().c_str(), &theInfo) != 0)
            return CliReportError(theWords.front() + ": " + std::strerror(errno));
        if (S_ISDIR(theInfo.st_mode))
            return CliReportError(theWords.front() + ": is a folder, not a PDF document");
    }
    const std::string theFolder = ExecutableFolder();
    const std::string theViewer = (theFolder.empty() ? std::string(".") : theFolder) + "/orvelle-gui";
    if (access(theViewer.c_str(), X_OK) != 0)
        return CliReportError("the viewer is not installed: " + theViewer);

    std::vector<std::string> theArgs{theViewer};
    if (!theWords.empty()) {
        // After "--" the viewer takes the name as a file even when it starts with "-".
        theArgs.push_back("--");
        theArgs.push_back(theWords.front());
    }
    std::vector<char*> theArgv;
    for (std::string& theArg : theArgs)
        theArgv.push_back(theArg.data());
    theArgv.push_back(nullptr);
    execv(theViewer.c_str(), theArgv.data());
    return CliReportError("cannot start " + theViewer + ": " + std::strerror(errno));
}

}  // namespace

static const TCliRegistrar gGui({
    .mName = "gui",
    .mArguments = "[IN.pdf]",
    .mSummary = "start the viewer, orvelle-gui, on a document",
    .mDescription = "Starts orvelle-gui, installed beside orvelle, with IN.pdf open: the same host with a window, "
                    "the plug-in's menus and its dialogs. See orvelle-gui(1).",
    .mExamples = {"orvelle gui examples/sample.pdf"},
    .mRun = RunGui,
});
