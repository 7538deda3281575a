// The dialog framework and the Stamp Parameters dialog in-process, with the plug-in
// code linked in over the host's tables: marker substitution, the control
// functions, the static dialog loop, the message routing and the lifecycle of a
// class-based dialog, and the single-stamp mapping between item and controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pdialog.h"
#include "platform/pheadless.h"
#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tdialog.h"
#include "stamp/plugin/tresources.h"
#include "stamp/plugin/tstampdialog.h"
#include "stamp/tstampitem.h"
#include "tests/support/testsupport.h"

using namespace orvtest;

namespace {

// Holds every result in order, not just the last, so comparing it with a list of one entry also
// proves that the completion procedure ran once.
std::vector<int16_t> gCompleted;

void RecordCompletion(int16_t inResult)
{
    gCompleted.push_back(inResult);
}

// Answers 1 to the init message and 0 to everything else, and does nothing itself, so the tests on
// mDialog see just what the framework functions change.
intptr_t QuietProc(PWindow, uint32_t inMessage, uintptr_t, intptr_t)
{
    return inMessage == kPMInitDialog ? 1 : 0;
}

// Control 7 carries the texts with markers, control 8 the texts and numbers to read and write. The
// id 99 must stay free, since a test uses it as a control that does not exist.
const PControlTemplate kMarkerControls[] = {
    {7, PControlKind::kLabel, "", 0, 0, 10, 10, kPStyleGroup, nullptr},
    {8, PControlKind::kEdit, "", 0, 0, 10, 10, kPStyleTabStop, nullptr},
};
// The last value is the number of entries in kMarkerControls and must change with the array; a
// test below counts two children in a window made from this template.
const PDialogTemplate kMarkerTemplate = {97, "Markers", 50, 50, "MS Sans Serif", 8, 0, kMarkerControls, 2};

class Framework : public ::testing::Test {
protected:
    // Prepares what the dialogs depend on in order: the host, the extension id that TDialog
    // receives, the main window that modal dialogs disable, and then the marker dialog.
    void SetUp() override
    {
        TestHostInit();
        if (gExtensionID == nullptr)
            gExtensionID = HostNewExtension("dialog tests");
        // Static, so one main window serves all tests of the process, while mDialog is made anew
        // for each.
        static PWindow theMain = PCreateMainWindow("tests");
        gMainWindow = theMain;
        HostSetMainWindow(theMain);
        gCompleted.clear();
        // Counted before mDialog is created, so after its destruction the number must be back at
        // this value.
        mBrushes = PGetNumBrushes();
        mDialog = PCreateDialog(&kMarkerTemplate, nullptr, QuietProc, 0);
    }
    // Checks each test for leftovers. A dialog that a test opens must be finished or destroyed in
    // that test, otherwise the window count, the brush count or the disabled main window shows up
    // here.
    void TearDown() override
    {
        // Has to go first, because mDialog would itself count among the dialogs that outlived the
        // test.
        PDestroyWindow(mDialog);
        // Removes the test's callback, so that a later dialog loop does not call it.
        PGetHeadlessBackend().SetInputSource(nullptr);
        PClearColorAnswers();
        EXPECT_EQ(PGetDialogs().size(), 0u) << "a dialog outlived its test";
        EXPECT_EQ(PGetNumBrushes(), mBrushes) << "a brush was not deleted";
        EXPECT_TRUE(PIsWindowEnabled(static_cast<PWindow>(gMainWindow)));
    }

    // The newest dialog the user works in, and its controls.
    static PWindow Active() { return PGetActiveDialog(); }
    // The dialog is looked up at each call. An input callback can therefore name a control of a
    // dialog that did not exist yet when the callback was set.
    static PWindow Item(int inId) { return PGetDlgItem(PGetActiveDialog(), inId); }
    static std::string Text(int inId) { return PGetWindowTextString(Item(inId)); }

