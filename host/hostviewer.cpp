// AcroView and Win: the viewer state (document views, menus, notifications,
// progress, cursors, idle procedures, windows, alerts) and its host-side API.
#include "host/hostapp.h"
#include "host/hostinternal.h"
#include "host/hostsave.h"

#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstring>
#include <list>

namespace orvhost {
namespace {

// Plays the viewer for a plug-in without drawing anything: one process-wide record holds the open
// views, menus, callbacks, cursors and windows. The plug-in's calls fill that record, and the
// host-side functions act on it by listing and executing menu items, firing notifications and
// running idle procedures. What a user would see goes out through sinks the front end sets, each
// of which may be empty. Handles are the addresses of the records, looked up in their lists before
// use. ViewerInit has to run before menus can be found or the progress monitor used.
struct THostView;
// A document window. It and its page view point at each other and are made and deleted together.
// Reverting swaps mDoc and keeps the record, so the AVDoc handle survives while the PDDoc behind
// it changes.
struct THostAVDoc {
    THostDoc* mDoc = nullptr;
    THostView* mView = nullptr;
};
struct THostView {
    THostAVDoc* mAVDoc = nullptr;
};

struct THostMenuItem;
// A menu of the menubar. Its item pointers each stand for one counted reference.
struct THostMenu {
    std::string mName;
    std::vector<THostMenuItem*> mItems;
};
// Counted by reference: one for the creator, one for the menu it sits in, and one for each acquire
// call. The last release deletes it.
struct THostMenuItem {
    std::string mTitle;
    ASAtom mName = ASAtomNull;
    ASCallback mEnableProc = nullptr;
    void* mEnableData = nullptr;
    ASCallback mExecuteProc = nullptr;
    void* mExecuteData = nullptr;
    ASExtension mOwner = nullptr;
    int mRefs = 0;
    // Null until the item is added to a menu; once set, a second add is refused.
    THostMenu* mMenu = nullptr;
};

struct TNotification {
    ASInt32 mSelector;
    ASExtension mOwner;
    ASCallback mProc;
    void* mClientData;
};

struct TIdle {
    ASCallback mProc;
    void* mClientData;
    ASUns32 mPeriod;
};

// One record per cursor id, so asking twice for an id gives the same handle.
struct THostCursor {
    ASInt32 mId;
};

// The host's record of a platform window that the plug-in made. It does not own that window.
struct THostWindow {
    ASInt32 mLayer;
    ASUns32 mFlags;
    AVWindowHandlerRec mHandler;
    ASExtension mOwner;
    PlatformWindow mPlatform;
    void* mOwnerData = nullptr;
    bool mVisible = false;
};

struct TViewer {
    std::vector<THostAVDoc*> mViews;  // open views, the active one last
    // Null when no view is open. Activating a view sets this and leaves the order of mViews alone.
    THostAVDoc* mActive = nullptr;
    std::vector<std::unique_ptr<THostMenu>> mMenus;
    // The items alive, in a menu or not; CheckItem searches here, so an item must leave this list
    // when it is deleted.
    std::list<THostMenuItem*> mAllItems;
    std::vector<TNotification> mNotifications;
    std::vector<TIdle> mIdles;
    // Held by pointer so that handles given out keep their address.
    std::map<ASInt32, std::unique_ptr<THostCursor>> mCursors;
    THostCursor* mCurrentCursor = nullptr;
    THandleSet<THostWindow> mWindows;
    std::vector<PlatformWindow> mModeless;
    PlatformWindow mMainWindow = nullptr;
    THostAlertSink mAlertSink;
    THostProgressSink mProgressSink;
    THostCursorSink mCursorSink;
    THostRedrawSink mRedrawSink;
    // Kept here as well as sent to the sink, so the monitor can answer for them when no sink is
    // set.
    ASInt32 mProgressDuration = 0;
    ASInt32 mProgressValue = 0;
    ASProgressMonitorRec mMonitor{};
};

// Built on first use, so static initialisers elsewhere may call it in any order.
TViewer& Viewer()
{
    static TViewer theViewer;
    return theViewer;
}

// Compares addresses before reading anything through the handle, so a stale or foreign one raises
// instead of being followed.
THostAVDoc* CheckAVDoc(AVDoc inDoc)
{
    TViewer& theViewer = Viewer();
    auto* theDoc = reinterpret_cast<THostAVDoc*>(inDoc);
    if (!inDoc || std::find(theViewer.mViews.begin(), theViewer.mViews.end(), theDoc) == theViewer.mViews.end())
        Raise(kErrBadParameter);
    return theDoc;
}

THostMenu* CheckMenu(AVMenu inMenu)
{
    for (auto& theMenu : Viewer().mMenus) {
        if (reinterpret_cast<AVMenu>(theMenu.get()) == inMenu) return theMenu.get();
    }
    Raise(kErrBadParameter);
}

THostMenuItem* CheckItem(AVMenuItem inItem)
{
    auto* theItem = reinterpret_cast<THostMenuItem*>(inItem);
    auto& theItems = Viewer().mAllItems;
    if (!inItem || std::find(theItems.begin(), theItems.end(), theItem) == theItems.end()) Raise(kErrBadParameter);
    return theItem;
}

// Drops one reference. The menu's own reference keeps an item in a menu alive as long as callers
// release just what they acquired or created.
void ReleaseItem(THostMenuItem* inItem)
{
    if (--inItem->mRefs > 0) return;
    Viewer().mAllItems.remove(inItem);
    delete inItem;
}

// Makes the record at the first request for an id. Any number is accepted; nothing here checks
// that it names a known cursor.
THostCursor* CursorFor(ASInt32 inId)
{
    auto& theSlot = Viewer().mCursors[inId];
    if (!theSlot) theSlot = std::make_unique<THostCursor>(THostCursor{inId});
    return theSlot.get();
}

// The document progress monitor: the front end's sink behind a host record.
void MonitorBegin(void*)
{
    // The duration is left as it was, so the plug-in sets it for each operation.
    Viewer().mProgressValue = 0;
    if (Viewer().mProgressSink.mBegin) Viewer().mProgressSink.mBegin();
}
void MonitorEnd(void*)
{
    if (Viewer().mProgressSink.mEnd) Viewer().mProgressSink.mEnd();
}
void MonitorSetDuration(ASInt32 inDuration, void*)
{
    Viewer().mProgressDuration = inDuration;
    if (Viewer().mProgressSink.mSetDuration) Viewer().mProgressSink.mSetDuration(inDuration);
}
void MonitorSetValue(ASInt32 inValue, void*)
{
    Viewer().mProgressValue = inValue;
    if (Viewer().mProgressSink.mSetValue) Viewer().mProgressSink.mSetValue(inValue);
}
ASInt32 MonitorGetDuration(void*) { return Viewer().mProgressDuration; }
ASInt32 MonitorGetValue(void*) { return Viewer().mProgressValue; }
void MonitorSetText(const char* inText, void*)
{
    // A null text reaches the sink as an empty one, so sinks need no null check.
    if (Viewer().mProgressSink.mSetText) Viewer().mProgressSink.mSetText(inText ? inText : "");
}

// Calls the procedures registered for one notification, in order of registration. TProc must be
// that notification's procedure type, because the cast is unchecked, and the client data always
// goes last.
template <typename TProc, typename... TArgs>
void FireAll(ASInt32 inSelector, TArgs... inArgs)
{
    // A copy: a handler may register more.
    std::vector<TNotification> theList = Viewer().mNotifications;
    // A procedure registered by a handler during this loop is first called at the next
    // notification.
    for (const TNotification& theEntry : theList) {
        if (theEntry.mSelector != inSelector) continue;
        auto theProc = reinterpret_cast<TProc>(CallbackProc(theEntry.mProc));
        if (theProc) theProc(inArgs..., theEntry.mClientData);
    }
}

}  // namespace

void ViewerInit()
{
    TViewer& theViewer = Viewer();
    // The menus outlive ViewerShutdown, so a second start finds them here and must not add them
    // again.
    if (theViewer.mMenus.empty()) {
        for (const char* theName : {"Document", "AboutExtensions"}) {
            auto theMenu = std::make_unique<THostMenu>();
            theMenu->mName = theName;
            theViewer.mMenus.push_back(std::move(theMenu));
        }
    }
    theViewer.mMonitor.size = sizeof(ASProgressMonitorRec);
    theViewer.mMonitor.beginOperation = MonitorBegin;
    theViewer.mMonitor.endOperation = MonitorEnd;
    theViewer.mMonitor.setDuration = MonitorSetDuration;
    theViewer.mMonitor.setCurrValue = MonitorSetValue;
    theViewer.mMonitor.getDuration = MonitorGetDuration;
    theViewer.mMonitor.getCurrValue = MonitorGetValue;
    theViewer.mMonitor.setText = MonitorSetText;
    // Gives AVSysGetCursor a cursor to return before the plug-in has set one.
    if (!theViewer.mCurrentCursor) theViewer.mCurrentCursor = CursorFor(0);
}

// Empties the lists so that ViewerInit can start again. The documents behind the views are not
// deleted here, and menus, cursors, sinks and the main window stay.
void ViewerShutdown()
{
    TViewer& theViewer = Viewer();
    for (THostAVDoc* theView : theViewer.mViews) {
        delete theView->mView;
        delete theView;
    }
    theViewer.mViews.clear();
    theViewer.mActive = nullptr;
    // The menus' pointers go first, since the items they point at are deleted next.
    for (auto& theMenu : theViewer.mMenus) theMenu->mItems.clear();
    // Deletes items whatever their reference counts, so no item handle may be used after shutdown.
    for (THostMenuItem* theItem : theViewer.mAllItems) delete theItem;
    theViewer.mAllItems.clear();
    theViewer.mNotifications.clear();
    theViewer.mIdles.clear();
    for (THostWindow* theWindow : theViewer.mWindows.All()) {
        theViewer.mWindows.Remove(theWindow);
        delete theWindow;
    }
    theViewer.mModeless.clear();
}

// Removes the views of one document, however many there are, and leaves the document itself to the
// caller. It has to run before the document is deleted, or a view would point at freed memory.
void ForgetDocViews(THostDoc* inDoc)
{
    TViewer& theViewer = Viewer();
    for (auto theIt = theViewer.mViews.begin(); theIt != theViewer.mViews.end();) {
        if ((*theIt)->mDoc == inDoc) {
            if (theViewer.mActive == *theIt) theViewer.mActive = nullptr;
            delete (*theIt)->mView;
            delete *theIt;
            theIt = theViewer.mViews.erase(theIt);
        } else {
            ++theIt;
        }
    }
    // The most recently opened view left takes over. With A, B and C open and B active, closing B
    // makes C active.
    if (!theViewer.mActive && !theViewer.mViews.empty()) theViewer.mActive = theViewer.mViews.back();
}

PlatformWindow MainWindow() { return Viewer().mMainWindow; }

}  // namespace orvhost

