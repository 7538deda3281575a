// The window tree, the controls' state and the message routing of the dialog
// windows. Every entry point checks that the window it is given still exists:
// a dialog may destroy itself inside any notification it receives, so after each
// message sent to a dialog the sender looks again before it goes on.
#include "platform/pdialog.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include "platform/pheadless.h"

struct PWindowRec {
    PWindowKind mKind = PWindowKind::kControl;
    PControlKind mControlKind = PControlKind::kLabel;
    const PDialogTemplate* mDialogTemplate = nullptr;
    const PControlTemplate* mControlTemplate = nullptr;
    uint32_t mStyles = 0;
    int mId = kPNoId;
    PWindowRec* mParent = nullptr;
    std::vector<PWindowRec*> mChildren;
    PWindowProc mProc = nullptr;
    intptr_t mUserData = 0;
    std::string mText;
    bool mVisible = false;
    bool mEnabled = true;
    bool mEnded = false;
    intptr_t mResult = 0;
    uint64_t mSerial = 0;
    // Buttons.
    bool mChecked = false;
    // Edits.
    int mSelStart = 0;
    int mSelEnd = 0;
    // Combo and list boxes.
    std::vector<std::string> mEntries;
    int mCurSel = -1;
    // Scroll bars.
    int mMinimum = 0;
    int mMaximum = 100;
    int mPage = 0;
    int mPosition = 0;
    // Painting.
    bool mInvalid = false;
    uint32_t mPaintedColor = kPNoColor;
};

struct PBrushRec {
    uint32_t mColor;
};

struct PDeviceContextRec {
    PWindowRec* mWindow;
};

namespace {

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
    return gBackend != nullptr ? *gBackend : PGetHeadlessBackend();
}

void Changed(PWindowRec* inWindow)
{
    Backend().WindowChanged(inWindow);
}

bool IsButton(const PWindowRec* inWindow)
{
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

int MaxPosition(const PWindowRec* inBar)
{
    const int thePage = inBar->mPage > 0 ? inBar->mPage : 1;
    return std::max(inBar->mMinimum, inBar->mMaximum - thePage + 1);
}

int ClampPosition(const PWindowRec* inBar, int inPosition)
{
    return std::clamp(inPosition, inBar->mMinimum, MaxPosition(inBar));
}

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

}  // namespace

// ---------------------------------------------------------------------------
// Windows

PWindow PCreateMainWindow(const char* inTitle)
{
    PWindowRec* theWindow = NewWindow(PWindowKind::kMain);
    theWindow->mText = inTitle != nullptr ? inTitle : "";
    theWindow->mVisible = true;
    gTopLevel.push_back(theWindow);
    Backend().WindowCreated(theWindow);
    return theWindow;
}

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
        theControl->mEnabled = (theTemplate.mStyles & kPStyleDisabled) == 0;
        theDialog->mChildren.push_back(theControl);
    }
    gTopLevel.push_back(theDialog);
    Backend().WindowCreated(theDialog);

    PWindowRec* theFirst = nullptr;
    for (PWindowRec* theChild : theDialog->mChildren) {
        if ((theChild->mStyles & kPStyleTabStop) != 0 && theChild->mEnabled) {
            theFirst = theChild;
            break;
        }
    }
    const intptr_t theAnswer = CallProc(theDialog, kPMInitDialog, reinterpret_cast<uintptr_t>(theFirst), inParam);
    if (Live(theDialog) == nullptr)
        return nullptr;
    if (theAnswer != 0 && theFirst != nullptr && Live(theFirst) != nullptr)
        PSetFocus(theFirst);
    if (Live(theDialog) == nullptr)
        return nullptr;
    if ((inTemplate->mStyles & kPDialogVisible) != 0)
        PShowWindow(theDialog, true);
    return theDialog;
}

