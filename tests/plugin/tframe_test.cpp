// The plug-in frame as a host meets it: the two-step handshake and the table
// versions it accepts, the menu items and their enable rules, the notifications,
// and the "CanEdit" refusal. The plug-in code is linked in and started through the
// host's loader exactly as the module would be.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/loader.h"
#include "platform/pchoosers.h"
#include "platform/pregistry.h"
#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tcommands.h"
#include "stamp/tundo.h"
#include "tests/support/testsupport.h"

using namespace orvtest;

namespace {

// The stamp file queued in the headless chooser, both where stamping is meant to succeed and where
// a disabled item must leave it untouched.
const std::string kStampFile = std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt";

// Needs a running host, because it passes on the core table from HostGetCoreHFT. TearDown calls it
// last, after the restart, so the imported globals come from the new host instead of staying as
// the test left them.
void PointTablesAtHost()
{
    PIImportNewestTables(HostGetCoreHFT());
}

// Used before and after each test, because a case may narrow or empty the offer of one table. The
// highest version in each list is the one ImportsEveryTableAtItsNewestVersionFromAFullHost expects
// to be imported.
void OfferDefaultVersions()
{
    HostSetOfferedVersions("AcroSupport", {0x20002});
    HostSetOfferedVersions("Cos", {0x20002});
    HostSetOfferedVersions("PDModel", {0x20003, 0x20002});
    HostSetOfferedVersions("AcroView", {0x20003, 0x20002});
    HostSetOfferedVersions("Win", {0x20002, 0x20001, 0x20000});
}

// Keeps the host's order, which lets a caller use back() to check that an item went in at the end
// of its menu.
std::vector<std::string> ItemNames(const char* inMenu)
{
    std::vector<std::string> theNames;
    for (AVMenuItem theItem : HostListMenuItems(inMenu))
        theNames.push_back(HostMenuItemName(theItem));
    return theNames;
}

// The text of one page (from 1) as pdftotext reads it.
std::string PageText(const std::string& inPdf, int inPage)
{
    const std::string thePage = std::to_string(inPage);
    // The same number for -f and -l limits the output to one page, and the final "-" sends the
    // text to standard output.
    TCommandResult theResult = RunCommand({"pdftotext", "-f", thePage, "-l", thePage, inPdf, "-"});
    // An EXPECT, because ASSERT needs a function returning void. After a failure the text is still
    // returned and the caller goes on.
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    return theResult.mStdout;
}

// Each test starts with a fresh viewer (no menus, no notifications, no views) and
// its own preferences folder.
class FrameTest : public ::testing::Test {
protected:
    // The restart comes first and the settings after it, so every test begins with the full offer,
    // editing allowed and the current handshake version, whatever the test before it did.
    void SetUp() override
    {
        TestHostInit();
        HostShutdown();
        HostInit();
        OfferDefaultVersions();
        HostSetCanEdit(true);
        HostSetHandshakeVersion(kHandshakeVersion);
        // Sends the preferences to the temporary folder, so a start in one test finds no file
        // written by another.
        PRegSetInstallFolder(mHome.Path());
        // A path still queued by an earlier test would otherwise answer the first file question of
        // this one.
        PGetHeadlessChooser().Clear();
    }
    // Undoes what a test may have changed in the host, which outlives the fixture. mHome still
    // exists while this runs, since members are destroyed after TearDown returns.
    void TearDown() override
    {
        PGetHeadlessChooser().Clear();
        OfferDefaultVersions();
        HostSetCanEdit(true);
        HostSetHandshakeVersion(kHandshakeVersion);
        PRegSetInstallFolder("");
        HostShutdown();
        HostInit();
        PointTablesAtHost();
    }

    // Runs the linked-in entry point through the host's loader. It returns 0 on success; tests
    // that expect a refusal ignore the return value and look at mStep in outResult, which names
    // the step that failed.
    ASErrorCode Start(TPlugInLoadResult* outResult = nullptr)
    {
        return StartPlugInMain(&PlugInMain, "Orvelle32.api", nullptr, outResult);
    }

    // The test for a host that cannot edit relies on the plug_ins folder not existing until the
    // plug-in writes its preferences.
    std::string PrefsPath() const { return mHome.File("plug_ins/Orvelle.pdf"); }

