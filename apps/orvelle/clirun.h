// The record of the command in progress, and the CLI's face for the host.
//
// Every alert of the run lands here: those the plug-in shows through the host
// (AVAlert) and those a command reports itself (a file it cannot use, a range that
// selected no page). Each is kept with its kind and, where one is known, its host
// error code, and printed to standard error as it happens, naming the command:
//     orvelle: stamp: TEXT            a failure
//     orvelle: stamp: note: TEXT      a notice (the command still succeeds)
//     orvelle: stamp: DOC: TEXT       a failure the plug-in showed while it worked on DOC
// The exit status comes from the record alone: kExitFailed once any failure was
// recorded, else kExitOk. Siblings: cli.h (commands and their arguments),
// menurun.h (a menu item run with its dialogs).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/sdk/aserrors.h"

enum class TRunAlertKind { kFailure, kNotice };

struct TRunAlert {
    TRunAlertKind mKind = TRunAlertKind::kFailure;
    ASErrorCode mCode = 0;     // the host error code behind it; 0 when none is known
    std::string mText;         // as the host or the command gave it, without the prefix
    bool mFromHost = false;    // shown by the plug-in through the host's AVAlert
    bool mPrinted = true;      // false when the command told it elsewhere (standard output)
    std::string mDocument;     // the document the printed line names before the text, when any
};

class TCliRun {
public:
    // Starts the host and points its alerts and progress at this record and the
    // terminal. May be called again (a later call only changes quiet); the record
    // keeps what was already in it.
    void Begin(bool inQuiet);

    // The command's name as the user typed it ("stamp", "produce run"), which every
    // printed line names.
    void SetCommand(const std::string& inName) { mCommand = inName; }
    const std::string& Command() const { return mCommand; }

    // The document the command works on: failures the plug-in shows while it is
    // set are printed naming it (unless their text names it already).
    void SetDocument(const std::string& inPath) { mDocument = inPath; }
    const std::string& Document() const { return mDocument; }

    // A failure of the command's own ("orvelle: COMMAND: TEXT"); answers kExitFailed so
    // that a command can `return CliRun().Fail(...)`.
    int Fail(const std::string& inText, ASErrorCode inCode = 0);
    // A host error about a file: "orvelle: COMMAND: PATH: the code's text".
    int FailFile(const std::string& inPath, ASErrorCode inCode);
    // A failure already told on standard output (check's report): recorded, not printed.
    int FailTold(const std::string& inText);
    void Notice(const std::string& inText);

    bool Failed() const;
    int ExitStatus() const;
    const std::vector<TRunAlert>& Alerts() const { return mAlerts; }

    // What the host's alert sink does with one alert of the plug-in.
    void TakeHostAlert(int inIcon, const char* inText);

private:
    void Record(TRunAlert inAlert);

    std::vector<TRunAlert> mAlerts;
    std::string mCommand;
    std::string mDocument;
};

// The run of this process: one command a process.
TCliRun& CliRun();

// "orvelle: COMMAND: " (or "orvelle: " before a command is known): how every line
// the CLI prints to standard error starts.
std::string CliMessagePrefix();
