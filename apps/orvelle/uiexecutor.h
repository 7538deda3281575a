// The UI script's executor: performs a read script's lines as the user's input to
// the headless platform (uiscript.h has the lines and what each one does).
//
// The answers the script opens with are queued before the menu item runs; then
// each time the platform waits for input, the answers and checks up to the next
// action are done and that action is performed. Lines left when the last dialog
// has closed run then (checks and answers; an action there fails because no
// dialog is open). A failed check or action names its line and ends the script.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "apps/orvelle/uiscript.h"
#include "platform/pdialog.h"

class TUiExecutor {
public:
    // inBeforeAction, when given, sees each action and the dialog it acts on
    // before it is performed (the single command reads the page range at OK).
    using TActionProbe = std::function<void(const TUiLine& inLine, PWindow inDialog)>;
    explicit TUiExecutor(const TUiScript& inScript, TActionProbe inBeforeAction = {})
        : mScript(inScript), mBeforeAction(std::move(inBeforeAction))
    {
    }

    // The input source: does the answers and checks up to the next action and
    // performs it. False at the end of the script or after a failure.
    bool Step();
    // Runs what is left once no dialog is open any more.
    void RunRest();
    // Queues the answers the script opens with, before the menu item runs: a
    // chooser the item asks at once finds them.
    void RunLeadingAnswers();

    bool Failed() const { return mFailed; }
    const std::string& Failure() const { return mFailure; }

private:
    bool Fail(const TUiLine& inLine, const std::string& inWhy);
    bool Perform(const TUiLine& inLine);  // an action; false after a failure
    bool Check(const TUiLine& inLine);    // a check or an answer; false after a failure
    static bool IsAction(const TUiLine& inLine);

    const TUiScript& mScript;
    TActionProbe mBeforeAction;
    size_t mNext = 0;
    bool mFailed = false;
    std::string mFailure;
    size_t mAlertsChecked = 0;  // the run's alerts before this one were matched by an "expect alert"
};