    // Stamps the active document through the plug-in's "Stamp Using File..." item.
    void StampActiveDocument()
    {
        // The path has to be queued before the item runs, because the headless chooser answers
        // from its queue.
        PGetHeadlessChooser().PushPath(kStampFile);
        // A failed ASSERT leaves this helper but not the calling test, which is why a caller that
        // depends on the marks checks CanUndo itself.
        ASSERT_EQ(HostExecuteMenuItemIfEnabled("KWEL:DoStampFile"), TMenuItemRun::kDone);
    }

    // GoogleTest builds a new fixture object for each test, so each one gets its own folder.
    TTempDir mHome;
};

}  // namespace

// ---- handshake and tables ----

struct TOfferCase {
    // One narrowed offer and its outcome. mImported and mExpected are read only when mRefusedAt is
    // null, so the refused cases can leave them as nullptr and 0.
    const char* mLabel;
    const char* mTable;
    std::vector<ASVersion> mOffered;
    const char* mRefusedAt;  // nullptr: the plug-in starts
    ASVersion* mImported;    // the version global of the table
    ASVersion mExpected;
};
// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// struct.
void PrintTo(const TOfferCase& inCase, std::ostream* outStream) { *outStream << inCase.mLabel; }

// FrameTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FrameOfferTest : public FrameTest, public ::testing::WithParamInterface<TOfferCase> {};

TEST_P(FrameOfferTest, AcceptsEachTableOnlyWithinItsVersionRange)
{
    const TOfferCase& theCase = GetParam();
    // Replaces the offer of one table while the others keep the defaults from SetUp, so a refusal
    // can be put down to this table. It must precede Start, which imports the tables.
    HostSetOfferedVersions(theCase.mTable, theCase.mOffered);
    TPlugInLoadResult theResult;
    Start(&theResult);
    if (theCase.mRefusedAt == nullptr) {
        EXPECT_EQ(theResult.mError, 0) << theResult.mStep;
        EXPECT_EQ(*theCase.mImported, theCase.mExpected);
        // Six counts the divider as well as the five commands.
        EXPECT_EQ(ItemNames("Document").size(), 6u);
    } else {
        EXPECT_EQ(theResult.mStep, theCase.mRefusedAt);
        // A refused setup leaves no table of a later step in use and adds no item.
        EXPECT_EQ(gWinHFT, nullptr);
        EXPECT_TRUE(ItemNames("Document").empty());
        EXPECT_TRUE(ItemNames("AboutExtensions").empty());
    }
}

// The cases sit on the edges of the accepted ranges. PDModel starts with 0x20002 or 0x20003 but
// not with 0x20004 alone; Win starts with 0x20000 but not with 0x1FFFF; Cos is refused when it
// offers nothing but 0x20003. An empty list stands for a host without the table. Where two
// accepted versions are on offer, as in PDModelNewest, the higher one must be imported.
INSTANTIATE_TEST_SUITE_P(
    Versions, FrameOfferTest,
    ::testing::Values(
        TOfferCase{"PDModelOnly20002", "PDModel", {0x20002}, nullptr, &gPDModelVersion, 0x20002},
        TOfferCase{"PDModelNewest", "PDModel", {0x20003, 0x20002}, nullptr, &gPDModelVersion, 0x20003},
        TOfferCase{"PDModelOnlyNewer", "PDModel", {0x20004}, "setup", nullptr, 0},
        TOfferCase{"AcroViewOnly20001", "AcroView", {0x20001}, "setup", nullptr, 0},
        TOfferCase{"AcroViewOnly20002", "AcroView", {0x20002}, nullptr, &gAcroViewVersion, 0x20002},
        TOfferCase{"WinOnly20000", "Win", {0x20000}, nullptr, &gWinVersion, 0x20000},
        TOfferCase{"WinOnly20001", "Win", {0x20001}, nullptr, &gWinVersion, 0x20001},
        TOfferCase{"WinTooOld", "Win", {0x1FFFF}, "setup", nullptr, 0},
        TOfferCase{"CosOnlyNewer", "Cos", {0x20003}, "setup", nullptr, 0},
        TOfferCase{"AcroSupportMissing", "AcroSupport", {}, "setup", nullptr, 0},
        TOfferCase{"AcroSupportOlder", "AcroSupport", {0x20001}, "setup", nullptr, 0}),
    [](const ::testing::TestParamInfo<TOfferCase>& inInfo) { return std::string(inInfo.param.mLabel); });

