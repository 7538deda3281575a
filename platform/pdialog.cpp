// Windows: creation and destruction, the dialog's end, visibility, text, focus and painting.
#include "platform/pdialogstate.h"

#include <algorithm>
#include <cstring>

using namespace pdialog;

// Creates, changes, paints and destroys the window records behind the handles. Top-level windows
// sit in gTopLevel in order of creation, and controls hang from their dialog through mChildren and
// mParent. A dialog is built with its controls, initialised through its procedure, then shown;
// PEndDialog only records the result and hides it, and PDestroyWindow frees it. Since a procedure
// can run any code, including the destruction of windows, records are checked with Live again
// after such calls.
PWindow PCreateMainWindow(const char* inTitle)
{
    PWindowRec* theWindow = NewWindow(PWindowKind::kMain);
    theWindow->mText = inTitle != nullptr ? inTitle : "";
    theWindow->mVisible = true;
    gTopLevel.push_back(theWindow);
    Backend().WindowCreated(theWindow);
    return theWindow;
}

// Returns nullptr without a template, and also when the dialog was destroyed during its own
// initialisation. The template and its controls are kept by pointer, so they must outlive the
// dialog.
PWindow PCreateDialog(const PDialogTemplate* inTemplate, PWindow inParent, PWindowProc inProc, intptr_t inParam)
{
    if (inTemplate == nullptr)
        return nullptr;
    PWindowRec* theDialog = NewWindow(PWindowKind::kDialog);
    theDialog->mDialogTemplate = inTemplate;
    theDialog->mStyles = inTemplate->mStyles;
    theDialog->mText = inTemplate->mTitle != nullptr ? inTemplate->mTitle : "";
    theDialog->mParent = nullptr;  // owned windows are top level; the owner is kept for disabling only
    theDialog->mProc = inProc;
    (void)inParent;
    for (int i = 0; i < inTemplate->mNumControls; ++i) {
        const PControlTemplate& theTemplate = inTemplate->mControls[i];
        PWindowRec* theControl = NewWindow(PWindowKind::kControl);
        theControl->mControlKind = theTemplate.mKind;
        theControl->mControlTemplate = &theTemplate;
        theControl->mStyles = theTemplate.mStyles;
        theControl->mId = theTemplate.mId;
        theControl->mText = theTemplate.mText != nullptr ? theTemplate.mText : "";
        theControl->mParent = theDialog;
        theControl->mVisible = true;
        // Controls start visible, and enabled unless their template says otherwise. This has to be
        // settled before the search for the first focus below, which skips disabled ones.
        theControl->mEnabled = (theTemplate.mStyles & kPStyleDisabled) == 0;
        theDialog->mChildren.push_back(theControl);
    }
    gTopLevel.push_back(theDialog);
    Backend().WindowCreated(theDialog);

    // The first enabled tab stop in template order is the candidate for the focus; it stays null
    // when there is none.
    PWindowRec* theFirst = nullptr;
    for (PWindowRec* theChild : theDialog->mChildren) {
        if ((theChild->mStyles & kPStyleTabStop) != 0 && theChild->mEnabled) {
            theFirst = theChild;
            break;
        }
    }
    // Sent once all controls exist, so the procedure can already find them with PGetDlgItem.
    const intptr_t theAnswer = CallProc(theDialog, kPMInitDialog, reinterpret_cast<uintptr_t>(theFirst), inParam);
    if (Live(theDialog) == nullptr)
        return nullptr;
    // A nonzero answer accepts the proposed focus. Zero leaves the focus where it is, for a
    // procedure that has set its own. The control is checked again because the procedure may have
    // removed it.
    if (theAnswer != 0 && theFirst != nullptr && Live(theFirst) != nullptr)
        PSetFocus(theFirst);
    if (Live(theDialog) == nullptr)
        return nullptr;
    // Shown last, so that changes made during initialisation are in place before the dialog first
    // appears.
    if ((inTemplate->mStyles & kPDialogVisible) != 0)
        PShowWindow(theDialog, true);
    return theDialog;
}

