// The UI script's executor (uiexecutor.h).
#include "apps/orvelle/uiexecutor.h"

#include <cstdlib>

#include "apps/orvelle/clirun.h"
#include "apps/orvelle/dialogdump.h"
#include "platform/pchoosers.h"
#include "platform/pdialog.h"
#include "platform/pheadless.h"

namespace {

// Line breaks of a multi-line edit compare as line feeds.
std::string Normalised(const std::string& inText)
{
    std::string theText;
    for (size_t i = 0; i < inText.size(); ++i) {
        // A carriage return is dropped only when a line feed follows it, so "a\r\nb" becomes
        // "a\nb" while a lone one, or one at the very end, is kept. The length test has to come
        // before the look at the next character.
        if (inText[i] == '\r' && i + 1 < inText.size() && inText[i + 1] == '\n')
            continue;
        theText += inText[i];
    }
    return theText;
}

}  // namespace

// The false it returns lets a caller fail and leave in one statement. Setting mFailed is what ends
// the script: the loops of Step, RunLeadingAnswers and RunRest test it before they take a line, so
// the first failure's text is not overwritten by a later line's. The message reads like "NAME:12:
// why", with the script's own line number.
bool TUiExecutor::Fail(const TUiLine& inLine, const std::string& inWhy)
{
    mFailed = true;
    mFailure = mScript.Name() + ":" + std::to_string(inLine.mNumber) + ": " + inWhy;
    return false;
}

// Whatever is neither an answer nor a check counts as an action, a misspelt verb included; that
// one travels through Perform and is refused at its end. The line must have at least one word.
bool TUiExecutor::IsAction(const TUiLine& inLine)
{
    const std::string& theVerb = inLine.mWords[0];
    return theVerb != "answer" && theVerb != "expect";
}

bool TUiExecutor::Step()
{
    while (!mFailed && mNext < mScript.Lines().size()) {
        // The position moves on before the line is carried out, so a line is used up even when it
        // fails, and a nested call would start at the line after it.
        const TUiLine& theLine = mScript.Lines()[mNext++];
        // One call ends with one action. With the lines expect, answer, click, expect, the first
        // call does three lines and returns after the click; the last expect waits for the next
        // call, when the platform asks for input again and the click has had its effect.
        if (IsAction(theLine))
            return Perform(theLine);
        if (!Check(theLine))
            return false;
    }
    // Reached with the script used up or already failed. Checks after the last action have then
    // run in this call, against the dialog that is still open.
    return false;
}

// Stops at the first line that is no answer and leaves mNext there for Step to go on from. An
// answer further down is queued only when its turn comes, so it must stand before the action that
// makes the chooser appear.
void TUiExecutor::RunLeadingAnswers()
{
    while (!mFailed && mNext < mScript.Lines().size() && mScript.Lines()[mNext].mWords[0] == "answer")
        Check(mScript.Lines()[mNext++]);
}

void TUiExecutor::RunRest()
{
    while (!mFailed && mNext < mScript.Lines().size()) {
        const TUiLine& theLine = mScript.Lines()[mNext++];
        if (IsAction(theLine)) {
            // Actions are refused here without being tried, so the runner must call this only
            // after its dialog loop has ended. Answers and "expect alert" need no dialog and still
            // work.
            Fail(theLine, "no dialog is open");
            return;
        }
        if (!Check(theLine))
            return;
    }
}

