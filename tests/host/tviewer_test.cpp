// AcroView and Win: views, menus, notifications, progress, cursors, idle, windows, alerts.
#include "tests/host/hosttesthelp.h"

#include <filesystem>

using namespace orvtest;

namespace {
// The tests act as both plug-in and viewer: they register procedures or sinks, trigger them
// through SDK calls or Host functions, and compare what was recorded. Callbacks are plain
// functions that cannot capture anything, so they write to these globals, which a test resets
// before it counts on them. Sinks are lambdas holding references to a test's local variables, so
// each is taken out again before the test ends.
int gExecuted = 0;
bool gEnabled = false;
// The amount comes through the client data, so the total also shows that the pointer given at
// registration reaches the procedure.
void CountExecute(void* inData) { gExecuted += *static_cast<int*>(inData); }
ASBool AnswerEnabled(void*) { return gEnabled; }

// One list for all handlers, so the order between different notifications is checked too.
std::vector<std::string> gHeard;
// The error code is recorded because this notification also comes for an opening that failed.
void HeardOpen(AVDoc, ASErrorCode inError, void*) { gHeard.push_back("open " + std::to_string(inError)); }
void HeardActivate(AVDoc, void*) { gHeard.push_back("activate"); }
void HeardInsert(PDDoc, ASInt32 inAfter, ASInt32 inCount, PDDoc, void*)
{
    gHeard.push_back("insert " + std::to_string(inAfter) + " " + std::to_string(inCount));
}
int gIdleRuns = 0;
void CountIdle(void*) { ++gIdleRuns; }
}  // namespace

TEST(ViewerTest, ActiveDocumentViewAndRedraw)
{
    TestHostInit();
    EXPECT_EQ(AVAppGetActiveDoc(), nullptr);
    TTempDir theDir;
    WriteSimplePdf(theDir.File("one.pdf"), 1);
    AVDoc theView = OpenTestDocument(theDir.File("one.pdf"));
    EXPECT_EQ(AVAppGetActiveDoc(), theView);
    EXPECT_EQ(PDDocGetNumPages(AVDocGetPDDoc(theView)), 1);
    std::vector<bool> theDraws;
    HostSetRedrawSink([&](AVDoc inDoc, bool inNow) {
        EXPECT_EQ(inDoc, theView);
        theDraws.push_back(inNow);
    });
    AVPageView thePageView = AVDocGetPageView(theView);
    AVPageViewInvalidateRect(thePageView, nullptr);
    AVPageViewDrawNow(thePageView);
    // Invalidating asks for a later redraw (false) and drawing now for an immediate one (true);
    // each call reaches the sink once.
    EXPECT_EQ(theDraws, (std::vector<bool>{false, true}));
    HostSetRedrawSink(nullptr);
    CloseTestDocument(theView);
    EXPECT_EQ(AVAppGetActiveDoc(), nullptr);
}