using namespace orvhost;

// ---- AcroView ----

AVDoc Impl_AVAppGetActiveDoc(void) { return reinterpret_cast<AVDoc>(Viewer().mActive); }

PDDoc Impl_AVDocGetPDDoc(AVDoc inDoc) { return reinterpret_cast<PDDoc>(CheckAVDoc(inDoc)->mDoc); }

AVPageView Impl_AVDocGetPageView(AVDoc inDoc) { return reinterpret_cast<AVPageView>(CheckAVDoc(inDoc)->mView); }

// Page views have no list of their own; they are found through the document views that own them.
static THostView* CheckView(AVPageView inView)
{
    for (THostAVDoc* theDoc : Viewer().mViews) {
        if (reinterpret_cast<AVPageView>(theDoc->mView) == inView) return theDoc->mView;
    }
    Raise(kErrBadParameter);
}

void Impl_AVPageViewInvalidateRect(AVPageView inView, const ASFixedRect* inRect)
{
    (void)inRect;  // the whole view is redrawn
    THostView* theView = CheckView(inView);
    // The flag tells the sink whether to draw at once: false here, true from AVPageViewDrawNow.
    if (Viewer().mRedrawSink) Viewer().mRedrawSink(reinterpret_cast<AVDoc>(theView->mAVDoc), false);
}