TEST_F(FrameTest, ImportsEveryTableAtItsNewestVersionFromAFullHost)
{
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(gAcroSupportVersion, 0x20002u);
    EXPECT_EQ(gCosVersion, 0x20002u);
    EXPECT_EQ(gPDModelVersion, 0x20003u);
    EXPECT_EQ(gAcroViewVersion, 0x20003u);
    EXPECT_EQ(gWinVersion, 0x20002u);
    // Compares addresses: the version global alone would not show that the table in use is the one
    // the host holds for 0x20003.
    EXPECT_EQ(static_cast<void*>(gPDModelHFT), HostGetTable(kPDModelHFTName, 0x20003));
}

// One handshake version on the host's side, the version the plug-in must answer, and the step that
// then refuses, or nullptr when the start succeeds.
struct THandshakeCase {
    ASUns32 mHostVersion;
    ASUns32 mAnswered;
    const char* mRefusedAt;
};
void PrintTo(const THandshakeCase& inCase, std::ostream* outStream)
{
    *outStream << std::hex << "0x" << inCase.mHostVersion;
}

class FrameHandshakeTest : public FrameTest, public ::testing::WithParamInterface<THandshakeCase> {};

// The answer is the lower of the host's version and 0x20000. A host at 0x30000 gets 0x20000 and
// the start succeeds; a host at 0x1FFFF gets 0x1FFFF back, and setup then refuses that version.
TEST_P(FrameHandshakeTest, AnswersTheLowerVersionAndSetupNeedsTheCurrentOne)
{
    HostSetHandshakeVersion(GetParam().mHostVersion);
    TPlugInLoadResult theResult;
    Start(&theResult);
    EXPECT_EQ(theResult.mPlugInHandshakeVersion, GetParam().mAnswered);
    // A start that succeeds leaves mStep empty, so nullptr is turned into "" here. Comparing a
    // std::string with a null pointer would be undefined.
    EXPECT_EQ(theResult.mStep, GetParam().mRefusedAt == nullptr ? "" : GetParam().mRefusedAt);
}

INSTANTIATE_TEST_SUITE_P(Versions, FrameHandshakeTest,
                         ::testing::Values(THandshakeCase{0x30000, 0x20000, nullptr},
                                           THandshakeCase{0x20000, 0x20000, nullptr},
                                           THandshakeCase{0x10000, 0x10000, "setup"},
                                           THandshakeCase{0x1FFFF, 0x1FFFF, "setup"}));

TEST_F(FrameTest, SetupRefusesARecordOfAnotherVersionAndHandshakeFillsOnlyItsOutFields)
{
    // The call asks for 0x20000 but the record says 0x10000. That mismatch alone must cause the
    // refusal, and the handshake pointer must stay null.
    PISetupRecord theOld{0x10000, HostNewExtension("Orvelle32.api"), HostGetCoreHFT(), nullptr};
    EXPECT_FALSE(SetupPlugin(0x20000, &theOld));
    EXPECT_EQ(theOld.handshakeProc, nullptr);

    PISetupRecord theSetup{0x20000, HostNewExtension("Orvelle32.api"), HostGetCoreHFT(), nullptr};
    ASSERT_TRUE(SetupPlugin(0x20000, &theSetup));
    EXPECT_NE(theSetup.handshakeProc, nullptr);
    EXPECT_EQ(gExtensionID, theSetup.extension);

    // 0x1234 is a marker in the reserved field: it has to survive the successful call below, which
    // shows that the handshake leaves that field alone.
    PIHandshakeRecord theRecord{0x20000, 0x1234, ASAtomNull, nullptr, nullptr, nullptr, nullptr};
    // The refused call comes first because both calls share the record. After a success the name
    // would be set, and the check for ASAtomNull would prove nothing.
    EXPECT_FALSE(HandshakePlugin(0x20001, &theRecord));
    EXPECT_EQ(theRecord.extensionName, ASAtomNull);
    ASSERT_TRUE(HandshakePlugin(0x20000, &theRecord));
    EXPECT_EQ(theRecord.reserved, 0x1234);
    EXPECT_STREQ(ASAtomGetString(theRecord.extensionName), "KWEL:Orvelle");
    // Stays null after a successful handshake, while the three other callbacks are filled in.
    EXPECT_EQ(theRecord.exportHFTsProc, nullptr);
    EXPECT_NE(theRecord.registerNotificationsProc, nullptr);
    EXPECT_NE(theRecord.initProc, nullptr);
    EXPECT_NE(theRecord.unloadProc, nullptr);
}

