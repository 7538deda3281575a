// Dialog windows of the operating-system stand-in: dialog templates as data,
// modeless dialog windows with a window procedure, the controls, a message queue,
// solid brushes and the colour chooser.
//
// The window tree and every control's state live here, whatever the face: a
// backend (PBackend) only shows that state and feeds the user's actions back in
// through the PUser* functions, which produce the notifications a user's action
// produces on the desktop system the plug-in was written for:
//  - setting an edit's text, by the program or the user, notifies a change;
//  - focusing a control notifies (edits, combo boxes and list boxes always; buttons
//    only with kPStyleNotify), also when the program moves the focus;
//  - the program's selection in a combo box or list box does not notify, the user's does;
//  - the program's check of a button does not notify; a user's click on an
//    automatic radio button checks it and unchecks the others of its group first.
// Everything runs on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct PWindowRec* PWindow;
typedef struct PBrushRec* PBrush;
typedef struct PDeviceContextRec* PDeviceContext;

// A colour in the desktop layout: red in bits 0-7, green 8-15, blue 16-23.
inline constexpr uint32_t PRGB(uint32_t inRed, uint32_t inGreen, uint32_t inBlue)
{
    return (inRed & 0xFF) | ((inGreen & 0xFF) << 8) | ((inBlue & 0xFF) << 16);
}
inline constexpr uint32_t PRedOf(uint32_t inColor) { return inColor & 0xFF; }
inline constexpr uint32_t PGreenOf(uint32_t inColor) { return (inColor >> 8) & 0xFF; }
inline constexpr uint32_t PBlueOf(uint32_t inColor) { return (inColor >> 16) & 0xFF; }
inline constexpr uint32_t kPNoColor = 0xFFFFFFFF;  // default colouring

// ---------------------------------------------------------------------------
// Templates

enum class PControlKind : uint8_t {
    kPushButton,
    kDefPushButton,
    kAutoRadioButton,  // checks itself (and unchecks its group) when clicked
    kRadioButton,      // checked by the program only
    kEdit,             // kPStyleMultiLine, kPStyleDigitsOnly
    kLabel,            // static text
    kStatic,           // static control without text (a colour sample)
    kGroupBox,
    kPicture,          // shows a bitmap
    kComboBox,         // with an edit field
    kListBox,
    kScrollBar         // kPStyleHorizontal or vertical
};

// Control styles.
enum : uint32_t {
    kPStyleTabStop = 1u << 0,
    kPStyleGroup = 1u << 1,         // first control of a group (radio buttons, tab order)
    kPStyleMultiLine = 1u << 2,     // edit: several lines
    kPStyleVScroll = 1u << 3,       // vertical scroll bar
    kPStyleAutoVScroll = 1u << 4,   // edit: scrolls down as text is typed
    kPStyleDigitsOnly = 1u << 5,    // edit: the user can type digits only
    kPStyleSorted = 1u << 6,        // combo/list: sorted style (entries added at the end keep their order)
    kPStyleNotify = 1u << 7,        // list: notifies selection changes; button: notifies focus
    kPStyleAlwaysVScroll = 1u << 8, // list: scroll bar shown even when not needed
    kPStyleHorizontal = 1u << 9,    // scroll bar: horizontal
    kPStyleDisabled = 1u << 10,
    kPStyleWantReturn = 1u << 11,   // multi-line edit: the Return key types a line break
    kPStyleEntriesOnly = 1u << 12   // combo: what is left typed in the field when it loses the
                                    // focus becomes the entry of that name (any case), else the
                                    // entry chosen before
};

// Dialog styles.
enum : uint32_t {
    kPDialogCaption = 1u << 0,
    kPDialogSysMenu = 1u << 1,     // system menu and close box
    kPDialogModalFrame = 1u << 2,
    kPDialogCentred = 1u << 3,
    kPDialogVisible = 1u << 4      // without it the dialog is created hidden
};

// A bitmap: rows top to bottom, 3 bytes (red, green, blue) per pixel.
struct PBitmap {
    int16_t mNumber;
    int32_t mWidth;
    int32_t mHeight;
    int16_t mBitsPerPixel;  // 24
    const uint8_t* mPixels;
};