// Works for dialogs, main windows and single controls; only a dialog is told through kPMDestroy.
// It must not be used after this call, and a dead handle is ignored.
void PDestroyWindow(PWindow inWindow)
{
    PWindowRec* theWindow = Live(inWindow);
    if (theWindow == nullptr)
        return;
    // Sent while the dialog and its controls are still intact, so the procedure can read them a
    // last time.
    if (theWindow->mKind == PWindowKind::kDialog)
        CallProc(theWindow, kPMDestroy, 0, 0);
    if (Live(theWindow) == nullptr)
        return;
    Backend().WindowDestroyed(theWindow);
    // Comes before the clean-up of the queue, which recognises messages to drop by their windows
    // no longer being live. The record itself stays readable until Delete, as mParent is still
    // needed.
    Unlink(theWindow);
    if (theWindow->mParent != nullptr) {
        auto& theSiblings = theWindow->mParent->mChildren;
        theSiblings.erase(std::remove(theSiblings.begin(), theSiblings.end(), theWindow), theSiblings.end());
    }
    gTopLevel.erase(std::remove(gTopLevel.begin(), gTopLevel.end(), theWindow), gTopLevel.end());
    // Posted messages for the window or its controls go with it.
    gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(),
                                [](const PMsg& inMessage) {
                                    // Messages posted to no window at all have a null mWindow and
                                    // are kept.
                                    return inMessage.mWindow != nullptr && Live(inMessage.mWindow) == nullptr;
                                }),
                 gQueue.end());
    Delete(theWindow);
}

bool PIsWindow(PWindow inWindow)
{
    return Live(inWindow) != nullptr;
}

// Does not free the dialog: the handle stays valid and PGetDialogResult can read the result until
// PDestroyWindow is called. Windows that are not dialogs are ignored.
void PEndDialog(PWindow inDialog, intptr_t inResult)
{
    PWindowRec* theDialog = Live(inDialog);
    if (theDialog == nullptr || theDialog->mKind != PWindowKind::kDialog)
        return;
    // Set before the dialog is hidden, so code reached through PShowWindow already finds it ended,
    // with its result in place.
    theDialog->mEnded = true;
    theDialog->mResult = inResult;
    // The entry copies the template's number and the result, so it outlasts the dialog; the number
    // is 0 without a template.
    gEndedDialogs.push_back(
        PDialogEnd{theDialog->mDialogTemplate != nullptr ? theDialog->mDialogTemplate->mNumber : int16_t{0}, inResult});
    PShowWindow(theDialog, false);
}

const std::vector<PDialogEnd>& PGetEndedDialogs()
{
    return gEndedDialogs;
}

intptr_t PGetDialogResult(PWindow inDialog)
{
    PWindowRec* theDialog = Live(inDialog);
    return theDialog != nullptr ? theDialog->mResult : 0;
}

void PShowWindow(PWindow inWindow, bool inShow)
{
    PWindowRec* theWindow = Live(inWindow);
    // Showing a window that is already visible stops here and does not mark it for painting again.
    if (theWindow == nullptr || theWindow->mVisible == inShow)
        return;
    theWindow->mVisible = inShow;
    if (inShow) {
        // A window that appears paints all of itself.
        theWindow->mInvalid = true;
        for (PWindowRec* theChild : theWindow->mChildren)
            theChild->mInvalid = true;
    }
    Changed(theWindow);
}

bool PIsWindowVisible(PWindow inWindow)
{
    PWindowRec* theWindow = Live(inWindow);
    return theWindow != nullptr && theWindow->mVisible;
}

void PEnableWindow(PWindow inWindow, bool inEnable)
{
    PWindowRec* theWindow = Live(inWindow);
    if (theWindow == nullptr || theWindow->mEnabled == inEnable)
        return;
    theWindow->mEnabled = inEnable;
    Changed(theWindow);
}

bool PIsWindowEnabled(PWindow inWindow)
{
    PWindowRec* theWindow = Live(inWindow);
    return theWindow != nullptr && theWindow->mEnabled;
}

// A dead handle reads as kControl, so this answer alone does not prove that the window exists;
// PIsWindow does.
PWindowKind PGetWindowKind(PWindow inWindow)
{
    PWindowRec* theWindow = Live(inWindow);
    return theWindow != nullptr ? theWindow->mKind : PWindowKind::kControl;
}

PWindow PGetParent(PWindow inWindow)
{
    PWindowRec* theWindow = Live(inWindow);
    return theWindow != nullptr ? theWindow->mParent : nullptr;
}

PWindow PGetDlgItem(PWindow inDialog, int inId)
{
    PWindowRec* theDialog = Live(inDialog);
    // kPNoId marks controls without an id of their own and therefore finds nothing. If several
    // controls share an id, the first in template order is returned.
    if (theDialog == nullptr || inId == kPNoId)
        return nullptr;
    for (PWindowRec* theChild : theDialog->mChildren) {
        if (theChild->mId == inId)
            return theChild;
    }
    return nullptr;
}