TEST_F(FrameTest, NamesItselfAndRecordsTheWindowsData)
{
    TPlugInLoadResult theResult;
    ASSERT_EQ(Start(&theResult), 0);
    EXPECT_STREQ(ASAtomGetString(theResult.mExtensionName), "KWEL:Orvelle");

    // Calls the entry point a second time, directly, to see its out values. The addresses of two
    // local ints stand in for the window and module handles, because the test needs nothing but
    // two distinct pointers to compare.
    ASUns32 theVersion = 0;
    PISetupProc theSetup = nullptr;
    int theWindow = 0, theModule = 0;
    PIWindowsData theData{&theWindow, &theModule};
    ASSERT_TRUE(PlugInMain(0x20000, &theVersion, &theSetup, &theData));
    EXPECT_EQ(gMainWindow, static_cast<PlatformWindow>(&theWindow));
    EXPECT_EQ(gModuleInstance, static_cast<void*>(&theModule));
    EXPECT_EQ(theSetup, &SetupPlugin);
}

// ---- menus ----

TEST_F(FrameTest, AddsTheSevenItemsInOrderWithTheirTitles)
{
    ASSERT_EQ(Start(), 0);
    // Title first, then the internal name. The divider is an item too, with the title "-".
    const std::vector<std::pair<std::string, std::string>> theDocumentItems = {
        {"-", "KWEL:StampDivider"},
        {"Single Stamp...", "KWEL:DoSingleStamp"},
        {"Stamp Using File...", "KWEL:DoStampFile"},
        {"Edit Stamp File...", "KWEL:DoEditStampFile"},
        {"New Stamp File...", "KWEL:DoNewStampFile"},
        {"Undo Last Stamp", "KWEL:DoUndoStamp"}};
    std::vector<AVMenuItem> theItems = HostListMenuItems("Document");
    // Fatal on purpose: with a different count the loop below could index past the end of
    // theDocumentItems.
    ASSERT_EQ(theItems.size(), theDocumentItems.size());
    for (size_t i = 0; i < theItems.size(); ++i) {
        EXPECT_EQ(HostMenuItemTitle(theItems[i]), theDocumentItems[i].first);
        EXPECT_EQ(HostMenuItemName(theItems[i]), theDocumentItems[i].second);
    }
    std::vector<AVMenuItem> theAbout = HostListMenuItems("AboutExtensions");
    ASSERT_EQ(theAbout.size(), 1u);
    EXPECT_EQ(HostMenuItemTitle(theAbout[0]), "Orvelle...");
    EXPECT_EQ(HostMenuItemName(theAbout[0]), "KWEL:DoAboutOrvelle");
}

TEST_F(FrameTest, AnItemTheHostRefusesIsShownOnceAndSkipped)
{
    // Started before the alerts are captured, so the count below covers just the two items added
    // by hand.
    ASSERT_EQ(Start(), 0);
    TAlertCapture theAlerts;
    // The null title makes the host refuse the item. The frame must turn that into one alert with
    // the host's own text for kErrBadParameter, and carry on.
    AddDocumentMenuItem(nullptr, "KWEL:Refused", &EnableIfEditableDoc, nullptr);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, 1);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, HostErrorText(kErrBadParameter));
    EXPECT_EQ(ItemNames("Document").size(), 6u);
    EXPECT_EQ(HostFindMenuItem("KWEL:Refused"), nullptr);
    // The next item goes in as usual, at the end.
    AddAboutMenuItem("Another...", "KWEL:Another", nullptr);
    EXPECT_EQ(ItemNames("AboutExtensions").back(), "KWEL:Another");
    // Still one alert, so the second item went in without a message of its own.
    EXPECT_EQ(theAlerts.Alerts().size(), 1u);
}

