// The user's actions, as a script or a toolkit reports them: each gives the
// notifications the real control would.
#include "platform/pdialogstate.h"

#include <algorithm>

using namespace pdialog;

// True says that the control could take the focus when asked; where the focus ends up is not
// checked.
bool PUserFocus(PWindow inControl)
{
    PWindowRec* theControl = Live(inControl);
    if (theControl == nullptr || theControl->mKind != PWindowKind::kControl || !TakesFocus(theControl))
        return false;
    PSetFocus(theControl);
    return true;
}

// Replaces the whole text instead of adding to it; a null inText types an empty one.
bool PUserType(PWindow inControl, const char* inText)
{
    PWindowRec* theControl = Live(inControl);
    if (theControl == nullptr || !Reachable(theControl) ||
        !(IsKind(theControl, PControlKind::kEdit) || IsKind(theControl, PControlKind::kComboBox)))
        return false;
    PSetFocus(theControl);
    // Moving the focus can run the dialog's code, which may destroy or disable the control, so it
    // is looked up again before its fields are used. The typing is then dropped, yet the action
    // counts as done.
    if (Live(theControl) == nullptr || !Reachable(theControl))
        return true;
    std::string theText;
    const bool theDigitsOnly = (theControl->mStyles & kPStyleDigitsOnly) != 0;
    const bool theMultiLine = (theControl->mStyles & kPStyleMultiLine) != 0;
    for (const char* p = inText != nullptr ? inText : ""; *p != '\0'; ++p) {
        const char c = *p;
        // "1a2b" becomes "12". Line ends fail this test too, so a digits-only field gets no line
        // break, even a multi-line one.
        if (theDigitsOnly && (c < '0' || c > '9'))
            continue;
        // A multi-line field stores CR LF. The LF is expanded and the CR dropped, so "a\nb" and
        // "a\r\nb" give the same text, without a doubled CR.
        if (c == '\n' || c == '\r') {
            if (!theMultiLine)
                continue;
            if (c == '\r')
                continue;
            theText += "\r\n";
            continue;
        }
        theText += c;
    }
    if (IsKind(theControl, PControlKind::kComboBox)) {
        theControl->mText = theText;
        // Typed text chooses no entry, even when it equals one. Text and selection are both
        // settled before Notify, so that its handler reads the new state.
        theControl->mCurSel = -1;
        Changed(theControl);
        Notify(theControl, kPCBNEditChange);
        return true;
    }
    // The user selects all of the text and types over it.
    theControl->mSelStart = 0;
    // The selection covers the old text from end to end, so the replacement leaves none of it; an
    // empty theText clears the field.
    theControl->mSelEnd = static_cast<int>(theControl->mText.size());
    PEditReplaceSel(theControl, theText.c_str(), true);
    return true;
}

bool PUserClick(PWindow inButton)
{
    PWindowRec* theButton = Live(inButton);
    if (theButton == nullptr || !IsButton(theButton) || !Reachable(theButton))
        return false;
    PSetFocus(theButton);
    // The focus change may have disabled the button or closed the dialog: the
    // press then comes to nothing, as the mouse is released over a dead button.
    if (Live(theButton) == nullptr || !Reachable(theButton))
        return false;
    // The group is the run of children from the nearest one at or before the button that carries
    // kPStyleGroup, or from the first child, up to the next one that carries it. With the style on
    // children 1 and 4, a click on 3 walks back to 1, clears the auto radio buttons among 1 and 2,
    // and stops at 4.
    if (theButton->mControlKind == PControlKind::kAutoRadioButton) {
        PWindowRec* theDialog = theButton->mParent;
        const auto& theChildren = theDialog->mChildren;
        const auto theAt = std::find(theChildren.begin(), theChildren.end(), theButton) - theChildren.begin();
        long theFirst = theAt;
        while (theFirst > 0 && (theChildren[static_cast<size_t>(theFirst)]->mStyles & kPStyleGroup) == 0)
            --theFirst;
        for (size_t i = static_cast<size_t>(theFirst); i < theChildren.size(); ++i) {
            PWindowRec* theOther = theChildren[i];
            // The mark on the group's first member must not end the loop, so only marks after the
            // clicked button count.
            if (static_cast<long>(i) > theAt && (theOther->mStyles & kPStyleGroup) != 0)
                break;
            if (theOther != theButton && IsKind(theOther, PControlKind::kAutoRadioButton))
                PButtonSetCheck(theOther, false);
        }
        PButtonSetCheck(theButton, true);
    }
    // The checks are settled first, so a handler that reads them sees the new choice. Other kinds
    // of button get the notification with no check changed here.
    Notify(theButton, kPBNClicked);
    return true;
}

bool PUserSelect(PWindow inControl, int inIndex)
{
    PWindowRec* theControl = Live(inControl);
    if (theControl == nullptr || !Reachable(theControl) ||
        !(IsKind(theControl, PControlKind::kComboBox) || IsKind(theControl, PControlKind::kListBox)))
        return false;
    // Refused before the focus moves, so a bad index causes no notification.
    if (inIndex < 0 || inIndex >= static_cast<int>(theControl->mEntries.size()))
        return false;
    PSetFocus(theControl);
    if (Live(theControl) == nullptr || !Reachable(theControl))
        return true;
    // There is no comparison with the old selection: choosing the current entry again notifies
    // again.
    theControl->mCurSel = inIndex;
    if (IsKind(theControl, PControlKind::kComboBox)) {
        theControl->mChosen = inIndex;
        theControl->mText = theControl->mEntries[static_cast<size_t>(inIndex)];
        Changed(theControl);
        Notify(theControl, kPCBNSelChange);
    } else {
        Changed(theControl);
        // A list box reports a selection only if its style asks for it; a combo box does so
        // regardless.
        if ((theControl->mStyles & kPStyleNotify) != 0)
            Notify(theControl, kPLBNSelChange);
    }
    return true;
}

