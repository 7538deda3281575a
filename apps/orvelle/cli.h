// The CLI's command registry and the helpers every command shares.
//
// A command file registers itself:
//     static int RunFoo(TCliArgs& ioArgs);
//     ORV_CLI_COMMAND(foo, "foo IN.pdf -o OUT.pdf | --in-place [--quiet]", RunFoo);
// and reads its arguments with TCliArgs (positional words, the options of the
// commands that write a document through TakeCommonOptions, its own options
// through TakeFlag / TakeValue).
//
// Exit status: kExitOk (also after a notice), kExitFailed, kExitUsage. A command
// reports its failures to the run record (clirun.h); the status comes from there.
#pragma once

#include "apps/orvelle/clirun.h"
#include "host/hostapp.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A wrong command line; main prints it with the command's usage line and exits 2.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An option declared once: the parser takes it by this row and --help lists it.
struct TCliOption {
    const char* mName;   // without dashes ("o" is typed -o, "in-place" --in-place)
    const char* mValue;  // the value's placeholder, or nullptr for a flag
    const char* mHelp;
};
// The options of every command that writes a document (TakeCommonOptions).
const std::vector<TCliOption>& CliSavingOptions();
// The options every command takes, anywhere on its line (main takes them).
const std::vector<TCliOption>& CliGlobalOptions();

class TCliArgs {
public:
    TCliArgs(std::string inCommand, std::vector<std::string> inArgs);
    const std::string& Command() const { return mCommand; }
    // Removes and answers "--name" when present.
    bool TakeFlag(const std::string& inName);
    // Removes "--name VALUE" (or "--name=VALUE", or "-x VALUE" for a one-letter name).
    std::optional<std::string> TakeValue(const std::string& inName);
    // Removes and answers the first argument when it is a word, not an option
    // (a command's sub-command); empty otherwise.
    std::string TakeSubcommand();
    // The options of CliSavingOptions (-o OUT | --in-place, --quiet, --force, ...).
    // Call once, before Positionals; then Output/InPlace/Quiet/Force, or Option for a
    // later row. --force lets the command's save replace a read-only file or one
    // with other hard links.
    void TakeCommonOptions();
    // The options of CliGlobalOptions; main calls it before the command runs.
    void TakeGlobalOptions();
    // A declared option that was given: its value ("" for a flag), else nothing.
    std::optional<std::string> Option(const std::string& inName) const;
    // What is left; unknown options raise TUsageError.
    std::vector<std::string> Positionals();
    const std::optional<std::string>& Output() const { return mOutput; }
    bool InPlace() const { return mInPlace; }
    bool Quiet() const { return mQuiet; }
    bool Force() const { return mForce; }
    // The file a command writes for input inInput: -o OUT or, with --in-place, the
    // input itself. Raises TUsageError when neither or both are given, or when -o
    // names the input itself (the input is changed only with --in-place), or names
    // something that is not a regular file. Raises std::runtime_error when the save
    // would be refused (a read-only file without --force), so nothing is done first.
    std::string OutputFor(const std::string& inInput) const;

private:
    void TakeDeclared(const std::vector<TCliOption>& inOptions);

    std::string mCommand;
    std::vector<std::string> mArgs;
    std::vector<std::pair<std::string, std::string>> mTaken;  // declared options given: name, value
    std::optional<std::string> mOutput;
    bool mInPlace = false;
    bool mQuiet = false;
    bool mForce = false;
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

// Shorthands for the run record (clirun.h): start the front end; report a
// failure ("orvelle: MESSAGE", or "orvelle: PATH: TEXT" for a host error about a
// file). Both report forms answer kExitFailed.
inline void CliInstallFrontEnd(bool inQuiet) { CliRun().Begin(inQuiet); }
inline int CliReportError(const std::string& inPath, ASErrorCode inCode) { return CliRun().FailFile(inPath, inCode); }
inline int CliReportError(const std::string& inMessage) { return CliRun().Fail(inMessage); }

// Opens a document as the active view; on failure reports it and answers null.
AVDoc CliOpenDocument(const std::string& inPath);
// Before a command changes inDoc: a signed document is refused (reported, answers
// false) unless --allow-signed was given, which makes the save incremental. A
// command that does not change the document passes inChanges false.
bool CliAllowChange(AVDoc inDoc, const std::string& inInput, bool inChanges = true);
// Saves through the host's atomic save (with --force when the command was given it);
// on failure reports it and answers false.
bool CliSaveDocument(AVDoc inDoc, const std::string& inPath);