inline constexpr int16_t kPNoId = -1;  // a control without an id (a label)

struct PControlTemplate {
    int16_t mId;
    PControlKind mKind;
    const char* mText;  // "" for none
    int16_t mX, mY, mWidth, mHeight;  // dialog units
    uint32_t mStyles;
    const PBitmap* mBitmap;  // pictures only
};

struct PDialogTemplate {
    int16_t mNumber;
    const char* mTitle;
    int16_t mWidth, mHeight;  // dialog units
    const char* mFontName;
    int16_t mFontSize;  // points
    uint32_t mStyles;
    const PControlTemplate* mControls;
    int mNumControls;
};

// ---------------------------------------------------------------------------
// Messages

enum : uint32_t {
    kPMNull = 0,            // nothing; PGetMessage answers it after input that posted nothing
    kPMDestroy = 0x0002,
    kPMClose = 0x0010,      // close box
    kPMKey = 0x0100,        // a key for the dialog (w: PKey); taken by PIsDialogMessage
    kPMInitDialog = 0x0110, // w: control to get the focus, l: creation parameter; answer 1 to set the focus
    kPMCommand = 0x0111,    // w: id | notification << 16, l: the control (PWindow)
    kPMHScroll = 0x0114,    // w: request | position << 16, l: the scroll bar (PWindow)
    kPMVScroll = 0x0115,
    kPMCtlColorStatic = 0x0138,  // w: device context, l: the control; answer a PBrush or 0
    kPMQuit = 0x0012,
    kPMUser = 0x0400
};

// Notification codes (high word of kPMCommand's w).
enum : uint16_t {
    kPBNClicked = 0,
    kPBNSetFocus = 6,
    kPBNKillFocus = 7,
    kPENSetFocus = 0x0100,
    kPENKillFocus = 0x0200,
    kPENChange = 0x0300,
    kPCBNSelChange = 1,
    kPCBNSetFocus = 3,
    kPCBNKillFocus = 4,
    kPCBNEditChange = 5,
    kPLBNSelChange = 1,
    kPLBNSetFocus = 4,
    kPLBNKillFocus = 5
};

// Scroll requests (low word of kPMHScroll's w).
enum PScrollRequest : uint16_t {
    kPSBLineUp = 0,  // line left for horizontal bars
    kPSBLineDown = 1,
    kPSBPageUp = 2,
    kPSBPageDown = 3,
    kPSBThumbPosition = 4,  // the thumb released at the position
    kPSBThumbTrack = 5,     // the thumb being dragged
    kPSBTop = 6,
    kPSBBottom = 7,
    kPSBEndScroll = 8
};

enum PKey : uint16_t { kPKeyReturn = 13, kPKeyEscape = 27, kPKeyTab = 9 };

inline constexpr int kPIdOk = 1;
inline constexpr int kPIdCancel = 2;

inline constexpr uintptr_t PMakeWParam(uint16_t inLow, uint16_t inHigh)
{
    return static_cast<uintptr_t>(inLow) | (static_cast<uintptr_t>(inHigh) << 16);
}
inline constexpr uint16_t PLowWord(uintptr_t inValue) { return static_cast<uint16_t>(inValue & 0xFFFF); }
inline constexpr uint16_t PHighWord(uintptr_t inValue) { return static_cast<uint16_t>((inValue >> 16) & 0xFFFF); }

typedef intptr_t (*PWindowProc)(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam);

struct PMsg {
    PWindow mWindow;
    uint32_t mMessage;
    uintptr_t mWParam;
    intptr_t mLParam;
};

// ---------------------------------------------------------------------------
// Windows

enum class PWindowKind : uint8_t { kMain, kDialog, kControl };