    PWindow mDialog = nullptr;
    int mBrushes = 0;
};

// ---------------------------------------------------------------------------
// Markers

struct TMarkerCase {
    // One text before, the four replacements and the text after. The index in mTexts is the digit
    // of the marker, written as ^0 or %0. A null replacement leaves its marker standing, an empty
    // one removes it.
    const char* mBefore;
    const char* mTexts[4];
    std::string mAfter;
};

TEST_F(Framework, ReplaceMarkersFollowsEachMarkerAndStaysInItsRoom)
{
    const std::string theLong(250, 'a');
    const TMarkerCase theCases[] = {
        {"Version ^0^2\n^1", {"2.0", "Dec  9 1999", "", nullptr}, "Version 2.0\nDec  9 1999"},
        {"%3 and ^3 stay", {"x", "y", "z", nullptr}, "%3 and ^3 stay"},
        {"a%0b^0c%0", {"X", nullptr, nullptr, nullptr}, "aXbXcX"},
        {"%1^1", {nullptr, "Z", nullptr, nullptr}, "ZZ"},
        {"^0", {"^0^0", nullptr, nullptr, nullptr}, "^0^0"},  // its own marker is not replaced again
        {"gone:^2.", {nullptr, nullptr, "", nullptr}, "gone:."},
    };
    for (const TMarkerCase& theCase : theCases) {
        PSetWindowText(PGetDlgItem(mDialog, 7), theCase.mBefore);
        // Works on the control's text in place: the text is put into control 7, replaced there and
        // read back from the same control.
        ReplaceMarkers(mDialog, theCase.mTexts[0], theCase.mTexts[1], theCase.mTexts[2], theCase.mTexts[3]);
        EXPECT_EQ(PGetWindowTextString(PGetDlgItem(mDialog, 7)), theCase.mAfter) << theCase.mBefore;
    }
    // Long texts stay within 255 characters whatever the replacement.
    PSetWindowText(PGetDlgItem(mDialog, 7), (theLong + "%0").c_str());
    // The 250 letters leave room for 5 characters below the limit of 255, so of the 40 digits just
    // "01234" arrives. The replacement is cut, not refused.
    ReplaceMarkers(mDialog, "0123456789012345678901234567890123456789", nullptr, nullptr, nullptr);
    const std::string theResult = PGetWindowTextString(PGetDlgItem(mDialog, 7));
    EXPECT_EQ(theResult.size(), 255u);
    EXPECT_EQ(theResult.substr(250), "01234");
}

// ---------------------------------------------------------------------------
// Control functions

TEST_F(Framework, GetControlIntReadsASignedNumberFromTheFirstNineCharacters)
{
    // Leading white space uses up some of the nine characters: "  12345678" is cut to two blanks
    // and seven digits, so it reads 1234567. Reading stops at the first character that is no
    // digit, and a text without digits is 0. Nine digits give at most 999999999, which fits an
    // int32_t.
    const struct {
        const char* mText;
        int32_t mValue;
    } theCases[] = {{"42", 42},     {"  -7x", -7}, {"+5", 5},          {"", 0},         {"abc", 0},
                    {"\t9", 9},     {"-", 0},      {"1234567890123", 123456789}, {"  12345678", 1234567},
                    {"00012", 12}};
    for (const auto& theCase : theCases) {
        PSetWindowText(PGetDlgItem(mDialog, 8), theCase.mText);
        EXPECT_EQ(GetControlInt(mDialog, 8), theCase.mValue) << "\"" << theCase.mText << "\"";
    }
    SetControlInt(mDialog, 8, -120);
    EXPECT_EQ(PGetWindowTextString(PGetDlgItem(mDialog, 8)), "-120");
}

TEST_F(Framework, ControlTextsAreCutToTheControlsRoom)
{
    SetControlText(mDialog, 8, TString(std::string(600, 'y').c_str()));
    EXPECT_EQ(PGetWindowTextString(PGetDlgItem(mDialog, 8)).size(), static_cast<size_t>(kControlTextRoom));
    // Set directly, past SetControlText, so the control really holds more than the room and the
    // reading side has to cut on its own.
    PSetWindowText(PGetDlgItem(mDialog, 8), std::string(300, 'z').c_str());
    TString theText;
    GetControlText(mDialog, 8, theText);
    EXPECT_EQ(theText.GetLength(), kControlTextRoom);
    // Functions on a control that does not exist change nothing.
    SetControlText(mDialog, 99, TString("x"));
    // theText still holds the long text from above. Reading a missing control empties it, so a
    // caller does not take old text for the control's.
    GetControlText(mDialog, 99, theText);
    EXPECT_TRUE(theText.IsEmpty());
    EXPECT_EQ(GetControlInt(mDialog, 99), 0);
}

// ---------------------------------------------------------------------------
// Static dialogs

TEST_F(Framework, StaticDialogEndsOnTheFirstCommandOfAnyKind)
{
    // An edit's focus notification is a command too: typing into the text ends the
    // Stamp Parameters template run as a static dialog at once.
    PGetHeadlessBackend().SetInputSource([] {
        // Checked inside the callback because the main window is disabled just while the static
        // dialog runs; by the time RunStaticDialog returns it is enabled again.
        EXPECT_FALSE(PIsWindowEnabled(static_cast<PWindow>(gMainWindow)));
        return PUserType(Item(kIdText), "x");
    });
    // RunStaticDialog returns after the dialog has ended, so the input must come from the source
    // set before the call. The result is the id of the control whose command ended the dialog.
    EXPECT_EQ(RunStaticDialog(kStampParametersTemplate, nullptr, nullptr, nullptr, nullptr), kIdText);

    // A scroll ends the dialog as well, with the id of the scroll bar, though no button was
    // pressed.
    PGetHeadlessBackend().SetInputSource([] { return PUserScroll(Item(kIdGrayBar), kPSBLineDown, 0); });
    EXPECT_EQ(RunStaticDialog(kStampParametersTemplate, nullptr, nullptr, nullptr, nullptr), kIdGrayBar);

    PGetHeadlessBackend().SetInputSource([] { return PUserClick(Item(1)); });
    EXPECT_EQ(RunStaticDialog(kAboutTemplate, "2.0", "Dec  9 1999", "", nullptr), 1);

    // No input at all: the user closes the box with the cancel key.
    PGetHeadlessBackend().SetInputSource(nullptr);
    EXPECT_EQ(RunStaticDialog(kAboutTemplate, "2.0", "Dec  9 1999", "", nullptr), 2);
    EXPECT_EQ(RunStaticDialog(12345, nullptr, nullptr, nullptr, nullptr), 0);  // no such template
}

TEST(Resources, TemplatesAndBitmapAreComplete)
{
    // The counts, title, styles and sizes are fixed here, so a deliberate change to the resources
    // has to be repeated in this test.
    const PDialogTemplate* theStamp = FindDialogTemplate(kStampParametersTemplate);
    const PDialogTemplate* theAbout = FindDialogTemplate(kAboutTemplate);
    const PDialogTemplate* theFile = FindDialogTemplate(kParameterFileTemplate);
    ASSERT_TRUE(theStamp && theAbout && theFile);
    EXPECT_EQ(theStamp->mNumControls, 36);
    EXPECT_EQ(theAbout->mNumControls, 3);
    EXPECT_EQ(theFile->mNumControls, 55);
    EXPECT_EQ(std::string(theFile->mTitle), "Parameter File");
    // The two stamp templates differ in the system menu. The tests of closing below depend on it:
    // one sends a close message to the parameter file dialog, the other uses the cancel key on a
    // dialog without a close box.
    EXPECT_NE(theFile->mStyles & kPDialogSysMenu, 0u);
    EXPECT_EQ(theStamp->mStyles & kPDialogSysMenu, 0u);
    const PBitmap* theBitmap = FindBitmap(kAboutBitmap);
    ASSERT_NE(theBitmap, nullptr);
    EXPECT_EQ(theBitmap->mWidth, 191);
    EXPECT_EQ(theBitmap->mHeight, 223);
    EXPECT_EQ(theBitmap->mBitsPerPixel, 24);
    // A picture, not a blank: the stamp's ink and the paper are both there.
    bool theInk = false;
    bool thePaper = false;
    // Reads the pixels as one unbroken run of 3 bytes each, 191 * 223 in all, so the rows must
    // follow each other without padding. A row is 573 bytes, which is no multiple of 4.
    for (int i = 0; i < 191 * 223; ++i) {
        const uint8_t* p = theBitmap->mPixels + 3 * i;
        // One pixel in each range is enough: a strong first channel with two weak ones for the
        // ink, all three near 255 for the paper. A bitmap of a single colour cannot meet both.
        theInk = theInk || (p[0] > 150 && p[1] < 60 && p[2] < 70);
        thePaper = thePaper || (p[0] > 245 && p[1] > 245 && p[2] > 240);
    }
    EXPECT_TRUE(theInk && thePaper);
}

// ---------------------------------------------------------------------------
// Class-based dialogs

class TCountingDialog : public TDialog {
public:
    // The counter belongs to the test and the dialog holds just a pointer to it, so it must
    // outlive the dialog and can be read whatever becomes of the dialog.
    TCountingDialog(int* ioIdles) : TDialog(kAboutTemplate, gExtensionID, 0, 0), mIdles(ioIdles) {}
    void Idle() override { ++*mIdles; }

private:
    int* mIdles;
};

TEST_F(Framework, IdleRunsWhileRegisteredAndFinishUnregistersIt)
{
    int theIdles = 0;
    const size_t theBefore = HostIdleProcCount();
    // Made with new and not deleted here, because a finished dialog deletes itself. The pointer
    // must not be used after the click that finishes it.
    auto* theDialog = new TCountingDialog(&theIdles);
    theDialog->SetCompletionProc(RecordCompletion);
    theDialog->Show();
    EXPECT_TRUE(PIsWindowEnabled(static_cast<PWindow>(gMainWindow)));  // not the modal layer
    // The dialog is shown but not yet registered, so this run must not reach Idle. After StartIdle
    // each run adds one.
    HostRunIdleProcs();
    EXPECT_EQ(theIdles, 0);
    theDialog->StartIdle(0);
    EXPECT_EQ(HostIdleProcCount(), theBefore + 1);
    HostRunIdleProcs();
    HostRunIdleProcs();
    EXPECT_EQ(theIdles, 2);
    // OK (the default id 1) finishes a plain dialog.
    ASSERT_TRUE(PUserClick(Item(1)));
    EXPECT_EQ(gCompleted, std::vector<int16_t>{1});
    // Finishing has to remove the registration, otherwise the host's next idle run would call a
    // dialog that no longer exists.
    EXPECT_EQ(HostIdleProcCount(), theBefore);
    HostIdleProc(nullptr);  // no client data: nothing happens
}

// A completion procedure may open the next window at once; the finished dialog
// must not take that window with it when it deletes itself.
PWindow gOpenedByCompletion = nullptr;

// Opens a window while the finished dialog is still ending itself, which is the order of events
// the test below needs.
void OpenWindowOnCompletion(int16_t inResult)
{
    RecordCompletion(inResult);
    gOpenedByCompletion = PCreateDialog(&kMarkerTemplate, nullptr, QuietProc, 0);
}

TEST_F(Framework, WindowOpenedByTheCompletionProcedureOutlivesTheDialog)
{
    auto* theDialog = new TDialog(kAboutTemplate, gExtensionID, 0, 0);
    theDialog->SetCompletionProc(OpenWindowOnCompletion);
    theDialog->Show();
    // Cleared just before the click, so a window found afterwards was opened by this completion.
    gOpenedByCompletion = nullptr;
    ASSERT_TRUE(PUserClick(Item(1)));
    EXPECT_EQ(gCompleted, std::vector<int16_t>{1});
    ASSERT_NE(gOpenedByCompletion, nullptr);
    EXPECT_TRUE(PIsWindow(gOpenedByCompletion));
    // The controls are counted too, because a window could survive while its children were
    // destroyed.
    EXPECT_EQ(PGetChildren(gOpenedByCompletion).size(), 2u);
    // No dialog class looks after this window, so the test destroys it before TearDown counts the
    // dialogs.
    PDestroyWindow(gOpenedByCompletion);
}

// Scroll requests of a class-based dialog: line and page both move by one, the
// thumb counts only where it is released, the other requests move nothing.
TEST_F(Framework, ScrollRequestsMoveTheGrayBarByOneOrToTheReleasedThumb)
{
    struct TScrollCase {
        PScrollRequest mRequest;
        int mPosition;  // carried by the message
        int mExpected;  // from 50
        const char* mLevel;  // the gray level edit afterwards
    };
    // Each row starts from 50, so a step gives 49 or 51 and the page requests show no larger step.
    // The position 7 is carried by two requests, and just the released thumb takes it over; while
    // it is tracked, the bar stays at 50.
    const TScrollCase theCases[] = {
        {kPSBLineUp, 0, 49, "49"},       {kPSBPageUp, 0, 49, "49"},     {kPSBLineDown, 0, 51, "51"},
        {kPSBPageDown, 0, 51, "51"},     {kPSBThumbPosition, 7, 7, "7"}, {kPSBThumbTrack, 7, 50, "50"},
        {kPSBTop, 0, 50, "50"},          {kPSBBottom, 0, 50, "50"},     {kPSBEndScroll, 0, 50, "50"},
    };
    TStampItem theItem;
    theItem.SetGray(50);
    auto* theDialog = new TStampDialog(nullptr, &theItem);
    theDialog->Show();
    for (const TScrollCase& theCase : theCases) {
        SCOPED_TRACE(static_cast<int>(theCase.mRequest));
        // Sets the bar and the edit directly, so no row depends on the one before and a level of
        // "50" afterwards means that nothing was moved.
        PScrollSetPos(Item(kIdGrayBar), 50, false);
        PSetWindowText(Item(kIdGrayLevel), "50");
        // The message is built by hand to reach every request with a chosen position: the request
        // and the position share the first parameter, the handle of the bar is the second.
        PSendMessage(Active(), kPMHScroll, PMakeWParam(static_cast<uint16_t>(theCase.mRequest),
                                                       static_cast<uint16_t>(theCase.mPosition)),
                     reinterpret_cast<intptr_t>(Item(kIdGrayBar)));
        EXPECT_EQ(PScrollGetPos(Item(kIdGrayBar)), theCase.mExpected);
        EXPECT_EQ(Text(kIdGrayLevel), theCase.mLevel);
    }
    // The dialog has to be finished here, since TearDown expects no open dialog and an enabled
    // main window.
    ASSERT_TRUE(PUserClick(Item(kIdCancel)));
}

TEST_F(Framework, SingleStampDialogLivesFromShowToFinish)
{
    TStampItem theItem;
    // Taken before the dialog exists, so the checks compare with it and do not depend on what the
    // host already lists.
    const size_t theModeless = HostModelessDialogs().size();
    auto* theDialog = new TStampDialog(nullptr, &theItem);
    theDialog->SetCompletionProc(RecordCompletion);
    theDialog->Show();
    EXPECT_FALSE(PIsWindowEnabled(static_cast<PWindow>(gMainWindow)));  // layer 3: modal
    EXPECT_EQ(HostModelessDialogs().size(), theModeless + 1);
    EXPECT_EQ(PGetWindowTextString(Active()), "Stamp Parameters");
    EXPECT_EQ(PGetFocus(), Item(kIdText));
    // The cancel key (no close box on this template) is Cancel.
    ASSERT_TRUE(PUserClose(Active()));
    // A single 2 means that the dialog was cancelled and reported once. It must also have left the
    // host's list of modeless dialogs.
    EXPECT_EQ(gCompleted, std::vector<int16_t>{2});
    EXPECT_EQ(HostModelessDialogs().size(), theModeless);
}

TEST_F(Framework, CloseBoxOfTheParameterFileDialogIsCancel)
{
    // The cast picks the constructor: a bare nullptr could stand for the item as well as for the
    // path. Without a path the dialog starts a new file, as its title shows.
    auto* theDialog = new TStampDialog(nullptr, static_cast<ASPathName>(nullptr));
    theDialog->SetCompletionProc(RecordCompletion);
    theDialog->Show();
    EXPECT_EQ(PGetWindowTextString(Active()), "New Stamp File");
    EXPECT_EQ(PGetFocus(), Item(kIdName));
    int theStart = -1;
    int theEnd = -1;
    PEditGetSel(Item(kIdName), &theStart, &theEnd);
    EXPECT_EQ(theStart, 0);
    EXPECT_EQ(theEnd, 8);  // "New Item" selected for typing
    // Sends the close message itself and expects the same result, 2, as Cancel gives.
    PSendMessage(Active(), kPMClose, 0, 0);
    EXPECT_EQ(gCompleted, std::vector<int16_t>{2});
}

TEST_F(Framework, DeleteWithNoListEntrySelectedDoesNothing)
{
    auto* theDialog = new TStampDialog(nullptr, static_cast<ASPathName>(nullptr));
    theDialog->Show();
    // A new file starts with one entry, so two clicks make three, and the entry added last is the
    // current one with index 2.
    ASSERT_TRUE(PUserClick(Item(kIdAdd)));
    ASSERT_TRUE(PUserClick(Item(kIdAdd)));
    EXPECT_EQ(PListGetCount(Item(kIdItemList)), 3);
    EXPECT_EQ(theDialog->GetCurrentIndex(), 2);
    EXPECT_TRUE(PIsWindowEnabled(Item(kIdOk)));  // Add enables Stamp even without a document
    // Takes the selection away in the list alone; the dialog still has 2 as its current index.
    // Delete has to go by the list's selection, or it would remove an entry the user no longer
    // sees selected.
    PListSetCurSel(Item(kIdItemList), -1);
    ASSERT_TRUE(PUserClick(Item(kIdDelete)));
    EXPECT_EQ(PListGetCount(Item(kIdItemList)), 3);
    EXPECT_EQ(theDialog->GetCurrentIndex(), 2);
    ASSERT_TRUE(PUserClick(Item(kIdCancel)));
}

TEST_F(Framework, OkWithoutADocumentWritesTheItemWithoutStamping)
{
    TStampItem theItem;
    // Prepares values the controls cannot show, the font and text mode 2, next to values they can.
    // OK must write back what was changed and keep what could not be shown.
    theItem.SetText(TString("Old"));
    theItem.SetFont(TString("Comic Sans"));  // not one of the 14: the list shows no font
    theItem.SetTextMode(2);
    theItem.SetPosition(1);
    theItem.SetJustification(1);
    auto* theDialog = new TStampDialog(nullptr, &theItem);
    theDialog->SetCompletionProc(RecordCompletion);
    theDialog->Show();
    // No selected font and an empty text mode mean that the item's value is unknown to the lists.
    // After OK both must still be "Comic Sans" and 2, not an empty font or a first entry.
    EXPECT_EQ(PComboGetCurSel(Item(kIdFont)), -1);
    EXPECT_EQ(Text(kIdTextMode), "");
    ASSERT_TRUE(PUserType(Item(kIdText), "New\nline"));
    ASSERT_TRUE(PUserClick(Item(kIdEvenPages)));
    ASSERT_TRUE(PUserClick(Item(kIdRange)));
    ASSERT_TRUE(PUserType(Item(kIdStartPage), ""));
    ASSERT_TRUE(PUserType(Item(kIdEndPage), ""));
    // Typed names of no entry: once left, the fields show the item's own entries again.
    ASSERT_TRUE(PUserType(Item(kIdPosition), "Middle"));
    ASSERT_TRUE(PUserType(Item(kIdJustification), "x"));
    ASSERT_TRUE(PUserSelect(Item(kIdLayer), 1));
    // Return acts as OK, and without a document the result is still 1.
    ASSERT_TRUE(PUserKey(Active(), kPKeyReturn));
    EXPECT_EQ(gCompleted, std::vector<int16_t>{1});
    // The line feed typed above comes back as CR LF in the item.
    EXPECT_STREQ(theItem.GetText().GetText(), "New\r\nline");
    EXPECT_STREQ(theItem.GetFont().GetText(), "Comic Sans");
    EXPECT_EQ(theItem.GetTextMode(), 2);
    // Even pages are parity 1 and odd pages parity 2, as the next test shows. Choosing one of them
    // also sets the page increment to 2.
    EXPECT_EQ(theItem.GetPageParity(), 1);
    EXPECT_EQ(theItem.GetPageIncrement(), 2);
    EXPECT_EQ(theItem.GetWrap(), 1);
    EXPECT_EQ(theItem.GetStartPage(), 0);  // empty fields are page 1
    EXPECT_EQ(theItem.GetEndPage(), 0);
    EXPECT_EQ(theItem.GetPosition(), 1);
    EXPECT_EQ(theItem.GetJustification(), 1);
    EXPECT_EQ(theItem.GetUnderlay(), 1);
}

TEST_F(Framework, ItemToControlsShowsTheItemAndThePagesAsCountedFromOne)
{
    TStampItem theItem;
    theItem.SetText(TString("Shown"));
    // The item is in colour but has a gray level too. The dialog must show both: the sample is
    // painted in the RGB colour while the gray level and the bar stand at 35.
    theItem.SetGrayColorSpace(false);
    theItem.SetRGB(10, 20, 30);
    theItem.SetGray(35);
    // Start page 2 counts from 0 and is shown as "3". The end page -1 is no page index and is
    // shown unchanged, not as "0".
    theItem.SetStartPage(2);
    theItem.SetEndPage(-1);
    theItem.SetPosition(3);
    theItem.SetJustification(2);
    theItem.SetTextMode(1);
    theItem.SetPageParity(2);
    auto* theDialog = new TStampDialog(nullptr, &theItem);
    theDialog->Show();
    // The sample's colour is known just after painting, so the paint has to run before
    // PGetPaintedColor is asked.
    PPaintInvalidControls();
    EXPECT_EQ(PGetPaintedColor(Item(kIdSample)), PRGB(10, 20, 30));
    EXPECT_TRUE(PButtonGetCheck(Item(kIdColor)));
    EXPECT_FALSE(PButtonGetCheck(Item(kIdGrey)));
    EXPECT_EQ(Text(kIdGrayLevel), "35");
    EXPECT_EQ(PScrollGetPos(Item(kIdGrayBar)), 35);
    EXPECT_EQ(Text(kIdStartPage), "3");
    EXPECT_EQ(Text(kIdEndPage), "-1");
    EXPECT_TRUE(PButtonGetCheck(Item(kIdRange)));
    EXPECT_EQ(Text(kIdPosition), "Diagonal From Bottom Left");
    EXPECT_EQ(Text(kIdJustification), "Right");
    EXPECT_EQ(Text(kIdTextMode), "Outline");
    EXPECT_TRUE(PButtonGetCheck(Item(kIdOddPages)));
    EXPECT_EQ(PComboGetCount(Item(kIdCodes)), 35);
    EXPECT_EQ(PComboGetString(Item(kIdCodes), 0), "Page Number");

    // Thumb tracking moves nothing; a line up at the start stays at the start;
    // a scroll gives the gray level edit the focus with its text selected.
    PSendMessage(Active(), kPMHScroll, PMakeWParam(kPSBThumbTrack, 80), reinterpret_cast<intptr_t>(Item(kIdGrayBar)));
    EXPECT_EQ(PScrollGetPos(Item(kIdGrayBar)), 35);
    EXPECT_TRUE(PButtonGetCheck(Item(kIdColor)));
    // Released at 0, then one line up: the level stays "0" and does not become "-1". The one
    // selected character below is that "0".
    ASSERT_TRUE(PUserScroll(Item(kIdGrayBar), kPSBThumbPosition, 0));
    ASSERT_TRUE(PUserScroll(Item(kIdGrayBar), kPSBLineUp, 0));
    EXPECT_EQ(Text(kIdGrayLevel), "0");
    EXPECT_EQ(PGetFocus(), Item(kIdGrayLevel));
    int theStart = -1;
    int theEnd = -1;
    PEditGetSel(Item(kIdGrayLevel), &theStart, &theEnd);
    EXPECT_EQ(theStart, 0);
    EXPECT_EQ(theEnd, 1);

    // Cancel leaves the item as it was.
    ASSERT_TRUE(PUserClick(Item(kIdCancel)));
    // The scrolling above had already changed the dialog to gray 0. The item still has 35 and its
    // colour, so controls are copied to the item on OK and not while the user works.
    EXPECT_EQ(theItem.GetGray(), 35);
    EXPECT_FALSE(theItem.IsGrayColorSpace());
}

}  // namespace