void Impl_AVPageViewDrawNow(AVPageView inView)
{
    THostView* theView = CheckView(inView);
    if (Viewer().mRedrawSink) Viewer().mRedrawSink(reinterpret_cast<AVDoc>(theView->mAVDoc), true);
}

// Its address serves as the menubar handle; the value is not used.
static int gMenubar;
AVMenubar Impl_AVAppGetMenubar(void) { return reinterpret_cast<AVMenubar>(&gMenubar); }

static void CheckMenubar(AVMenubar inMenubar)
{
    if (inMenubar != reinterpret_cast<AVMenubar>(&gMenubar)) Raise(kErrBadParameter);
}

// Nothing is counted here, because menus are not freed by AVMenuRelease. An unknown name gives
// null.
AVMenu Impl_AVMenubarAcquireMenuByName(AVMenubar inMenubar, const char* inName)
{
    CheckMenubar(inMenubar);
    if (!inName) Raise(kErrBadParameter);
    for (auto& theMenu : Viewer().mMenus) {
        if (theMenu->mName == inName) return reinterpret_cast<AVMenu>(theMenu.get());
    }
    return nullptr;
}

// Finds items that sit in a menu; one that was created but not yet added is not found. The caller
// gets a reference of its own to release.
AVMenuItem Impl_AVMenubarAcquireMenuItemByName(AVMenubar inMenubar, const char* inName)
{
    CheckMenubar(inMenubar);
    if (!inName) Raise(kErrBadParameter);
    // Item names become atoms when the items are made, so a name without an atom cannot belong to
    // one. Asking this way also avoids creating an atom for a mere search.
    ASAtom theName = Impl_ASAtomExistsForString(inName);
    if (theName == ASAtomNull) return nullptr;
    for (auto& theMenu : Viewer().mMenus) {
        for (THostMenuItem* theItem : theMenu->mItems) {
            if (theItem->mName == theName) {
                ++theItem->mRefs;
                return reinterpret_cast<AVMenuItem>(theItem);
            }
        }
    }
    return nullptr;
}