// The host's main window: owner of dialogs, disabled while a modal one is up.
PWindow PCreateMainWindow(const char* inTitle);
// A dialog from a template, with its controls, created hidden unless the template
// says visible. The procedure gets kPMInitDialog with inParam before this returns.
// Answers null for a null template.
PWindow PCreateDialog(const PDialogTemplate* inTemplate, PWindow inParent, PWindowProc inProc, intptr_t inParam);
void PDestroyWindow(PWindow inWindow);
bool PIsWindow(PWindow inWindow);  // still exists
// Ends a dialog: records the result and hides it (the caller destroys it).
void PEndDialog(PWindow inDialog, intptr_t inResult);
intptr_t PGetDialogResult(PWindow inDialog);
// Every dialog ended with PEndDialog, oldest first: its template and result (for
// the faces and whoever drives them).
struct PDialogEnd {
    int16_t mTemplate;
    intptr_t mResult;
};
const std::vector<PDialogEnd>& PGetEndedDialogs();

void PShowWindow(PWindow inWindow, bool inShow);
bool PIsWindowVisible(PWindow inWindow);
void PEnableWindow(PWindow inWindow, bool inEnable);
bool PIsWindowEnabled(PWindow inWindow);

PWindowKind PGetWindowKind(PWindow inWindow);
PWindow PGetParent(PWindow inWindow);
PWindow PGetDlgItem(PWindow inDialog, int inId);  // first control with the id, or null
int PGetDlgCtrlID(PWindow inControl);             // kPNoId for none
std::vector<PWindow> PGetChildren(PWindow inDialog);  // in template order
const PDialogTemplate* PGetDialogTemplate(PWindow inDialog);
const PControlTemplate* PGetControlTemplate(PWindow inControl);
PControlKind PGetControlKind(PWindow inControl);
uint32_t PGetControlStyles(PWindow inControl);
// Every dialog that exists, oldest first.
std::vector<PWindow> PGetDialogs();
// The dialog the user works in: the newest visible and enabled dialog, or null.
PWindow PGetActiveDialog();

// The window text (title of a dialog, text of a control; for a combo box its edit
// field). PGetWindowText copies at most inSize - 1 characters and a terminator and
// answers the number copied.
void PSetWindowText(PWindow inWindow, const char* inText);
int PGetWindowText(PWindow inWindow, char* outText, int inSize);
std::string PGetWindowTextString(PWindow inWindow);

void PSetWindowUserData(PWindow inWindow, intptr_t inData);
intptr_t PGetWindowUserData(PWindow inWindow);

// Focus (one for the thread). Moving it notifies the control losing it and the
// control gaining it.
PWindow PSetFocus(PWindow inControl);  // answers the previous focus
PWindow PGetFocus();

// Repaint: the backend paints invalidated controls when it next waits for input,
// asking the dialog for static controls' brushes (kPMCtlColorStatic).
void PInvalidateControl(PWindow inControl, bool inErase);
// The background colour the control was last painted with (kPNoColor: default, or never painted).
uint32_t PGetPaintedColor(PWindow inControl);
// Paints every invalidated control now (the backend calls it before waiting).
void PPaintInvalidControls();

// ---------------------------------------------------------------------------
// Controls

// Buttons.
bool PButtonGetCheck(PWindow inButton);
void PButtonSetCheck(PWindow inButton, bool inCheck);  // no notification

// Edits: selection as [start, end) in characters.
void PEditSetSel(PWindow inEdit, int inStart, int inEnd);  // -1 for the end
void PEditGetSel(PWindow inEdit, int* outStart, int* outEnd);
// Replaces the selection with the text, caret after it; notifies a change.
void PEditReplaceSel(PWindow inEdit, const char* inText, bool inCanUndo);

// Combo boxes and list boxes: entries counted from 0, -1 for none.
int PComboAddString(PWindow inCombo, const char* inText);
int PComboGetCount(PWindow inCombo);
std::string PComboGetString(PWindow inCombo, int inIndex);
int PComboGetCurSel(PWindow inCombo);
bool PComboSetCurSel(PWindow inCombo, int inIndex);  // no notification; sets the edit field
void PComboResetContent(PWindow inCombo);

int PListAddString(PWindow inList, const char* inText);
int PListInsertString(PWindow inList, int inIndex, const char* inText);  // -1: at the end
bool PListDeleteString(PWindow inList, int inIndex);
int PListGetCount(PWindow inList);
std::string PListGetString(PWindow inList, int inIndex);
int PListGetCurSel(PWindow inList);
bool PListSetCurSel(PWindow inList, int inIndex);  // no notification

