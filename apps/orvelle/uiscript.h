// The UI script: what a user does in the plug-in's dialogs, one action a line, for
// the headless platform; and the CLI's way of running a menu item whose dialogs
// such a script answers.
//
// Lines. "#" starts a comment (write "\#" for the character itself); blank lines
// are skipped. Words are separated by blanks.
//   type ID TEXT          focus control ID (an edit or a combo box's field), select
//                         its text and type TEXT over it (no TEXT deletes it); one
//                         change notification. A digits-only edit drops other
//                         characters, a multi-line edit takes "\n" as a line break.
//   click ID              click button ID (it gets the focus first)
//   select ID N           choose entry N of a combo box's list, counted from 1 as the
//                         control functions count, or of a list box, counted from 0
//   scroll ID line-up|line-down|page-up|page-down|thumb POS
//                         a click on an arrow or beside the thumb, or the thumb dragged
//                         to POS and released there
//   focus ID              move the focus to control ID (Tab or a click into it)
//   key return|escape|tab a key for the dialog
//   close                 close the dialog: its close box, or the cancel key when it
//                         has no system menu
//   answer open PATH      the next open or save chooser answers PATH
//   answer save PATH      (the same queue: the next chooser of either kind)
//   answer cancel         the next open or save chooser is cancelled
//   answer color R G B    the next colour chooser answers this colour (0 to 255 each)
//   answer color cancel   the next colour chooser is cancelled
//   expect text ID TEXT   control ID shows TEXT (a combo box: its edit field; line
//                         breaks compare as "\n")
//   expect enabled ID 0|1
//   expect checked ID 0|1
//   expect selection ID N a combo box's selected entry counted from 1 (0: none), a
//                         list box's counted from 0 (-1: none)
//   expect title TEXT     the dialog's title
//   expect alert TEXT     an alert with exactly TEXT was shown since the previous
//                         "expect alert" (or the start)
//   expect position ID N  a scroll bar's position
//   expect color ID R G B the colour a static control was last painted with
//   expect count ID N     the number of entries of a combo or list box
//   expect entry ID N TEXT  entry N of a list box (from 0) or combo box (from 1)
// ID is a control id of the dialog's template, in the dialog the user works in: the
// newest open dialog. TEXT is the rest of the line after one blank, with the escapes
// \n (line feed), \t (tab), \s (blank), \# and \\.
//
// The script runs as the user's input: the answers it opens with are queued before
// the menu item runs; then each time the platform waits for input, the answers and
// checks up to the next action are done and that action is performed.
// Lines left when the last dialog has closed run then (checks and answers; an action
// there fails because no dialog is open). A failed check or action names its line
// and ends the script; the command then exits with status 1.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdialog.h"

struct TUiLine {
    int mNumber = 0;                 // line number in the script, from 1
    std::vector<std::string> mWords;  // the verb and its words
    std::string mText;               // the TEXT or PATH argument, unescaped
};

class TUiScript {
public:
    // Reads and checks a whole script; false with a message naming the line.
    bool LoadFile(const std::string& inPath, std::string& outError);
    bool LoadText(const std::string& inText, const std::string& inName, std::string& outError);
    // Adds one line made by the program (the single command's options).
    bool AddLine(const std::string& inLine, std::string& outError);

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
    bool ParseLine(const std::string& inRaw, int inNumber, std::string& outError);
    bool Fail(const TUiLine& inLine, const std::string& inWhy);
    bool Perform(const TUiLine& inLine);  // an action; false after a failure
    bool Check(const TUiLine& inLine);    // a check or an answer; false after a failure
    static bool IsAction(const TUiLine& inLine);

    std::string mName = "script";
    std::vector<TUiLine> mLines;
    size_t mNext = 0;
    bool mFailed = false;
    std::string mFailure;
    size_t mAlertsChecked = 0;  // the run's alerts before this one were matched by an "expect alert"
};

// Prints the state of a dialog: its title and every control with its id, kind,
// text and state.
void PrintDialogState(FILE* inStream, PWindow inDialog);

// Running a menu item of the loaded plug-in with its dialogs answered headlessly.
struct TUiRunOptions {
    std::string mMenuItem;                // e.g. "KWEL:DoNewStampFile"
    std::optional<std::string> mInput;    // a PDF opened as the active document
    std::optional<std::string> mOutput;   // where the document is saved on success
    TUiScript* mScript = nullptr;         // null: the dialog's state is printed and the dialog closed
    bool mQuiet = false;
    std::vector<std::string> mOpenAnswers;  // queued for the open chooser before the item runs
    // Called when the platform waits for input and there is no script, instead of
    // printing the state (the About box prints its labels).
    void (*mNoScriptView)(PWindow inDialog) = nullptr;
    // A dialog of this template must end with this result for success (0: any).
    int16_t mRequiredTemplate = 0;
    intptr_t mRequiredResult = 0;
    const char* mRequiredWhy = nullptr;   // the message when it did not
};
// Loads the plug-in, opens the input, runs the item while its dialogs are open,
// then saves when asked and everything succeeded. Answers the exit status.
int RunMenuItemWithDialogs(const TUiRunOptions& inOptions);

class TCliArgs;
// The Parameter File commands (new-stamp-file, edit-stamp-file): their options,
// then RunMenuItemWithDialogs.
int RunStampFileCommand(TCliArgs& ioArgs, const char* inMenuItem, bool inWithFile);
