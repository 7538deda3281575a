// The dialog framework: class-based modeless dialogs registered with the host
// (THostWindow, TDialog), the static dialog loop of the About box, the marker
// substitution and the control functions every dialog uses.
#pragma once

#include <cstdint>

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"
#include "platform/pdialog.h"

// Host window layer of the stamp dialogs (modal) and their window flags.
inline constexpr ASInt32 kModalLayer = 3;
inline constexpr ASUns32 kStampDialogFlags = 0x0A000000;

// The most characters a control function reads from a control or stages into one.
inline constexpr int kControlTextRoom = 254;

typedef void (*TCompletionProc)(int16_t inResult);

class THostWindow {
public:
    // Creates the dialog window from the template and shows it (disabling its
    // parent for the modal layer), then registers it with the host.
    THostWindow(ASInt32 inLayer, ASUns32 inFlags, ASExtension inOwner, int16_t inTemplate);
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;
    virtual ~THostWindow();

    virtual void Show();
    virtual void StartIdle(ASUns32 inPeriod);
    virtual void Idle();
    virtual void Command(int16_t inId);
    // The brush for a static control being painted; null for the default colouring.
    virtual void ControlColor(int16_t inId, PDeviceContext inContext, PBrush* outBrush);
    // A front end's preview (platform/ppreview.h): with a null inTarget, whether
    // the dialog has one; otherwise does to inTarget what OK would do. None here.
    virtual bool Preview(PDDoc inTarget);

    bool IsIdleActive() const { return mIdleActive != 0; }

protected:
    AVWindow mHostWindow;
    PWindow mDialogWindow;
    ASCallback mIdleProc;
    ASBool mIdleActive;
    AVWindowHandlerRec mWindowHandler;
    ASInt32 mLayer;          // to enable the parent again for the modal layer
    PWindow mParentWindow;
};

class TDialog : public THostWindow {
public:
    TDialog(int16_t inTemplate, ASExtension inOwner, ASInt32 inLayer, ASUns32 inFlags);

    void Command(int16_t inId) override;
    // Ends the dialog: destroys its window, withdraws it from the host, calls the
    // completion procedure and deletes the object. Nothing may touch it afterwards.
    virtual void Finish(int16_t inResult);
    virtual void SetCompletionProc(TCompletionProc inProc);

    void SetDefaultId(int16_t inId) { mDefaultId = inId > 0 ? inId : 0; }
    void SetCancelId(int16_t inId) { mCancelId = inId > 0 ? inId : 0; }
    void FocusControl(int16_t inId);

protected:
    int16_t mDefaultId;
    int16_t mCancelId;
    TCompletionProc mCompletionProc;
};

// The window procedure of every class-based dialog, and the idle procedure.
intptr_t HostWindowProc(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam);
void HostIdleProc(void* inClientData);

// Shows a template, replaces the markers 0 to 3 (a null text skips its marker),
// waits until any command arrives and answers its control id.
int16_t RunStaticDialog(int16_t inTemplate, const char* inText0, const char* inText1, const char* inText2,
                        const char* inText3);
// Replaces "%k" and "^k" by text k in every control of the dialog.
void ReplaceMarkers(PWindow inDialog, const char* inText0, const char* inText1, const char* inText2,
                    const char* inText3);
// The result of the static dialog running now; 0 while it runs.
extern int32_t gStaticDialogResult;

// The new position of a scroll bar for a request, or false when the request
// moves nothing (thumb tracking, top, bottom, end of scroll).
bool ScrollRequestPosition(PWindow inBar, uintptr_t inWParam, int* outPosition);

// Control functions: the dialog window and a control id (list functions take the
// list box's own window). Combo box indexes count from 1, list indexes from 0.
PWindow GetControl(PWindow inDialog, int16_t inId);
void GetControlText(PWindow inDialog, int16_t inId, TString& outText);
void SetControlText(PWindow inDialog, int16_t inId, const TString& inText);
void InsertControlText(PWindow inDialog, int16_t inId, const TString& inText);
int32_t GetControlInt(PWindow inDialog, int16_t inId);
void SetControlInt(PWindow inDialog, int16_t inId, int32_t inValue);
bool IsChecked(PWindow inDialog, int16_t inId);
void SetChecked(PWindow inDialog, int16_t inId, int32_t inFlag);
void EnableControl(PWindow inDialog, int16_t inId, bool inFlag);
bool IsControlEnabled(PWindow inDialog, int16_t inId);
int32_t ComboAddString(PWindow inDialog, int16_t inId, const char* inText);
int32_t ComboGetSelection(PWindow inDialog, int16_t inId);
void ComboSetSelection(PWindow inDialog, int16_t inId, int32_t inIndex);
void ListAddString(PWindow inList, const char* inText);
int32_t ListGetSelection(PWindow inList);
void ListSetSelection(PWindow inList, int32_t inIndex);
void ListDeleteString(PWindow inList, int32_t inIndex);
void ListReplaceString(PWindow inList, int32_t inIndex, const char* inText);
int32_t GetScrollPosition(PWindow inDialog, int16_t inId);
void SetScrollRange(PWindow inDialog, int16_t inId, int32_t inPosition, int32_t inMinimum, int32_t inMaximum);
void FocusAndSelectAll(PWindow inDialog, int16_t inId);
void RepaintControl(PWindow inDialog, int16_t inId);
void SetWindowTitle(PWindow inWindow, const TString& inText);
