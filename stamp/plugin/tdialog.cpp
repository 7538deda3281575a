/*
 * Runs the plug-in's dialogs on the platform window layer. For a THostWindow the window's user
 * data holds the object: HostWindowProc looks it up and DispatchToDialog turns messages into calls
 * of its virtual methods, until TDialog::Finish closes the window, reports the result and deletes
 * the object. Static boxes have no object; RunStaticDialog loops over messages itself until
 * StaticDialogProc stores a result in gStaticDialogResult. The remaining functions read and set
 * controls by dialog and id, and both kinds of dialog treat scroll bars through
 * ScrollRequestPosition.
 */
#include "stamp/plugin/tdialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "comonpi/talerts.h"
#include "comonsrc/ttextencoding.h"
#include "host/sdk/piwrappers.h"
#include "platform/ppreview.h"
#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tresources.h"

// Zero means the box is still open; any other value ends the loop in RunStaticDialog. There is one
// such variable, shared by all static boxes.
int32_t gStaticDialogResult = 0;

namespace {

// Texts of markers stay within the 255 characters of the old 256-byte buffers.
constexpr size_t kMarkerTextRoom = 255;

PWindow MainWindow()
{
    return static_cast<PWindow>(gMainWindow);
}

}  // namespace

// ---------------------------------------------------------------------------
// THostWindow

THostWindow::THostWindow(ASInt32 inLayer, ASUns32 inFlags, ASExtension inOwner, int16_t inTemplate)
    : mHostWindow(nullptr),
      mDialogWindow(nullptr),
      mIdleProc(nullptr),
      mIdleActive(0),
      mWindowHandler(),
      mLayer(inLayer),
      mParentWindow(nullptr)
{
    // The window belongs to the active document's modal parent, or to the main window when no
    // document is open. mParentWindow is kept because the same window must be enabled again on
    // closing.
    AVDoc theActiveDoc = AVAppGetActiveDoc();
    mParentWindow = theActiveDoc != nullptr ? static_cast<PWindow>(WinAppGetModalParent(theActiveDoc)) : MainWindow();

    // The last argument comes back as the parameter of kPMInitDialog, where HostWindowProc stores
    // it as user data. Messages that arrive before this constructor ends reach the methods of
    // THostWindow itself, not the overrides of a derived class.
    PWindow theWindow = PCreateDialog(FindDialogTemplate(inTemplate), mParentWindow, HostWindowProc,
                                      reinterpret_cast<intptr_t>(this));
    // If no window could be made the object still exists, with both handles null, and Show does
    // nothing.
    if (theWindow != nullptr) {
        PShowWindow(theWindow, true);
        // From here on each way of closing a modal window has to enable the parent again, or the
        // user could no longer reach it.
        if (mLayer == kModalLayer)
            PEnableWindow(mParentWindow, false);
    }
    // Stored before the try block, since the handler finds the window through it.
    mDialogWindow = theWindow;
    // The destructor does not run for an object whose constructor throws, so the handler has to
    // release the callback and the window itself.
    try {
        mIdleProc = ASCallbackCreateProto(inOwner, HostIdleProc);
        // Cleared first so that every handler entry is null; the host is told the size of the
        // structure it gets.
        std::memset(&mWindowHandler, 0, sizeof mWindowHandler);
        mWindowHandler.size = sizeof mWindowHandler;
        if (theWindow != nullptr) {
            mHostWindow = AVWindowNewFromPlatformThing(inLayer, inFlags, &mWindowHandler, inOwner, theWindow);
            if (mHostWindow != nullptr)
                AVWindowSetOwnerData(mHostWindow, this);
            // Paired with WinAppUnRegisterModelessDialog in Finish and in the destructor.
            WinAppRegisterModelessDialog(theWindow);
        }
    } catch (...) {
        // A window left behind would send messages to an object that was never made.
        if (mIdleProc != nullptr)
            ASCallbackDestroy(mIdleProc);
        if (PIsWindow(mDialogWindow)) {
            // With the user data at zero, HostWindowProc answers 0 to the messages that destroying
            // the window sends.
            PSetWindowUserData(mDialogWindow, 0);
            PDestroyWindow(mDialogWindow);
            if (mLayer == kModalLayer)
                PEnableWindow(mParentWindow, true);
        }
        throw;
    }
}