// Scroll bars. The position is kept within [minimum, maximum - page + 1].
void PScrollSetInfo(PWindow inBar, int inMinimum, int inMaximum, int inPage, int inPosition, bool inRedraw);
void PScrollSetPos(PWindow inBar, int inPosition, bool inRedraw);
int PScrollGetPos(PWindow inBar);
void PScrollGetRange(PWindow inBar, int* outMinimum, int* outMaximum);

// ---------------------------------------------------------------------------
// Brushes

PBrush PCreateSolidBrush(uint32_t inColor);
void PDeleteBrush(PBrush inBrush);
uint32_t PGetBrushColor(PBrush inBrush);
int PGetNumBrushes();  // live brushes, for leak checks
// The device context handed with kPMCtlColorStatic: the control being painted.
PWindow PGetDeviceContextWindow(PDeviceContext inContext);

// ---------------------------------------------------------------------------
// Messages and the queue

intptr_t PSendMessage(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam);
void PPostMessage(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam);
void PPostQuitMessage();
// Takes the next posted message without waiting; false when there is none.
bool PPeekMessage(PMsg* outMessage);
// Takes the next message, waiting for the user's input when the queue is empty
// (the backend's WaitForInput). Input acts at once through PUser*; when it posted
// nothing, kPMNull is answered so that callers look at their state again. False
// on kPMQuit, or when no input will ever come again.
bool PGetMessage(PMsg* outMessage);
// Keyboard navigation of a dialog: takes kPMKey messages for the dialog or its
// controls (Return presses the default button, Escape sends Cancel (2), Tab moves
// the focus) and dispatches any other message for them. False for other windows.
bool PIsDialogMessage(PWindow inDialog, const PMsg* inMessage);
bool PTranslateMessage(const PMsg* inMessage);  // no character messages here: false
intptr_t PDispatchMessage(const PMsg* inMessage);

// ---------------------------------------------------------------------------
// The user's actions, as a backend receives them. Each answers false, changing
// nothing, when the user could not do it (no such control, disabled or hidden,
// wrong kind, entry out of range).

bool PUserFocus(PWindow inControl);
// Focuses the edit (or combo box edit field), selects its text and types the
// text over it: one change notification. A digits-only edit drops other
// characters; a multi-line edit turns line feeds into carriage return + line feed.
bool PUserType(PWindow inControl, const char* inText);
// A click first moves the focus to the button; when that change disables the
// button (or closes its dialog) the click comes to nothing and false is answered.
bool PUserClick(PWindow inButton);
// Chooses entry inIndex (from 0) of a combo box's list or of a list box.
bool PUserSelect(PWindow inControl, int inIndex);
// Scrolls a scroll bar: line and page requests, or kPSBThumbPosition with the
// position the thumb is dragged to (tracked, then released there).
bool PUserScroll(PWindow inBar, PScrollRequest inRequest, int inPosition);
// Closes the dialog: its close box when it has a system menu, else the cancel key.
bool PUserClose(PWindow inDialog);
bool PUserKey(PWindow inDialog, PKey inKey);

// ---------------------------------------------------------------------------
// Backends

class PBackend {
public:
    virtual ~PBackend();
    // The window tree changed; a face creates, updates or drops its widgets.
    virtual void WindowCreated(PWindow inWindow);
    virtual void WindowDestroyed(PWindow inWindow);
    virtual void WindowChanged(PWindow inWindow);  // text, state, entries, range, visibility, focus
    virtual void ControlInvalidated(PWindow inControl);
    // Waits for the user's next input and lets it act (PUser*). False when no
    // input will ever come again.
    virtual bool WaitForInput() = 0;
    // The colour chooser: starts at ioColor, shows and edits the 16 custom colours
    // in place; true with ioColor set when the user confirmed.
    virtual bool ChooseColor(PWindow inOwner, uint32_t* ioColor, uint32_t ioCustomColors[16]) = 0;
};

// The backend in use; the headless one until another is set. Not owned.
void PSetBackend(PBackend* inBackend);
PBackend* PGetBackend();

// The colour chooser of the backend in use.
bool PChooseColor(PWindow inOwner, uint32_t* ioColor, uint32_t ioCustomColors[16]);