AVMenuItem Impl_AVMenuItemNew(const char* inTitle, const char* inName, AVMenu inSubmenu, ASBool inLongMenusOnly,
                              char inShortcut, ASUns16 inFlags, AVIcon inIcon, ASExtension inOwner)
{
    (void)inSubmenu, (void)inLongMenusOnly, (void)inShortcut, (void)inFlags, (void)inIcon;
    if (!inTitle || !inName) Raise(kErrBadParameter);
    auto* theItem = new THostMenuItem;
    theItem->mTitle = inTitle;
    theItem->mName = Impl_ASAtomFromString(inName);
    theItem->mOwner = inOwner;
    // The creator's reference. After adding the item to a menu the creator may release it, and the
    // menu keeps it alive.
    theItem->mRefs = 1;
    Viewer().mAllItems.push_back(theItem);
    return reinterpret_cast<AVMenuItem>(theItem);
}

void Impl_AVMenuItemSetComputeEnabledProc(AVMenuItem inItem, ASCallback inProc, void* inClientData)
{
    THostMenuItem* theItem = CheckItem(inItem);
    (void)CallbackProc(inProc);
    theItem->mEnableProc = inProc;
    theItem->mEnableData = inClientData;
}

void Impl_AVMenuItemSetExecuteProc(AVMenuItem inItem, ASCallback inProc, void* inClientData)
{
    THostMenuItem* theItem = CheckItem(inItem);
    (void)CallbackProc(inProc);
    theItem->mExecuteProc = inProc;
    theItem->mExecuteData = inClientData;
}

ASBool Impl_AVMenuItemIsEnabled(AVMenuItem inItem)
{
    THostMenuItem* theItem = CheckItem(inItem);
    auto theProc = reinterpret_cast<AVComputeEnabledProc>(CallbackProc(theItem->mEnableProc));
    // An item without a procedure counts as enabled.
    if (!theProc) return 1;
    return theProc(theItem->mEnableData) ? 1 : 0;
}

// Does not ask whether the item is enabled; a front end that cares calls AVMenuItemIsEnabled
// first. An item without a procedure does nothing.
void Impl_AVMenuItemExecute(AVMenuItem inItem)
{
    THostMenuItem* theItem = CheckItem(inItem);
    auto theProc = reinterpret_cast<AVExecuteProc>(CallbackProc(theItem->mExecuteProc));
    if (!theProc) return;
    try {
        theProc(theItem->mExecuteData);
    } catch (...) {
        // Said on the failing way out too, with false, before the exception goes on unchanged to
        // the front end.
        SayBrokenStampedPages(false);
        throw;
    }
    // Once per document and item: the pages stamped whose content hides the stamp.
    SayBrokenStampedPages(true);
}

ASTCount Impl_AVMenuItemGetTitle(AVMenuItem inItem, char* outBuffer, ASTCount inBufferSize)
{
    THostMenuItem* theItem = CheckItem(inItem);
    // Asks for the length, which leaves out the final NUL: for "Stamp" it is 5, and the buffer
    // needs 6 bytes.
    if (!outBuffer || inBufferSize <= 0) return static_cast<ASTCount>(theItem->mTitle.size());
    // Keeps one byte for the NUL. "Stamp" into a buffer of 4 gives "Sta" and returns 3.
    size_t theLength = std::min(theItem->mTitle.size(), static_cast<size_t>(inBufferSize - 1));
    std::memcpy(outBuffer, theItem->mTitle.data(), theLength);
    outBuffer[theLength] = '\0';
    return static_cast<ASTCount>(theLength);
}

