/*
 * Runs two modal dialogs through one class: one edits a single stamp item owned by the caller, the
 * other a stamp file's items one at a time. ItemToControls fills the controls and ControlsToItem
 * reads them back, so edits live in the controls until OK, Save or a change of list row. In file
 * mode SelectItem drives that exchange, and mCurrentIndex tells which item the controls belong to,
 * -1 for none. OK and Save select -1 first, which brings the last edits into the file before
 * DoStamp or SaveStampFile uses it. The menu commands at the end open the dialogs.
 */
#include "stamp/plugin/tstampdialog.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <new>

#include "comonpi/talerts.h"
#include "comonpi/tfileutils.h"
#include "comonpi/thosthandle.h"
#include "comonsrc/orvassert.h"
#include "host/sdk/piwrappers.h"
#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tcommands.h"
#include "stamp/plugin/tpreferences.h"
#include "stamp/plugin/tresources.h"
#include "stamp/tprogress.h"
#include "stamp/trunreport.h"
#include "stamp/tstampapplyutil.h"
#include "stamp/tsettings.h"
#include "stamp/tstampapply.h"
#include "stamp/tstampcodes.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"
#include "stamp/tundo.h"

namespace {

// The order is fixed by the stored values: combo selections count from 1 and the item stores the
// selection less 1, so "Bottom" is selection 2 and position 1.
constexpr const char* kPositionLabels[] = {"Top", "Bottom", "Diagonal From Top Left", "Diagonal From Bottom Left"};
// Unlike the positions, the stored value is not the row less 1: Left is 1, Right is 2, and Center,
// the third row, is stored as 0.
constexpr const char* kJustificationLabels[] = {"Left", "Right", "Center"};
constexpr const char* kLayerLabels[] = {"Overlay", "Underlay"};
// The rows do not line up with the mode values: "Invisible" is the third row but mode 3. The text
// mode is therefore exchanged by name and not by selection number.
constexpr const char* kTextModeLabels[] = {"Solid", "Outline", "Invisible"};
// The name shown for each text mode value; 2 has none.
constexpr const char* kTextModeNames[] = {"Solid", "Outline", "", "Invisible"};

constexpr int16_t kItemControls[] = {kIdName,      kIdText,          kIdCodes, kIdInsert, kIdSize,
                                     kIdGrayLevel, kIdGrayBar,       kIdPosition, kIdJustification,
                                     kIdLayer,     kIdAll,           kIdRange, kIdStartPage, kIdEndPage};

// Null when no document is open. The dialogs open all the same, and DoStamp then finishes without
// stamping.
PDDoc ActivePDDoc()
{
    AVDoc theActive = AVAppGetActiveDoc();
    return theActive != nullptr ? AVDocGetPDDoc(theActive) : nullptr;
}

// Pages count from 1 in the dialog; a negative page (the last) is shown as it is.
int32_t ShownPage(int32_t inPage)
{
    // Page 0 is shown as 1 and page 4 as 5, while -1 stays -1.
    return inPage >= 0 ? inPage + 1 : inPage;
}

// Undoes ShownPage: 5 becomes 4 and -1 stays -1. A typed 0 is kept as 0, which is the first page,
// the same as a typed 1.
int32_t StoredPage(int32_t inShown)
{
    return inShown > 0 ? inShown - 1 : inShown;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TStampDialog::TStampDialog(PDDoc inDoc, TStampItem* inItem)
    : TDialog(kStampParametersTemplate, gExtensionID, kModalLayer, kStampDialogFlags),
      mPDDoc(inDoc),
      mIsSingleStamp(1),
      mStampItemPtr(inItem)
{
    try {
        SetupControls();
    } catch (...) {
        // The brush is made by the member's initializer, so it already exists when SetupControls
        // fails and has to be released here.
        PDeleteBrush(mSampleBrush);
        throw;
    }
}

TStampDialog::TStampDialog(PDDoc inDoc, ASPathName inPath)
    : TDialog(kParameterFileTemplate, gExtensionID, kModalLayer, kStampDialogFlags),
      mPDDoc(inDoc),
      mIsSingleStamp(0)
{
    try {
        if (inPath != nullptr) {
            mStampFilePtr = new TStampFile(inPath);
            mStampFilePtr->Read();  // what the reader does not reach is simply missing
        } else {
            mStampFilePtr = new TStampFile();
        }
        // File mode needs at least one item to show, so a new file, or one that gave no items,
        // starts with a default item. SetupControls selects item 0 and must come after this.
        if (mStampFilePtr->GetNumItems() == 0) {
            TStampItem theItem;
            mStampFilePtr->AddItem(theItem);
        }
        SetupControls();
    } catch (...) {
        // The destructor of this class does not run for a constructor that fails.
        delete mStampFilePtr;
        mStampFilePtr = nullptr;
        PDeleteBrush(mSampleBrush);
        throw;
    }
}

TStampDialog::~TStampDialog()
{
    if (mHostWindow != nullptr)
        AVWindowHide(mHostWindow);
    // Only the stamp file is owned. In single-stamp mode this pointer is null and the item stays
    // with the caller.
    delete mStampFilePtr;
    mStampFilePtr = nullptr;
    PDeleteBrush(mSampleBrush);
    mSampleBrush = nullptr;
}

void TStampDialog::SetupControls()
{
    // With no current item, the first SelectItem(0) counts as a change and fills the controls, and
    // it has nothing to save beforehand.
    mCurrentIndex = -1;
    SetDefaultId(kIdOk);
    SetCancelId(kIdCancel);

    // The rows are added in table order because kIdInsert uses the selection less 1 as an index
    // into the same table. The font combo depends on FontNameTable in the same way.
    for (const TStampCodeEntry& theRow : StampCodeTable)
        ComboAddString(mDialogWindow, kIdCodes, theRow.mLabel);
    for (const char* theLabel : kPositionLabels)
        ComboAddString(mDialogWindow, kIdPosition, theLabel);
    for (const char* theLabel : kJustificationLabels)
        ComboAddString(mDialogWindow, kIdJustification, theLabel);
    for (const char* theLabel : kLayerLabels)
        ComboAddString(mDialogWindow, kIdLayer, theLabel);
    for (const TFontNameEntry& theFont : FontNameTable)
        ComboAddString(mDialogWindow, kIdFont, theFont.mDisplayName);
    for (const char* theLabel : kTextModeLabels)
        ComboAddString(mDialogWindow, kIdTextMode, theLabel);

    if (mIsSingleStamp != 0) {
        mItemList = nullptr;
        if (mHostWindow != nullptr) {
            ItemToControls(*mStampItemPtr, true);
            TString theText;
            // The text is read back from the control, so OK starts in the state that the kIdText
            // command keeps up later: enabled only while there is text.
            GetControlText(kIdText, theText);
            if (theText.IsEmpty())
                EnableControl(kIdOk, false);
        }
    } else {
        SetupFileControls();
    }
}

void TStampDialog::SetupFileControls()
{
    SetControlInt(kIdTopMargin, mStampFilePtr->GetTopMargin());
    SetControlInt(kIdBottomMargin, mStampFilePtr->GetBottomMargin());
    SetControlInt(kIdLeftMargin, mStampFilePtr->GetLeftMargin());
    SetControlInt(kIdRightMargin, mStampFilePtr->GetRightMargin());

    const bool theHasPath = mStampFilePtr->GetPathName() != nullptr;
    SetWindowTitle(mDialogWindow, TString(theHasPath ? "Edit Stamp File" : "New Stamp File"));
    TString theFileName;
    mStampFilePtr->GetFileName(theFileName);
    SetControlText(kIdFileName, theFileName);
    SetControlInt(kIdNumItems, mStampFilePtr->GetNumItems());
    // OK means Stamp in this mode and needs an open document. Save is left enabled, so a stamp
    // file can be edited without one.
    if (AVAppGetActiveDoc() == nullptr)
        EnableControl(kIdOk, false);

    mItemList = GetControl(mDialogWindow, kIdItemList);
    FillItemList();
    // The list must be filled before this, since SelectItem also sets the list's selection.
    SelectItem(0, true, true);
    if (mHostWindow != nullptr)
        SelectItem(0, true, false);
}

// ---------------------------------------------------------------------------
// Item and controls

void TStampDialog::ItemToControls(const TStampItem& inItem, bool inFocus)
{
    if (mIsSingleStamp == 0) {
        SetControlText(kIdName, inItem.GetName());
        // The full text and the text read back from the control are kept side by side. The read
        // must follow the write: TakeControlText compares against what the control really holds to
        // tell whether the user edited it.
        mFullName = inItem.GetName();
        GetControlText(kIdName, mShownName);
    }
    SetControlText(kIdText, inItem.GetText());
    mFullText = inItem.GetText();
    GetControlText(kIdText, mShownText);
    if (inFocus)
        FocusAndSelectAll(mIsSingleStamp != 0 ? kIdText : kIdName);
    SetControlInt(kIdSize, inItem.GetSize());

    for (int i = 0; i < kNumStandardFonts; ++i) {
        // Combo selections count from 1, so the font in table row 0 is selection 1.
        if (inItem.GetFont().IsEqual(FontNameTable[i].mDisplayName)) {
            ComboSetSelection(kIdFont, i + 1);
            break;
        }
    }

    SetControlInt(kIdGrayLevel, inItem.GetGray());
    SetScrollRange(mDialogWindow, kIdGrayBar, inItem.GetGray(), 0, 100);
    SetSampleColor(inItem.GetRed(), inItem.GetGreen(), inItem.GetBlue());

    const int32_t theMode = inItem.GetTextMode();
    // The name is looked up by mode value: 3 gives "Invisible". Mode 2 and values outside 0 to 3
    // show an empty text.
    SetControlText(kIdTextMode, TString(theMode >= 0 && theMode <= 3 ? kTextModeNames[theMode] : ""));

    CheckPair(inItem.IsGrayColorSpace() ? kIdGrey : kIdColor, inItem.IsGrayColorSpace() ? kIdColor : kIdGrey);

    const int32_t thePosition = inItem.GetPosition();
    // Positions 1 to 3 become selections 2 to 4. Position 0 and unknown values show the first row,
    // "Top".
    ComboSetSelection(kIdPosition, (thePosition >= 1 && thePosition <= 3) ? thePosition + 1 : 1);
    const int32_t theJustification = inItem.GetJustification();
    // 1 and 2 keep their number. 0 and unknown values select row 3, "Center".
    ComboSetSelection(kIdJustification, theJustification == 1 ? 1 : (theJustification == 2 ? 2 : 3));
    ComboSetSelection(kIdLayer, inItem.GetUnderlay() == 1 ? 2 : 1);

    SetControlInt(kIdStartPage, ShownPage(inItem.GetStartPage()));
    SetControlInt(kIdEndPage, ShownPage(inItem.GetEndPage()));
    // The whole document is stored as start 0 and end -1, so a range typed as 1 to -1 comes back
    // as All.
    if (inItem.GetStartPage() == 0 && inItem.GetEndPage() == -1)
        CheckPair(kIdAll, kIdRange);
    else
        CheckPair(kIdRange, kIdAll);

    // The mode has to be tested before these ids are used: 31 is the Even Pages box in one
    // template and the increment field in the other.
    if (mIsSingleStamp != 0) {
        SetChecked(kIdEveryPage, inItem.GetPageParity() == 0);
        SetChecked(kIdEvenPages, inItem.GetPageParity() == 1);
        SetChecked(kIdOddPages, inItem.GetPageParity() == 2);
    } else {
        SetControlInt(kIdIncrement, inItem.GetPageIncrement());
    }
}

// Writes just the settings that have a control. Callers pass the existing item, not a fresh one,
// where its other settings must survive.
void TStampDialog::ControlsToItem(TStampItem& outItem)
{
    TString theText;
    if (mIsSingleStamp == 0) {
        TakeControlText(kIdName, mShownName, mFullName, theText);
        outItem.SetName(theText);
    }
    TakeControlText(kIdText, mShownText, mFullText, theText);
    outItem.SetText(theText);
    outItem.SetSize(GetControlInt(kIdSize));

    const int32_t theFont = ComboGetSelection(kIdFont);
    // With no standard font selected, the item keeps its font and font file.
    if (theFont >= 1 && theFont <= kNumStandardFonts) {
        outItem.SetFont(TString(FontNameTable[theFont - 1].mDisplayName));
        outItem.SetFontFile(TString(""));
    }

    outItem.SetGray(GetControlInt(kIdGrayLevel));
    // No control holds the colour as numbers; the sample members are its only store while the
    // dialog is open.
    outItem.SetRGB(mSampleRed, mSampleGreen, mSampleBlue);
    outItem.SetGrayColorSpace(IsChecked(kIdGrey));
    GetControlText(kIdTextMode, theText);
    outItem.SetTextModeByName(theText.GetText());

    if (IsChecked(kIdAll)) {
        outItem.SetStartPage(0);
        outItem.SetEndPage(-1);
    } else {
        // A shown range of 2 to 5 is stored as 1 to 4. An end of -1 stays -1, the last page.
        outItem.SetStartPage(StoredPage(GetControlInt(kIdStartPage)));
        outItem.SetEndPage(StoredPage(GetControlInt(kIdEndPage)));
    }

    // Every page is the starting point, and the branches below change it. Even pages become parity
    // 1 and odd pages parity 2, each with a step of 2; file mode takes its step from the increment
    // field.
    outItem.SetPageParity(0);
    outItem.SetPageIncrement(1);
    if (mIsSingleStamp != 0) {
        if (IsChecked(kIdEvenPages)) {
            outItem.SetPageParity(1);
            outItem.SetPageIncrement(2);
        } else if (IsChecked(kIdOddPages)) {
            outItem.SetPageParity(2);
            outItem.SetPageIncrement(2);
        }
        outItem.SetWrap(1);
    } else {
        const int16_t theIncrement = static_cast<int16_t>(GetControlInt(kIdIncrement));
        // An empty or zero increment would not move from page to page, so anything below 1 becomes
        // 1.
        outItem.SetPageIncrement(theIncrement < 1 ? 1 : theIncrement);
    }

    const int32_t thePosition = ComboGetSelection(kIdPosition);
    // Reverses the mapping in ItemToControls: selection 3 is stored as 2, and a missing selection
    // as 0, the top.
    outItem.SetPosition(thePosition >= 2 && thePosition <= 4 ? thePosition - 1 : 0);
    const int32_t theJustification = ComboGetSelection(kIdJustification);
    outItem.SetJustification(theJustification == 1 ? 1 : (theJustification == 2 ? 2 : 0));
    outItem.SetUnderlay(ComboGetSelection(kIdLayer) == 2 ? 1 : 0);
}

// A text of 300 characters shows its first 254. Left alone, it returns as all 300; after one edit
// the control's text is taken, and what lay beyond the cut is gone.
void TStampDialog::TakeControlText(int16_t inId, const TString& inShown, const TString& inFull, TString& outText) const
{
    GetControlText(inId, outText);
    // A control holds 254 characters: a longer text stays whole until it is edited.
    if (outText.IsEqual(inShown.GetText()))
        outText = inFull;
}

// The two buttons exclude each other because both are set here on each change. Setting one alone
// could leave both checked or neither.
void TStampDialog::CheckPair(int16_t inChecked, int16_t inUnchecked)
{
    SetChecked(inChecked, 1);
    SetChecked(inUnchecked, 0);
}

void TStampDialog::SetSampleColor(int16_t inRed, int16_t inGreen, int16_t inBlue)
{
    mSampleRed = inRed;
    mSampleGreen = inGreen;
    mSampleBlue = inBlue;
    // The new brush must be in place before the repaint, because ControlColor hands mSampleBrush
    // out when the sample is drawn.
    PDeleteBrush(mSampleBrush);
    // The mask keeps each component to 8 bits. A negative value would otherwise be widened with
    // ones and spill into the other components.
    mSampleBrush = PCreateSolidBrush(PRGB(static_cast<uint32_t>(inRed) & 0xFF, static_cast<uint32_t>(inGreen) & 0xFF,
                                          static_cast<uint32_t>(inBlue) & 0xFF));
    RepaintControl(mDialogWindow, kIdSample);
}

void TStampDialog::ControlColor(int16_t inId, PDeviceContext inContext, PBrush* outBrush)
{
    (void)inContext;
    // The brush is lent, not given: SetSampleColor and the destructor delete it. Other controls
    // get null.
    if (outBrush != nullptr)
        *outBrush = inId == kIdSample ? mSampleBrush : nullptr;
}

bool TStampDialog::ChooseStampColor(PWindow inOwner, int16_t& ioRed, int16_t& ioGreen, int16_t& ioBlue)
{
    // The choice is made on a packed copy, so a cancelled colour dialog leaves the caller's
    // components unchanged.
    uint32_t theColor = PRGB(static_cast<uint32_t>(ioRed) & 0xFF, static_cast<uint32_t>(ioGreen) & 0xFF,
                             static_cast<uint32_t>(ioBlue) & 0xFF);
    if (!PChooseColor(inOwner, &theColor, gCustomColors))
        return false;
    ioRed = static_cast<int16_t>(PRedOf(theColor));
    ioGreen = static_cast<int16_t>(PGreenOf(theColor));
    ioBlue = static_cast<int16_t>(PBlueOf(theColor));
    return true;
}

// ---------------------------------------------------------------------------
// Commands

void TStampDialog::Command(int16_t inId)
{
    // The first switch handles commands common to both modes. Those of one mode follow after it,
    // because some ids mean different controls in the two templates.
    const bool theSingle = mIsSingleStamp != 0;
    switch (inId) {
    case kIdOk:
        if (theSingle) {
            ControlsToItem(*mStampItemPtr);
            if (DoStamp())
                Finish(kIdOk);
            return;
        }
        // Selecting -1 writes the item being edited back into the file. That and the margins must
        // come before DoStamp, which saves the file and then stamps from it.
        SelectItem(-1, true, true);
        ReadMargins();
        if (DoStamp()) {
            Finish(kIdOk);
            return;
        }
        // The save was refused or cancelled, so the dialog stays open. Item 0 is selected because
        // the controls were cleared and disabled above.
        SelectItem(0, true, true);
        return;
    case kIdCancel:
        Finish(kIdCancel);
        return;
    case kIdText:
        if (theSingle) {
            TString theText;
            GetControlText(kIdText, theText);
            // OK is switched only when its state has to change, not at each keystroke.
            if (!theText.IsEmpty() && !IsControlEnabled(kIdOk))
                EnableControl(kIdOk, true);
            else if (theText.IsEmpty() && IsControlEnabled(kIdOk))
                EnableControl(kIdOk, false);
        }
        return;
    case kIdInsert: {
        const int32_t theEntry = ComboGetSelection(kIdCodes);
        // The selection counts from 1, so entry 1 is table row 0. With no code chosen nothing is
        // inserted.
        if (theEntry >= 1 && theEntry <= kNumStampCodes) {
            InsertControlText(mDialogWindow, kIdText, TString(StampCodeTable[theEntry - 1].mCode));
            if (theSingle)
                EnableControl(kIdOk, true);
        }
        return;
    }
    case kIdGrey:
        CheckPair(kIdGrey, kIdColor);
        return;
    case kIdColor:
        CheckPair(kIdColor, kIdGrey);
        return;
    case kIdGrayLevel:
        // Editing the level also chooses gray, and the bar follows the number. The kIdGrayBar case
        // does the reverse, so the two show the same level.
        CheckPair(kIdGrey, kIdColor);
        SetScrollRange(mDialogWindow, kIdGrayBar, static_cast<int16_t>(GetControlInt(kIdGrayLevel)), 0, 100);
        return;
    case kIdGrayBar:
        CheckPair(kIdGrey, kIdColor);
        SetControlInt(kIdGrayLevel, GetScrollPosition(mDialogWindow, kIdGrayBar));
        RepaintControl(mDialogWindow, kIdGrayLevel);
        FocusAndSelectAll(kIdGrayLevel);
        return;
    case kIdSetColor: {
        // Work on copies: when the user cancels, both the sample and the choice between gray and
        // colour stay as they were.
        int16_t theRed = mSampleRed;
        int16_t theGreen = mSampleGreen;
        int16_t theBlue = mSampleBlue;
        if (ChooseStampColor(mDialogWindow, theRed, theGreen, theBlue)) {
            CheckPair(kIdColor, kIdGrey);
            SetSampleColor(theRed, theGreen, theBlue);
        }
        return;
    }
    case kIdAll:
        CheckPair(kIdAll, kIdRange);
        return;
    case kIdRange:
    case kIdStartPage:
    case kIdEndPage:
        // Touching either page field is taken as choosing a range, so the typed pages are not
        // ignored in favour of All.
        CheckPair(kIdRange, kIdAll);
        return;
    default:
        break;
    }

    if (theSingle) {
        switch (inId) {
        case kIdEveryPage:
        case kIdEvenPages:
        case kIdOddPages:
            SetChecked(kIdEveryPage, inId == kIdEveryPage);
            SetChecked(kIdEvenPages, inId == kIdEvenPages);
            SetChecked(kIdOddPages, inId == kIdOddPages);
            return;
        case kIdClear: {
            // Only the controls go back to the defaults. The stamp item itself changes when OK is
            // chosen, so Clear followed by Cancel leaves it alone.
            TStampItem theDefaults;
            ItemToControls(theDefaults, true);
            EnableControl(kIdOk, false);
            return;
        }
        default:
            return;
        }
    }

    switch (inId) {
    case kIdSave:
        // The same order as for OK: the current item and the margins go into the file first, and a
        // save that does not happen leaves the dialog open at item 0.
        SelectItem(-1, true, true);
        ReadMargins();
        if (SaveStampFile()) {
            Finish(kIdSave);
            return;
        }
        SelectItem(0, true, true);
        return;
    case kIdItemList: {
        const int32_t theSelection = ListGetSelection(mItemList);
        // With no row selected in the list, the current item is selected again. Otherwise the item
        // being left is saved before the new one is shown.
        SelectItem(theSelection != -1 ? theSelection : mCurrentIndex, false, true);
        return;
    }
    case kIdAdd:
        AddNewItem();
        return;
    case kIdDelete:
        DeleteSelectedItem();
        return;
    default:
        return;
    }
}

// Margins belong to the whole file, not to an item, so SelectItem does not save them. Call this
// before the file is saved or stamped.
void TStampDialog::ReadMargins()
{
    mStampFilePtr->SetTopMargin(GetControlInt(kIdTopMargin));
    mStampFilePtr->SetBottomMargin(GetControlInt(kIdBottomMargin));
    mStampFilePtr->SetLeftMargin(GetControlInt(kIdLeftMargin));
    mStampFilePtr->SetRightMargin(GetControlInt(kIdRightMargin));
}

bool TStampDialog::DoStamp()
{
    // File mode saves before it stamps. A refused or cancelled save returns here, before the
    // window is hidden, so the user can go on editing.
    if (mIsSingleStamp == 0 && !SaveStampFile())
        return false;
    if (mHostWindow != nullptr)
        AVWindowHide(mHostWindow);
    // The page is drawn clean before the run.
    if (AVDoc theActive = AVAppGetActiveDoc()) {
        if (AVPageView theView = AVDocGetPageView(theActive)) {
            AVPageViewInvalidateRect(theView, nullptr);
            AVPageViewDrawNow(theView);
        }
    }
    // Without a document the work ends here. In file mode the file has been saved by now, and the
    // dialog may finish.
    if (mPDDoc == nullptr)
        return true;
    // The last run's marks go as the run reaches each page (and from the rest at its end).
    TUndoMarksScope theMarks(mPDDoc);
    if (mIsSingleStamp != 0) {
        TProgress theProgress(GetNumStampPages(*mStampItemPtr, mPDDoc), 0, true);
        StampDocument(*mStampItemPtr, mPDDoc, kSingleTopMargin, kSingleBottomMargin, kSingleLeftMargin,
                      kSingleRightMargin, &theProgress);
        // Finish comes before the CanUndo test below, which must answer for this run and not for
        // marks left by the earlier one.
        theMarks.Finish();
        AlertNoTextNotices(mStampItemPtr->HadNoText());
        // A range past the document's end stamps nothing: the user is told, and
        // the earlier run's marks are gone as after any run.
        if (mStampItemPtr->HadNoText() == 0 && !CanUndo(mPDDoc)) {
            std::string theText = NoPageSelectedText(PageSelectionText(mStampItemPtr->GetStartPage(),
                                                                       mStampItemPtr->GetEndPage(),
                                                                       mStampItemPtr->GetPageParity()),
                                                     PDDocGetNumPages(mPDDoc)) +
                                  "; nothing was stamped.";
            // The message begins with the range text, so its first letter is raised. The cast
            // matters because toupper is undefined for negative char values.
            theText[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(theText[0])));
            AVAlert(ALERT_CAUTION, theText.c_str(), "OK", nullptr, nullptr, false);
        }
    } else {
        {
            TProgress theProgress(mStampFilePtr->GetNumStampPages(mPDDoc), 0, true);
            mStampFilePtr->StampDocument(mPDDoc, &theProgress);
            // The marks are settled before CountMarkedPages counts them, and the block ends the
            // progress display before the status is shown.
            theMarks.Finish();
        }
        TString theFileName;
        mStampFilePtr->GetFileName(theFileName);
        ShowRunStatus(PagesStampedText(CountMarkedPages(mPDDoc), PDDocGetNumPages(mPDDoc), theFileName.GetText()));
    }
    return true;
}

// ---------------------------------------------------------------------------
// File mode

void TStampDialog::SelectItem(int32_t inIndex, bool inFocus, bool inSave)
{
    ORV_ASSERT(! mIsSingleStamp);
    // An index of -1 means no item. Choosing the current index again skips the exchange, so
    // unsaved edits stay in the controls.
    if (inIndex != mCurrentIndex) {
        // Saving comes first, while the controls still show the old item. Callers pass false when
        // that item is about to be deleted.
        if (inSave && mCurrentIndex != -1) {
            // The item keeps its type and every setting that has no control.
            TStampItem theItem;
            mStampFilePtr->GetItem(mCurrentIndex, theItem);
            ControlsToItem(theItem);
            mStampFilePtr->SetItem(mCurrentIndex, theItem);
            TString theName;
            GetControlText(kIdName, theName);
            // The row takes the name from the control, so a renamed item shows its new name in the
            // list.
            ListReplaceString(mItemList, mCurrentIndex, theName.GetText());
        }
        const int32_t theCount = mStampFilePtr->GetNumItems();
        int32_t theIndex = inIndex;
        if (theIndex >= 0 && theCount > 0) {
            // After the last of three items is deleted, index 2 is past the end and becomes 1, the
            // new last item.
            if (theIndex > theCount - 1)
                theIndex = theCount - 1;
            EnableItemControls(true);
            TStampItem theItem;
            mStampFilePtr->GetItem(theIndex, theItem);
            ItemToControls(theItem, inFocus);
        } else {
            ClearItemControls();
            EnableItemControls(false);
            theIndex = -1;
        }
        // Set only after the exchange: until then the index must name the item whose edits the
        // controls hold.
        mCurrentIndex = theIndex;
        if (inFocus)
            FocusAndSelectAll(kIdName);
    }
    // Done even when the index did not change, so the highlighted row and the Delete button agree
    // with mCurrentIndex.
    ListSetSelection(mItemList, mCurrentIndex);
    EnableControl(kIdDelete, !(mCurrentIndex == -1 || mStampFilePtr->GetNumItems() == 0));
}

void TStampDialog::ClearItemControls()
{
    const TString theEmpty;
    for (const int16_t theId : {kIdName, kIdText, kIdSize, kIdGrayLevel, kIdStartPage, kIdEndPage})
        SetControlText(theId, theEmpty);
    // These go with the controls, so that TakeControlText cannot return the text of the item just
    // left.
    mFullName = mShownName = mFullText = mShownText = theEmpty;
    SetScrollRange(mDialogWindow, kIdGrayBar, 0, 0, 100);
    SetChecked(kIdAll, 0);
    SetChecked(kIdRange, 0);
    ComboSetSelection(kIdPosition, 1);
    // Row 3 is "Center", the row that ItemToControls shows for a stored 0.
    ComboSetSelection(kIdJustification, 3);
    ComboSetSelection(kIdLayer, 1);
}

void TStampDialog::EnableItemControls(bool inFlag)
{
    // Off while no item is selected, so nothing can be typed that belongs to no item.
    for (const int16_t theId : kItemControls)
        EnableControl(theId, inFlag);
}

void TStampDialog::FillItemList()
{
    // Rows are added in file order because a row number is used directly as an item index. Expects
    // an empty list.
    for (int32_t i = 0; i < mStampFilePtr->GetNumItems(); ++i) {
        TStampItem theItem;
        mStampFilePtr->GetItem(i, theItem);
        ListAddString(mItemList, theItem.GetName().GetText());
    }
}

void TStampDialog::AddNewItem()
{
    // The count before the addition is the new item's index: with 3 items the new one is index 3
    // and the count shown becomes 4.
    const int32_t theCount = mStampFilePtr->GetNumItems();
    TStampItem theItem;
    // The file's table holds 500 items: a full file takes no more.
    if (!mStampFilePtr->AddItem(theItem)) {
        // Leaves before the list is touched, so rows and items still match.
        AlertNotice(kStampFileFullText);
        return;
    }
    ListAddString(mItemList, theItem.GetName().GetText());
    SetControlInt(kIdNumItems, theCount + 1);
    // This also saves the item edited until now, since it is still the current one.
    SelectItem(theCount, true, true);
    EnableControl(kIdOk, true);
}

void TStampDialog::DeleteSelectedItem()
{
    const int32_t theSelected = ListGetSelection(mItemList);
    if (theSelected == -1 || theSelected >= mStampFilePtr->GetNumItems())
        return;
    // Drops the current item without saving it. It also makes the later SelectItem see a change:
    // after deleting index 1 of 3, index 1 is selected again, and without this step the controls
    // would still show the deleted item.
    SelectItem(-1, false, false);
    mStampFilePtr->DeleteItem(theSelected);
    ListDeleteString(mItemList, theSelected);
    // The file is not left without items: deleting the only one puts a default item in its place.
    if (mStampFilePtr->GetNumItems() == 0) {
        TStampItem theItem;
        mStampFilePtr->AddItem(theItem);
        ListAddString(mItemList, theItem.GetName().GetText());
    }
    SelectItem(theSelected, false, false);
    SetControlInt(kIdNumItems, mStampFilePtr->GetNumItems());
}

namespace {

// Whether two paths name one file (through links and relative names alike).
bool IsSameFile(ASPathName inA, ASPathName inB)
{
    std::string theA, theB;
    for (auto [thePath, theText] : {std::pair<ASPathName, std::string*>{inA, &theA}, {inB, &theB}}) {
        char* theDisplay = ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), thePath);
        if (theDisplay != nullptr) {
            // The text is copied first because the display string must be given back with ASfree.
            theText->assign(theDisplay);
            ASfree(theDisplay);
        }
    }
    std::error_code theError;
    // Equal texts settle it without the disk. Otherwise the file system decides; the error_code
    // form does not throw and gives false when a path cannot be resolved, as for a file not yet
    // made.
    return theA == theB || std::filesystem::equivalent(theA, theB, theError);
}

}  // namespace