// After Finish both window handles are already null, so only the idle procedure is left to clean
// up. A dialog deleted directly is taken down completely here.
THostWindow::~THostWindow()
{
    if (mIdleActive != 0) {
        // Unregistered before the callback is destroyed: the host identifies the registration by
        // mIdleProc and this object, and must not call either afterwards.
        AVAppUnregisterIdleProc(mIdleProc, this);
        mIdleActive = 0;
    }
    if (mIdleProc != nullptr) {
        ASCallbackDestroy(mIdleProc);
        mIdleProc = nullptr;
    }
    if (mHostWindow != nullptr) {
        AVWindowDestroy(mHostWindow);
        mHostWindow = nullptr;
    }
    // A dialog deleted without finishing (its construction failed part way) takes
    // its window with it, so no message reaches the deleted object.
    if (PIsWindow(mDialogWindow)) {
        PSetWindowUserData(mDialogWindow, 0);
        PDestroyWindow(mDialogWindow);
        WinAppUnRegisterModelessDialog(mDialogWindow);
        if (mLayer == kModalLayer)
            PEnableWindow(mParentWindow, true);
    }
}

void THostWindow::Show()
{
    if (mHostWindow != nullptr)
        AVWindowShow(mHostWindow);
}

// The flag is set only once the registration has succeeded, so the destructor never unregisters
// something the host does not know.
void THostWindow::StartIdle(ASUns32 inPeriod)
{
    AVAppRegisterIdleProc(mIdleProc, this, inPeriod);
    mIdleActive = 1;
}

void THostWindow::Idle() {}

void THostWindow::Command(int16_t inId)
{
    (void)inId;
}

void THostWindow::ControlColor(int16_t inId, PDeviceContext inContext, PBrush* outBrush)
{
    (void)inId;
    (void)inContext;
    // Null means no brush of its own; DispatchToDialog then answers 0 for the message.
    if (outBrush != nullptr)
        *outBrush = nullptr;
}

bool THostWindow::Preview(PDDoc inTarget)
{
    (void)inTarget;
    // False means the request was not handled and becomes the answer 0.
    return false;
}

// ---------------------------------------------------------------------------
// TDialog

TDialog::TDialog(int16_t inTemplate, ASExtension inOwner, ASInt32 inLayer, ASUns32 inFlags)
    : THostWindow(inLayer, inFlags, inOwner, inTemplate), mDefaultId(0), mCancelId(0), mCompletionProc(nullptr)
{
    // Control 1 is the default button and gets the focus. mCancelId stays 0, so a dialog has no
    // cancel control until one is set.
    SetDefaultId(1);
    FocusControl(1);
}

// Zero stands for no such control, so a command with id 0 never finishes the dialog. Finish
// deletes the object, so neither this method nor an override that calls it may touch a member
// afterwards.
void TDialog::Command(int16_t inId)
{
    if (mDefaultId != 0 && mDefaultId == inId)
        Finish(inId);
    else if (mCancelId != 0 && mCancelId == inId)
        Finish(inId);
}

// Closes the window, reports inResult and deletes the object, which therefore must have been made
// with new.
void TDialog::Finish(int16_t inResult)
{
    // Kept in a local because the member is cleared before the handle is needed for the last time,
    // when the dialog is unregistered.
    PWindow theWindow = mDialogWindow;
    PEndDialog(theWindow, inResult);
    PDestroyWindow(theWindow);
    // The handle is dead from here on; a window the completion procedure opens may
    // get the same one, and the destructor must not take that window with it.
    mDialogWindow = nullptr;
    if (mHostWindow != nullptr) {
        AVWindowDestroy(mHostWindow);
        mHostWindow = nullptr;
    }
    if (theWindow != nullptr)
        WinAppUnRegisterModelessDialog(theWindow);
    // Done before the completion procedure runs: a modal window opened there may disable the same
    // parent, and enabling it afterwards would undo that.
    if (mLayer == kModalLayer)
        PEnableWindow(mParentWindow, true);
    // The object still exists during this call, but its windows are gone, so the procedure can no
    // longer read any control.
    if (mCompletionProc != nullptr)
        mCompletionProc(inResult);
    delete this;
}