void PDestroyWindow(PWindow inWindow)
{
    PWindowRec* theWindow = Live(inWindow);
    if (theWindow == nullptr)
        return;
    if (theWindow->mKind == PWindowKind::kDialog)
        CallProc(theWindow, kPMDestroy, 0, 0);
    if (Live(theWindow) == nullptr)
        return;
    Backend().WindowDestroyed(theWindow);
    Unlink(theWindow);
    if (theWindow->mParent != nullptr) {
        auto& theSiblings = theWindow->mParent->mChildren;
        theSiblings.erase(std::remove(theSiblings.begin(), theSiblings.end(), theWindow), theSiblings.end());
    }
    gTopLevel.erase(std::remove(gTopLevel.begin(), gTopLevel.end(), theWindow), gTopLevel.end());
    // Posted messages for the window or its controls go with it.
    gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(),
                                [](const PMsg& inMessage) {
                                    return inMessage.mWindow != nullptr && Live(inMessage.mWindow) == nullptr;
                                }),
                 gQueue.end());
    Delete(theWindow);
}

bool PIsWindow(PWindow inWindow)
{
    return Live(inWindow) != nullptr;
}

void PEndDialog(PWindow inDialog, intptr_t inResult)
{
    PWindowRec* theDialog = Live(inDialog);
    if (theDialog == nullptr || theDialog->mKind != PWindowKind::kDialog)
        return;
    theDialog->mEnded = true;
    theDialog->mResult = inResult;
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
        theWindow->mSelStart = 0;
        theWindow->mSelEnd = 0;
    }
    Changed(theWindow);
    if (theIsEdit)
        Notify(theWindow, kPENChange);
}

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
        while (theCut > 0 && theCount - theCut < 3 && (static_cast<unsigned char>(theWindow->mText[theCut]) & 0xC0) == 0x80)
            --theCut;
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

