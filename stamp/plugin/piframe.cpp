/*
 * Connects the plug-in to its host, from importing the function tables to adding the menu items.
 * SetupPlugin fills the global table pointers and gives the host HandshakePlugin, which in turn
 * hands over the procedures for notifications, initialisation and unloading. InitPlugin then makes
 * the default stamp item the commands rely on and adds the menu. From there on the host calls in
 * through the menu procedures and the notification handlers. Calls to the host sit between DURING
 * and END_HANDLER, where a host error becomes an alert, a false answer or nothing.
 */
#include "stamp/plugin/piframe.h"

#include <cstdint>
#include <new>

#include "comonpi/talerts.h"
#include "host/sdk/piwrappers.h"
#include "stamp/plugin/tcommands.h"
#include "stamp/plugin/tlocale.h"
#include "stamp/plugin/tpreferences.h"
#include "stamp/tstampitem.h"
#include "stamp/tundo.h"

// PlugInMain sets the first two from the host's window data and leaves them null when it gets
// none; the stamp item stays null until InitPlugin has run.
PlatformWindow gMainWindow = nullptr;
void* gModuleInstance = nullptr;
TStampItem* gDefaultStampItem = nullptr;

namespace {

const char* const kCannotEditMessage =
    "Orvelle requires Acrobat Exchange and can not be used with this copy of Acrobat";

// One table to import: asked for at its first version, then one lower at a time
// down to its last.
struct TTableImport {
    const char* mName;
    ASVersion mFirstVersion;
    ASVersion mLastVersion;
    void** mTable;
    // Receives the version that was actually obtained, which may be lower than mFirstVersion.
    ASVersion* mImportedVersion;
};

// The host's execute signature for the commands that take no arguments.
void ExecuteSingleStamp(void*) { DoSingleStamp(); }
void ExecuteEditStampFile(void*) { DoEditStampFile(); }
void ExecuteNewStampFile(void*) { DoNewStampFile(); }
void ExecuteAbout(void*) { ShowAbout(); }

// Needs an active document and catches no host error itself, so a caller checks for the document
// first and calls this between DURING and HANDLER.
ASBool ActiveDocIsEditable()
{
    AVDoc theView = AVAppGetActiveDoc();
    PDDoc theDoc = AVDocGetPDDoc(theView);
    // Compared with the whole mask, so the answer stays right even if the permission were made of
    // several bits.
    return (PDDocGetPermissions(theDoc) & pdPermEdit) == pdPermEdit;
}

// Makes one item and appends it to the named menu. A step that yields null skips those that depend
// on it, without an alert; a raised host error is alerted.
void AddMenuItem(const char* inMenuName, const char* inTitle, const char* inName, AVComputeEnabledProc inEnableProc,
                 AVExecuteProc inExecuteProc)
{
    // Declared ahead of the first DURING because the release blocks further down need to know how
    // far the work got.
    AVMenu theMenu = nullptr;
    AVMenuItem theItem = nullptr;
    DURING
        AVMenubar theMenubar = AVAppGetMenubar();
        if (theMenubar != nullptr)
            theMenu = AVMenubarAcquireMenuByName(theMenubar, inMenuName);
        if (theMenu != nullptr)
            theItem = AVMenuItemNew(inTitle, inName, nullptr, false, 0, 0, nullptr, gExtensionID);
        // An item exists only if the menu was found, so theMenu needs no second test before the
        // item is appended.
        if (theItem != nullptr) {
            if (inEnableProc != nullptr)
                AVMenuItemSetComputeEnabledProc(theItem, ASCallbackCreateProto(gExtensionID, inEnableProc), nullptr);
            if (inExecuteProc != nullptr)
                AVMenuItemSetExecuteProc(theItem, ASCallbackCreateProto(gExtensionID, inExecuteProc), nullptr);
            AVMenuAddMenuItem(theMenu, theItem, kAVMenuAppend);
        }
    HANDLER
        AlertErrorCode(ERRORCODE);
    END_HANDLER
    // Released on every path; the alert above was the one message for this item.
    DURING
        if (theItem != nullptr)
            AVMenuItemRelease(theItem);
    // Swallowed so that a failed release of the item does not keep the menu from being released.
    HANDLER
    END_HANDLER
    DURING
        if (theMenu != nullptr)
            AVMenuRelease(theMenu);
    HANDLER
    END_HANDLER
}

}  // namespace

