// The UI script: what a user does in the plug-in's dialogs, one action a line, for
// the headless platform. This unit reads a script into checked lines; the executor
// (uiexecutor.h) performs them, the dialog dump (dialogdump.h) prints a dialog, the
// menu-item runner (menurun.h) loads the plug-in and runs an item with its dialogs.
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
// How the lines run as the user's input: uiexecutor.h.
#pragma once

#include <string>
#include <vector>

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

    const std::string& Name() const { return mName; }
    const std::vector<TUiLine>& Lines() const { return mLines; }

private:
    bool ParseLine(const std::string& inRaw, int inNumber, std::string& outError);

    std::string mName = "script";
    std::vector<TUiLine> mLines;
};

// A whole decimal number of a script word; false for anything else.
bool ParseScriptNumber(const std::string& inWord, long* outValue);