int PGetDlgCtrlID(PWindow inControl)
{
    PWindowRec* theControl = Live(inControl);
    return theControl != nullptr ? theControl->mId : kPNoId;
}

// Returns a copy of the list, so a caller may destroy controls while walking it; the handles in it
// can then be dead.
std::vector<PWindow> PGetChildren(PWindow inDialog)
{
    PWindowRec* theDialog = Live(inDialog);
    if (theDialog == nullptr)
        return {};
    return std::vector<PWindow>(theDialog->mChildren.begin(), theDialog->mChildren.end());
}

const PDialogTemplate* PGetDialogTemplate(PWindow inDialog)
{
    PWindowRec* theDialog = Live(inDialog);
    return theDialog != nullptr ? theDialog->mDialogTemplate : nullptr;
}

const PControlTemplate* PGetControlTemplate(PWindow inControl)
{
    PWindowRec* theControl = Live(inControl);
    return theControl != nullptr ? theControl->mControlTemplate : nullptr;
}

PControlKind PGetControlKind(PWindow inControl)
{
    PWindowRec* theControl = Live(inControl);
    return theControl != nullptr ? theControl->mControlKind : PControlKind::kLabel;
}

uint32_t PGetControlStyles(PWindow inControl)
{
    PWindowRec* theControl = Live(inControl);
    return theControl != nullptr ? theControl->mStyles : 0;
}

// Lists dialogs in order of creation, including hidden and ended ones that have not been destroyed
// yet.
std::vector<PWindow> PGetDialogs()
{
    std::vector<PWindow> theDialogs;
    for (PWindowRec* theWindow : gTopLevel) {
        if (theWindow->mKind == PWindowKind::kDialog)
            theDialogs.push_back(theWindow);
    }
    return theDialogs;
}

PWindow PGetActiveDialog()
{
    // Walks backwards, so of several usable dialogs the one created last wins. A dialog that is
    // disabled, for instance while another runs above it, is passed over.
    for (auto it = gTopLevel.rbegin(); it != gTopLevel.rend(); ++it) {
        PWindowRec* theWindow = *it;
        if (theWindow->mKind == PWindowKind::kDialog && theWindow->mVisible && theWindow->mEnabled &&
            !theWindow->mEnded)
            return theWindow;
    }
    return nullptr;
}

void PSetWindowText(PWindow inWindow, const char* inText)
{
    PWindowRec* theWindow = Live(inWindow);
    if (theWindow == nullptr)
        return;
    theWindow->mText = inText != nullptr ? inText : "";
    const bool theIsEdit = IsKind(theWindow, PControlKind::kEdit);
    if (theIsEdit) {
        // The old offsets could lie past the end of the new text, so the selection goes back to
        // the start.
        theWindow->mSelStart = 0;
        theWindow->mSelEnd = 0;
    }
    Changed(theWindow);
    // Edits report a text set by code as well, even an unchanged one. A handler that sets the text
    // of the same edit must therefore guard against calling itself again.
    if (theIsEdit)
        Notify(theWindow, kPENChange);
}

// Copies at most inSize - 1 bytes plus the terminator and returns the bytes copied without it. The
// output is terminated whenever there is room for at least one byte.
int PGetWindowText(PWindow inWindow, char* outText, int inSize)
{
    if (outText == nullptr || inSize <= 0)
        return 0;
    PWindowRec* theWindow = Live(inWindow);
    if (theWindow == nullptr) {
        outText[0] = '\0';
        return 0;
    }
    size_t theCount = std::min(theWindow->mText.size(), static_cast<size_t>(inSize - 1));
    // Texts are UTF-8: a cut text ends before the character the cut falls into.
    if (theCount < theWindow->mText.size()) {
        size_t theCut = theCount;
        // Steps back over continuation bytes, at most three, to the lead byte of the character.
        // With "aé" (61 C3 A9) and inSize 3, the count starts at 2, the cut moves from A9 back to
        // C3 at 1, and just "a" is copied.
        while (theCut > 0 && theCount - theCut < 3 && (static_cast<unsigned char>(theWindow->mText[theCut]) & 0xC0) == 0x80)
            --theCut;
        // A cut that already falls on the start of a character is left alone, as is one where no
        // lead byte was found.
        if (theCut < theCount && (static_cast<unsigned char>(theWindow->mText[theCut]) & 0xC0) == 0xC0)
            theCount = theCut;
    }
    std::memcpy(outText, theWindow->mText.data(), theCount);
    outText[theCount] = '\0';
    return static_cast<int>(theCount);
}

