// The platform's dialog windows on their own: the notifications that program and
// user changes produce, radio groups, scroll ranges, the queue and the headless
// input, brushes and the colour chooser queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pdialog.h"
#include "platform/pheadless.h"

namespace {

// Exercises the platform's dialog layer without a screen: tests create a dialog from a shared
// control table, act as the program or as the user, and compare the notifications that arrive.
// RecordingProc is the dialog procedure for all of these dialogs and turns commands, scroll
// requests and close requests into entries of the global gEvents. Because that list outlives a
// test, it has to be cleared before the action being measured. Most tests use the PlatformDialog
// fixture, while those on window lifetime, owners, colours and brushes stand alone.
struct TEvent {
    uint32_t mMessage;
    int mId;
    // The notification code of a command or the request code of a scroll message; 0 for a close.
    uint16_t mCode;
};

// Global because the dialog procedure is a plain function with no access to the fixture.
std::vector<TEvent> gEvents;
// Null except during the painting test, so elsewhere the static colour message is answered with 0.
PBrush gSampleBrush = nullptr;

// Records and does nothing else: it never moves the focus, a scroll bar or a radio button, and
// never destroys the dialog. Whatever state the tests see after a user action is therefore the
// platform's own doing.
intptr_t RecordingProc(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    (void)inWindow;
    switch (inMessage) {
    case kPMInitDialog:
        return 1;
    case kPMCommand:
        // Commands carry the control's id in the low word and the notification code in the high
        // word.
        gEvents.push_back({inMessage, PLowWord(inWParam), PHighWord(inWParam)});
        return 1;
    case kPMHScroll:
        // Scroll messages are packed differently: the low word is the request, and the control is
        // known only by the window handle in the last parameter.
        gEvents.push_back({inMessage, PGetDlgCtrlID(reinterpret_cast<PWindow>(inLParam)), PLowWord(inWParam)});
        return 1;
    case kPMClose:
        gEvents.push_back({inMessage, 0, 0});
        return 0;
    case kPMCtlColorStatic:
        // Only control 20 is given a brush, so the painting test can use another static control as
        // its counterexample.
        return PGetDlgCtrlID(reinterpret_cast<PWindow>(inLParam)) == 20 ? reinterpret_cast<intptr_t>(gSampleBrush) : 0;
    default:
        return 0;
    }
}

// The order is part of the tests. Control 1 comes first and so gets the initial focus. A radio
// group runs from one group flag to the next: 10 and 19 form one, and the flag on label 13 starts
// another with 25 and 30. Control 30 is the one radio button that is not automatic, and 16 differs
// from combo box 15 by the entries-only flag.
const PControlTemplate kControls[] = {
    {1, PControlKind::kDefPushButton, "OK", 0, 0, 10, 10, kPStyleTabStop, nullptr},
    {2, PControlKind::kPushButton, "Cancel", 0, 0, 10, 10, kPStyleTabStop, nullptr},
    {3, PControlKind::kEdit, "", 0, 0, 10, 10, kPStyleTabStop | kPStyleMultiLine, nullptr},
    {9, PControlKind::kEdit, "", 0, 0, 10, 10, kPStyleTabStop | kPStyleDigitsOnly, nullptr},
    {10, PControlKind::kAutoRadioButton, "A", 0, 0, 10, 10, kPStyleTabStop | kPStyleGroup, nullptr},
    {19, PControlKind::kAutoRadioButton, "B", 0, 0, 10, 10, kPStyleTabStop, nullptr},
    {13, PControlKind::kLabel, "Black", 0, 0, 10, 10, kPStyleGroup, nullptr},
    {25, PControlKind::kAutoRadioButton, "C", 0, 0, 10, 10, kPStyleTabStop, nullptr},
    {30, PControlKind::kRadioButton, "D", 0, 0, 10, 10, kPStyleTabStop, nullptr},
    {15, PControlKind::kComboBox, "", 0, 0, 10, 10, kPStyleTabStop, nullptr},
    {41, PControlKind::kListBox, "", 0, 0, 10, 10, kPStyleTabStop | kPStyleNotify, nullptr},
    {12, PControlKind::kScrollBar, "", 0, 0, 10, 10, kPStyleHorizontal, nullptr},
    {20, PControlKind::kStatic, "", 0, 0, 10, 10, 0, nullptr},
    {16, PControlKind::kComboBox, "", 0, 0, 10, 10, kPStyleTabStop | kPStyleEntriesOnly, nullptr},
};
// Has no system menu, so a user's close arrives as the cancel command.
const PDialogTemplate kTemplate = {99, "Test", 100, 100, "MS Sans Serif", 8, kPDialogCaption, kControls,
                                   static_cast<int>(std::size(kControls))};
// The same controls with a system menu, so a user's close arrives as kPMClose instead.
const PDialogTemplate kClosable = {98, "Closable", 100, 100, "MS Sans Serif", 8, kPDialogCaption | kPDialogSysMenu,
                                   kControls, static_cast<int>(std::size(kControls))};

class PlatformDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops what an earlier test left behind; the second clear below drops what creating and
        // showing the dialog sent, so a test counts from zero.
        gEvents.clear();
        mDialog = PCreateDialog(&kTemplate, nullptr, RecordingProc, 0);
        ASSERT_NE(mDialog, nullptr);
        PShowWindow(mDialog, true);
        gEvents.clear();
    }
    void TearDown() override
    {
        PDestroyWindow(mDialog);
        // The input source may hold references to locals of a test body that has already returned,
        // so it must be gone before another message loop could call it.
        PGetHeadlessBackend().SetInputSource(nullptr);
        PClearColorAnswers();
    }
    PWindow Item(int inId) { return PGetDlgItem(mDialog, inId); }
    // Ids of the commands alone, in order of arrival; scroll and close events are left out, and
    // the codes are ignored.
    std::vector<int> CommandIds() const
    {
        std::vector<int> theIds;
        for (const TEvent& theEvent : gEvents) {
            if (theEvent.mMessage == kPMCommand)
                theIds.push_back(theEvent.mId);
        }
        return theIds;
    }

    PWindow mDialog = nullptr;
};