bool TUiExecutor::Perform(const TUiLine& inLine)
{
    const std::string& theVerb = inLine.mWords[0];
    // The active dialog is asked for again on each action, so a line following one that opened or
    // closed a dialog acts on whichever is active now.
    PWindow theDialog = PGetActiveDialog();
    if (theDialog == nullptr)
        return Fail(inLine, "no dialog is open");
    // The hook runs before the line is validated, so it also sees actions that fail afterwards. It
    // has to come first because the action may close the dialog the hook wants to read.
    if (mBeforeAction)
        mBeforeAction(inLine, theDialog);
    // "close" and "key" are dealt with before the control lookup below, since neither names a
    // control.
    if (theVerb == "close") {
        if (!PUserClose(theDialog))
            return Fail(inLine, "the dialog cannot be closed");
        return true;
    }
    if (theVerb == "key") {
        const std::string& theKey = inLine.mWords[1];
        PKey theCode = kPKeyReturn;
        if (theKey == "return" || theKey == "enter")
            theCode = kPKeyReturn;
        else if (theKey == "escape")
            theCode = kPKeyEscape;
        else if (theKey == "tab")
            theCode = kPKeyTab;
        else
            return Fail(inLine, "unknown key \"" + theKey + "\" (return, escape or tab)");
        if (!PUserKey(theDialog, theCode))
            return Fail(inLine, "the key " + theKey + " does nothing here (its button is disabled)");
        return true;
    }

    long theId = 0;
    ParseScriptNumber(inLine.mWords[1], &theId);
    PWindow theControl = PGetDlgItem(theDialog, static_cast<int>(theId));
    const std::string theName = "control " + inLine.mWords[1];
    if (theControl == nullptr)
        return Fail(inLine, "the dialog \"" + PGetWindowTextString(theDialog) + "\" has no " + theName);
    // This stands ahead of all the control actions, so a disabled control refuses every one of
    // them. Check has no such test: a disabled control's text or selection can still be compared.
    if (!PIsWindowEnabled(theControl))
        return Fail(inLine, theName + " is disabled");
    const PControlKind theKind = PGetControlKind(theControl);

    if (theVerb == "type") {
        if (!PUserType(theControl, inLine.mText.c_str()))
            return Fail(inLine, "cannot type into " + theName + " (a " + ControlKindName(theKind) + ")");
        return true;
    }
    if (theVerb == "click") {
        if (!IsButtonKind(theKind))
            return Fail(inLine, "cannot click " + theName + " (a " + ControlKindName(theKind) + ")");
        if (!PUserClick(theControl))
            return Fail(inLine, "the click on " + theName +
                                    " came to nothing: moving the focus to it disabled it or closed the dialog");
        return true;
    }
    if (theVerb == "focus") {
        if (!PUserFocus(theControl))
            return Fail(inLine, theName + " (a " + ControlKindName(theKind) + ") cannot take the focus");
        return true;
    }
    if (theVerb == "select") {
        long theEntry = 0;
        ParseScriptNumber(inLine.mWords[2], &theEntry);
        // Combo boxes count from 1 as the control functions do, list boxes from 0.
        const long theIndex = theKind == PControlKind::kComboBox ? theEntry - 1 : theEntry;
        if (theKind != PControlKind::kComboBox && theKind != PControlKind::kListBox)
            return Fail(inLine, theName + " is a " + ControlKindName(theKind) + ", not a combo box or list box");
        // With three entries a combo box takes 1 to 3 and a list box 0 to 2. Entry 0 of a combo
        // box has become -1 by now, which the lower bound catches.
        const int theCount = PListGetCount(theControl);
        if (theIndex < 0 || theIndex >= theCount)
            return Fail(inLine, theName + " has no entry " + inLine.mWords[2] + " (it has " + std::to_string(theCount) +
                                    (theKind == PControlKind::kComboBox ? ", counted from 1)" : ", counted from 0)"));
        PUserSelect(theControl, static_cast<int>(theIndex));
        return true;
    }
    if (theVerb == "scroll") {
        if (theKind != PControlKind::kScrollBar)
            return Fail(inLine, theName + " is a " + ControlKindName(theKind) + ", not a scroll bar");
        if (inLine.mWords.size() < 3)
            return Fail(inLine, "scroll needs line-up, line-down, page-up, page-down or thumb POS");
        const std::string& theWhat = inLine.mWords[2];
        PScrollRequest theRequest = kPSBLineUp;
        long thePosition = 0;
        if (theWhat == "line-up")
            theRequest = kPSBLineUp;
        else if (theWhat == "line-down")
            theRequest = kPSBLineDown;
        else if (theWhat == "page-up")
            theRequest = kPSBPageUp;
        else if (theWhat == "page-down")
            theRequest = kPSBPageDown;
        else if (theWhat == "thumb" && inLine.mWords.size() == 4 && ParseScriptNumber(inLine.mWords[3], &thePosition))
            theRequest = kPSBThumbPosition;
        else
            return Fail(inLine, "scroll needs line-up, line-down, page-up, page-down or thumb POS");
        // At least three words are certain by now, so a count other than three means a fourth
        // exists and can be quoted. "thumb" was held to exactly four words above.
        if (theRequest != kPSBThumbPosition && inLine.mWords.size() != 3)
            return Fail(inLine, "unexpected \"" + inLine.mWords[3] + "\"");
        // The position stays 0 for the line and page requests; only "thumb" sets it.
        PUserScroll(theControl, theRequest, static_cast<int>(thePosition));
        return true;
    }
    return Fail(inLine, "unknown action \"" + theVerb + "\"");
}