ASAtom Impl_AVMenuItemGetName(AVMenuItem inItem) { return CheckItem(inItem)->mName; }

void Impl_AVMenuAddMenuItem(AVMenu inMenu, AVMenuItem inItem, ASInt32 inPosition)
{
    THostMenu* theMenu = CheckMenu(inMenu);
    THostMenuItem* theItem = CheckItem(inItem);
    if (theItem->mMenu) Raise(kErrBadParameter);  // an item sits in one menu
    // A negative position or one past the end appends. In a menu of three items, 0 puts the new
    // one first, while 3, 7 and -1 all put it last.
    size_t thePosition = (inPosition < 0 || static_cast<size_t>(inPosition) > theMenu->mItems.size())
                             ? theMenu->mItems.size()
                             : static_cast<size_t>(inPosition);
    theMenu->mItems.insert(theMenu->mItems.begin() + static_cast<std::ptrdiff_t>(thePosition), theItem);
    theItem->mMenu = theMenu;
    ++theItem->mRefs;  // the menu holds it
}

ASInt32 Impl_AVMenuGetNumMenuItems(AVMenu inMenu) { return static_cast<ASInt32>(CheckMenu(inMenu)->mItems.size()); }

// An index out of range gives null and does not raise. The item returned carries a new reference
// for the caller to release.
AVMenuItem Impl_AVMenuAcquireMenuItemByIndex(AVMenu inMenu, ASInt32 inIndex)
{
    THostMenu* theMenu = CheckMenu(inMenu);
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= theMenu->mItems.size()) return nullptr;
    THostMenuItem* theItem = theMenu->mItems[static_cast<size_t>(inIndex)];
    ++theItem->mRefs;
    return reinterpret_cast<AVMenuItem>(theItem);
}

void Impl_AVMenuItemRelease(AVMenuItem inItem)
{
    if (!inItem) return;
    // May delete the item, so the caller must not use the handle again.
    ReleaseItem(CheckItem(inItem));
}

void Impl_AVMenuRelease(AVMenu inMenu)
{
    if (inMenu) (void)CheckMenu(inMenu);  // menus of the menubar live as long as the host
}

// Registering the same procedure twice makes it run twice per notification.
void Impl_AVAppRegisterNotification(ASInt32 inSelector, ASExtension inOwner, ASCallback inProc, void* inClientData)
{
    if (!CallbackProc(inProc)) Raise(kErrBadParameter);
    Viewer().mNotifications.push_back(TNotification{inSelector, inOwner, inProc, inClientData});
}

ASProgressMonitor Impl_AVAppGetDocProgressMonitor(void** outClientData)
{
    if (outClientData) *outClientData = &Viewer();
    // The record belongs to the viewer and must not be freed. Its functions ignore the client data
    // and go to the viewer directly.
    return &Viewer().mMonitor;
}

AVCursor Impl_AVSysGetCursor(void) { return reinterpret_cast<AVCursor>(Viewer().mCurrentCursor); }

void Impl_AVSysSetCursor(AVCursor inCursor)
{
    TViewer& theViewer = Viewer();
    THostCursor* theCursor = nullptr;
    if (inCursor) {
        // Matches the handle against the cursors made so far, so it has to come from
        // AVSysGetCursor or AVSysGetStandardCursor.
        for (auto& theEntry : theViewer.mCursors) {
            if (reinterpret_cast<AVCursor>(theEntry.second.get()) == inCursor) theCursor = theEntry.second.get();
        }
        if (!theCursor) Raise(kErrBadParameter);
    } else {
        theCursor = CursorFor(0);  // none: the arrow
    }
    theViewer.mCurrentCursor = theCursor;
    // Sent at each call, even when the cursor has not changed.
    if (theViewer.mCursorSink) theViewer.mCursorSink(theCursor->mId);
}

AVCursor Impl_AVSysGetStandardCursor(ASInt32 inCursorId) { return reinterpret_cast<AVCursor>(CursorFor(inCursorId)); }

void Impl_AVAppRegisterIdleProc(ASCallback inProc, void* inClientData, ASUns32 inPeriod)
{
    if (!CallbackProc(inProc)) Raise(kErrBadParameter);
    Viewer().mIdles.push_back(TIdle{inProc, inClientData, inPeriod});
}