struct TEnableCase {
    const char* mLabel;
    const char* mDocument;  // corpus file; nullptr: no document; "" : a new editable one
    bool mStamped;          // stamped through the plug-in first
    // Divider, Single, StampFile, Edit, New, Undo, About
    std::vector<bool> mEnabled;
};
void PrintTo(const TEnableCase& inCase, std::ostream* outStream) { *outStream << inCase.mLabel; }

// Each case prepares a document, starts the plug-in, stamps if asked, and then compares all seven
// items with mEnabled.
class FrameEnableTest : public FrameTest, public ::testing::WithParamInterface<TEnableCase> {};

TEST_P(FrameEnableTest, EnablesEachItemByItsRule)
{
    const TEnableCase& theCase = GetParam();
    // The null test has to come first, since the next condition reads mDocument[0]. With no
    // document there is nothing to prepare.
    if (theCase.mDocument == nullptr) {
    } else if (theCase.mDocument[0] == '\0') {
        NewTestDocument(3);
    } else {
        // Placed in this branch so that the cases which need no corpus file still run on a machine
        // without the corpus.
        ORV_SKIP_WITHOUT_CORPUS();
        OpenTestDocument(CorpusPdf(theCase.mDocument));
    }
    ASSERT_EQ(Start(), 0);
    if (theCase.mStamped)
        StampActiveDocument();
    // Same order as the flags in mEnabled; the loop pairs them by index, so a change to one list
    // needs the same change in the other.
    const char* const kNames[] = {"KWEL:StampDivider", "KWEL:DoSingleStamp", "KWEL:DoStampFile",
                                  "KWEL:DoEditStampFile", "KWEL:DoNewStampFile", "KWEL:DoUndoStamp",
                                  "KWEL:DoAboutOrvelle"};
    for (size_t i = 0; i < theCase.mEnabled.size(); ++i)
        EXPECT_EQ(HostMenuItemIsEnabled(kNames[i]), theCase.mEnabled[i]) << kNames[i];
}

// The divider and the About item stay enabled in all six cases. Edit and New work with no document
// open but not on one that forbids changes. The two stamping items need an editable document, and
// Undo also needs marks to undo. EncryptedButEditable shows that encryption by itself disables
// nothing: its flags equal those of EditableDocument.
INSTANTIATE_TEST_SUITE_P(
    Rules, FrameEnableTest,
    ::testing::Values(
        TEnableCase{"NoDocument", nullptr, false, {true, false, false, true, true, false, true}},
        TEnableCase{"EditableDocument", "", false, {true, true, true, true, true, false, true}},
        TEnableCase{"EditableDocumentWithMarks", "", true, {true, true, true, true, true, true, true}},
        TEnableCase{"NoEditBitRc4", "enc-rc4-128-nomodify-pdfsharp.pdf", false,
                    {true, false, false, false, false, false, true}},
        TEnableCase{"NoEditBitAes256", "enc-aes256-nomodify-acrobat-form.pdf", false,
                    {true, false, false, false, false, false, true}},
        TEnableCase{"EncryptedButEditable", "enc-aes128-v4-qpdf.pdf", false,
                    {true, true, true, true, true, false, true}}),
    [](const ::testing::TestParamInfo<TEnableCase>& inInfo) { return std::string(inInfo.param.mLabel); });

TEST_F(FrameTest, ADisabledItemIsNotRun)
{
    ORV_SKIP_WITHOUT_CORPUS();
    OpenTestDocument(CorpusPdf("enc-rc4-128-nomodify-pdfsharp.pdf"));
    ASSERT_EQ(Start(), 0);
    // Queued although it should not be used: a count still at one afterwards shows that the
    // command did not run.
    PGetHeadlessChooser().PushPath(kStampFile);
    EXPECT_EQ(HostExecuteMenuItemIfEnabled("KWEL:DoStampFile"), TMenuItemRun::kDisabled);
    EXPECT_EQ(PGetHeadlessChooser().GetNumPending(), 1u);  // the chooser was never asked
}

// ---- notifications ----

struct TNotifyCase {
    const char* mLabel;
    int mNotification;   // 4, 7 or 32
    ASErrorCode mError;  // for 4
    bool mMarksRemain;
};
void PrintTo(const TNotifyCase& inCase, std::ostream* outStream) { *outStream << inCase.mLabel; }

