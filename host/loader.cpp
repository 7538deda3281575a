/*
 * Finds the plug-in folder from the running executable, opens a plug-in module there and takes it
 * through its start-up steps, then lets callers query and run the menu items that are registered.
 * LoadOrvellePlugIn leads to LoadPlugInFile, which resolves the entry point and passes it to
 * StartPlugInMain. That function records the progress in a TPlugInLoadResult and puts the unload
 * procedure on a list shared with UnloadPlugIns. The offered handshake version is read at each
 * start, so it has to be set before the plug-in is loaded.
 */
#include "host/loader.h"

#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

ASUns32 gHostHandshakeVersion = kHandshakeVersion;

// One entry per plug-in that reached its initialisation step; mUnload may be null, and
// UnloadPlugIns then skips the entry.
struct TStartedPlugIn {
    PIBoolProc mUnload;
};
// The list is a local static, built on first use, so its lifetime can be ordered against the exit
// handler that StartPlugInMain registers.
std::vector<TStartedPlugIn>& Started()
{
    static std::vector<TStartedPlugIn> sStarted;
    return sStarted;
}

// Records the step and the code together and returns the code, so a caller can fail in a single
// return statement. The default code is for a plug-in that answered no without giving a reason.
ASErrorCode Refuse(TPlugInLoadResult& ioResult, const char* inStep, ASErrorCode inCode = kErrGeneral)
{
    ioResult.mStep = inStep;
    ioResult.mError = inCode;
    return inCode;
}

template <typename TProc>
TProc ProcOf(ASCallback inCallback)
{
    return reinterpret_cast<TProc>(orvhost::CallbackProc(inCallback));
}

}  // namespace

std::string HostExecutableFolder()
{
    char thePath[PATH_MAX];
    // readlink does not terminate what it writes, so one byte is held back for the zero added
    // below.
    const ssize_t theLength = readlink("/proc/self/exe", thePath, sizeof(thePath) - 1);
    if (theLength <= 0)
        return ".";
    thePath[theLength] = '\0';
    std::string theFolder(thePath);
    const size_t theSlash = theFolder.rfind('/');
    // "/opt/app/bin/host" gives "/opt/app/bin", while "/host" gives "/" rather than an empty
    // string.
    return theSlash == std::string::npos ? "." : (theSlash == 0 ? "/" : theFolder.substr(0, theSlash));
}

std::string HostLibraryFolder()
{
    // A build tree keeps the plug-ins and the modules beside the executables
    // (bin/plug_ins); an installed tree keeps them with the package's libraries
    // (usr/bin/../lib/orvelle). Both are found from the executable, never from the
    // search path or the current folder.
    const std::string theFolder = HostExecutableFolder();
    struct stat theInfo;
    if (stat((theFolder + "/plug_ins").c_str(), &theInfo) == 0 && S_ISDIR(theInfo.st_mode)) return theFolder;
    const size_t theSlash = theFolder.rfind('/');
    // Dropping the last folder does the work of "..": "/usr/bin" becomes "/usr/lib/orvelle". A
    // folder without a slash, such as ".", has nothing to drop and gets a literal "/..".
    return (theSlash == std::string::npos ? theFolder + "/.." : theFolder.substr(0, theSlash)) + "/lib/orvelle";
}

std::string HostPlugInFolder() { return HostLibraryFolder() + "/plug_ins"; }

std::string HostDefaultPlugInPath() { return HostPlugInFolder() + "/Orvelle32.api"; }

void HostSetHandshakeVersion(ASUns32 inVersion) { gHostHandshakeVersion = inVersion; }


// Runs the steps in a fixed order, since each one supplies what the next needs: the entry point
// gives the setup procedure, setup gives the handshake procedure, and the handshake gives the
// remaining procedures. A failure leaves the name of its step in the result.
ASErrorCode StartPlugInMain(PIMainProc inMain, const char* inName, void* inModule, TPlugInLoadResult* outResult)
{
    TPlugInLoadResult theIgnored;
    TPlugInLoadResult& theResult = outResult != nullptr ? *outResult : theIgnored;
    // Clears whatever a reused result still holds from an earlier load.
    theResult = TPlugInLoadResult();
    if (inMain == nullptr)
        return Refuse(theResult, "PlugInMain", kErrBadParameter);
    try {
        HostInit();
        // Step one: the plug-in answers the version it speaks and its setup procedure.
        PIWindowsData theWindows{orvhost::MainWindow(), inModule};
        PISetupProc theSetup = nullptr;
        if (!inMain(gHostHandshakeVersion, &theResult.mPlugInHandshakeVersion, &theSetup, &theWindows) ||
            theSetup == nullptr)
            return Refuse(theResult, "PlugInMain");

        // Step two: setup with the core table at the agreed version, then the handshake.
        const ASUns32 theVersion = theResult.mPlugInHandshakeVersion;
        PISetupRecord theSetupRecord{theVersion, HostNewExtension(inName == nullptr ? "plug-in" : inName),
                                     HostGetCoreHFT(), nullptr};
        if (!theSetup(theVersion, &theSetupRecord))
            return Refuse(theResult, "setup");
        auto theHandshake = ProcOf<PIHandshakeProc>(theSetupRecord.handshakeProc);
        // The procedure fields start as null, so those the handshake leaves alone are recognised
        // below as not supplied.
        PIHandshakeRecord theRecord{theVersion, 0, ASAtomNull, nullptr, nullptr, nullptr, nullptr};
        if (theHandshake == nullptr || !theHandshake(theVersion, &theRecord))
            return Refuse(theResult, "handshake");
        // Stored before the remaining steps, so a refusal in notifications or initialisation still
        // reports the name.
        theResult.mExtensionName = theRecord.extensionName;

        if (auto theRegister = ProcOf<PIBoolProc>(theRecord.registerNotificationsProc)) {
            if (!theRegister())
                return Refuse(theResult, "notifications");
        }
        auto theUnload = ProcOf<PIBoolProc>(theRecord.unloadProc);
        // A plug-in without an initialisation procedure counts as started.
        if (auto theInit = ProcOf<PIBoolProc>(theRecord.initProc)) {
            if (!theInit()) {
                // Its menus are not there, but it is loaded: it is unloaded at the end too.
                Started().push_back({theUnload});
                return Refuse(theResult, "initialisation");
            }
        }
        Started().push_back({theUnload});
        // The static registers the handler once, however many plug-ins start. The push above has
        // already constructed the list, and exit work runs in reverse order, so UnloadPlugIns runs
        // before the list is destroyed.
        static const bool sUnloadAtExit = (std::atexit(UnloadPlugIns), true);
        (void)sUnloadAtExit;
        return 0;
    } catch (...) {
        // Exceptions from any step end here as a host code, so they don't reach the caller; the
        // step that threw is not kept apart.
        theResult.mStep = "loading";
        theResult.mError = orvhost::CodeOfCurrentException();
        return theResult.mError;
    }
}