PWindow PSetFocus(PWindow inControl)
{
    PWindowRec* theNew = Live(inControl);
    PWindowRec* theOld = gFocus;
    if (theNew == nullptr || theNew == theOld)
        return theOld;
    gFocus = theNew;
    if (theOld != nullptr) {
        Changed(theOld);
        NotifyFocus(theOld, false);
    }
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
    const std::vector<PWindowRec*> theWindows = gTopLevel;
    for (PWindowRec* theDialog : theWindows) {
        if (Live(theDialog) == nullptr || theDialog->mKind != PWindowKind::kDialog || !theDialog->mVisible)
            continue;
        const std::vector<PWindowRec*> theChildren = theDialog->mChildren;
        for (PWindowRec* theControl : theChildren) {
            if (Live(theControl) == nullptr || !theControl->mInvalid)
                continue;
            theControl->mInvalid = false;
            switch (theControl->mControlKind) {
            case PControlKind::kLabel:
            case PControlKind::kStatic:
            case PControlKind::kGroupBox:
            case PControlKind::kPicture:
            case PControlKind::kAutoRadioButton:
            case PControlKind::kRadioButton: {
                PDeviceContextRec theContext{theControl};
                const intptr_t theAnswer = CallProc(theDialog, kPMCtlColorStatic,
                                                    reinterpret_cast<uintptr_t>(&theContext),
                                                    reinterpret_cast<intptr_t>(theControl));
                if (Live(theControl) == nullptr)
                    break;
                auto* theBrush = reinterpret_cast<PBrushRec*>(theAnswer);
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

// ---------------------------------------------------------------------------
// Controls

bool PButtonGetCheck(PWindow inButton)
{
    PWindowRec* theButton = Live(inButton);
    return theButton != nullptr && theButton->mChecked;
}

void PButtonSetCheck(PWindow inButton, bool inCheck)
{
    PWindowRec* theButton = Live(inButton);
    if (theButton == nullptr || !IsButton(theButton) || theButton->mChecked == inCheck)
        return;
    theButton->mChecked = inCheck;
    Changed(theButton);
}

void PEditSetSel(PWindow inEdit, int inStart, int inEnd)
{
    PWindowRec* theEdit = Live(inEdit);
    if (theEdit == nullptr)
        return;
    const int theLength = static_cast<int>(theEdit->mText.size());
    const int theStart = (inStart < 0 || inStart > theLength) ? theLength : inStart;
    const int theEnd = (inEnd < 0 || inEnd > theLength) ? theLength : inEnd;
    theEdit->mSelStart = std::min(theStart, theEnd);
    theEdit->mSelEnd = std::max(theStart, theEnd);
    Changed(theEdit);
}

void PEditGetSel(PWindow inEdit, int* outStart, int* outEnd)
{
    PWindowRec* theEdit = Live(inEdit);
    if (outStart != nullptr)
        *outStart = theEdit != nullptr ? theEdit->mSelStart : 0;
    if (outEnd != nullptr)
        *outEnd = theEdit != nullptr ? theEdit->mSelEnd : 0;
}

void PEditReplaceSel(PWindow inEdit, const char* inText, bool inCanUndo)
{
    (void)inCanUndo;
    PWindowRec* theEdit = Live(inEdit);
    if (theEdit == nullptr || !IsKind(theEdit, PControlKind::kEdit))
        return;
    const std::string theText = inText != nullptr ? inText : "";
    const size_t theLength = theEdit->mText.size();
    const size_t theStart = std::min(static_cast<size_t>(theEdit->mSelStart), theLength);
    const size_t theEnd = std::min(std::max(static_cast<size_t>(theEdit->mSelEnd), theStart), theLength);
    theEdit->mText = theEdit->mText.substr(0, theStart) + theText + theEdit->mText.substr(theEnd);
    theEdit->mSelStart = theEdit->mSelEnd = static_cast<int>(theStart + theText.size());
    Changed(theEdit);
    Notify(theEdit, kPENChange);
}

int PComboAddString(PWindow inCombo, const char* inText)
{
    PWindowRec* theCombo = Live(inCombo);
    if (theCombo == nullptr)
        return -1;
    theCombo->mEntries.emplace_back(inText != nullptr ? inText : "");
    Changed(theCombo);
    return static_cast<int>(theCombo->mEntries.size()) - 1;
}

int PComboGetCount(PWindow inCombo)
{
    PWindowRec* theCombo = Live(inCombo);
    return theCombo != nullptr ? static_cast<int>(theCombo->mEntries.size()) : 0;
}

std::string PComboGetString(PWindow inCombo, int inIndex)
{
    PWindowRec* theCombo = Live(inCombo);
    if (theCombo == nullptr || inIndex < 0 || inIndex >= static_cast<int>(theCombo->mEntries.size()))
        return std::string();
    return theCombo->mEntries[static_cast<size_t>(inIndex)];
}

int PComboGetCurSel(PWindow inCombo)
{
    PWindowRec* theCombo = Live(inCombo);
    return theCombo != nullptr ? theCombo->mCurSel : -1;
}

bool PComboSetCurSel(PWindow inCombo, int inIndex)
{
    PWindowRec* theCombo = Live(inCombo);
    if (theCombo == nullptr)
        return false;
    const bool theValid = inIndex >= 0 && inIndex < static_cast<int>(theCombo->mEntries.size());
    // An index out of range clears the selection and the edit field.
    theCombo->mCurSel = theValid ? inIndex : -1;
    theCombo->mText = theValid ? theCombo->mEntries[static_cast<size_t>(inIndex)] : std::string();
    Changed(theCombo);
    return theValid;
}

void PComboResetContent(PWindow inCombo)
{
    PWindowRec* theCombo = Live(inCombo);
    if (theCombo == nullptr)
        return;
    theCombo->mEntries.clear();
    theCombo->mCurSel = -1;
    theCombo->mText.clear();
    Changed(theCombo);
}

int PListAddString(PWindow inList, const char* inText)
{
    return PListInsertString(inList, -1, inText);
}

int PListInsertString(PWindow inList, int inIndex, const char* inText)
{
    PWindowRec* theList = Live(inList);
    if (theList == nullptr)
        return -1;
    const int theCount = static_cast<int>(theList->mEntries.size());
    if (inIndex > theCount)
        return -1;
    const int theIndex = inIndex < 0 ? theCount : inIndex;
    theList->mEntries.insert(theList->mEntries.begin() + theIndex, inText != nullptr ? inText : "");
    if (theList->mCurSel >= theIndex)
        ++theList->mCurSel;
    Changed(theList);
    return theIndex;
}

bool PListDeleteString(PWindow inList, int inIndex)
{
    PWindowRec* theList = Live(inList);
    if (theList == nullptr || inIndex < 0 || inIndex >= static_cast<int>(theList->mEntries.size()))
        return false;
    theList->mEntries.erase(theList->mEntries.begin() + inIndex);
    if (theList->mCurSel == inIndex)
        theList->mCurSel = -1;
    else if (theList->mCurSel > inIndex)
        --theList->mCurSel;
    Changed(theList);
    return true;
}

int PListGetCount(PWindow inList)
{
    return PComboGetCount(inList);
}

std::string PListGetString(PWindow inList, int inIndex)
{
    return PComboGetString(inList, inIndex);
}

int PListGetCurSel(PWindow inList)
{
    return PComboGetCurSel(inList);
}

bool PListSetCurSel(PWindow inList, int inIndex)
{
    PWindowRec* theList = Live(inList);
    if (theList == nullptr)
        return false;
    const bool theValid = inIndex >= 0 && inIndex < static_cast<int>(theList->mEntries.size());
    theList->mCurSel = theValid ? inIndex : -1;
    Changed(theList);
    return theValid;
}

void PScrollSetInfo(PWindow inBar, int inMinimum, int inMaximum, int inPage, int inPosition, bool inRedraw)
{
    PWindowRec* theBar = Live(inBar);
    if (theBar == nullptr)
        return;
    theBar->mMinimum = inMinimum;
    theBar->mMaximum = std::max(inMinimum, inMaximum);
    theBar->mPage = std::max(0, inPage);
    theBar->mPosition = ClampPosition(theBar, inPosition);
    if (inRedraw)
        theBar->mInvalid = true;
    Changed(theBar);
}

void PScrollSetPos(PWindow inBar, int inPosition, bool inRedraw)
{
    PWindowRec* theBar = Live(inBar);
    if (theBar == nullptr)
        return;
    theBar->mPosition = ClampPosition(theBar, inPosition);
    if (inRedraw)
        theBar->mInvalid = true;
    Changed(theBar);
}

int PScrollGetPos(PWindow inBar)
{
    PWindowRec* theBar = Live(inBar);
    return theBar != nullptr ? theBar->mPosition : 0;
}

void PScrollGetRange(PWindow inBar, int* outMinimum, int* outMaximum)
{
    PWindowRec* theBar = Live(inBar);
    if (outMinimum != nullptr)
        *outMinimum = theBar != nullptr ? theBar->mMinimum : 0;
    if (outMaximum != nullptr)
        *outMaximum = theBar != nullptr ? theBar->mMaximum : 0;
}

// ---------------------------------------------------------------------------
// Brushes

PBrush PCreateSolidBrush(uint32_t inColor)
{
    auto* theBrush = new PBrushRec{inColor & 0x00FFFFFF};
    gBrushes.insert(theBrush);
    return theBrush;
}

void PDeleteBrush(PBrush inBrush)
{
    if (inBrush == nullptr || gBrushes.erase(inBrush) == 0)
        return;
    delete inBrush;
}

uint32_t PGetBrushColor(PBrush inBrush)
{
    return (inBrush != nullptr && gBrushes.count(inBrush) != 0) ? inBrush->mColor : kPNoColor;
}

int PGetNumBrushes()
{
    return static_cast<int>(gBrushes.size());
}

PWindow PGetDeviceContextWindow(PDeviceContext inContext)
{
    return inContext != nullptr ? Live(inContext->mWindow) : nullptr;
}

// ---------------------------------------------------------------------------
// Messages

intptr_t PSendMessage(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    PWindowRec* theWindow = Live(inWindow);
    if (theWindow == nullptr)
        return 0;
    return CallProc(theWindow, inMessage, inWParam, inLParam);
}

void PPostMessage(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    gQueue.push_back(PMsg{inWindow, inMessage, inWParam, inLParam});
}

void PPostQuitMessage()
{
    gQueue.push_back(PMsg{nullptr, kPMQuit, 0, 0});
}

bool PPeekMessage(PMsg* outMessage)
{
    if (gQueue.empty() || outMessage == nullptr)
        return false;
    *outMessage = gQueue.front();
    gQueue.pop_front();
    return true;
}

bool PGetMessage(PMsg* outMessage)
{
    PMsg theMessage{nullptr, kPMNull, 0, 0};
    for (;;) {
        if (PPeekMessage(&theMessage)) {
            if (outMessage != nullptr)
                *outMessage = theMessage;
            return theMessage.mMessage != kPMQuit;
        }
        PPaintInvalidControls();
        const bool theMore = Backend().WaitForInput();
        if (!gQueue.empty())
            continue;
        if (outMessage != nullptr)
            *outMessage = PMsg{nullptr, kPMNull, 0, 0};
        return theMore;
    }
}

bool PIsDialogMessage(PWindow inDialog, const PMsg* inMessage)
{
    PWindowRec* theDialog = Live(inDialog);
    if (theDialog == nullptr || inMessage == nullptr || inMessage->mWindow == nullptr)
        return false;
    PWindowRec* theTarget = Live(inMessage->mWindow);
    if (theTarget == nullptr || (theTarget != theDialog && theTarget->mParent != theDialog))
        return false;
    if (inMessage->mMessage == kPMKey) {
        PUserKey(theDialog, static_cast<PKey>(inMessage->mWParam));
        return true;
    }
    PDispatchMessage(inMessage);
    return true;
}

bool PTranslateMessage(const PMsg* inMessage)
{
    (void)inMessage;
    return false;
}

intptr_t PDispatchMessage(const PMsg* inMessage)
{
    if (inMessage == nullptr || inMessage->mMessage == kPMNull)
        return 0;
    return PSendMessage(inMessage->mWindow, inMessage->mMessage, inMessage->mWParam, inMessage->mLParam);
}

// ---------------------------------------------------------------------------
// The user's actions

bool PUserFocus(PWindow inControl)
{
    PWindowRec* theControl = Live(inControl);
    if (theControl == nullptr || theControl->mKind != PWindowKind::kControl || !TakesFocus(theControl))
        return false;
    PSetFocus(theControl);
    return true;
}

bool PUserType(PWindow inControl, const char* inText)
{
    PWindowRec* theControl = Live(inControl);
    if (theControl == nullptr || !Reachable(theControl) ||
        !(IsKind(theControl, PControlKind::kEdit) || IsKind(theControl, PControlKind::kComboBox)))
        return false;
    PSetFocus(theControl);
    if (Live(theControl) == nullptr || !Reachable(theControl))
        return true;
    std::string theText;
    const bool theDigitsOnly = (theControl->mStyles & kPStyleDigitsOnly) != 0;
    const bool theMultiLine = (theControl->mStyles & kPStyleMultiLine) != 0;
    for (const char* p = inText != nullptr ? inText : ""; *p != '\0'; ++p) {
        const char c = *p;
        if (theDigitsOnly && (c < '0' || c > '9'))
            continue;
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
        theControl->mCurSel = -1;
        Changed(theControl);
        Notify(theControl, kPCBNEditChange);
        return true;
    }
    // The user selects all of the text and types over it.
    theControl->mSelStart = 0;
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
    if (theButton->mControlKind == PControlKind::kAutoRadioButton) {
        PWindowRec* theDialog = theButton->mParent;
        const auto& theChildren = theDialog->mChildren;
        const auto theAt = std::find(theChildren.begin(), theChildren.end(), theButton) - theChildren.begin();
        long theFirst = theAt;
        while (theFirst > 0 && (theChildren[static_cast<size_t>(theFirst)]->mStyles & kPStyleGroup) == 0)
            --theFirst;
        for (size_t i = static_cast<size_t>(theFirst); i < theChildren.size(); ++i) {
            PWindowRec* theOther = theChildren[i];
            if (static_cast<long>(i) > theAt && (theOther->mStyles & kPStyleGroup) != 0)
                break;
            if (theOther != theButton && IsKind(theOther, PControlKind::kAutoRadioButton))
                PButtonSetCheck(theOther, false);
        }
        PButtonSetCheck(theButton, true);
    }
    Notify(theButton, kPBNClicked);
    return true;
}

bool PUserSelect(PWindow inControl, int inIndex)
{
    PWindowRec* theControl = Live(inControl);
    if (theControl == nullptr || !Reachable(theControl) ||
        !(IsKind(theControl, PControlKind::kComboBox) || IsKind(theControl, PControlKind::kListBox)))
        return false;
    if (inIndex < 0 || inIndex >= static_cast<int>(theControl->mEntries.size()))
        return false;
    PSetFocus(theControl);
    if (Live(theControl) == nullptr || !Reachable(theControl))
        return true;
    theControl->mCurSel = inIndex;
    if (IsKind(theControl, PControlKind::kComboBox)) {
        theControl->mText = theControl->mEntries[static_cast<size_t>(inIndex)];
        Changed(theControl);
        Notify(theControl, kPCBNSelChange);
    } else {
        Changed(theControl);
        if ((theControl->mStyles & kPStyleNotify) != 0)
            Notify(theControl, kPLBNSelChange);
    }
    return true;
}

bool PUserScroll(PWindow inBar, PScrollRequest inRequest, int inPosition)
{
    PWindowRec* theBar = Live(inBar);
    if (theBar == nullptr || !IsKind(theBar, PControlKind::kScrollBar) || !Reachable(theBar))
        return false;
    PWindowRec* theDialog = theBar->mParent;
    const uint32_t theMessage = (theBar->mStyles & kPStyleHorizontal) != 0 ? kPMHScroll : kPMVScroll;
    const intptr_t theBarParam = reinterpret_cast<intptr_t>(theBar);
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
        if (theCancel != nullptr && !theCancel->mEnabled)
            return false;
        CallProc(theDialog, kPMCommand, PMakeWParam(kPIdCancel, kPBNClicked), reinterpret_cast<intptr_t>(theCancel));
        return true;
    }
    case kPKeyReturn: {
        if (gFocus != nullptr && gFocus->mParent == theDialog && IsKind(gFocus, PControlKind::kEdit) &&
            (gFocus->mStyles & (kPStyleMultiLine | kPStyleWantReturn)) == (kPStyleMultiLine | kPStyleWantReturn)) {
            PEditReplaceSel(gFocus, "\r\n", true);
            return true;
        }
        PWindowRec* theButton = DefaultButton(theDialog);
        if (theButton == nullptr || !theButton->mEnabled)
            return false;
        CallProc(theDialog, kPMCommand, PMakeWParam(static_cast<uint16_t>(theButton->mId), kPBNClicked),
                 reinterpret_cast<intptr_t>(theButton));
        return true;
    }
    case kPKeyTab: {
        const auto& theChildren = theDialog->mChildren;
        const size_t theCount = theChildren.size();
        size_t theStart = 0;
        for (size_t i = 0; i < theCount; ++i) {
            if (theChildren[i] == gFocus)
                theStart = i + 1;
        }
        for (size_t k = 0; k < theCount; ++k) {
            PWindowRec* theNext = theChildren[(theStart + k) % theCount];
            if ((theNext->mStyles & kPStyleTabStop) != 0 && TakesFocus(theNext)) {
                PSetFocus(theNext);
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

// ---------------------------------------------------------------------------
// Backends

PBackend::~PBackend() = default;
void PBackend::WindowCreated(PWindow) {}
void PBackend::WindowDestroyed(PWindow) {}
void PBackend::WindowChanged(PWindow) {}
void PBackend::ControlInvalidated(PWindow) {}

void PSetBackend(PBackend* inBackend)
{
    gBackend = inBackend;
}

PBackend* PGetBackend()
{
    return &Backend();
}

bool PChooseColor(PWindow inOwner, uint32_t* ioColor, uint32_t ioCustomColors[16])
{
    if (ioColor == nullptr || ioCustomColors == nullptr)
        return false;
    return Backend().ChooseColor(inOwner, ioColor, ioCustomColors);
}