bool TStampDialog::MaySaveOverReadFile()
{
    const TStampFileReadReport& theReport = mStampFilePtr->GetReadReport();
    const int32_t theLost = theReport.mItemsInFile - theReport.mItemsRead;
    // With 120 items in the file and 100 read, 20 would be lost and the save is refused. At 0 the
    // save may go ahead.
    if (theLost <= 0)
        return true;
    TString theName;
    mStampFilePtr->GetFileName(theName);
    char theText[512];
    // snprintf stops at the buffer's size and ends the text, so a long file name shortens the
    // message and does not overrun it.
    std::snprintf(theText, sizeof(theText),
                  "The stamp file %s holds %ld items, but only the first %ld could be read: saving over it would "
                  "lose %ld %s. Choose another file to save the items to (Save As).",
                  theName.GetText(), static_cast<long>(theReport.mItemsInFile), static_cast<long>(theReport.mItemsRead),
                  static_cast<long>(theLost), theLost == 1 ? "item" : "items");
    AVAlert(ALERT_CAUTION, theText, "OK", nullptr, nullptr, false);
    return false;
}

bool TStampDialog::SaveStampFile()
{
    ORV_ASSERT(NULL != mStampFilePtr);
    // A file whose items were not all read is not saved over; the user chooses
    // another file instead (Save As).
    bool theToAnotherFile = false;
    if (mStampFilePtr->GetPathName() != nullptr) {
        if (MaySaveOverReadFile()) {
            mStampFilePtr->Save(false);  // counts as saved whatever Save reports
            return true;
        }
        theToAnotherFile = true;
    }
    ResetFileFilters();
    AddFileFilter("Text Files", "*.txt");
    ASPathName thePath = nullptr;
    // Any result but 0 ends the save with false, and the callers then keep the dialog open.
    if (ChooseFileToSave(TString("Save stamp file as:"), TString("StmpItms.txt"), &thePath, nullptr, true) != 0)
        return false;
    if (thePath == nullptr)
        return false;
    const THeldPath theHeldPath(thePath);
    // The user may pick the partly read file again in the save dialog, which would get round the
    // refusal above, so the choice is compared with the file that was read.
    if (theToAnotherFile && IsSameFile(thePath, mStampFilePtr->GetPathName())) {
        AVAlert(ALERT_CAUTION, "That is the stamp file the items were read from; it was not saved over.", "OK",
                nullptr, nullptr, false);
        return false;
    }
    mStampFilePtr->SaveAs(thePath, true);
    return true;
}

