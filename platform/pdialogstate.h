// What the parts of the dialog windows share (pdialog*.cpp, not for callers): the
// records behind the handles, the window tree, the queue and the helpers that
// check, notify and route. Every entry point checks that the window it is given
// still exists: a dialog may destroy itself inside any notification it receives,
// so after each message sent to a dialog the sender looks again before it goes on.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/pdialog.h"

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
    int mChosen = -1;  // combo: the entry last chosen, kept while the user types over it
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

namespace pdialog {

extern std::set<PWindowRec*> gLive;
extern std::vector<PWindowRec*> gTopLevel;  // main windows and dialogs, oldest first
extern std::set<PBrushRec*> gBrushes;
extern std::deque<PMsg> gQueue;
extern PWindowRec* gFocus;
extern PBackend* gBackend;
extern uint64_t gSerial;
extern std::vector<PDialogEnd> gEndedDialogs;

PWindowRec* Live(PWindow inWindow);
PBackend& Backend();
void Changed(PWindowRec* inWindow);
bool IsButton(const PWindowRec* inWindow);
bool IsKind(const PWindowRec* inWindow, PControlKind inKind);
bool Reachable(const PWindowRec* inControl);
intptr_t CallProc(PWindowRec* inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam);
void Notify(PWindowRec* inControl, uint16_t inCode);
void NotifyFocus(PWindowRec* inControl, bool inGained);
int MaxPosition(const PWindowRec* inBar);
int ClampPosition(const PWindowRec* inBar, int inPosition);
void Unlink(PWindowRec* inWindow);
void Delete(PWindowRec* inWindow);
PWindowRec* NewWindow(PWindowKind inKind);
PWindowRec* DefaultButton(PWindowRec* inDialog);
bool TakesFocus(const PWindowRec* inControl);
// An entries-only combo box losing the focus: its field shows an entry again.
void SettleEntriesOnlyCombo(PWindowRec* inCombo);

}  // namespace pdialog
