// The stamp dialogs: one class behind the Stamp Parameters dialog (template 2000,
// single-stamp mode, editing the default stamp item) and the Parameter File
// dialog (template 4000, file mode, editing a stamp file item by item).
#pragma once

#include <cstdint>

#include "host/sdk/astypes.h"
#include "stamp/plugin/tdialog.h"

class TStampFile;
class TStampItem;

// Control ids shared by both templates, and those of one mode only.
enum : int16_t {
    kIdOk = 1,  // OK (single stamp), Stamp (file)
    kIdCancel = 2,
    kIdText = 3,
    kIdCodes = 4,
    kIdInsert = 5,
    kIdSize = 9,
    kIdGrey = 10,
    kIdGrayLevel = 11,
    kIdGrayBar = 12,
    kIdSample = 20,
    kIdSetColor = 18,
    kIdColor = 19,
    kIdFont = 21,
    kIdTextMode = 22,
    kIdPosition = 15,
    kIdJustification = 16,
    kIdLayer = 17,
    kIdAll = 25,
    kIdRange = 26,
    kIdStartPage = 27,
    kIdEndPage = 29,
    kIdEveryPage = 30,  // single stamp
    kIdEvenPages = 31,  // single stamp
    kIdOddPages = 32,   // single stamp
    kIdClear = 35,      // single stamp
    kIdIncrement = 31,  // file
    kIdSave = 36,
    kIdFileName = 38,
    kIdNumItems = 40,
    kIdItemList = 41,
    kIdAdd = 42,
    kIdDelete = 43,
    kIdTopMargin = 45,
    kIdBottomMargin = 47,
    kIdLeftMargin = 49,
    kIdRightMargin = 51,
    kIdName = 57
};

// Margins of a single stamp, in points.
inline constexpr int32_t kSingleTopMargin = 12;
inline constexpr int32_t kSingleBottomMargin = 12;
inline constexpr int32_t kSingleLeftMargin = 8;
inline constexpr int32_t kSingleRightMargin = 8;

class TStampDialog : public TDialog {
public:
    // Single-stamp mode: edits inItem (not owned).
    TStampDialog(PDDoc inDoc, TStampItem* inItem);
    // File mode: the stamp file at inPath, or a new one when inPath is null.
    TStampDialog(PDDoc inDoc, ASPathName inPath);
    ~TStampDialog() override;

    void Command(int16_t inId) override;
    void ControlColor(int16_t inId, PDeviceContext inContext, PBrush* outBrush) override;

    void SetupControls();
    void ItemToControls(const TStampItem& inItem, bool inFocus);
    void ControlsToItem(TStampItem& outItem);
    void SetSampleColor(int16_t inRed, int16_t inGreen, int16_t inBlue);
    // True when the dialog may finish.
    bool DoStamp();
    // What OK would stamp, as the controls stand, stamped on inTarget (a copy the
    // front end made) instead of the dialog's document (tstamppreview.cpp).
    bool Preview(PDDoc inTarget) override;
    // True with the components changed when the user chose a colour.
    bool ChooseStampColor(PWindow inOwner, int16_t& ioRed, int16_t& ioGreen, int16_t& ioBlue);

    // File mode.
    void SelectItem(int32_t inIndex, bool inFocus, bool inSave);
    void ClearItemControls();
    void EnableItemControls(bool inFlag);
    void FillItemList();
    bool SaveStampFile();

    // For tests and the command-line face.
    int32_t GetCurrentIndex() const { return mCurrentIndex; }

private:
    // The control functions bound to this dialog's window.
    void GetControlText(int16_t inId, TString& outText) const { ::GetControlText(mDialogWindow, inId, outText); }
    void SetControlText(int16_t inId, const TString& inText) { ::SetControlText(mDialogWindow, inId, inText); }
    int32_t GetControlInt(int16_t inId) const { return ::GetControlInt(mDialogWindow, inId); }
    void SetControlInt(int16_t inId, int32_t inValue) { ::SetControlInt(mDialogWindow, inId, inValue); }
    bool IsChecked(int16_t inId) const { return ::IsChecked(mDialogWindow, inId); }
    void SetChecked(int16_t inId, int32_t inFlag) { ::SetChecked(mDialogWindow, inId, inFlag); }
    void EnableControl(int16_t inId, bool inFlag) { ::EnableControl(mDialogWindow, inId, inFlag); }
    bool IsControlEnabled(int16_t inId) const { return ::IsControlEnabled(mDialogWindow, inId); }
    int32_t ComboGetSelection(int16_t inId) const { return ::ComboGetSelection(mDialogWindow, inId); }
    void ComboSetSelection(int16_t inId, int32_t inIndex) { ::ComboSetSelection(mDialogWindow, inId, inIndex); }
    void FocusAndSelectAll(int16_t inId) { ::FocusAndSelectAll(mDialogWindow, inId); }

    void SetupFileControls();
    void CheckPair(int16_t inChecked, int16_t inUnchecked);
    void ReadMargins();
    void AddNewItem();
    void DeleteSelectedItem();
    // The text of a name or text control for the item: the item's own text while
    // the control still shows what ItemToControls put there (an over-long text is
    // shown cut), the control's text once the user changed it.
    void TakeControlText(int16_t inId, const TString& inShown, const TString& inFull, TString& outText) const;
    // Save over the file that was read would lose the items that were not read:
    // refused with a message naming how many; false then.
    bool MaySaveOverReadFile();

    PDDoc mPDDoc;
    ASBool mIsSingleStamp;
    TStampItem* mStampItemPtr = nullptr;
    TStampFile* mStampFilePtr = nullptr;
    int32_t mCurrentIndex = -1;
    PWindow mItemList = nullptr;
    int16_t mSampleRed = 0;
    int16_t mSampleGreen = 0;
    int16_t mSampleBlue = 0;
    PBrush mSampleBrush = PCreateSolidBrush(PRGB(0, 0, 0));
    // What the name and text controls were given for the shown item, in full and as shown.
    TString mFullName;
    TString mShownName;
    TString mFullText;
    TString mShownText;
};

// The notice shown when Add meets a full stamp file.
inline constexpr const char* kStampFileFullText = "The stamp file already holds 500 items; no item was added.";

// The completion procedure of the Single Stamp dialog: writes the preferences.
void SingleStampDone(int16_t inResult);