// Procedure and client data together identify an entry, so one procedure can serve several. One
// matching entry is removed per call, and no match is no error.
void Impl_AVAppUnregisterIdleProc(ASCallback inProc, void* inClientData)
{
    auto& theIdles = Viewer().mIdles;
    for (auto theIt = theIdles.begin(); theIt != theIdles.end(); ++theIt) {
        if (theIt->mProc == inProc && theIt->mClientData == inClientData) {
            theIdles.erase(theIt);
            // Erasing has invalidated the iterator, so the loop must not go on.
            return;
        }
    }
}

AVWindow Impl_AVWindowNewFromPlatformThing(ASInt32 inLayer, ASUns32 inFlags, AVWindowHandler inHandler,
                                           ASExtension inOwner, PlatformWindow inPlatformThing)
{
    if (!inPlatformThing) Raise(kErrBadParameter);
    auto* theWindow = new THostWindow{inLayer, inFlags, AVWindowHandlerRec{}, inOwner, inPlatformThing};
    if (inHandler) {
        // The size field tells how long the plug-in's record is. A shorter one fills the front and
        // the rest stays zero, a longer one is cut to the host's size, and 0 is taken as the full
        // record.
        size_t theSize = std::min<size_t>(inHandler->size ? inHandler->size : sizeof(AVWindowHandlerRec),
                                          sizeof(AVWindowHandlerRec));
        std::memcpy(&theWindow->mHandler, inHandler, theSize);
    }
    Viewer().mWindows.Add(theWindow);
    return reinterpret_cast<AVWindow>(theWindow);
}

void Impl_AVWindowShow(AVWindow inWindow) { Viewer().mWindows.Check(inWindow)->mVisible = true; }

void Impl_AVWindowHide(AVWindow inWindow) { Viewer().mWindows.Check(inWindow)->mVisible = false; }

// Drops the host's record and leaves the platform window to whoever made it. A null handle is
// ignored.
void Impl_AVWindowDestroy(AVWindow inWindow)
{
    if (!inWindow) return;
    THostWindow* theWindow = Viewer().mWindows.Check(inWindow);
    Viewer().mWindows.Remove(theWindow);
    delete theWindow;
}

void Impl_AVWindowSetOwnerData(AVWindow inWindow, void* inData) { Viewer().mWindows.Check(inWindow)->mOwnerData = inData; }

void* Impl_AVWindowGetOwnerData(AVWindow inWindow) { return Viewer().mWindows.Check(inWindow)->mOwnerData; }

ASInt32 Impl_AVAlert(ASInt32 inIcon, const char* inMessage, const char* inButton1, const char* inButton2,
                     const char* inButton3, ASBool inBeep)
{
    (void)inButton1, (void)inButton2, (void)inButton3, (void)inBeep;
    if (Viewer().mAlertSink) Viewer().mAlertSink(inIcon, inMessage ? inMessage : "");
    // Nobody is asked: the answer is 1 whatever buttons were offered, and the sink only gets to
    // show the message.
    return 1;
}

// ---- Win ----

PlatformWindow Impl_WinAppGetModalParent(AVDoc inDoc)
{
    // The handle is checked although the parent is the same for all documents; null is accepted.
    if (inDoc) (void)CheckAVDoc(inDoc);
    return Viewer().mMainWindow;
}

void Impl_WinAppRegisterModelessDialog(PlatformWindow inDialog)
{
    if (!inDialog) Raise(kErrBadParameter);
    auto& theList = Viewer().mModeless;
    // A dialog is listed once however often it registers, so one unregister call is enough.
    if (std::find(theList.begin(), theList.end(), inDialog) == theList.end()) theList.push_back(inDialog);
}

void Impl_WinAppUnRegisterModelessDialog(PlatformWindow inDialog)
{
    auto& theList = Viewer().mModeless;
    theList.erase(std::remove(theList.begin(), theList.end(), inDialog), theList.end());
}

// ---- host-side API ----

static ASException AsHostException()
{
    // Works only inside a catch block, as it reads the exception being handled. The host-side
    // functions use it so that front ends meet an ASException.
    return ASException(CodeOfCurrentException());
}