// Stamps first, then raises one notification and looks at whether the undo marks are still there.
class FrameNotifyTest : public FrameTest, public ::testing::WithParamInterface<TNotifyCase> {};

TEST_P(FrameNotifyTest, ClearsTheUndoMarksWhenTheDocumentChangedUnderThem)
{
    AVDoc theView = NewTestDocument(3);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    ASSERT_EQ(Start(), 0);
    StampActiveDocument();
    // Without marks at this point, the cases that expect them to be gone would pass without
    // testing anything.
    ASSERT_TRUE(CanUndo(theDoc));
    switch (GetParam().mNotification) {
    case 4:
        // Raised by hand with the error of the case, so a failed open can be tested without a
        // damaged file.
        HostFireDidOpen(theView, GetParam().mError);
        break;
    case 7:
        HostFireDidActivate(theView);
        break;
    default: {
        // The insertion names a source document, so a second one is made; the marks under test
        // belong to theDoc.
        AVDoc theOther = NewTestDocument(1);
        HostFireDidInsertPages(theDoc, 2, 1, AVDocGetPDDoc(theOther));
        break;
    }
    }
    // CanUndo is compared with 0 first, to give a bool that can be matched with mMarksRemain.
    EXPECT_EQ(CanUndo(theDoc) != 0, GetParam().mMarksRemain);
}

// The error decides between the two cases of notification 4: without one the marks go, with
// kErrPDFDamaged they stay. Activation keeps them, inserted pages clear them.
INSTANTIATE_TEST_SUITE_P(Notifications, FrameNotifyTest,
                         ::testing::Values(TNotifyCase{"ReopenedWithoutError", 4, 0, false},
                                           TNotifyCase{"ReopenFailed", 4, kErrPDFDamaged, true},
                                           TNotifyCase{"Activated", 7, 0, true},
                                           TNotifyCase{"PagesInserted", 32, 0, false}),
                         [](const ::testing::TestParamInfo<TNotifyCase>& inInfo) {
                             return std::string(inInfo.param.mLabel);
                         });

TEST_F(FrameTest, MarksSurviveASaveAndAReopenButNotARevert)
{
    TTempDir theDir;
    // Three pages, which is where the "Page 2 of 3" looked for below comes from.
    WriteSimplePdf(theDir.File("in.pdf"), 3);
    AVDoc theView = OpenTestDocument(theDir.File("in.pdf"));
    ASSERT_EQ(Start(), 0);
    StampActiveDocument();
    HostSaveDocument(theView, theDir.File("stamped.pdf").c_str());
    CloseTestDocument(theView);

    // Opening is not a revert: the last run can still be undone.
    theView = OpenTestDocument(theDir.File("stamped.pdf"));
    // This view was opened from the saved file and has not been stamped itself, so the marks must
    // have travelled in the document.
    ASSERT_TRUE(HostMenuItemIsEnabled("KWEL:DoUndoStamp"));
    ASSERT_EQ(HostExecuteMenuItemIfEnabled("KWEL:DoUndoStamp"), TMenuItemRun::kDone);
    EXPECT_FALSE(CanUndo(AVDocGetPDDoc(theView)));
    HostSaveDocument(theView, theDir.File("undone.pdf").c_str());
    // Shows that the stamp really was in the saved file. Without this, the comparison on the next
    // line would also hold if stamping had done nothing.
    EXPECT_NE(PageText(theDir.File("stamped.pdf"), 2).find("Page 2 of 3"), std::string::npos);
    // Compares the extracted text and not the bytes, as a saved file need not match the input byte
    // for byte.
    EXPECT_EQ(PageText(theDir.File("undone.pdf"), 2), PageText(theDir.File("in.pdf"), 2));
    CloseTestDocument(theView);

    // A revert reopens the file and tells the plug-in, which forgets the marks.
    theView = OpenTestDocument(theDir.File("stamped.pdf"));
    // The marks are still in stamped.pdf, because the undone state was saved under another name.
    ASSERT_TRUE(CanUndo(AVDocGetPDDoc(theView)));
    ASSERT_EQ(HostRevertDocument(theView), 0);
    EXPECT_FALSE(CanUndo(AVDocGetPDDoc(theView)));
    EXPECT_FALSE(HostMenuItemIsEnabled("KWEL:DoUndoStamp"));
}

// ---- initialisation ----