TEST_F(PlatformDialog, InitialFocusGoesToFirstTabStopWithoutButtonNotification)
{
    EXPECT_EQ(PGetFocus(), Item(1));
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(PlatformDialog, ProgramTextOfAnEditNotifiesButComboAndListSelectionsDoNot)
{
    PSetWindowText(Item(3), "abc");
    // Setting the text as a whole gives one change notification, not one for each character.
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0].mId, 3);
    EXPECT_EQ(gEvents[0].mCode, kPENChange);

    gEvents.clear();
    PComboAddString(Item(15), "Top");
    PComboAddString(Item(15), "Bottom");
    EXPECT_TRUE(PComboSetCurSel(Item(15), 1));
    EXPECT_EQ(PGetWindowTextString(Item(15)), "Bottom");
    PListAddString(Item(41), "one");
    PListSetCurSel(Item(41), 0);
    PButtonSetCheck(Item(10), true);
    PSetWindowText(Item(13), "label");  // a label never notifies
    EXPECT_TRUE(gEvents.empty());

    // Index 5 is past the two entries. The call fails and also clears the earlier selection and
    // its text, rather than leaving Bottom in place.
    EXPECT_FALSE(PComboSetCurSel(Item(15), 5));
    EXPECT_EQ(PComboGetCurSel(Item(15)), -1);
    EXPECT_EQ(PGetWindowTextString(Item(15)), "");
}

TEST_F(PlatformDialog, FocusMovesNotifyBothEditsAndStayQuietForPlainButtons)
{
    PSetFocus(Item(3));
    PSetFocus(Item(9));
    PSetFocus(Item(2));
    // Leaving 9 for the button: only the edit tells.
    ASSERT_EQ(gEvents.size(), 4u);
    // The focus starts on button 1, which leaves silently. Going from 3 to 9 gives two events,
    // first the loss and then the gain.
    const uint16_t theCodes[] = {kPENSetFocus, kPENKillFocus, kPENSetFocus, kPENKillFocus};
    const int theIds[] = {3, 3, 9, 9};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gEvents[i].mCode, theCodes[i]) << i;
        EXPECT_EQ(gEvents[i].mId, theIds[i]) << i;
    }
    EXPECT_EQ(PGetFocus(), Item(2));
}