// Makes the new view the active one but fires no notification; the front end does that with
// HostFireDidOpen and HostFireDidActivate. Each call adds another view, even for a document that
// already has one.
AVDoc HostAddDocumentView(PDDoc inDoc)
{
    HostInit();
    THostDoc* theDoc;
    try {
        theDoc = CheckDoc(inDoc);
    } catch (...) {
        throw AsHostException();
    }
    auto* theAVDoc = new THostAVDoc;
    theAVDoc->mDoc = theDoc;
    theAVDoc->mView = new THostView{theAVDoc};
    Viewer().mViews.push_back(theAVDoc);
    Viewer().mActive = theAVDoc;
    return reinterpret_cast<AVDoc>(theAVDoc);
}

AVDoc HostOpenDocument(const char* inPath) { return HostOpenDocument(inPath, std::string()); }

// Failures to open come out as THostOpenError: those already of that type pass unchanged, and
// others, such as a null or empty path, are wrapped with their code.
AVDoc HostOpenDocument(const char* inPath, const std::string& inPassword)
{
    HostInit();
    PDDoc theDoc = nullptr;
    try {
        if (!inPath || !*inPath) Raise(kErrBadPath);
        THostOpenKey theKey;
        theKey.mPassword = inPassword;
        theDoc = OpenDocumentFile(inPath, theKey, true);
    } catch (const THostOpenError&) {
        throw;
    } catch (...) {
        throw THostOpenError(CodeOfCurrentException());
    }
    return HostAddDocumentView(theDoc);
}

// Closes the document and with it all its views, not just the one given. Nothing is saved.
void HostCloseDocument(AVDoc inDoc)
{
    try {
        THostAVDoc* theView = CheckAVDoc(inDoc);
        // Taken out first, because ForgetDocViews deletes the view it is read from.
        THostDoc* theDoc = theView->mDoc;
        ForgetDocViews(theDoc);
        DeleteDoc(theDoc);
    } catch (...) {
        throw AsHostException();
    }
}

void HostSaveDocument(AVDoc inDoc, const char* inPath, const THostSaveOptions& inOptions)
{
    try {
        THostAVDoc* theView = CheckAVDoc(inDoc);
        // A null path is handed on as an empty one. THostSaveError passes through as it is, and
        // other failures become ASException.
        if (inOptions.mIncremental) {
            SaveDocumentIncrementally(theView->mDoc, inPath ? std::string(inPath) : std::string(), inOptions);
        } else {
            SaveDocumentInFull(theView->mDoc, inPath ? std::string(inPath) : std::string(), inOptions);
        }
    } catch (const THostSaveError&) {
        throw;
    } catch (...) {
        throw AsHostException();
    }
}

// Reads the file again into the same view. PDDoc handles of the old document are dead afterwards
// and have to be fetched again with AVDocGetPDDoc.
ASErrorCode HostRevertDocument(AVDoc inDoc)
{
    ASErrorCode theError = 0;
    try {
        THostAVDoc* theView = CheckAVDoc(inDoc);
        THostDoc* theOld = theView->mDoc;
        // Without a path there is no file to go back to.
        if (theOld->mPath.empty()) Raise(kErrFileNotFound);
        // A document that needed a password is read again with its key, which qpdf
        // holds while it is open: the host keeps no password to ask with.
        THostOpenKey theKey;
        if (theOld->mOpenedWithPassword) {
            // Written as hex digits, two per byte, so a key of 16 bytes becomes 32 characters;
            // mIsHexKey tells the opener not to take them for a password.
            theKey.mPassword = QUtil::hex_encode(theOld->mQPDF->getEncryptionKey());
            theKey.mIsHexKey = true;
        }
        // Opened before the old document is touched: if this fails, the view still shows the old
        // one.
        PDDoc theNew = OpenDocumentFile(theOld->mPath, theKey, true);
        theView->mDoc = reinterpret_cast<THostDoc*>(theNew);
        // Only once the view points at the new document, so it never refers to a deleted one.
        DeleteDoc(theOld);
    } catch (...) {
        theError = CodeOfCurrentException();
    }
    // Fired after a failure as well, with its code, so handlers have to look at the error.
    HostFireDidOpen(inDoc, theError);
    return theError;
}

// An empty function switches a sink off. HostGetAlertSink returns a copy, so a front end can set
// its own for a while and put the former one back.
void HostSetAlertSink(THostAlertSink inSink) { Viewer().mAlertSink = std::move(inSink); }
THostAlertSink HostGetAlertSink() { return Viewer().mAlertSink; }
void HostSetProgressSink(THostProgressSink inSink) { Viewer().mProgressSink = std::move(inSink); }
void HostSetCursorSink(THostCursorSink inSink) { Viewer().mCursorSink = std::move(inSink); }
void HostSetRedrawSink(THostRedrawSink inSink) { Viewer().mRedrawSink = std::move(inSink); }
// Gives 0 before ViewerInit has set a cursor, the same id that stands for the arrow.
ASInt32 HostCurrentCursorId() { return Viewer().mCurrentCursor ? Viewer().mCurrentCursor->mId : 0; }

