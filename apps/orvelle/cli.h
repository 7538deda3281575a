// The CLI's command registry and the helpers every command shares.
//
// A command file registers itself with its table of options:
//     static int RunFoo(TCliArgs& ioArgs);
//     static const TCliRegistrar gFoo({.mName = "foo", .mArguments = "IN.pdf (-o OUT.pdf | --in-place)",
//                                      .mSummary = "...", .mDescription = "...",
//                                      .mOptions = {{"bar", "N", "what --bar N does"}}, .mSaving = true,
//                                      .mExamples = {"orvelle foo in.pdf --bar 2 -o out.pdf"}, .mRun = RunFoo});
// and reads its arguments with TCliArgs (positional words, the options of the
// commands that write a document through TakeCommonOptions, its own options
// through TakeFlag / TakeValue). Adding an option is adding its row; the help
// (clihelp.h), the manual page and the completion follow.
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

// A wrong command line; main prints it with the command's usage line and
// "Try 'orvelle COMMAND --help'." and exits 2.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An option declared once, in its command's table (TCliCommand::mOptions) or in one
// of the shared tables below: the parser takes it by this row, and the help, the
// manual page and the shell completion list it, so they cannot drift apart.
struct TCliOption {
    const char* mName;   // without dashes ("o" is typed -o, "in-place" --in-place)
    // The value's placeholder, or nullptr for a flag. The completion reads it: a
    // list of words ("top|bottom"), a file of a kind ("FILE.txt", "OUT.pdf"), a
    // folder ("DIR"), any file ("FILE"), anything else is typed.
    const char* mValue;
    // One line for the help; nullptr for a row that is not listed (an alias named
    // in its main row's help, or an option kept for tests and benchmarks).
    const char* mHelp;
    bool mRepeatable = false;  // may be given more than once (TakeValues)
};
// The options of every command that writes a document (mSaving; TakeCommonOptions).
const std::vector<TCliOption>& CliSavingOptions();
// The options every command takes, anywhere on its line (main takes them).
const std::vector<TCliOption>& CliGlobalOptions();
// --quiet, for the commands that do not save but draw progress.
inline constexpr TCliOption kCliQuietOption{"quiet", nullptr, "no progress on the terminal"};
// --password-file, for every command that opens a document (clipassword.h).
inline constexpr TCliOption kCliPasswordFileOption{"password-file", "FILE",
                                                   "open an encrypted input with the password on the first line of FILE"};
// --dry-run and --json, for the commands that stamp (TakeDryRunOptions).
inline constexpr TCliOption kCliDryRunOption{"dry-run", nullptr,
                                             "run in memory, report what a real run would do and find; write nothing"};
inline constexpr TCliOption kCliJsonOption{"json", nullptr, "with --dry-run: the report as one JSON document"};

// What an exit status means for a command, where it says more than the usual
// 0 success, 1 failed, 2 usage.
struct TCliExit {
    int mCode;
    const char* mMeaning;
};
// What the exit status of a dry run means, for the commands' tables.
inline constexpr TCliExit kCliDryRunFindingsExit{3, "--dry-run: findings, but the real run would succeed"};

class TCliArgs;
using TCliProc = int (*)(TCliArgs& ioArgs);

// A command: its table of options and what the help and the manual say of it.
// A command with steps ("produce") is registered without mRun, and each step as a
// command of its own named "produce plan".
struct TCliCommand {
    const char* mName = "";
    const char* mArguments = "";    // the usage line after the name: "IN.pdf --stamp-file FILE.txt (-o OUT.pdf | --in-place)"
    const char* mSummary = "";      // one line for the list of commands
    const char* mDescription = "";  // paragraphs separated by "\n"; the help wraps them
    std::vector<TCliOption> mOptions = {};  // its own
    bool mSaving = false;                   // also takes CliSavingOptions
    std::vector<const char*> mExamples = {};
    std::vector<TCliExit> mExits = {};      // over or beside the usual meanings
    TCliProc mRun = nullptr;
    bool mHidden = false;
};

// Registers a command: `static const TCliRegistrar gStamp({.mName = "stamp", ...});`
class TCliRegistrar {
public:
    explicit TCliRegistrar(TCliCommand inCommand);
};

// Every command, steps too, sorted by name.
const std::vector<TCliCommand>& CliCommands();
const TCliCommand* FindCliCommand(const std::string& inName);
// The steps of a command with steps ("produce plan", ...), in order.
std::vector<const TCliCommand*> CliSteps(const TCliCommand& inCommand);
// Every row the command's line may hold: its own, the saving options when it
// saves, the options of every command, --help.
std::vector<TCliOption> CliAllOptions(const TCliCommand& inCommand);

class TCliArgs {
public:
    // Takes every option of inCommand's table from inArgs at once; a declared value
    // option without its value, or one given twice that is not repeatable, raises
    // TUsageError.
    TCliArgs(const TCliCommand& inCommand, std::vector<std::string> inArgs);
    const std::string& Command() const { return mCommandName; }
    const TCliCommand& CommandInfo() const { return *mCommand; }
    // Whether "--name" was given. The name must be a row of the command's table
    // (else std::logic_error: a command reading an option it never declared).
    bool TakeFlag(const std::string& inName);
    // "--name VALUE" (or "--name=VALUE", or "-x VALUE" for a one-letter name).
    std::optional<std::string> TakeValue(const std::string& inName);
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> TakeValues(const std::string& inName);
    // The options of CliSavingOptions (-o OUT | --in-place, --quiet, --force, ...).
    // Call once, before Positionals; then Output/InPlace/Quiet/Force, or Option for a
    // later row. --force lets the command's save replace a read-only file or one
    // with other hard links.
    void TakeCommonOptions();
    // --dry-run and --json (rows kCliDryRunOption and kCliJsonOption of the command's
    // table); then DryRun and Json. Call before OutputFor: a dry run needs no -o or
    // --in-place (OutputFor then answers "" and checks and locks nothing).
    void TakeDryRunOptions();
    bool DryRun() const { return mDryRun; }
    bool Json() const { return mJson; }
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
    const TCliOption& Declared(const std::string& inName) const;

    const TCliCommand* mCommand;
    std::string mCommandName;
    std::vector<TCliOption> mDeclared;
    std::vector<std::string> mArgs;                           // what is not a declared option
    std::vector<std::pair<std::string, std::string>> mTaken;  // declared options given: name, value
    std::optional<std::string> mOutput;
    bool mInPlace = false;
    bool mQuiet = false;
    bool mForce = false;
    bool mDryRun = false;
    bool mJson = false;
};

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
// The document of a view.
PDDoc CliPDDoc(AVDoc inDoc);
// What a dry run's findings need of the command line (--allow-signed, --incremental).
struct THostReportInput CliReportInput(const std::string& inPath);

// Saves through the host's atomic save (with --force when the command was given it);
// on failure reports it and answers false.
bool CliSaveDocument(AVDoc inDoc, const std::string& inPath);
