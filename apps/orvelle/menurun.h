// The menu-item runner: how every plug-in command of the CLI runs. It opens the
// document, loads the plug-in, runs one menu item while the item's dialogs are
// open (answered by a UI script, or looked at and cancelled), and saves the
// document when asked and nothing failed. Siblings: clirun.h (the record that
// decides the exit status), uiscript.h / uiexecutor.h (the script),
// dialogdump.h (a dialog no script answers).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/orvelle/uiscript.h"
#include "host/hoststampreport.h"
#include "host/sdk/astypes.h"
#include "platform/pdialog.h"

class TCliPreview;

struct TUiRunOptions {
    std::string mMenuItem;                // e.g. "KWEL:DoNewStampFile"
    std::optional<std::string> mInput;    // a PDF opened as the active document
    std::optional<std::string> mOutput;   // where the document is saved on success
    const TUiScript* mScript = nullptr;   // null: the dialog's state is printed and the dialog closed
    bool mQuiet = false;
    std::vector<std::string> mOpenAnswers;  // queued for the open chooser before the item runs
    // Called when the platform waits for input and there is no script, instead of
    // printing the state (the About box prints its labels).
    void (*mNoScriptView)(PWindow inDialog) = nullptr;
    // A dialog of this template must end with this result for success (0: any).
    int16_t mRequiredTemplate = 0;
    intptr_t mRequiredResult = 0;
    std::string mRequiredWhy;             // the message when it did not
    // The message when the item is disabled (default: "TITLE is not available for IN.pdf").
    std::string mDisabledWhy;
    // An item that must be enabled before this one is asked, and the message when it is not.
    const char* mGateItem = nullptr;
    std::string mGateWhy;
    // Before the item runs, with the document open: false stops the run (the hook
    // reported why).
    std::function<bool(AVDoc inDoc)> mBeforeRun;
    // Before each action of the script, with the dialog it acts on.
    std::function<void(const TUiLine& inLine, PWindow inDialog)> mBeforeAction;
    // After the item ran without a failure, before the save: false fails the run
    // (the hook reported why).
    std::function<bool(AVDoc inDoc)> mAfterRun;
    // --preview: the result drawn after a run that did not fail, before any save.
    TCliPreview* mPreview = nullptr;
    // A dry run: the item runs on the document in memory while the plug-in reports
    // what it does; nothing is saved, the report is printed (as JSON with mJson) and
    // the exit status is 0 without findings, 3 with findings, 1 when the real run
    // would fail. mOutput is ignored.
    bool mDryRun = false;
    bool mJson = false;
    // Adds the command's own findings to a dry run's report (an item whose range
    // selects no page, ...), before the report is printed.
    std::function<void(AVDoc inDoc, THostStampReport& ioReport)> mDryRunFindings;
};

// Runs the item as the options say; answers the exit status.
int RunMenuItemWithDialogs(const TUiRunOptions& inOptions);

// The --ui-script option of the dialog commands: reads the script at inPath (when
// one was given) into ioScript and points ioOptions at it. False after reporting a
// script that cannot be read or has a wrong line.
bool LoadUiScriptOption(const std::optional<std::string>& inPath, TUiScript& ioScript, TUiRunOptions& ioOptions);
