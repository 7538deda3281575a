// Controls: buttons, edits, combo and list boxes, scroll bars.
#include "platform/pdialogstate.h"

#include <algorithm>

using namespace pdialog;

// Reads and changes the state of controls, which lives in the fields of their window records. Each
// function resolves its handle through Live first, so a dead or null handle gives a neutral answer
// or does nothing. Setters store the new state and then call Changed; PEditReplaceSel also
// notifies with kPENChange. Combo and list boxes share mEntries and mCurSel, which is why the list
// getters simply forward to the combo ones.
bool PButtonGetCheck(PWindow inButton)
{
    PWindowRec* theButton = Live(inButton);
    return theButton != nullptr && theButton->mChecked;
}

void PButtonSetCheck(PWindow inButton, bool inCheck)
{
    PWindowRec* theButton = Live(inButton);
    // Setting the state it already has returns early, so Changed is called for real changes only.
    // No other button is touched, so a caller that checks one radio button must uncheck its
    // neighbours.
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
    // Offsets count bytes, and a negative or too large one means the end of the text. On a text of
    // five bytes, (0, -1) selects 0 to 5, and (4, 1) is stored as 1 to 4.
    const int theStart = (inStart < 0 || inStart > theLength) ? theLength : inStart;
    const int theEnd = (inEnd < 0 || inEnd > theLength) ? theLength : inEnd;
    theEdit->mSelStart = std::min(theStart, theEnd);
    theEdit->mSelEnd = std::max(theStart, theEnd);
    Changed(theEdit);
}

// Either output may be null; a dead edit reports an empty selection at 0.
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
    // Clamped again here because substr throws when its start lies past the end of the text.
    const size_t theStart = std::min(static_cast<size_t>(theEdit->mSelStart), theLength);
    const size_t theEnd = std::min(std::max(static_cast<size_t>(theEdit->mSelEnd), theStart), theLength);
    theEdit->mText = theEdit->mText.substr(0, theStart) + theText + theEdit->mText.substr(theEnd);
    // The selection collapses to a caret behind the new text: "abcdef" with 2 to 4 selected and
    // "X" inserted becomes "abXef" with the caret at 3.
    theEdit->mSelStart = theEdit->mSelEnd = static_cast<int>(theStart + theText.size());
    Changed(theEdit);
    // Comes last, when text and selection already agree, since the handler may read them or change
    // the edit again.
    Notify(theEdit, kPENChange);
}

// Appends without sorting and returns the index of the new entry, or -1 for a dead combo. The
// selection stays as it is.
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
    // mChosen follows mCurSel here and in PComboResetContent, so a selection set by code leaves no
    // older choice behind.
    theCombo->mChosen = theCombo->mCurSel;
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
    theCombo->mChosen = -1;
    theCombo->mText.clear();
    Changed(theCombo);
}

int PListAddString(PWindow inList, const char* inText)
{
    return PListInsertString(inList, -1, inText);
}

// A negative index appends, an index equal to the count does the same, and a larger one is refused
// with -1.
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
    // Keeps the same entry selected: with entry 2 selected, inserting at 1 moves the selection to
    // 3. No selection, -1, is below every valid index and stays.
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
    // Deleting the selected entry leaves nothing selected, while deleting one before it moves the
    // selection down: with 3 selected, deleting 1 gives 2.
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
    // An invalid index clears the selection and returns false, so passing -1 is the way to
    // deselect. Unlike the combo version, mText is left alone.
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
    // An inverted range collapses to its minimum: 10 to 5 is stored as 10 to 10. Range and page
    // are stored before the position because ClampPosition is given the bar itself.
    theBar->mMaximum = std::max(inMinimum, inMaximum);
    theBar->mPage = std::max(0, inPage);
    theBar->mPosition = ClampPosition(theBar, inPosition);
    if (inRedraw)
        theBar->mInvalid = true;
    Changed(theBar);
}

// Moves the position within the range stored by PScrollSetInfo. Without inRedraw the bar is not
// marked for painting, though Changed is still called.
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