TEST_F(PlatformDialog, UserTypingFocusesReplacesAndFiltersByStyle)
{
    PSetWindowText(Item(3), "old text");
    gEvents.clear();
    ASSERT_TRUE(PUserType(Item(3), "line 1\nline 2"));
    // The multi-line edit stores a typed line feed as a carriage return and line feed pair.
    EXPECT_EQ(PGetWindowTextString(Item(3)), "line 1\r\nline 2");
    EXPECT_EQ(CommandIds(), (std::vector<int>{3, 3}));  // focus, then one change
    // Unfit characters are dropped one by one; the typing as a whole still succeeds.
    ASSERT_TRUE(PUserType(Item(9), "1a2-3"));
    EXPECT_EQ(PGetWindowTextString(Item(9)), "123");

    // Typing into a combo box's field leaves no entry selected.
    PComboAddString(Item(15), "Top");
    PComboSetCurSel(Item(15), 0);
    ASSERT_TRUE(PUserType(Item(15), "Middle"));
    EXPECT_EQ(PComboGetCurSel(Item(15)), -1);
    EXPECT_EQ(PGetWindowTextString(Item(15)), "Middle");

    PEnableWindow(Item(3), false);
    EXPECT_FALSE(PUserType(Item(3), "x"));
    EXPECT_FALSE(PUserType(Item(1), "x"));  // not an edit
}

TEST_F(PlatformDialog, AutomaticRadioButtonsUncheckTheirGroupOnlyAndProgramRadiosStay)
{
    // Checks set by the program send no command, so the list at the end holds the two clicks
    // alone.
    PButtonSetCheck(Item(10), true);
    PButtonSetCheck(Item(25), true);
    ASSERT_TRUE(PUserClick(Item(19)));
    EXPECT_TRUE(PButtonGetCheck(Item(19)));
    EXPECT_FALSE(PButtonGetCheck(Item(10)));
    EXPECT_TRUE(PButtonGetCheck(Item(25)));  // another group, behind the label
    ASSERT_TRUE(PUserClick(Item(30)));
    EXPECT_FALSE(PButtonGetCheck(Item(30)));  // checked by the program only
    EXPECT_EQ(CommandIds(), (std::vector<int>{19, 30}));
}