ASErrorCode LoadPlugInFile(const std::string& inPath, TPlugInLoadResult* outResult)
{
    TPlugInLoadResult theIgnored;
    TPlugInLoadResult& theResult = outResult != nullptr ? *outResult : theIgnored;
    theResult = TPlugInLoadResult();
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror can explain it, instead of at a
    // later call. RTLD_LOCAL keeps the module's symbols out of the lookup for modules loaded
    // afterwards.
    void* theModule = dlopen(inPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (theModule == nullptr) {
        // Read once into a variable, because dlerror clears its message when it is called.
        const char* theWhy = dlerror();
        theResult.mDetail = theWhy == nullptr ? "" : theWhy;
        return Refuse(theResult, "open", kErrFileNotFound);
    }
    auto theMain = reinterpret_cast<PIMainProc>(dlsym(theModule, "PlugInMain"));
    if (theMain == nullptr) {
        theResult.mDetail = "no entry point PlugInMain";
        return Refuse(theResult, "open", kErrBadParameter);
    }
    const size_t theSlash = inPath.rfind('/');
    // The file name without its folders becomes the extension's name: "/a/plug_ins/X.api" gives
    // "X.api".
    const std::string theName = theSlash == std::string::npos ? inPath : inPath.substr(theSlash + 1);
    return StartPlugInMain(theMain, theName.c_str(), theModule, &theResult);
}

ASErrorCode LoadOrvellePlugIn(std::string* outMessage)
{
    static bool sTried = false;
    static ASErrorCode sError = 0;
    static std::string sMessage;
    if (!sTried) {
        // Set before the attempt, so a failed load is remembered as well and is not tried again.
        sTried = true;
        const std::string thePath = HostDefaultPlugInPath();
        TPlugInLoadResult theResult;
        sError = LoadPlugInFile(thePath, &theResult);
        if (sError != 0) {
            sMessage = "cannot load the plug-in " + thePath + ": ";
            // A detail is present only when opening the file or finding its entry point failed,
            // and it says more than the step name, so it goes first.
            if (!theResult.mDetail.empty())
                sMessage += theResult.mDetail;
            else if (theResult.mStep == "initialisation" || theResult.mStep == "loading")
                sMessage += "it did not start (" + theResult.mStep + ": " + HostErrorText(sError) + ")";
            else
                sMessage += "the " + theResult.mStep + " step refused";
        }
    }
    if (outMessage != nullptr)
        *outMessage = sMessage;
    return sError;
}

bool HostMenuItemIsEnabled(const char* inItemName)
{
    AVMenuItem theItem = HostFindMenuItem(inItemName);
    if (theItem == nullptr)
        return false;
    auto* theViewer = static_cast<AcroViewHFTRec*>(HostGetTable(kAcroViewHFTName, kAcroViewHFTVersion));
    return theViewer != nullptr && theViewer->AVMenuItemIsEnabled(theItem) != 0;
}

// Separates an item that cannot be found from one that is disabled. A missing viewer table also
// answers kMissing, as nothing can be run without it.
TMenuItemRun HostExecuteMenuItemIfEnabled(const char* inItemName)
{
    AVMenuItem theItem = HostFindMenuItem(inItemName);
    if (theItem == nullptr)
        return TMenuItemRun::kMissing;
    auto* theViewer = static_cast<AcroViewHFTRec*>(HostGetTable(kAcroViewHFTName, kAcroViewHFTVersion));
    if (theViewer == nullptr)
        return TMenuItemRun::kMissing;
    if (!theViewer->AVMenuItemIsEnabled(theItem))
        return TMenuItemRun::kDisabled;
    theViewer->AVMenuItemExecute(theItem);
    return TMenuItemRun::kDone;
}

void UnloadPlugIns()
{
    std::vector<TStartedPlugIn>& theStarted = Started();
    while (!theStarted.empty()) {
        TStartedPlugIn thePlugIn = theStarted.back();
        // Removed before the call, so an unload procedure that throws, or that leads back here, is
        // not called a second time.
        theStarted.pop_back();
        if (thePlugIn.mUnload == nullptr)
            continue;
        // An exception is dropped so that the older plug-ins still get their unload call, and
        // because one leaving an exit handler would terminate the process.
        try {
            thePlugIn.mUnload();
        } catch (...) {
        }
    }
}
