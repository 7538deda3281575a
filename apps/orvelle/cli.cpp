// The CLI's command registry and shared helpers (cli.h).
#include "apps/orvelle/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
std::vector<TCliCommand>& Commands()
{
    static std::vector<TCliCommand> theCommands;
    return theCommands;
}
}  // namespace

TCliRegistrar::TCliRegistrar(const char* inName, const char* inUsage, TCliProc inRun, bool inHidden)
{
    Commands().push_back(TCliCommand{inName, inUsage, inRun, inHidden});
    std::sort(Commands().begin(), Commands().end(),
              [](const TCliCommand& inA, const TCliCommand& inB) { return std::strcmp(inA.mName, inB.mName) < 0; });
}

const std::vector<TCliCommand>& CliCommands() { return Commands(); }

const TCliCommand* FindCliCommand(const std::string& inName)
{
    for (const TCliCommand& theCommand : Commands()) {
        if (inName == theCommand.mName) return &theCommand;
    }
    return nullptr;
}

TCliArgs::TCliArgs(std::string inCommand, std::vector<std::string> inArgs)
    : mCommand(std::move(inCommand)), mArgs(std::move(inArgs))
{
}

bool TCliArgs::TakeFlag(const std::string& inName)
{
    std::string theOption = "--" + inName;
    for (auto theIt = mArgs.begin(); theIt != mArgs.end(); ++theIt) {
        if (*theIt == "--") break;
        if (*theIt == theOption) {
            mArgs.erase(theIt);
            return true;
        }
    }
    return false;
}

std::optional<std::string> TCliArgs::TakeValue(const std::string& inName)
{
    std::string theOption = inName.size() == 1 ? "-" + inName : "--" + inName;
    for (auto theIt = mArgs.begin(); theIt != mArgs.end(); ++theIt) {
        if (*theIt == "--") break;
        if (*theIt == theOption) {
            if (theIt + 1 == mArgs.end()) throw TUsageError(theOption + " needs a value");
            std::string theValue = *(theIt + 1);
            mArgs.erase(theIt, theIt + 2);
            return theValue;
        }
        if (theIt->rfind(theOption + "=", 0) == 0) {
            std::string theValue = theIt->substr(theOption.size() + 1);
            mArgs.erase(theIt);
            return theValue;
        }
    }
    return std::nullopt;
}

void TCliArgs::TakeCommonOptions()
{
    mOutput = TakeValue("o");
    if (!mOutput) mOutput = TakeValue("output");
    if (mOutput && mOutput->empty()) throw TUsageError("-o needs a file name");
    mInPlace = TakeFlag("in-place");
    mQuiet = TakeFlag("quiet");
}

std::vector<std::string> TCliArgs::Positionals()
{
    std::vector<std::string> theWords;
    bool theOnlyWords = false;
    for (const std::string& theArg : mArgs) {
        if (!theOnlyWords && theArg == "--") {
            theOnlyWords = true;
            continue;
        }
        if (!theOnlyWords && theArg.size() > 1 && theArg[0] == '-') throw TUsageError("unknown option " + theArg);
        theWords.push_back(theArg);
    }
    mArgs.clear();
    return theWords;
}

static bool SameFile(const std::string& inA, const std::string& inB)
{
    struct stat theA, theB;
    if (stat(inA.c_str(), &theA) != 0 || stat(inB.c_str(), &theB) != 0) return false;
    return theA.st_dev == theB.st_dev && theA.st_ino == theB.st_ino;
}

std::string TCliArgs::OutputFor(const std::string& inInput) const
{
    if (mOutput && mInPlace) throw TUsageError("give either -o OUT or --in-place, not both");
    if (mInPlace) return inInput;
    if (!mOutput) throw TUsageError("no output file: give -o OUT or --in-place");
    if (SameFile(*mOutput, inInput)) throw TUsageError(*mOutput + " is the input file; use --in-place to change it");
    return *mOutput;
}

// ---- front end ----

namespace {
struct TProgressBar {
    bool mShown = false;
    ASInt32 mDuration = 0;
    int mLastDrawn = -1;
    void Draw(ASInt32 inValue)
    {
        int thePercent = mDuration > 0 ? static_cast<int>(std::clamp<long long>(100LL * inValue / mDuration, 0, 100)) : 0;
        if (thePercent == mLastDrawn) return;
        mLastDrawn = thePercent;
        int theFilled = thePercent * 30 / 100;
        std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", theFilled, "##############################", 30 - theFilled,
                     "                              ", thePercent);
        std::fflush(stderr);
        mShown = true;
    }
    void End()
    {
        if (mShown) std::fputs("\r\033[K", stderr);
        mShown = false;
        mLastDrawn = -1;
    }
};
TProgressBar gBar;
int gFailureAlerts = 0;
}  // namespace

int CliFailureAlertCount() { return gFailureAlerts; }

void CliInstallFrontEnd(bool inQuiet)
{
    HostInit();
    HostSetAlertSink([](ASInt32 inIcon, const char* inText) {
        gBar.End();
        if (inIcon == ALERT_NOTE) {
            std::fprintf(stderr, "orvelle: note: %s\n", inText);
        } else {
            std::fprintf(stderr, "orvelle: %s\n", inText);
            ++gFailureAlerts;
        }
        return 1;
    });
    if (!inQuiet && isatty(2)) {
        THostProgressSink theSink;
        theSink.mBegin = [] { gBar.mLastDrawn = -1; };
        theSink.mEnd = [] { gBar.End(); };
        theSink.mSetDuration = [](ASInt32 inDuration) { gBar.mDuration = inDuration; };
        theSink.mSetValue = [](ASInt32 inValue) { gBar.Draw(inValue); };
        HostSetProgressSink(theSink);
    } else {
        HostSetProgressSink(THostProgressSink{});
    }
}

int CliReportError(const std::string& inPath, ASErrorCode inCode)
{
    gBar.End();
    std::fprintf(stderr, "orvelle: %s: %s\n", inPath.c_str(), HostErrorText(inCode).c_str());
    return kExitFailed;
}

int CliReportError(const std::string& inMessage)
{
    gBar.End();
    std::fprintf(stderr, "orvelle: %s\n", inMessage.c_str());
    return kExitFailed;
}

AVDoc CliOpenDocument(const std::string& inPath)
{
    try {
        return HostOpenDocument(inPath.c_str());
    } catch (const ASException& theError) {
        CliReportError(inPath, theError.GetCode());
        return nullptr;
    }
}

bool CliSaveDocument(AVDoc inDoc, const std::string& inPath)
{
    try {
        HostSaveDocument(inDoc, inPath.c_str());
        return true;
    } catch (const ASException& theError) {
        CliReportError(inPath, theError.GetCode());
        return false;
    }
}
