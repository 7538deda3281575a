// orvelle: the command-line host. `orvelle COMMAND ARGS...`; see `orvelle --help`.
#include "apps/orvelle/cli.h"
#include "apps/orvelle/clihelp.h"
#include "apps/orvelle/clipassword.h"
#include "apps/orvversion.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// "--max-memory SIZE": bytes, or with a K, M or G suffix (binary multiples).
rlim_t MemoryLimit(const std::string& inSize)
{
    const char* const kWhat = "--max-memory takes a size in bytes, with K, M or G for binary multiples (e.g. 512M)";
    if (inSize.empty() || inSize[0] < '0' || inSize[0] > '9') throw TUsageError(kWhat);
    errno = 0;
    char* theEnd = nullptr;
    const unsigned long long theNumber = std::strtoull(inSize.c_str(), &theEnd, 10);
    if (errno != 0) throw TUsageError(kWhat);
    unsigned theShift = 0;
    if (*theEnd == 'K' || *theEnd == 'k') theShift = 10;
    if (*theEnd == 'M' || *theEnd == 'm') theShift = 20;
    if (*theEnd == 'G' || *theEnd == 'g') theShift = 30;
    if (theShift != 0) ++theEnd;
    if (*theEnd != '\0' || theNumber == 0 || theNumber > (~0ULL >> (theShift + 1))) throw TUsageError(kWhat);
    return static_cast<rlim_t>(theNumber << theShift);
}

// Applies the options every command takes, and reads the password file of a command
// that opens a document before anything else is done.
void ApplyGlobalOptions(const TCliArgs& inArgs)
{
    if (const std::optional<std::string> thePasswordFile = inArgs.Option("password-file")) {
        if (thePasswordFile->empty()) throw TUsageError("--password-file needs a file name");
        CliReadPasswordFile(*thePasswordFile);
    }
    if (const std::optional<std::string> theSize = inArgs.Option("max-memory")) {
        struct rlimit theLimit;
        if (getrlimit(RLIMIT_AS, &theLimit) != 0) theLimit.rlim_max = RLIM_INFINITY;
        const rlim_t theWanted = MemoryLimit(*theSize);
        // An unprivileged process may only lower its hard limit.
        theLimit.rlim_cur = theLimit.rlim_max != RLIM_INFINITY && theWanted > theLimit.rlim_max ? theLimit.rlim_max
                                                                                                 : theWanted;
        if (setrlimit(RLIMIT_AS, &theLimit) != 0)
            throw TUsageError(std::string("--max-memory cannot be set: ") + std::strerror(errno));
    }
}

// Moves the options every command takes from before the command's name to its
// arguments ("orvelle --max-memory 1G stamp ..." and "orvelle stamp ... --max-memory 1G"
// alike).
std::vector<std::string> ArgumentsWithCommandFirst(int argc, char** argv)
{
    std::vector<std::string> theArgs(argv + 1, argv + argc);
    std::vector<std::string> theLeading;
    size_t i = 0;
    while (i < theArgs.size()) {
        bool theGlobal = false;
        for (const TCliOption& theOption : CliGlobalOptions()) {
            const std::string theFlag = std::string("--") + theOption.mName;
            if (theArgs[i] == theFlag && theOption.mValue != nullptr && i + 1 < theArgs.size()) {
                theLeading.insert(theLeading.end(), {theArgs[i], theArgs[i + 1]});
                i += 2;
                theGlobal = true;
            } else if (theArgs[i] == theFlag || theArgs[i].rfind(theFlag + "=", 0) == 0) {
                theLeading.push_back(theArgs[i]);
                i += 1;
                theGlobal = true;
            }
            if (theGlobal)
                break;
        }
        if (!theGlobal)
            break;
    }
    if (i >= theArgs.size()) {
        // "orvelle --help" alone asks for the list of commands; nothing at all is a usage error.
        if (std::find(theLeading.begin(), theLeading.end(), "--help") != theLeading.end()) return {"--help"};
        return {};
    }
    std::vector<std::string> theResult{theArgs[i]};
    theResult.insert(theResult.end(), theArgs.begin() + static_cast<long>(i) + 1, theArgs.end());
    theResult.insert(theResult.end(), theLeading.begin(), theLeading.end());
    return theResult;
}

}  // namespace

#if defined(ORV_FREE_AT_EXIT)
// The sanitizer build frees everything, so a leak still shows.
constexpr bool kFreeDocumentsAtExit = true;
#else
// Freeing a large document object by object takes a tenth of a run; exit frees it at once.
// By then every save has been renamed into place and closed; only reading is left open.
constexpr bool kFreeDocumentsAtExit = false;
#endif

