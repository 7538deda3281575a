// The window tree and the helpers the parts of the dialog windows share.
#include "platform/pdialogstate.h"

#include <algorithm>
#include <cctype>

#include "platform/pheadless.h"

namespace pdialog {


// A window handle is the address of its record, and membership in this set is what makes it valid.
// Live compares the address without reading through it, so a handle whose record has been freed
// can still be asked about.
std::set<PWindowRec*> gLive;
std::vector<PWindowRec*> gTopLevel;  // main windows and dialogs, oldest first
std::set<PBrushRec*> gBrushes;
std::deque<PMsg> gQueue;
PWindowRec* gFocus = nullptr;
PBackend* gBackend = nullptr;
uint64_t gSerial = 0;
std::vector<PDialogEnd> gEndedDialogs;

PWindowRec* Live(PWindow inWindow)
{
    return (inWindow != nullptr && gLive.count(inWindow) != 0) ? inWindow : nullptr;
}

PBackend& Backend()
{
    // The fallback is looked up at each call, so Changed always has a backend to tell, even before
    // one is set.
    return gBackend != nullptr ? *gBackend : PGetHeadlessBackend();
}

void Changed(PWindowRec* inWindow)
{
    Backend().WindowChanged(inWindow);
}

bool IsButton(const PWindowRec* inWindow)
{
    // The kind is tested first because mControlKind carries a value, kLabel by default, in main
    // windows and dialogs too.
    if (inWindow->mKind != PWindowKind::kControl)
        return false;
    switch (inWindow->mControlKind) {
    case PControlKind::kPushButton:
    case PControlKind::kDefPushButton:
    case PControlKind::kAutoRadioButton:
    case PControlKind::kRadioButton:
        return true;
    default:
        return false;
    }
}

bool IsKind(const PWindowRec* inWindow, PControlKind inKind)
{
    return inWindow != nullptr && inWindow->mKind == PWindowKind::kControl && inWindow->mControlKind == inKind;
}

// Whether the user can reach the control: it and its windows up to and including
// its dialog are visible and enabled. The climb stops at the dialog: what lies
// above it is its owner, which a modal dialog disables while it is up.
bool Reachable(const PWindowRec* inControl)
{
    for (const PWindowRec* theWindow = inControl; theWindow != nullptr; theWindow = theWindow->mParent) {
        if (!theWindow->mVisible || !theWindow->mEnabled)
            return false;
        if (theWindow->mKind != PWindowKind::kControl)
            break;
    }
    return true;
}

// The procedure may destroy inWindow before it returns, so nothing here reads the record after the
// call; callers must check with Live before using it again.
intptr_t CallProc(PWindowRec* inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    if (inWindow->mProc == nullptr)
        return 0;
    return inWindow->mProc(inWindow, inMessage, inWParam, inLParam);
}

// A control tells its dialog: kPMCommand with its id and the code.
void Notify(PWindowRec* inControl, uint16_t inCode)
{
    PWindowRec* theDialog = inControl->mParent;
    if (theDialog == nullptr || theDialog->mKind != PWindowKind::kDialog)
        return;
    // Id 5 with kPENChange (0x0300) packs to 0x03000005. A control without an id (-1) arrives as
    // 0xFFFF in the low word, so the dialog can tell such controls apart only by the pointer.
    CallProc(theDialog, kPMCommand, PMakeWParam(static_cast<uint16_t>(inControl->mId), inCode),
             reinterpret_cast<intptr_t>(inControl));
}

void NotifyFocus(PWindowRec* inControl, bool inGained)
{
    if (inControl->mKind != PWindowKind::kControl)
        return;
    switch (inControl->mControlKind) {
    case PControlKind::kEdit:
        Notify(inControl, inGained ? kPENSetFocus : kPENKillFocus);
        break;
    case PControlKind::kComboBox:
        Notify(inControl, inGained ? kPCBNSetFocus : kPCBNKillFocus);
        break;
    case PControlKind::kListBox:
        Notify(inControl, inGained ? kPLBNSetFocus : kPLBNKillFocus);
        break;
    default:
        if (IsButton(inControl) && (inControl->mStyles & kPStyleNotify) != 0)
            Notify(inControl, inGained ? kPBNSetFocus : kPBNKillFocus);
        break;
    }
}

// The highest position leaves the last page in view: range 0 to 100 with page 10 gives 91. A page
// of 0 or less counts as 1, so the maximum itself can be reached, and a page longer than the range
// gives the minimum. The result is therefore never below mMinimum, which the clamp in
// ClampPosition needs.
int MaxPosition(const PWindowRec* inBar)
{
    const int thePage = inBar->mPage > 0 ? inBar->mPage : 1;
    return std::max(inBar->mMinimum, inBar->mMaximum - thePage + 1);
}

int ClampPosition(const PWindowRec* inBar, int inPosition)
{
    return std::clamp(inPosition, inBar->mMinimum, MaxPosition(inBar));
}

// Makes the whole subtree fail Live, children first, and drops the focus if it lies inside,
// without a notification. Records stay allocated until Delete, so Unlink must run first. Neither
// touches gTopLevel or the parent's mChildren; those entries are the caller's to remove.
void Unlink(PWindowRec* inWindow)
{
    for (PWindowRec* theChild : inWindow->mChildren)
        Unlink(theChild);
    if (gFocus == inWindow)
        gFocus = nullptr;
    gLive.erase(inWindow);
}

void Delete(PWindowRec* inWindow)
{
    for (PWindowRec* theChild : inWindow->mChildren)
        Delete(theChild);
    delete inWindow;
}

// The record is live at once but hidden, without a parent and absent from gTopLevel; the caller
// links it. Serials start at 1 and follow the order of creation.
PWindowRec* NewWindow(PWindowKind inKind)
{
    auto* theWindow = new PWindowRec;
    theWindow->mKind = inKind;
    theWindow->mSerial = ++gSerial;
    gLive.insert(theWindow);
    return theWindow;
}

// The control that Return presses: a focused push button, else the default push
// button of the template, else the control with id 1.
PWindowRec* DefaultButton(PWindowRec* inDialog)
{
    if (gFocus != nullptr && gFocus->mParent == inDialog &&
        (IsKind(gFocus, PControlKind::kPushButton) || IsKind(gFocus, PControlKind::kDefPushButton)))
        return gFocus;
    // Kind alone decides here: a hidden or disabled default button is still returned, so whoever
    // presses it must test that it can be reached.
    for (PWindowRec* theChild : inDialog->mChildren) {
        if (IsKind(theChild, PControlKind::kDefPushButton))
            return theChild;
    }
    return Live(PGetDlgItem(inDialog, kPIdOk));
}

bool TakesFocus(const PWindowRec* inControl)
{
    if (!Reachable(inControl))
        return false;
    switch (inControl->mControlKind) {
    case PControlKind::kLabel:
    case PControlKind::kStatic:
    case PControlKind::kGroupBox:
    case PControlKind::kPicture:
        return false;
    default:
        return true;
    }
}

// A selection of 0 or more means the field already shows an entry, so only typed text is settled.
// With entries Red and Blue and Red chosen before, typing "BLUE" selects entry 1 and shows "Blue",
// while "Gre" brings Red back. With no match and no earlier choice the field is emptied. The
// backend is told, but the dialog gets no notification.
void SettleEntriesOnlyCombo(PWindowRec* inCombo)
{
    if (!IsKind(inCombo, PControlKind::kComboBox) || (inCombo->mStyles & kPStyleEntriesOnly) == 0 ||
        inCombo->mCurSel >= 0)
        return;
    auto theSameLetters = [](const std::string& inA, const std::string& inB) {
        return inA.size() == inB.size() && std::equal(inA.begin(), inA.end(), inB.begin(), [](char inX, char inY) {
                   // The casts matter: tolower is undefined for negative char values other than
                   // EOF.
                   return std::tolower(static_cast<unsigned char>(inX)) == std::tolower(static_cast<unsigned char>(inY));
               });
    };
    int theEntry = -1;
    // The search stops at the first match, so among entries that differ only in case the earliest
    // wins.
    for (size_t i = 0; i < inCombo->mEntries.size() && theEntry < 0; ++i)
        if (theSameLetters(inCombo->mEntries[i], inCombo->mText))
            theEntry = static_cast<int>(i);
    // The remembered index is checked against the current list before it is used to read an entry.
    if (theEntry < 0 && inCombo->mChosen >= 0 && inCombo->mChosen < static_cast<int>(inCombo->mEntries.size()))
        theEntry = inCombo->mChosen;
    inCombo->mCurSel = theEntry;
    inCombo->mChosen = theEntry;
    inCombo->mText = theEntry >= 0 ? inCombo->mEntries[static_cast<size_t>(theEntry)] : std::string();
    Changed(inCombo);
}

}  // namespace pdialog
