// The CLI's command registry and the helpers every command shares.
//
// A command file registers itself:
//     static int RunFoo(TCliArgs& ioArgs);
//     ORV_CLI_COMMAND(foo, "foo IN.pdf -o OUT.pdf | --in-place [--quiet]", RunFoo);
// and reads its arguments with TCliArgs (positional words, -o OUT, --in-place,
// --quiet and its own options through TakeFlag / TakeValue).
//
// Exit status: kExitOk (also after a notice), kExitFailed, kExitUsage.
#pragma once

#include "host/hostapp.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr const char* kOrvelleVersion = "2.0";

// A wrong command line; main prints it with the command's usage line and exits 2.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCliArgs {
public:
    TCliArgs(std::string inCommand, std::vector<std::string> inArgs);
    const std::string& Command() const { return mCommand; }
    // Removes and answers "--name" when present.
    bool TakeFlag(const std::string& inName);
    // Removes "--name VALUE" (or "--name=VALUE", or "-x VALUE" for a one-letter name).
    std::optional<std::string> TakeValue(const std::string& inName);
    // The common options: -o OUT | --in-place, --quiet. Call once, before Positionals.
    void TakeCommonOptions();
    // What is left; unknown options raise TUsageError.
    std::vector<std::string> Positionals();
    const std::optional<std::string>& Output() const { return mOutput; }
    bool InPlace() const { return mInPlace; }
    bool Quiet() const { return mQuiet; }
    // The file a command writes for input inInput: -o OUT or, with --in-place, the
    // input itself. Raises TUsageError when neither or both are given, or when -o
    // names the input itself (the input is changed only with --in-place).
    std::string OutputFor(const std::string& inInput) const;

private:
    std::string mCommand;
    std::vector<std::string> mArgs;
    std::optional<std::string> mOutput;
    bool mInPlace = false;
    bool mQuiet = false;
};

using TCliProc = int (*)(TCliArgs& ioArgs);

struct TCliCommand {
    const char* mName;
    const char* mUsage;
    TCliProc mRun;
    bool mHidden;
};

class TCliRegistrar {
public:
    TCliRegistrar(const char* inName, const char* inUsage, TCliProc inRun, bool inHidden = false);
};

#define ORV_CLI_COMMAND(name, usage, proc) static TCliRegistrar gCliRegistrar_##name(#name, usage, proc)

const std::vector<TCliCommand>& CliCommands();
const TCliCommand* FindCliCommand(const std::string& inName);

// Front end: alerts to standard error ("orvelle: TEXT", "orvelle: note: TEXT" for
// icon 3) and, when standard error is a terminal and not quiet, a progress bar.
void CliInstallFrontEnd(bool inQuiet);
// Alerts shown since the front end was installed that were not notices: a command
// that showed one has failed.
int CliFailureAlertCount();
// "orvelle: PATH: TEXT" for a host error about a file; answers kExitFailed.
int CliReportError(const std::string& inPath, ASErrorCode inCode);
int CliReportError(const std::string& inMessage);

// Opens a document as the active view; on failure reports it and answers null.
AVDoc CliOpenDocument(const std::string& inPath);
// Saves through the host's atomic save; on failure reports it and answers false.
bool CliSaveDocument(AVDoc inDoc, const std::string& inPath);