// Sends the dialog the messages of one scroll gesture. It stores no new position itself; that is
// left to the dialog's handler.
bool PUserScroll(PWindow inBar, PScrollRequest inRequest, int inPosition)
{
    PWindowRec* theBar = Live(inBar);
    if (theBar == nullptr || !IsKind(theBar, PControlKind::kScrollBar) || !Reachable(theBar))
        return false;
    PWindowRec* theDialog = theBar->mParent;
    const uint32_t theMessage = (theBar->mStyles & kPStyleHorizontal) != 0 ? kPMHScroll : kPMVScroll;
    const intptr_t theBarParam = reinterpret_cast<intptr_t>(theBar);
    // Each message may make the dialog close itself, so it is looked up before every send and the
    // rest of the gesture is dropped once it is gone. The position is cut to 16 bits: -1 travels
    // as 65535.
    auto theSend = [&](PScrollRequest inWhat, int inPos) {
        if (Live(theDialog) != nullptr)
            CallProc(theDialog, theMessage, PMakeWParam(inWhat, static_cast<uint16_t>(inPos)), theBarParam);
    };
    switch (inRequest) {
    case kPSBLineUp:
    case kPSBLineDown:
    case kPSBPageUp:
    case kPSBPageDown:
        theSend(inRequest, 0);
        break;
    case kPSBThumbPosition:
    case kPSBThumbTrack: {
        // Either thumb request gives the full drag. If the clamped position is 40, the dialog gets
        // track 40, position 40 and then the end of the scroll.
        const int thePosition = ClampPosition(theBar, inPosition);
        theSend(kPSBThumbTrack, thePosition);
        theSend(kPSBThumbPosition, thePosition);
        break;
    }
    default:
        return false;
    }
    theSend(kPSBEndScroll, 0);
    return true;
}

bool PUserClose(PWindow inDialog)
{
    PWindowRec* theDialog = Live(inDialog);
    if (theDialog == nullptr || theDialog->mKind != PWindowKind::kDialog || !theDialog->mVisible)
        return false;
    // With a system menu the dialog's own kPMClose handling decides, and true means that it was
    // asked, not that it closed. Without one, closing acts as Escape and fails when Escape does.
    if ((theDialog->mStyles & kPDialogSysMenu) != 0) {
        CallProc(theDialog, kPMClose, 0, 0);
        return true;
    }
    return PUserKey(theDialog, kPKeyEscape);
}

bool PUserKey(PWindow inDialog, PKey inKey)
{
    PWindowRec* theDialog = Live(inDialog);
    if (theDialog == nullptr || theDialog->mKind != PWindowKind::kDialog || !theDialog->mVisible ||
        !theDialog->mEnabled)
        return false;
    switch (inKey) {
    case kPKeyEscape: {
        PWindowRec* theCancel = Live(PGetDlgItem(theDialog, kPIdCancel));
        // A disabled Cancel button blocks Escape. A dialog with no such button still gets the
        // command, with 0 as the control.
        if (theCancel != nullptr && !theCancel->mEnabled)
            return false;
        CallProc(theDialog, kPMCommand, PMakeWParam(kPIdCancel, kPBNClicked), reinterpret_cast<intptr_t>(theCancel));
        return true;
    }
    case kPKeyReturn: {
        // Return goes into the text only when the focused edit of this dialog has both styles;
        // with just one of them it presses the default button.
        if (gFocus != nullptr && gFocus->mParent == theDialog && IsKind(gFocus, PControlKind::kEdit) &&
            (gFocus->mStyles & (kPStyleMultiLine | kPStyleWantReturn)) == (kPStyleMultiLine | kPStyleWantReturn)) {
            PEditReplaceSel(gFocus, "\r\n", true);
            return true;
        }
        PWindowRec* theButton = DefaultButton(theDialog);
        if (theButton == nullptr || !theButton->mEnabled)
            return false;
        // The command is sent directly, not through PUserClick, so the focus stays where it was.
        CallProc(theDialog, kPMCommand, PMakeWParam(static_cast<uint16_t>(theButton->mId), kPBNClicked),
                 reinterpret_cast<intptr_t>(theButton));
        return true;
    }
    case kPKeyTab: {
        const auto& theChildren = theDialog->mChildren;
        const size_t theCount = theChildren.size();
        // Stays 0 when the focus is on none of this dialog's children, and the search then begins
        // at the first.
        size_t theStart = 0;
        for (size_t i = 0; i < theCount; ++i) {
            if (theChildren[i] == gFocus)
                theStart = i + 1;
        }
        // Wraps round and tries the focused control last: with 4 children and the focus on 3, the
        // order is 0, 1, 2, 3. A lone tab stop thus gets the focus again. With no children the
        // loop does not run, so the remainder is never taken by zero.
        for (size_t k = 0; k < theCount; ++k) {
            PWindowRec* theNext = theChildren[(theStart + k) % theCount];
            if ((theNext->mStyles & kPStyleTabStop) != 0 && TakesFocus(theNext)) {
                PSetFocus(theNext);
                // The focus change may have destroyed the control. An edit reached by Tab has its
                // whole text selected, so that typing replaces it.
                if (Live(theNext) != nullptr && IsKind(theNext, PControlKind::kEdit))
                    PEditSetSel(theNext, 0, -1);
                return true;
            }
        }
        return false;
    }
    }
    return false;
}