bool TUiExecutor::Check(const TUiLine& inLine)
{
    const std::string& theVerb = inLine.mWords[0];
    const std::string& theSub = inLine.mWords[1];
    if (theVerb == "answer") {
        // Open and save answers go into the same chooser queue, so their order in the script
        // matters, not which of the two words is used. Any other word is taken as a colour answer:
        // three words cancel the colour chooser, otherwise words 2 to 4 are red, green and blue.
        if (theSub == "open" || theSub == "save")
            PGetHeadlessChooser().PushPath(inLine.mText);
        else if (theSub == "cancel")
            PGetHeadlessChooser().PushCancel();
        else if (inLine.mWords.size() == 3)
            PQueueColorCancel();
        else
            PQueueColorAnswer(PRGB(static_cast<uint32_t>(std::stol(inLine.mWords[2])),
                                   static_cast<uint32_t>(std::stol(inLine.mWords[3])),
                                   static_cast<uint32_t>(std::stol(inLine.mWords[4]))));
        return true;
    }

    // Handled before the dialog lookup, so an alert can still be checked after the last dialog has
    // closed.
    if (theSub == "alert") {
        // The alerts the plug-in showed, as the run recorded them.
        const std::vector<TRunAlert>& theAlerts = CliRun().Alerts();
        // The search starts behind the last match and a match moves the mark past itself, so
        // alerts must be expected in the order shown. With A, B, C recorded, expecting B sets the
        // mark to 2; expecting A then fails and lists only C. Alerts skipped over do not fail the
        // script.
        for (size_t i = mAlertsChecked; i < theAlerts.size(); ++i) {
            if (theAlerts[i].mFromHost && theAlerts[i].mText == inLine.mText) {
                mAlertsChecked = i + 1;
                return true;
            }
        }
        // Lists only what came after the last match, so "no alert was shown" can also mean that
        // none has followed it.
        std::string theShown;
        for (size_t i = mAlertsChecked; i < theAlerts.size(); ++i) {
            if (theAlerts[i].mFromHost)
                theShown += (theShown.empty() ? "" : ", ") + QuotedText(theAlerts[i].mText);
        }
        return Fail(inLine, "expected the alert " + QuotedText(inLine.mText) + "; " +
                                (theShown.empty() ? "no alert was shown" : "shown: " + theShown));
    }

    PWindow theDialog = PGetActiveDialog();
    if (theDialog == nullptr)
        return Fail(inLine, "no dialog is open");
    if (theSub == "title") {
        const std::string theTitle = PGetWindowTextString(theDialog);
        if (theTitle != inLine.mText)
            return Fail(inLine, "expected the title " + QuotedText(inLine.mText) + ", it is " + QuotedText(theTitle));
        return true;
    }

    long theId = 0;
    // The control's number is one word further on than in an action, because word 1 names the
    // check.
    ParseScriptNumber(inLine.mWords[2], &theId);
    PWindow theControl = PGetDlgItem(theDialog, static_cast<int>(theId));
    const std::string theName = "control " + inLine.mWords[2];
    if (theControl == nullptr)
        return Fail(inLine, "the dialog \"" + PGetWindowTextString(theDialog) + "\" has no " + theName);
    const PControlKind theKind = PGetControlKind(theControl);
    // The fourth word serves several checks: a flag, an entry number, a count, a scroll position
    // or the red part of a colour. It stays 0 when the line has no such word.
    long theWant = 0;
    if (inLine.mWords.size() > 3)
        ParseScriptNumber(inLine.mWords[3], &theWant);

    if (theSub == "text") {
        // Only the control's text is normalised; the script's text is compared as it stands and
        // must use plain line feeds.
        const std::string theText = Normalised(PGetWindowTextString(theControl));
        if (theText != inLine.mText)
            return Fail(inLine, "expected " + theName + " to show " + QuotedText(inLine.mText) + ", it shows " +
                                    QuotedText(theText));
        return true;
    }
    if (theSub == "enabled" || theSub == "checked") {
        const bool theState = theSub == "enabled" ? PIsWindowEnabled(theControl) : PButtonGetCheck(theControl);
        if (theSub == "checked" && !IsButtonKind(theKind))
            return Fail(inLine, theName + " is a " + ControlKindName(theKind) + ", not a button");
        // Any number but 0 asks for the state to be on, and 0 asks for it to be off.
        if ((theWant != 0) != theState)
            return Fail(inLine, "expected " + theName + (theWant != 0 ? " to be " : " not to be ") + theSub +
                                    ", it is" + (theState ? "" : " not"));
        return true;
    }
    if (theSub == "selection" || theSub == "count" || theSub == "entry") {
        if (theKind != PControlKind::kComboBox && theKind != PControlKind::kListBox)
            return Fail(inLine, theName + " is a " + ControlKindName(theKind) + ", not a combo box or list box");
        const bool theCombo = theKind == PControlKind::kComboBox;
        if (theSub == "selection") {
            // Shifted to the numbering the script uses: index 2 is entry 3 of a combo box but
            // entry 2 of a list box. A count, below, needs no such shift.
            const long theSelection = PListGetCurSel(theControl) + (theCombo ? 1 : 0);
            if (theSelection != theWant)
                return Fail(inLine, "expected " + theName + " to have entry " + inLine.mWords[3] + " selected, it has " +
                                        std::to_string(theSelection));
            return true;
        }
        if (theSub == "count") {
            const long theCount = PListGetCount(theControl);
            if (theCount != theWant)
                return Fail(inLine, "expected " + theName + " to have " + inLine.mWords[3] + " entries, it has " +
                                        std::to_string(theCount));
            return true;
        }
        // The shift the other way, from the script's number to the index: entry 3 of a combo box
        // is index 2. The range is tested before the string is fetched.
        const long theIndex = theCombo ? theWant - 1 : theWant;
        if (theIndex < 0 || theIndex >= PListGetCount(theControl))
            return Fail(inLine, theName + " has no entry " + inLine.mWords[3]);
        const std::string theEntry = PListGetString(theControl, static_cast<int>(theIndex));
        if (theEntry != inLine.mText)
            return Fail(inLine, "expected entry " + inLine.mWords[3] + " of " + theName + " to be " +
                                    QuotedText(inLine.mText) + ", it is " + QuotedText(theEntry));
        return true;
    }
    if (theSub == "position") {
        if (theKind != PControlKind::kScrollBar)
            return Fail(inLine, theName + " is a " + ControlKindName(theKind) + ", not a scroll bar");
        const long thePosition = PScrollGetPos(theControl);
        if (thePosition != theWant)
            return Fail(inLine, "expected " + theName + " at position " + inLine.mWords[3] + ", it is at " +
                                    std::to_string(thePosition));
        return true;
    }
    if (theSub == "color") {
        long theGreen = 0;
        long theBlue = 0;
        ParseScriptNumber(inLine.mWords[4], &theGreen);
        ParseScriptNumber(inLine.mWords[5], &theBlue);
        const uint32_t theWanted = PRGB(static_cast<uint32_t>(theWant), static_cast<uint32_t>(theGreen),
                                        static_cast<uint32_t>(theBlue));
        // What is to be painted is painted first, as on the screen.
        PPaintInvalidControls();
        const uint32_t theColor = PGetPaintedColor(theControl);
        if (theColor != theWanted) {
            // The marker for no painted colour is sorted out before the value is split into parts;
            // a real colour is shown as red, green, blue, in the order the script writes it.
            const std::string theShown =
                theColor == kPNoColor ? std::string("the default colour")
                                      : std::to_string(PRedOf(theColor)) + " " + std::to_string(PGreenOf(theColor)) +
                                            " " + std::to_string(PBlueOf(theColor));
            return Fail(inLine, "expected " + theName + " painted " + inLine.mWords[3] + " " + inLine.mWords[4] + " " +
                                    inLine.mWords[5] + ", it is painted " + theShown);
        }
        return true;
    }
    // An unknown check fails instead of being passed over, so a misspelt one cannot count as met.
    // It is found only after the control lookup, so a wrong control number is reported first.
    return Fail(inLine, "unknown check \"" + theSub + "\"");
}