ASBool SetupPlugin(ASUns32 inHandshakeVersion, PISetupRecord* ioSetup)
{
    // Both versions must equal ours exactly. PlugInMain may have answered a lower one to an older
    // host, and that host is turned away here.
    if (inHandshakeVersion != kPlugInHandshakeVersion || ioSetup == nullptr ||
        ioSetup->handshakeVersion != kPlugInHandshakeVersion)
        return false;
    // These two come first: the imports and callbacks below go through the core table, and the
    // callbacks are made in the name of gExtensionID.
    gExtensionID = ioSetup->extension;
    gCoreHFT = static_cast<CoreHFTRec*>(ioSetup->coreHFT);
    if (gCoreHFT == nullptr)
        return false;

    // Versions are tried from the second column down to the third. Equal columns mean a single
    // attempt; the last row allows three: 0x20002, 0x20001 and 0x20000.
    TTableImport theImports[] = {
        {kAcroSupportHFTName, 0x20002, 0x20002, reinterpret_cast<void**>(&gAcroSupportHFT), &gAcroSupportVersion},
        {kCosHFTName, 0x20002, 0x20002, reinterpret_cast<void**>(&gCosHFT), &gCosVersion},
        {kPDModelHFTName, 0x20003, 0x20002, reinterpret_cast<void**>(&gPDModelHFT), &gPDModelVersion},
        {kAcroViewHFTName, 0x20003, 0x20002, reinterpret_cast<void**>(&gAcroViewHFT), &gAcroViewVersion},
        {kWinHFTName, 0x20002, 0x20000, reinterpret_cast<void**>(&gWinHFT), &gWinVersion},
    };
    // Nothing of an earlier, refused start stays in use.
    for (TTableImport& theImport : theImports) {
        *theImport.mTable = nullptr;
        *theImport.mImportedVersion = 0;
    }

    DURING
        for (TTableImport& theImport : theImports) {
            const ASAtom theName = ASAtomFromString(theImport.mName);
            HFT theTable = nullptr;
            ASVersion theVersion = theImport.mFirstVersion;
            // Ends with a table or after the last allowed version has failed. For the PDModel row,
            // a host without 0x20003 is asked once more for 0x20002, and that number is what gets
            // recorded.
            for (;;) {
                theTable = ASExtensionMgrGetHFT(theName, theVersion);
                if (theTable != nullptr || theVersion == theImport.mLastVersion)
                    break;
                --theVersion;
            }
            // All five tables are required, so one missing table refuses the plug-in. Those
            // already stored stay set until the next SetupPlugin clears them.
            if (theTable == nullptr)
                return false;
            *theImport.mTable = theTable;
            *theImport.mImportedVersion = theVersion;
        }
        // Handed over last, so a host whose tables are incomplete never receives the next step.
        ioSetup->handshakeProc = ASCallbackCreateProto(gExtensionID, &HandshakePlugin);
    HANDLER
        return false;
    END_HANDLER
    return true;
}

ASBool HandshakePlugin(ASUns32 inHandshakeVersion, PIHandshakeRecord* ioHandshake)
{
    if (inHandshakeVersion != kPlugInHandshakeVersion || ioHandshake == nullptr)
        return false;
    DURING
        ioHandshake->extensionName = ASAtomFromString(kExtensionName);
        // Null because the plug-in offers no function tables of its own to others.
        ioHandshake->exportHFTsProc = nullptr;
        ioHandshake->registerNotificationsProc = ASCallbackCreateProto(gExtensionID, &RegisterNotifications);
        ioHandshake->initProc = ASCallbackCreateProto(gExtensionID, &InitPlugin);
        ioHandshake->unloadProc = ASCallbackCreateProto(gExtensionID, &UnloadPlugin);
    HANDLER
        return false;
    END_HANDLER
    return true;
}

void DocDidOpen(AVDoc inDoc, ASErrorCode inError, void*)
{
    // After a failed open inDoc is not touched.
    if (inError != 0)
        return;
    DURING
        ClearUndoMarks(AVDocGetPDDoc(inDoc));
    HANDLER
        AlertErrorCode(ERRORCODE);
    END_HANDLER
}

void DocDidActivate(AVDoc, void*) {}

// The page range and the source document are ignored: ClearUndoMarks gets the whole receiving
// document.
void DocDidInsertPages(PDDoc inDoc, ASInt32, ASInt32, PDDoc, void*)
{
    DURING
        ClearUndoMarks(inDoc);
    HANDLER
        AlertErrorCode(ERRORCODE);
    END_HANDLER
}