// A null name lists the items of all menus. The handles are not counted, so the caller must not
// release them.
std::vector<AVMenuItem> HostListMenuItems(const char* inMenuName)
{
    std::vector<AVMenuItem> theItems;
    for (auto& theMenu : Viewer().mMenus) {
        if (inMenuName && theMenu->mName != inMenuName) continue;
        for (THostMenuItem* theItem : theMenu->mItems) theItems.push_back(reinterpret_cast<AVMenuItem>(theItem));
    }
    return theItems;
}

// Compares the item's name, not its title, and returns the first match or null. This handle is not
// counted either.
AVMenuItem HostFindMenuItem(const char* inItemName)
{
    for (AVMenuItem theItem : HostListMenuItems(nullptr)) {
        if (AtomString(reinterpret_cast<THostMenuItem*>(theItem)->mName) == inItemName) return theItem;
    }
    return nullptr;
}

// The title as the plug-in gave it, with its "&" marks, as a native menu would take it.
std::string HostMenuItemMenuText(AVMenuItem inItem) { return CheckItem(inItem)->mTitle; }
std::string HostMenuItemTitle(AVMenuItem inItem)
{
    // "&&" stands for one "&"; a single "&" marks the access key and is not shown.
    const std::string& theTitle = CheckItem(inItem)->mTitle;
    std::string theShown;
    for (size_t i = 0; i < theTitle.size(); ++i) {
        // Skips the mark and takes the next character as it is: "&Stamp && Seal" becomes "Stamp &
        // Seal". An "&" at the very end has nothing to mark and stays.
        if (theTitle[i] == '&' && i + 1 < theTitle.size())
            ++i;
        theShown += theTitle[i];
    }
    return theShown;
}
std::string HostMenuItemName(AVMenuItem inItem) { return AtomString(CheckItem(inItem)->mName); }

void HostFireDidOpen(AVDoc inDoc, ASErrorCode inError) { FireAll<AVDocDidOpenProc>(AVDocDidOpenNSEL, inDoc, inError); }

void HostFireDidActivate(AVDoc inDoc)
{
    try {
        // Set before the notification goes out, so a handler that calls AVAppGetActiveDoc gets
        // this document.
        Viewer().mActive = CheckAVDoc(inDoc);
    } catch (...) {
        throw AsHostException();
    }
    FireAll<AVDocDidActivateProc>(AVDocDidActivateNSEL, inDoc);
}

void HostFireDidInsertPages(PDDoc inDoc, ASInt32 inAfterPage, ASInt32 inNumPages, PDDoc inSrcDoc)
{
    FireAll<PDDocDidInsertPagesProc>(PDDocDidInsertPagesNSEL, inDoc, inAfterPage, inNumPages, inSrcDoc);
}

// One pass over the idle procedures; the front end decides when to call it. The loop runs over a
// copy because a procedure may register or unregister others, and one added during the pass waits
// for the next.
void HostRunIdleProcs()
{
    std::vector<TIdle> theList = Viewer().mIdles;
    for (const TIdle& theIdle : theList) {
        // One that an earlier procedure unregistered is skipped.
        auto& theNow = Viewer().mIdles;
        // Compares the same pair that AVAppUnregisterIdleProc removes by. Without this check a
        // procedure could be called with client data its owner has already freed.
        bool theStill = std::any_of(theNow.begin(), theNow.end(), [&](const TIdle& inIdle) {
            return inIdle.mProc == theIdle.mProc && inIdle.mClientData == theIdle.mClientData;
        });
        if (!theStill) continue;
        auto theProc = reinterpret_cast<AVIdleProc>(CallbackProc(theIdle.mProc));
        if (theProc) theProc(theIdle.mClientData);
    }
}

size_t HostIdleProcCount() { return Viewer().mIdles.size(); }

// This window is what WinAppGetModalParent hands the plug-in as the parent of its dialogs; it is
// null until set.
void HostSetMainWindow(PlatformWindow inWindow) { Viewer().mMainWindow = inWindow; }
// A copy, so a dialog may unregister while the front end walks the list.
std::vector<PlatformWindow> HostModelessDialogs() { return Viewer().mModeless; }