TEST(ViewerTest, MenusItemsEnableAndExecute)
{
    TestHostInit();
    AVMenubar theBar = AVAppGetMenubar();
    ASSERT_NE(theBar, nullptr);
    AVMenu theMenu = AVMenubarAcquireMenuByName(theBar, "Document");
    ASSERT_NE(theMenu, nullptr);
    EXPECT_NE(AVMenubarAcquireMenuByName(theBar, "AboutExtensions"), nullptr);
    EXPECT_EQ(AVMenubarAcquireMenuByName(theBar, "NoSuchMenu"), nullptr);
    ASInt32 theBefore = AVMenuGetNumMenuItems(theMenu);

    AVMenuItem theItem = AVMenuItemNew("Test Item...", "ORV:TestItem", nullptr, false, 0, 0, nullptr, nullptr);
    // An item without an enable procedure counts as enabled.
    EXPECT_TRUE(AVMenuItemIsEnabled(theItem));  // no enable procedure
    int theStep = 2;
    AVMenuItemSetExecuteProc(theItem, ASCallbackCreateProto(nullptr, &CountExecute), &theStep);
    AVMenuItemSetComputeEnabledProc(theItem, ASCallbackCreateProto(nullptr, &AnswerEnabled), nullptr);
    AVMenuAddMenuItem(theMenu, theItem, kAVMenuAppend);
    // The test gives up its own holds on the item and the menu. Both pointers are still used
    // below, because the menu keeps the item and the menu bar keeps the menu.
    AVMenuItemRelease(theItem);
    AVMenuRelease(theMenu);

    ASSERT_EQ(AVMenuGetNumMenuItems(theMenu), theBefore + 1);
    AVMenuItem theFound = AVMenubarAcquireMenuItemByName(theBar, "ORV:TestItem");
    ASSERT_EQ(theFound, theItem);  // still alive: the menu holds it
    char theTitle[5];
    // Five bytes hold four characters and the terminator. The result is the length copied, 4, not
    // the 12 characters of the full title.
    EXPECT_EQ(AVMenuItemGetTitle(theFound, theTitle, sizeof theTitle), 4);
    EXPECT_STREQ(theTitle, "Test");
    EXPECT_STREQ(ASAtomGetString(AVMenuItemGetName(theFound)), "ORV:TestItem");
    gEnabled = false;
    EXPECT_FALSE(AVMenuItemIsEnabled(theFound));
    gEnabled = true;
    EXPECT_TRUE(AVMenuItemIsEnabled(theFound));
    gExecuted = 0;
    AVMenuItemExecute(theFound);
    EXPECT_EQ(gExecuted, 2);
    // Indexes start at 0, so the count before adding is the index of the appended item: with 5
    // items before, it is at index 5.
    AVMenuItem theLast = AVMenuAcquireMenuItemByIndex(theMenu, theBefore);
    EXPECT_EQ(theLast, theItem);
    AVMenuItemRelease(theLast);
    AVMenuItemRelease(theFound);
    // Unlike the acquiring calls above, this lookup is not matched by a release.
    EXPECT_EQ(HostFindMenuItem("ORV:TestItem"), theItem);
    EXPECT_EQ(HostMenuItemTitle(theItem), "Test Item...");
    EXPECT_EQ(AVMenuAcquireMenuItemByIndex(theMenu, 999), nullptr);
}

TEST(ViewerTest, NotificationsReachTheirHandlers)
{
    TestHostInit();
    gHeard.clear();
    AVAppRegisterNotification(AVDocDidOpenNSEL, nullptr, ASCallbackCreateProto(nullptr, &HeardOpen), nullptr);
    AVAppRegisterNotification(AVDocDidActivateNSEL, nullptr, ASCallbackCreateProto(nullptr, &HeardActivate), nullptr);
    AVAppRegisterNotification(PDDocDidInsertPagesNSEL, nullptr, ASCallbackCreateProto(nullptr, &HeardInsert), nullptr);
    TTempDir theDir;
    WriteSimplePdf(theDir.File("doc.pdf"), 2);
    // The handlers are already registered here, yet the expected list starts with "activate": this
    // opening sends no open notification, only the reverts below do.
    AVDoc theView = OpenTestDocument(theDir.File("doc.pdf"));
    HostFireDidActivate(theView);
    HostFireDidInsertPages(AVDocGetPDDoc(theView), 0, 3, nullptr);
    EXPECT_EQ(HostRevertDocument(theView), 0);
    std::filesystem::remove(theDir.File("doc.pdf"));
    // With the file gone the revert fails, and the handler still hears of it, with the same code
    // that the call returns.
    EXPECT_EQ(HostRevertDocument(theView), kErrFileNotFound);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"activate", "insert 0 3", "open 0",
                                                "open " + std::to_string(kErrFileNotFound)}));
    EXPECT_EQ(PDDocGetNumPages(AVDocGetPDDoc(theView)), 2);  // the reverted document stays usable
    CloseTestDocument(theView);
}