TEST_F(PlatformDialog, ClickOnADisabledButtonIsRefused)
{
    PEnableWindow(Item(1), false);
    EXPECT_FALSE(PUserClick(Item(1)));
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(PlatformDialog, UserSelectionNotifiesAndIndexesAreChecked)
{
    PComboAddString(Item(15), "Top");
    PComboAddString(Item(15), "Bottom");
    PListAddString(Item(41), "a");
    PListAddString(Item(41), "b");
    // With two entries, 2 is the first index out of range. Refused selections do not even move the
    // focus: the five events counted below all come from the two accepted ones.
    EXPECT_FALSE(PUserSelect(Item(15), 2));
    EXPECT_FALSE(PUserSelect(Item(41), -1));
    ASSERT_TRUE(PUserSelect(Item(15), 1));
    EXPECT_EQ(PGetWindowTextString(Item(15)), "Bottom");
    ASSERT_TRUE(PUserSelect(Item(41), 1));
    EXPECT_EQ(PListGetCurSel(Item(41)), 1);
    ASSERT_EQ(gEvents.size(), 5u);
    EXPECT_EQ(gEvents[0].mCode, kPCBNSetFocus);
    EXPECT_EQ(gEvents[1].mCode, kPCBNSelChange);
    EXPECT_EQ(gEvents[2].mCode, kPCBNKillFocus);
    EXPECT_EQ(gEvents[3].mCode, kPLBNSetFocus);
    EXPECT_EQ(gEvents[4].mCode, kPLBNSelChange);
}

// What is typed into an entries-only combo box stays while the user is in it;
// once the focus goes on, the field holds an entry again. A plain combo keeps
// any text.
TEST_F(PlatformDialog, AnEntriesOnlyComboLeftWithOtherTextShowsAnEntryAgain)
{
    for (int theId : {15, 16}) {
        PComboAddString(Item(theId), "Top");
        PComboAddString(Item(theId), "Bottom");
        PComboSetCurSel(Item(theId), 1);
    }
    struct TCase {
        int mId;
        const char* mTyped;
        const char* mKept;
        int mSelection;
    };
    // The rows run in turn on the same dialog and build on each other: the empty text in the third
    // row falls back to Top only because the second row selected it.
    const TCase theCases[] = {
        {16, "Banana", "Bottom", 1},  // not an entry: the one chosen before
        {16, "top", "Top", 0},        // an entry in other case: that entry
        {16, "", "Top", 0},
        {15, "Banana", "Banana", -1},
    };
    for (const TCase& theCase : theCases) {
        ASSERT_TRUE(PUserType(Item(theCase.mId), theCase.mTyped));
        EXPECT_EQ(PGetWindowTextString(Item(theCase.mId)), theCase.mTyped) << theCase.mTyped;
        // Typing sends its own notifications, so they are dropped here to make the focus loss the
        // first event.
        gEvents.clear();
        PUserFocus(Item(1));
        EXPECT_EQ(PGetWindowTextString(Item(theCase.mId)), theCase.mKept) << theCase.mTyped;
        EXPECT_EQ(PComboGetCurSel(Item(theCase.mId)), theCase.mSelection) << theCase.mTyped;
        // The dialog hears the focus leave, with the entry already in the field.
        ASSERT_FALSE(gEvents.empty());
        EXPECT_EQ(gEvents.front().mCode, kPCBNKillFocus);
    }
    // With no entry chosen yet, a text that names none leaves the field empty.
    PComboResetContent(Item(16));
    PComboAddString(Item(16), "Left");
    ASSERT_TRUE(PUserType(Item(16), "Middle"));
    PUserFocus(Item(1));
    EXPECT_EQ(PGetWindowTextString(Item(16)), "");
    EXPECT_EQ(PComboGetCurSel(Item(16)), -1);
}

TEST_F(PlatformDialog, ListDeleteAndInsertKeepTheSelectionOnItsEntry)
{
    for (const char* theText : {"a", "b", "c"})
        PListAddString(Item(41), theText);
    PListSetCurSel(Item(41), 2);
    // The selection follows c: deleting a moves it from 2 to 1, and inserting z in front moves it
    // back to 2. Deleting c itself leaves no selection, and the list is then z, b.
    PListDeleteString(Item(41), 0);
    EXPECT_EQ(PListGetCurSel(Item(41)), 1);
    PListInsertString(Item(41), 0, "z");
    EXPECT_EQ(PListGetCurSel(Item(41)), 2);
    PListDeleteString(Item(41), 2);
    EXPECT_EQ(PListGetCurSel(Item(41)), -1);
    EXPECT_EQ(PListGetString(Item(41), 1), "b");
}

TEST_F(PlatformDialog, ScrollBarKeepsItsPositionInRangeAndUserScrollsSendRequests)
{
    // A position beyond the range is moved to the nearest end: 150 becomes 100, and -4 below
    // becomes 0.
    PScrollSetInfo(Item(12), 0, 100, 1, 150, true);
    EXPECT_EQ(PScrollGetPos(Item(12)), 100);
    PScrollSetPos(Item(12), -4, true);
    EXPECT_EQ(PScrollGetPos(Item(12)), 0);

    // One drag of the thumb gives three requests: tracking, the final position and the end of
    // scrolling.
    ASSERT_TRUE(PUserScroll(Item(12), kPSBThumbPosition, 500));
    ASSERT_EQ(gEvents.size(), 3u);
    EXPECT_EQ(gEvents[0].mCode, kPSBThumbTrack);
    EXPECT_EQ(gEvents[1].mCode, kPSBThumbPosition);
    EXPECT_EQ(gEvents[2].mCode, kPSBEndScroll);
    EXPECT_EQ(PScrollGetPos(Item(12)), 0);  // the dialog moves the bar, not the platform
}

TEST_F(PlatformDialog, KeysPressTheDefaultButtonAndCancel)
{
    ASSERT_TRUE(PUserKey(mDialog, kPKeyReturn));
    ASSERT_TRUE(PUserKey(mDialog, kPKeyEscape));
    EXPECT_EQ(CommandIds(), (std::vector<int>{1, 2}));
    // Without a system menu, closing is the cancel key.
    gEvents.clear();
    ASSERT_TRUE(PUserClose(mDialog));
    EXPECT_EQ(CommandIds(), (std::vector<int>{2}));
    // The key works through the cancel button, so disabling the button makes the key fail too.
    PEnableWindow(Item(2), false);
    EXPECT_FALSE(PUserKey(mDialog, kPKeyEscape));
}

TEST_F(PlatformDialog, PaintingAsksTheDialogForStaticBrushes)
{
    // Must be set before painting, since RecordingProc hands it out when the platform asks about
    // control 20.
    gSampleBrush = PCreateSolidBrush(PRGB(255, 0, 0));
    PInvalidateControl(Item(20), true);
    PPaintInvalidControls();
    EXPECT_EQ(PGetPaintedColor(Item(20)), PRGB(255, 0, 0));
    EXPECT_EQ(PGetPaintedColor(Item(13)), kPNoColor);
    PDeleteBrush(gSampleBrush);
    // Keeps the procedure from handing out the deleted brush in a later test.
    gSampleBrush = nullptr;
}

TEST_F(PlatformDialog, HeadlessInputRunsFromTheSourceThenClosesTheDialog)
{
    int theCalls = 0;
    // Returning true means that some input was given; false means that the source has run dry.
    PGetHeadlessBackend().SetInputSource([&] {
        ++theCalls;
        if (theCalls == 1)
            return PUserClick(PGetDlgItem(mDialog, 19));
        return false;
    });
    PMsg theMessage;
    ASSERT_TRUE(PGetMessage(&theMessage));
    EXPECT_EQ(theMessage.mMessage, kPMNull);
    EXPECT_TRUE(PButtonGetCheck(Item(19)));
    // No more input: the user closes the dialog (cancel key here), and once it
    // does not go away the backend gives up.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PGetMessage(&theMessage));
    // The procedure ignores the cancel command, so the dialog stays through three attempts, and
    // the fourth call ends the loop. That gives the three 2s after the click on 19.
    EXPECT_FALSE(PGetMessage(&theMessage));
    EXPECT_EQ(CommandIds(), (std::vector<int>{19, 2, 2, 2}));
}

TEST(PlatformWindows, PostedMessagesGoBeforeInputAndQuitEndsTheLoop)
{
    PPostMessage(nullptr, kPMUser, 7, 0);
    PPostQuitMessage();
    PMsg theMessage;
    // The quit was posted before this call, yet the waiting message is still delivered first.
    ASSERT_TRUE(PGetMessage(&theMessage));
    EXPECT_EQ(theMessage.mMessage, kPMUser);
    EXPECT_FALSE(PGetMessage(&theMessage));
    // No dialog and no input: nothing will ever come.
    EXPECT_FALSE(PGetMessage(&theMessage));
}

TEST(PlatformWindows, DestroyedWindowsAreForgottenAndCloseBoxSendsClose)
{
    gEvents.clear();
    PWindow theDialog = PCreateDialog(&kClosable, nullptr, RecordingProc, 0);
    PShowWindow(theDialog, true);
    PWindow theEdit = PGetDlgItem(theDialog, 3);
    PSetFocus(theEdit);
    ASSERT_TRUE(PUserClose(theDialog));
    ASSERT_FALSE(gEvents.empty());
    // The last event is checked, not the first, because focusing the edit has already recorded a
    // command.
    EXPECT_EQ(gEvents.back().mMessage, kPMClose);
    PDestroyWindow(theDialog);
    EXPECT_FALSE(PIsWindow(theDialog));
    // Destroying the dialog takes its controls along, and the focus that was on one of them
    // becomes null.
    EXPECT_FALSE(PIsWindow(theEdit));
    EXPECT_EQ(PGetFocus(), nullptr);
    PSetWindowText(theEdit, "ignored");  // a dead handle changes nothing and does not crash
    EXPECT_EQ(PGetDlgItem(theDialog, 3), nullptr);
    EXPECT_EQ(PCreateDialog(nullptr, nullptr, RecordingProc, 0), nullptr);
}

// A modal dialog disables its owner: the user still works in the dialog, and only
// a disabled or hidden dialog (or control) refuses the input.
TEST(PlatformWindows, DisabledOwnerLeavesItsDialogReachable)
{
    gEvents.clear();
    PWindow theOwner = PCreateMainWindow("owner");
    PWindow theDialog = PCreateDialog(&kClosable, theOwner, RecordingProc, 0);
    ASSERT_NE(theDialog, nullptr);
    PShowWindow(theDialog, true);
    PEnableWindow(theOwner, false);
    // The combo box needs an entry before the user can select index 0.
    PComboAddString(PGetDlgItem(theDialog, 15), "one");
    PScrollSetInfo(PGetDlgItem(theDialog, 12), 0, 10, 1, 0, true);
    gEvents.clear();
    EXPECT_TRUE(PUserClick(PGetDlgItem(theDialog, 2)));
    EXPECT_TRUE(PUserType(PGetDlgItem(theDialog, 3), "typed"));
    EXPECT_TRUE(PUserSelect(PGetDlgItem(theDialog, 15), 0));
    EXPECT_TRUE(PUserScroll(PGetDlgItem(theDialog, 12), kPSBLineDown, 0));
    EXPECT_TRUE(PUserFocus(PGetDlgItem(theDialog, 1)));
    EXPECT_FALSE(gEvents.empty());

    PEnableWindow(theDialog, false);
    gEvents.clear();
    // The button itself is still enabled; the refusal comes from the dialog around it.
    EXPECT_FALSE(PUserClick(PGetDlgItem(theDialog, 2)));
    EXPECT_FALSE(PUserType(PGetDlgItem(theDialog, 3), "refused"));
    EXPECT_TRUE(gEvents.empty());
    // Enabled again so that being hidden is the only reason left for the next refusal.
    PEnableWindow(theDialog, true);
    PShowWindow(theDialog, false);
    EXPECT_FALSE(PUserClick(PGetDlgItem(theDialog, 2)));
    EXPECT_TRUE(gEvents.empty());

    PDestroyWindow(theDialog);
    PDestroyWindow(theOwner);
}

TEST(PlatformColorChooser, AnswersFromTheQueueAndCancelsWhenEmpty)
{
    uint32_t theCustom[16] = {};
    uint32_t theColor = PRGB(1, 2, 3);
    PQueueColorAnswer(PRGB(10, 20, 30));
    PQueueColorCancel();
    EXPECT_TRUE(PChooseColor(nullptr, &theColor, theCustom));
    EXPECT_EQ(theColor, PRGB(10, 20, 30));
    EXPECT_FALSE(PChooseColor(nullptr, &theColor, theCustom));
    // The queued colour and the queued cancel are used up by now, so this call meets an empty
    // queue, which also counts as a cancel. Neither cancel changes theColor.
    EXPECT_FALSE(PChooseColor(nullptr, &theColor, theCustom));
    EXPECT_EQ(theColor, PRGB(10, 20, 30));
    // The chooser opens with the caller's current colour, here the one picked in the first call
    // and not the initial 1, 2, 3.
    EXPECT_EQ(PGetLastChooserStartColor(), PRGB(10, 20, 30));
}

TEST(PlatformBrushes, DeletedBrushesAreGoneAndUnknownOnesIgnored)
{
    // Compared with the count at the start, because other brushes may already exist.
    const int theBefore = PGetNumBrushes();
    PBrush theBrush = PCreateSolidBrush(PRGB(1, 2, 3));
    EXPECT_EQ(PGetBrushColor(theBrush), PRGB(1, 2, 3));
    PDeleteBrush(theBrush);
    // The second delete must not count again; otherwise the total would end one below theBefore.
    PDeleteBrush(theBrush);
    EXPECT_EQ(PGetBrushColor(theBrush), kPNoColor);
    EXPECT_EQ(PGetNumBrushes(), theBefore);
}

}  // namespace