void TDialog::SetCompletionProc(TCompletionProc inProc)
{
    mCompletionProc = inProc;
}

void TDialog::FocusControl(int16_t inId)
{
    PWindow theControl = GetControl(mDialogWindow, inId);
    if (theControl != nullptr)
        PSetFocus(theControl);
}

// ---------------------------------------------------------------------------
// Message routing

bool ScrollRequestPosition(PWindow inBar, uintptr_t inWParam, int* outPosition)
{
    // Line and page requests both move by one: from position 5, up asks for 4 and down for 6.
    const int theCurrent = PScrollGetPos(inBar);
    switch (PLowWord(inWParam)) {
    case kPSBLineUp:
    case kPSBPageUp:
        *outPosition = theCurrent - 1;
        return true;
    case kPSBLineDown:
    case kPSBPageDown:
        *outPosition = theCurrent + 1;
        return true;
    // The high word is read as a signed 16-bit number, so 0xFFFF means -1.
    case kPSBThumbPosition:
        *outPosition = static_cast<int16_t>(PHighWord(inWParam));
        return true;
    // Other requests leave outPosition unset, and the callers then neither move the bar nor report
    // a command.
    default:
        return false;
    }
}

namespace {
// Declared ahead because HostWindowProc calls it before its definition further down.
intptr_t DispatchToDialog(THostWindow* inObject, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam);
}  // namespace

intptr_t HostWindowProc(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    // Handled before the lookup, since this message is what brings the object's address.
    if (inMessage == kPMInitDialog) {
        PSetWindowUserData(inWindow, inLParam);
        return 1;
    }
    // Null before kPMInitDialog has arrived and after a teardown has zeroed it.
    auto* theObject = reinterpret_cast<THostWindow*>(PGetWindowUserData(inWindow));
    if (theObject == nullptr)
        return 0;
    // A host error raised while a message is handled ends that handling only: it
    // is shown with the host's text, as the host's own loop would show it.
    intptr_t theAnswer = 0;
    // The message may run Finish and delete the object, so theObject is not used again after this
    // call.
    DURING
        theAnswer = DispatchToDialog(theObject, inMessage, inWParam, inLParam);
    HANDLER
        AlertErrorCode(ERRORCODE);
        // The same answers a close and a command get when they succeed.
        theAnswer = inMessage == kPMClose ? 0 : 1;
    END_HANDLER
    return theAnswer;
}

namespace {

intptr_t DispatchToDialog(THostWindow* inObject, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    switch (inMessage) {
    // Closing only asks for the cancel command. A TDialog stays open unless that id is its cancel
    // or default control.
    case kPMClose:
        inObject->Command(kPIdCancel);
        return 0;
    case kPMCommand:
        // Every notification of a control arrives as its id alone.
        inObject->Command(static_cast<int16_t>(PLowWord(inWParam)));
        return 1;
    case kPMHScroll:
    case kPMVScroll: {
        PWindow theBar = reinterpret_cast<PWindow>(inLParam);
        // A scroll message without a bar comes from the window itself and has no control to
        // report.
        if (theBar == nullptr)
            return 0;
        int thePosition = 0;
        if (ScrollRequestPosition(theBar, inWParam, &thePosition)) {
            // The bar is moved before the command is sent, so a handler that calls
            // GetScrollPosition reads the new position.
            PScrollSetPos(theBar, thePosition, true);
            inObject->Command(static_cast<int16_t>(PGetDlgCtrlID(theBar)));
        }
        return 1;
    }
    case kPMPreview:
        return inObject->Preview(reinterpret_cast<PDDoc>(inLParam)) ? 1 : 0;
    // The answer is the brush itself; null leaves the control its usual colours.
    case kPMCtlColorStatic: {
        PBrush theBrush = nullptr;
        inObject->ControlColor(static_cast<int16_t>(PGetDlgCtrlID(reinterpret_cast<PWindow>(inLParam))),
                                reinterpret_cast<PDeviceContext>(inWParam), &theBrush);
        return reinterpret_cast<intptr_t>(theBrush);
    }
    default:
        return 0;
    }
}

}  // namespace