namespace {

bool IsHelpWord(const std::string& inWord) { return inWord == "--help" || inWord == "-h"; }

// "orvelle help [COMMAND [STEP]]"
int RunHelp(const std::vector<std::string>& inWords)
{
    if (inWords.empty()) {
        CliPrintCommandList(stdout);
        return kExitOk;
    }
    std::string theName = inWords[0];
    if (inWords.size() > 1) theName += " " + inWords[1];
    const TCliCommand* theCommand = inWords.size() <= 2 ? FindCliCommand(theName) : nullptr;
    if (theCommand == nullptr) {
        CliPrintUsageError(nullptr, "no command '" + theName + "'");
        return kExitUsage;
    }
    CliPrintHelp(stdout, *theCommand);
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> theLine = ArgumentsWithCommandFirst(argc, argv);
    if (theLine.empty()) {
        CliPrintCommandList(stderr);
        return kExitUsage;
    }
    const std::string& theName = theLine[0];
    if (theName == "--version" || theName == "-V") {
        std::printf("orvelle %s\n", kOrvelleVersion);
        return kExitOk;
    }
    if (IsHelpWord(theName) || theName == "help")
        return RunHelp(std::vector<std::string>(theLine.begin() + 1, theLine.end()));
    // For the build: the manual page and the completion, made from the tables.
    if (theName == "--print-manual-page" || theName == "--print-bash-completion") {
        if (theName == "--print-manual-page")
            CliWriteManPage(stdout);
        else
            CliWriteBashCompletion(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitOk : kExitFailed;
    }
    const TCliCommand* theCommand = FindCliCommand(theName);
    if (!theCommand) {
        CliPrintUsageError(nullptr, "unknown command '" + theName + "'");
        return kExitUsage;
    }
    size_t theFirstArgument = 1;
    if (theCommand->mRun == nullptr) {
        // A command with steps: the step is the next word.
        const TCliCommand* theStep =
            theLine.size() > 1 ? FindCliCommand(theName + " " + theLine[1]) : nullptr;
        if (theStep == nullptr) {
            if (std::any_of(theLine.begin() + 1, theLine.end(), IsHelpWord)) {
                CliPrintHelp(stdout, *theCommand);
                return kExitOk;
            }
            std::string theNames;
            for (const TCliCommand* theOne : CliSteps(*theCommand))
                theNames += (theNames.empty() ? "" : ", ") + std::string(theOne->mName).substr(theName.size() + 1);
            CliPrintUsageError(theCommand, theLine.size() > 1 && theLine[1][0] != '-'
                                               ? "unknown step '" + theLine[1] + "' (one of " + theNames + ")"
                                               : "give a step: " + theNames);
            return kExitUsage;
        }
        theCommand = theStep;
        theFirstArgument = 2;
    }
    CliRun().SetCommand(theCommand->mName);
    int theStatus = kExitFailed;
    try {
        TCliArgs theArgs(*theCommand, std::vector<std::string>(theLine.begin() + static_cast<long>(theFirstArgument),
                                                               theLine.end()));
        if (theArgs.Option("help") || theArgs.Option("h")) {
            CliPrintHelp(stdout, *theCommand);
            return kExitOk;
        }
        ApplyGlobalOptions(theArgs);
        theStatus = theCommand->mRun(theArgs);
    } catch (const TUsageError& theError) {
        CliPrintUsageError(theCommand, theError.what());
        theStatus = kExitUsage;
    } catch (const ASException& theError) {
        CliRun().Fail(HostErrorText(theError.GetCode()), theError.GetCode());
    } catch (const std::bad_alloc&) {
        CliRun().Fail(HostErrorText(kErrNoMemory), kErrNoMemory);
    } catch (const std::exception& theError) {
        CliRun().Fail(theError.what());
    }
    HostShutdown(kFreeDocumentsAtExit);
    // What a command printed is only out once it is flushed: output that could not
    // be written (a full disk, a closed pipe) is a failure, not a success.
    errno = 0;
    const bool theFlushed = std::fflush(stdout) == 0;
    const int theErrno = errno;
    if ((!theFlushed || std::ferror(stdout)) && theStatus != kExitUsage)
        CliRun().Fail(std::string("cannot write the standard output") +
                      (theErrno != 0 ? std::string(": ") + std::strerror(theErrno) : std::string()));
    // The record decides; a command's own non-zero answer stands too.
    if (theStatus != kExitUsage && CliRun().Failed()) theStatus = kExitFailed;
    return theStatus;
}