// ---------------------------------------------------------------------------
// Commands of the menus

void DoSingleStamp()
{
    // The dialog edits gDefaultStampItem itself, so the settings accepted with OK are there the
    // next time it opens. The nothrow form gives null only for failed memory; errors raised while
    // the dialog is built go to the handler.
    PDDoc theDoc = ActivePDDoc();
    DURING
        TStampDialog* theDialog = new (std::nothrow) TStampDialog(theDoc, gDefaultStampItem);
        if (theDialog != nullptr) {
            theDialog->SetCompletionProc(SingleStampDone);
            theDialog->Show();
        }
    HANDLER
        AlertErrorCode(ERRORCODE);
    END_HANDLER
}

// The result is not looked at: the preferences are written after OK and Cancel alike.
void SingleStampDone(int16_t inResult)
{
    (void)inResult;
    DURING
        SavePreferences();
    HANDLER
        // The preferences' own writes say what fails; nothing more is shown here.
    END_HANDLER
}

namespace {

void OpenStampFileDialog(ASPathName inPath)
{
    PDDoc theDoc = ActivePDDoc();
    TStampDialog* theDialog = new (std::nothrow) TStampDialog(theDoc, inPath);
    if (theDialog != nullptr)
        theDialog->Show();
}

}  // namespace

void DoNewStampFile()
{
    // A null path makes the constructor start a new file with one default item, and the first save
    // then asks for a name.
    OpenStampFileDialog(nullptr);
}

void DoEditStampFile()
{
    ResetFileFilters();
    AddFileFilter("Text Files", "*.txt");
    ASPathName thePath = nullptr;
    // Cancelling the choice must end here: a null path passed on would open the dialog for a new
    // file.
    if (ChooseFile(&thePath) != 0 || thePath == nullptr)
        return;
    // The dialog's stamp file keeps its own copy of the path name.
    const THeldPath theHeldPath(thePath);
    OpenStampFileDialog(thePath);
}