// Answers true even after a host error: the alert is shown, registrations made before the error
// remain, later ones are skipped, and loading goes on.
ASBool RegisterNotifications()
{
    DURING
        AVAppRegisterNotification(AVDocDidOpenNSEL, gExtensionID, ASCallbackCreateProto(gExtensionID, &DocDidOpen),
                                  nullptr);
        AVAppRegisterNotification(AVDocDidActivateNSEL, gExtensionID,
                                  ASCallbackCreateProto(gExtensionID, &DocDidActivate), nullptr);
        AVAppRegisterNotification(PDDocDidInsertPagesNSEL, gExtensionID,
                                  ASCallbackCreateProto(gExtensionID, &DocDidInsertPages), nullptr);
    HANDLER
        AlertErrorCode(ERRORCODE);
    END_HANDLER
    return true;
}

// An error here greys the item out without an alert, because the host may ask again each time it
// shows the menu.
ASBool EnableIfEditableDoc(void*)
{
    ASBool theEnabled = false;
    DURING
        if (AVAppGetActiveDoc() != nullptr)
            theEnabled = ActiveDocIsEditable();
    HANDLER
        theEnabled = false;
    END_HANDLER
    return theEnabled;
}

ASBool EnableIfNoDocOrEditable(void*)
{
    ASBool theEnabled = false;
    // Without a document there are no permissions to ask for, and ActiveDocIsEditable must not be
    // called then.
    DURING
        theEnabled = AVAppGetActiveDoc() == nullptr ? true : ActiveDocIsEditable();
    HANDLER
        theEnabled = false;
    END_HANDLER
    return theEnabled;
}

void AddDocumentMenuItem(const char* inTitle, const char* inName, AVComputeEnabledProc inEnableProc,
                         AVExecuteProc inExecuteProc)
{
    AddMenuItem("Document", inTitle, inName, inEnableProc, inExecuteProc);
}

void AddAboutMenuItem(const char* inTitle, const char* inName, AVExecuteProc inExecuteProc)
{
    AddMenuItem("AboutExtensions", inTitle, inName, nullptr, inExecuteProc);
}

ASBool InitPlugin()
{
    ASBool theCanEdit = false;
    DURING
        const uintptr_t theValue = reinterpret_cast<uintptr_t>(ASGetConfiguration(ASAtomFromString("CanEdit")));
        // Only the low 16 bits of the pointer-sized answer count: 0x10001 gives 1, while 0x10000
        // gives 0.
        theCanEdit = static_cast<ASBool>(theValue & 0xFFFF);
    HANDLER
        theCanEdit = false;
    END_HANDLER
    if (!theCanEdit) {
        // The message is a courtesy; if showing it fails, the plug-in is refused all the same.
        DURING
            AVAlert(ALERT_ERROR, kCannotEditMessage, "OK", nullptr, nullptr, false);
        HANDLER
        END_HANDLER
        return false;
    }

    SetProcessLocale();

    // A host that starts the plug-in again in the same process gets a new item.
    delete gDefaultStampItem;
    // Without memory this gives null instead of throwing, and initialisation is refused before any
    // menu item exists.
    gDefaultStampItem = new (std::nothrow) TStampItem();
    if (gDefaultStampItem == nullptr)
        return false;
    LoadPreferences(*gDefaultStampItem);

    // The items are added only now that the default stamp item is ready, so no command can run
    // without it. Each is appended, so the order of these calls is the order in the menu.
    AddDocumentMenuItem("-", "KWEL:StampDivider", nullptr, nullptr);
    AddDocumentMenuItem("&Single Stamp...", "KWEL:DoSingleStamp", &EnableIfEditableDoc, &ExecuteSingleStamp);
    AddDocumentMenuItem("Stamp &Using File...", "KWEL:DoStampFile", &EnableIfEditableDoc, &StampUsingFile);
    AddDocumentMenuItem("&Edit Stamp File...", "KWEL:DoEditStampFile", &EnableIfNoDocOrEditable, &ExecuteEditStampFile);
    AddDocumentMenuItem("&New Stamp File...", "KWEL:DoNewStampFile", &EnableIfNoDocOrEditable, &ExecuteNewStampFile);
    AddDocumentMenuItem("Undo &Last Stamp", "KWEL:DoUndoStamp", &CanUndoLastStamp, &DoUndoLastStamp);
    AddAboutMenuItem("Orvelle...", "KWEL:DoAboutOrvelle", &ExecuteAbout);
    return true;
}

ASBool UnloadPlugin() { return true; }