TEST_F(FrameTest, AHostThatCannotEditGetsTheAlertAndNoPreferencesAreTouched)
{
    // Set before the start, since the check is made during initialisation. Setup and handshake
    // still succeed, which is why mStep names the later step.
    HostSetCanEdit(false);
    TAlertCapture theAlerts;
    TPlugInLoadResult theResult;
    Start(&theResult);
    EXPECT_EQ(theResult.mStep, "initialisation");
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, 1);
    EXPECT_EQ(theAlerts.Alerts()[0].mText,
              "Orvelle requires Acrobat Exchange and can not be used with this copy of Acrobat");
    EXPECT_TRUE(ItemNames("Document").empty());
    EXPECT_TRUE(ItemNames("AboutExtensions").empty());
    // The folder is made along with the preferences file, so its absence shows that the refusal
    // came before any preferences were opened.
    EXPECT_FALSE(std::filesystem::exists(mHome.File("plug_ins")));
}

TEST_F(FrameTest, StartingCreatesThePreferencesOnFirstUseAndLeavesThemAfterwards)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(std::filesystem::exists(PrefsPath()));
    struct stat theBefore;
    ASSERT_EQ(stat(PrefsPath().c_str(), &theBefore), 0);
    const std::string theBytes = ReadFileBytes(PrefsPath());

    // A restarted host and a second start meet the file left by the first start, since mHome lasts
    // for the whole test.
    HostShutdown();
    HostInit();
    ASSERT_EQ(Start(), 0);
    struct stat theAfter;
    ASSERT_EQ(stat(PrefsPath().c_str(), &theAfter), 0);
    // Equal bytes would also result from rewriting the same content. The modification time and the
    // inode rule that out: a rewrite changes the time, and putting a new file in place changes the
    // inode.
    EXPECT_EQ(ReadFileBytes(PrefsPath()), theBytes);
    EXPECT_EQ(theAfter.st_mtim.tv_sec, theBefore.st_mtim.tv_sec);
    EXPECT_EQ(theAfter.st_mtim.tv_nsec, theBefore.st_mtim.tv_nsec);
    EXPECT_EQ(theAfter.st_ino, theBefore.st_ino);
}

// ---- the module itself ----

TEST_F(FrameTest, TheModuleLoadsFromItsFileAndOffersTheSameItems)
{
    // The built module is loaded from disk here, whereas Start uses the code linked into the test
    // program.
    const std::string thePath = std::string(ORV_BIN_DIR) + "/plug_ins/Orvelle32.api";
    TPlugInLoadResult theResult;
    ASSERT_EQ(LoadPlugInFile(thePath, &theResult), 0) << theResult.mStep << " " << theResult.mDetail;
    EXPECT_STREQ(ASAtomGetString(theResult.mExtensionName), "KWEL:Orvelle");
    EXPECT_EQ(ItemNames("Document").size(), 6u);
    EXPECT_EQ(ItemNames("AboutExtensions").size(), 1u);
    // No document is open, so stamping is off while making a new stamp file is possible, as in the
    // NoDocument case above.
    EXPECT_FALSE(HostMenuItemIsEnabled("KWEL:DoStampFile"));
    EXPECT_TRUE(HostMenuItemIsEnabled("KWEL:DoNewStampFile"));

    // The module's own tables follow the host's offer too.
    HostShutdown();
    HostInit();
    // Must follow the restart and precede the load. 0x20001 is below what the plug-in accepts for
    // AcroView, so setup refuses.
    HostSetOfferedVersions("AcroView", {0x20001});
    EXPECT_EQ(LoadPlugInFile(thePath, &theResult), kErrGeneral);
    EXPECT_EQ(theResult.mStep, "setup");
}

TEST_F(FrameTest, AMissingModuleIsReportedByTheLoader)
{
    TPlugInLoadResult theResult;
    // mHome is a fresh folder with no such file in it, so the loader fails at its first step,
    // before any plug-in code could run.
    EXPECT_EQ(LoadPlugInFile(mHome.File("plug_ins/Nothing.api"), &theResult), kErrFileNotFound);
    EXPECT_EQ(theResult.mStep, "open");
    // Checks only that there is some detail, without tying the test to its wording.
    EXPECT_FALSE(theResult.mDetail.empty());
}