// inClientData is the object StartIdle registered. The flag keeps Idle from running on a window
// that has not finished starting it.
void HostIdleProc(void* inClientData)
{
    if (inClientData == nullptr)
        return;
    auto* theWindow = static_cast<THostWindow*>(inClientData);
    if (theWindow->IsIdleActive())
        theWindow->Idle();
}

// ---------------------------------------------------------------------------
// Static dialogs

namespace {

intptr_t StaticDialogProc(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    (void)inWindow;
    switch (inMessage) {
    case kPMInitDialog:
        return 1;
    case kPMClose:
        gStaticDialogResult = kPIdCancel;
        return 0;
    case kPMCommand:
        // The whole low 32 bits are kept, so a notification code in the high word counts too:
        // 0x00030001 ends the loop, and RunStaticDialog answers 1.
        gStaticDialogResult = static_cast<int32_t>(inWParam & 0xFFFFFFFF);
        return 1;
    case kPMHScroll:
    case kPMVScroll: {
        PWindow theBar = reinterpret_cast<PWindow>(inLParam);
        int thePosition = 0;
        if (theBar != nullptr && ScrollRequestPosition(theBar, inWParam, &thePosition)) {
            PScrollSetPos(theBar, thePosition, true);
            // Moving a scroll bar ends the box as well, with the bar's id as the result.
            gStaticDialogResult = PGetDlgCtrlID(theBar);
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Replaces every occurrence of inMarker in ioText by inReplacement, keeping the
// text within kMarkerTextRoom characters. The search goes on after each inserted
// replacement, so a replacement holding its own marker is not replaced again.
bool ReplaceMarker(std::string& ioText, const char* inMarker, const std::string& inReplacement)
{
    bool theReplaced = false;
    size_t theFrom = 0;
    for (;;) {
        const size_t theAt = ioText.find(inMarker, theFrom);
        if (theAt == std::string::npos)
            break;
        // Markers are two characters long, such as %0, so the text after one starts at theAt + 2.
        // It is saved before the resize cuts it off.
        std::string theKept = ioText.substr(theAt + 2);
        ioText.resize(theAt);
        // The replacement has priority over the text behind the marker. With 250 characters before
        // the marker and a replacement of 10, the first 5 fit and everything after the marker is
        // dropped.
        ioText += inReplacement.substr(0, kMarkerTextRoom - ioText.size());
        theFrom = ioText.size();
        ioText += theKept.substr(0, kMarkerTextRoom - ioText.size());
        theReplaced = true;
    }
    return theReplaced;
}

}  // namespace

// Puts text k in place of both %k and ^k in every child window. The texts are worked through in
// order and each round reads the controls afresh, so a marker for a later text inside an earlier
// one is filled in too: with "%1" as text 0 and "A" as text 1, %0 ends up as "A".
void ReplaceMarkers(PWindow inDialog, const char* inText0, const char* inText1, const char* inText2,
                    const char* inText3)
{
    const char* const theTexts[4] = {inText0, inText1, inText2, inText3};
    for (int k = 0; k < 4; ++k) {
        // A null text leaves its markers standing; a text without characters removes them.
        if (theTexts[k] == nullptr)
            continue;
        const std::string theReplacement(theTexts[k]);
        const char thePercent[3] = {'%', static_cast<char>('0' + k), '\0'};
        const char theCaret[3] = {'^', static_cast<char>('0' + k), '\0'};
        for (PWindow theChild : PGetChildren(inDialog)) {
            char theBuffer[kControlTextRoom + 2];
            PGetWindowText(theChild, theBuffer, kControlTextRoom + 1);
            std::string theText(theBuffer);
            if (ReplaceMarker(theText, thePercent, theReplacement))
                PSetWindowText(theChild, theText.c_str());
            // Goes on from the result of the first replacement, so both kinds of marker may stand
            // in one control.
            if (ReplaceMarker(theText, theCaret, theReplacement))
                PSetWindowText(theChild, theText.c_str());
        }
    }
}

// Shows a box and does not return until it is closed, running a message loop of its own meanwhile.
// The answer is the id of the control that ended it, or 0 if no window could be made.
int16_t RunStaticDialog(int16_t inTemplate, const char* inText0, const char* inText1, const char* inText2,
                        const char* inText3)
{
    PWindow theMain = MainWindow();
    PWindow theDialog = PCreateDialog(FindDialogTemplate(inTemplate), theMain, StaticDialogProc, 0);
    if (theDialog == nullptr)
        return 0;  // nothing to show, nothing to wait for
    PShowWindow(theDialog, true);
    PEnableWindow(theMain, false);
    ReplaceMarkers(theDialog, inText0, inText1, inText2, inText3);

    // Reset before the loop, or the result of an earlier box would end this one at once.
    gStaticDialogResult = 0;
    while (gStaticDialogResult == 0) {
        // Waits for the next message instead of polling the queue without pause.
        PMsg theMessage;
        if (!PGetMessage(&theMessage)) {
            // No input will ever come again: the box is closed.
            gStaticDialogResult = kPIdCancel;
            break;
        }
        // Messages the dialog has dealt with itself must not be dispatched a second time.
        if (PIsDialogMessage(theDialog, &theMessage))
            continue;
        if (!PTranslateMessage(&theMessage))
            PDispatchMessage(&theMessage);
    }
    PEnableWindow(theMain, true);
    PDestroyWindow(theDialog);
    // Drops a notification code from the high word and leaves the control id.
    return static_cast<int16_t>(gStaticDialogResult & 0xFFFF);
}

// ---------------------------------------------------------------------------
// Control functions

PWindow GetControl(PWindow inDialog, int16_t inId)
{
    return PGetDlgItem(inDialog, inId);
}

void GetControlText(PWindow inDialog, int16_t inId, TString& outText)
{
    char theBuffer[kControlTextRoom + 1];
    PGetWindowText(GetControl(inDialog, inId), theBuffer, sizeof theBuffer);
    outText.Assign(theBuffer);
}

void SetControlText(PWindow inDialog, int16_t inId, const TString& inText)
{
    // Staged in a 256-byte buffer; a longer text is cut to what the control
    // functions read back.
    char theBuffer[256];
    // Must stay below 256, because the terminating zero is written right after the copied text.
    const size_t theLength = Utf8PrefixLength(inText.GetText(), static_cast<size_t>(kControlTextRoom));
    std::memcpy(theBuffer, inText.GetText(), theLength);
    theBuffer[theLength] = '\0';
    PSetWindowText(GetControl(inDialog, inId), theBuffer);
}

void InsertControlText(PWindow inDialog, int16_t inId, const TString& inText)
{
    PWindow theControl = GetControl(inDialog, inId);
    if (theControl == nullptr)
        return;
    // The text goes in at the caret or replaces the current selection, rather than replacing the
    // whole content.
    PSetFocus(theControl);
    PEditReplaceSel(theControl, inText.GetText(), true);
}

// Skips blanks, takes one optional sign and stops at the first character that is no digit: " -12x"
// gives -12, and a text without digits gives 0. Nine characters hold at most 999999999, so the sum
// cannot overflow 32 bits.
int32_t GetControlInt(PWindow inDialog, int16_t inId)
{
    char theBuffer[10];  // the first 9 characters
    PGetWindowText(GetControl(inDialog, inId), theBuffer, sizeof theBuffer);
    const char* p = theBuffer;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool theNegative = false;
    if (*p == '-' || *p == '+') {
        theNegative = *p == '-';
        ++p;
    }
    int32_t theValue = 0;
    while (*p >= '0' && *p <= '9') {
        theValue = theValue * 10 + (*p - '0');
        ++p;
    }
    return theNegative ? -theValue : theValue;
}

void SetControlInt(PWindow inDialog, int16_t inId, int32_t inValue)
{
    // Room enough for the longest value, -2147483648, which takes 11 characters and the
    // terminating zero.
    char theBuffer[16];
    std::snprintf(theBuffer, sizeof theBuffer, "%d", static_cast<int>(inValue));
    PSetWindowText(GetControl(inDialog, inId), theBuffer);
}

bool IsChecked(PWindow inDialog, int16_t inId)
{
    return PButtonGetCheck(GetControl(inDialog, inId));
}

void SetChecked(PWindow inDialog, int16_t inId, int32_t inFlag)
{
    PButtonSetCheck(GetControl(inDialog, inId), inFlag != 0);
}

void EnableControl(PWindow inDialog, int16_t inId, bool inFlag)
{
    PEnableWindow(GetControl(inDialog, inId), inFlag);
}

bool IsControlEnabled(PWindow inDialog, int16_t inId)
{
    return PIsWindowEnabled(GetControl(inDialog, inId));
}

// Combo box entries count from 1 in these functions and from 0 in the platform layer, so the third
// entry is 3 here and 2 there.
int32_t ComboAddString(PWindow inDialog, int16_t inId, const char* inText)
{
    return PComboAddString(GetControl(inDialog, inId), inText) + 1;
}

int32_t ComboGetSelection(PWindow inDialog, int16_t inId)
{
    // A platform answer of -1, no selection, becomes 0, and ComboSetSelection turns 0 back into
    // -1.
    return PComboGetCurSel(GetControl(inDialog, inId)) + 1;
}

void ComboSetSelection(PWindow inDialog, int16_t inId, int32_t inIndex)
{
    PComboSetCurSel(GetControl(inDialog, inId), inIndex - 1);
}

void ListAddString(PWindow inList, const char* inText)
{
    PListAddString(inList, inText);
}

// Unlike the combo box functions, the list functions pass the platform's index on unchanged,
// counting from 0.
int32_t ListGetSelection(PWindow inList)
{
    return PListGetCurSel(inList);
}

void ListSetSelection(PWindow inList, int32_t inIndex)
{
    PListSetCurSel(inList, inIndex);
}

void ListDeleteString(PWindow inList, int32_t inIndex)
{
    PListDeleteString(inList, inIndex);
}

void ListReplaceString(PWindow inList, int32_t inIndex, const char* inText)
{
    // The new text is inserted only if the old one could be deleted, so an invalid index does not
    // add an entry.
    if (PListDeleteString(inList, inIndex))
        PListInsertString(inList, inIndex, inText);
}

int32_t GetScrollPosition(PWindow inDialog, int16_t inId)
{
    return PScrollGetPos(GetControl(inDialog, inId));
}

void SetScrollRange(PWindow inDialog, int16_t inId, int32_t inPosition, int32_t inMinimum, int32_t inMaximum)
{
    // The position comes before the range in this function but after it in the platform call.
    PScrollSetInfo(GetControl(inDialog, inId), inMinimum, inMaximum, 1, inPosition, true);
}

void FocusAndSelectAll(PWindow inDialog, int16_t inId)
{
    PWindow theControl = GetControl(inDialog, inId);
    if (theControl == nullptr)
        return;
    PSetFocus(theControl);
    // From 0 to -1 selects the whole text, so the next key typed replaces it.
    PEditSetSel(theControl, 0, -1);
}

void RepaintControl(PWindow inDialog, int16_t inId)
{
    PInvalidateControl(GetControl(inDialog, inId), true);
}

void SetWindowTitle(PWindow inWindow, const TString& inText)
{
    PSetWindowText(inWindow, inText.GetText());
}