TEST(ViewerTest, ProgressCursorIdleWindowsAlerts)
{
    TestHostInit();
    std::vector<std::string> theEvents;
    THostProgressSink theSink;
    theSink.mBegin = [&] { theEvents.push_back("begin"); };
    theSink.mEnd = [&] { theEvents.push_back("end"); };
    theSink.mSetDuration = [&](ASInt32 inValue) { theEvents.push_back("duration " + std::to_string(inValue)); };
    theSink.mSetValue = [&](ASInt32 inValue) { theEvents.push_back("value " + std::to_string(inValue)); };
    HostSetProgressSink(theSink);
    void* theData = nullptr;
    // The monitor comes with a data pointer that has to be passed back in each of its calls.
    ASProgressMonitor theMonitor = AVAppGetDocProgressMonitor(&theData);
    ASSERT_NE(theMonitor, nullptr);
    theMonitor->beginOperation(theData);
    theMonitor->setDuration(10, theData);
    theMonitor->setCurrValue(4, theData);
    EXPECT_EQ(theMonitor->getCurrValue(theData), 4);
    theMonitor->endOperation(theData);
    EXPECT_EQ(theEvents, (std::vector<std::string>{"begin", "duration 10", "value 4", "end"}));
    // The old sink refers to theEvents, a local of this test, so an empty one takes its place.
    HostSetProgressSink(THostProgressSink{});

    AVCursor theSaved = AVSysGetCursor();
    AVCursor theWait = AVSysGetStandardCursor(kAVCursorWait);
    std::vector<ASInt32> theCursors;
    HostSetCursorSink([&](ASInt32 inId) { theCursors.push_back(inId); });
    AVSysSetCursor(theWait);
    EXPECT_EQ(AVSysGetCursor(), theWait);
    AVSysSetCursor(theSaved);
    // The sink is told ids, not cursors; the cursor saved at the start is reported as 0.
    EXPECT_EQ(theCursors, (std::vector<ASInt32>{kAVCursorWait, 0}));
    HostSetCursorSink(nullptr);

    ASCallback theIdle = ASCallbackCreateProto(nullptr, &CountIdle);
    int theKey = 0;
    gIdleRuns = 0;
    // The address of theKey serves as identity: unregistering names the same callback and the same
    // data.
    AVAppRegisterIdleProc(theIdle, &theKey, 100);
    HostRunIdleProcs();
    HostRunIdleProcs();
    AVAppUnregisterIdleProc(theIdle, &theKey);
    HostRunIdleProcs();
    // Both runs made while registered count, although they follow each other directly and the
    // period given is 100. The third comes after unregistering and adds nothing.
    EXPECT_EQ(gIdleRuns, 2);
    ASCallbackDestroy(theIdle);

    int thePlatform = 0;
    AVWindowHandlerRec theHandler{sizeof(AVWindowHandlerRec), {}};
    // The address of a local variable stands in for a platform window, so no real one is needed.
    AVWindow theWindow = AVWindowNewFromPlatformThing(3, 0, &theHandler, nullptr, &thePlatform);
    AVWindowSetOwnerData(theWindow, &theKey);
    EXPECT_EQ(AVWindowGetOwnerData(theWindow), &theKey);
    AVWindowShow(theWindow);
    AVWindowHide(theWindow);
    AVWindowDestroy(theWindow);
    // The handle of a destroyed window raises an error; it does not give back the old owner data.
    EXPECT_EQ(RaisedCode([&] { AVWindowGetOwnerData(theWindow); }), kErrBadParameter);

    int theMain = 0;
    HostSetMainWindow(&theMain);
    // With no window passed in, the main window is the parent.
    EXPECT_EQ(WinAppGetModalParent(nullptr), &theMain);
    WinAppRegisterModelessDialog(&thePlatform);
    EXPECT_EQ(HostModelessDialogs().size(), 1u);
    WinAppUnRegisterModelessDialog(&thePlatform);
    EXPECT_TRUE(HostModelessDialogs().empty());
    HostSetMainWindow(nullptr);

    // The capture must exist before the alert is raised, so that the alert is recorded and
    // answered without a user.
    TAlertCapture theAlerts;
    EXPECT_EQ(AVAlert(ALERT_NOTE, "At least one stamp had no text.", "OK", nullptr, nullptr, false), 1);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_NOTE);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, "At least one stamp had no text.");
}