std::string PGetWindowTextString(PWindow inWindow)
{
    PWindowRec* theWindow = Live(inWindow);
    return theWindow != nullptr ? theWindow->mText : std::string();
}

void PSetWindowUserData(PWindow inWindow, intptr_t inData)
{
    if (PWindowRec* theWindow = Live(inWindow))
        theWindow->mUserData = inData;
}

intptr_t PGetWindowUserData(PWindow inWindow)
{
    PWindowRec* theWindow = Live(inWindow);
    return theWindow != nullptr ? theWindow->mUserData : 0;
}

// Returns the control that had the focus before. A dead handle, or the control that already has
// the focus, changes nothing and sends no notification.
PWindow PSetFocus(PWindow inControl)
{
    PWindowRec* theNew = Live(inControl);
    PWindowRec* theOld = gFocus;
    if (theNew == nullptr || theNew == theOld)
        return theOld;
    // Moved before anyone is notified, so a handler that asks PGetFocus gets the new control.
    gFocus = theNew;
    if (theOld != nullptr) {
        SettleEntriesOnlyCombo(theOld);
        Changed(theOld);
        NotifyFocus(theOld, false);
    }
    // The handler for the lost focus may have destroyed the new control or moved the focus on; the
    // gain is then not announced here.
    if (Live(theNew) != nullptr && gFocus == theNew) {
        Changed(theNew);
        NotifyFocus(theNew, true);
    }
    return theOld;
}

PWindow PGetFocus()
{
    return gFocus;
}

// Only marks the control and tells the backend; the colour is asked for later, in
// PPaintInvalidControls.
void PInvalidateControl(PWindow inControl, bool inErase)
{
    (void)inErase;
    PWindowRec* theControl = Live(inControl);
    if (theControl == nullptr)
        return;
    theControl->mInvalid = true;
    Backend().ControlInvalidated(theControl);
}

uint32_t PGetPaintedColor(PWindow inControl)
{
    PWindowRec* theControl = Live(inControl);
    return theControl != nullptr ? theControl->mPaintedColor : kPNoColor;
}

void PPaintInvalidControls()
{
    // Works on copies of both lists, because a procedure called below may create or destroy
    // windows and so change the originals. Entries are checked with Live before use for the same
    // reason.
    const std::vector<PWindowRec*> theWindows = gTopLevel;
    for (PWindowRec* theDialog : theWindows) {
        if (Live(theDialog) == nullptr || theDialog->mKind != PWindowKind::kDialog || !theDialog->mVisible)
            continue;
        const std::vector<PWindowRec*> theChildren = theDialog->mChildren;
        for (PWindowRec* theControl : theChildren) {
            if (Live(theControl) == nullptr || !theControl->mInvalid)
                continue;
            // Cleared before the procedure is called, so a control invalidated again while
            // painting keeps its mark for the next pass.
            theControl->mInvalid = false;
            switch (theControl->mControlKind) {
            case PControlKind::kLabel:
            case PControlKind::kStatic:
            case PControlKind::kGroupBox:
            case PControlKind::kPicture:
            case PControlKind::kAutoRadioButton:
            case PControlKind::kRadioButton: {
                // Lives on the stack for the length of this call, so the procedure must not keep
                // the context.
                PDeviceContextRec theContext{theControl};
                const intptr_t theAnswer = CallProc(theDialog, kPMCtlColorStatic,
                                                    reinterpret_cast<uintptr_t>(&theContext),
                                                    reinterpret_cast<intptr_t>(theControl));
                // This break leaves only the switch; the check below it decides whether the
                // dialog's other controls can still be painted.
                if (Live(theControl) == nullptr)
                    break;
                auto* theBrush = reinterpret_cast<PBrushRec*>(theAnswer);
                // The answer is used as a brush only if it is registered in gBrushes. Zero, or a
                // brush already deleted, gives kPNoColor instead of a read through a bad pointer.
                theControl->mPaintedColor =
                    (theBrush != nullptr && gBrushes.count(theBrush) != 0) ? theBrush->mColor : kPNoColor;
                break;
            }
            default:
                break;
            }
            if (Live(theDialog) == nullptr)
                break;
        }
    }
}
