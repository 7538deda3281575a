// orvelle: the command-line host. `orvelle COMMAND ARGS...`; see `orvelle --help`.
#include "apps/orvelle/cli.h"

#include <cstdio>
#include <cstring>

static void PrintUsage(FILE* inStream)
{
    std::fprintf(inStream, "usage: orvelle COMMAND [ARGS...]\n       orvelle --version\ncommands:\n");
    for (const TCliCommand& theCommand : CliCommands()) {
        if (!theCommand.mHidden) std::fprintf(inStream, "  orvelle %s\n", theCommand.mUsage);
    }
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    std::string theName = argv[1];
    if (theName == "--version" || theName == "-V") {
        std::printf("orvelle %s\n", kOrvelleVersion);
        return kExitOk;
    }
    if (theName == "--help" || theName == "-h" || theName == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    const TCliCommand* theCommand = FindCliCommand(theName);
    if (!theCommand) {
        std::fprintf(stderr, "orvelle: unknown command '%s'\n", theName.c_str());
        PrintUsage(stderr);
        return kExitUsage;
    }
    TCliArgs theArgs(theName, std::vector<std::string>(argv + 2, argv + argc));
    int theStatus = kExitFailed;
    try {
        theStatus = theCommand->mRun(theArgs);
    } catch (const TUsageError& theError) {
        std::fprintf(stderr, "orvelle: %s\nusage: orvelle %s\n", theError.what(), theCommand->mUsage);
        theStatus = kExitUsage;
    } catch (const ASException& theError) {
        theStatus = CliReportError(HostErrorText(theError.GetCode()));
    } catch (const std::exception& theError) {
        theStatus = CliReportError(theError.what());
    }
    HostShutdown();
    return theStatus;
}
