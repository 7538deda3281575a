// The host's plug-in loader: finds plug-in files in the plug_ins folder of the
// host's executable (beside it in a build tree, in lib/orvelle when installed), opens them (dlopen), and runs the two-step handshake
// (PlugInMain, setup with the core table, handshake, notifications, initialisation).
// The handshake version the host offers is a setting, and so are the table versions
// (HostSetOfferedVersions), so that tests can play an older or newer host.
#pragma once

#include "host/sdk/astypes.h"

#include <string>

struct TPlugInLoadResult {
    ASErrorCode mError = 0;                 // 0 when the plug-in initialised, else a host code
    std::string mStep;                      // the step that refused or failed, empty on success
    std::string mDetail;                    // what the system said (dlopen, dlsym), when anything
    ASUns32 mPlugInHandshakeVersion = 0;    // what PlugInMain answered
    ASAtom mExtensionName = ASAtomNull;     // the name the handshake gave
};

// The folder of the running executable (/proc/self/exe), without a trailing "/".
std::string HostExecutableFolder();
// The folder of the package's own modules: the executable's folder in a build tree
// (where plug_ins is beside it), else <executable folder>/../lib/orvelle (installed).
std::string HostLibraryFolder();
// HostLibraryFolder()/plug_ins
std::string HostPlugInFolder();
// HostPlugInFolder()/Orvelle32.api
std::string HostDefaultPlugInPath();

// The handshake version offered to PlugInMain (0x20000 unless set).
void HostSetHandshakeVersion(ASUns32 inVersion);

// Opens a plug-in file and starts it. The module stays loaded for the life of the
// process, as a host keeps its plug-ins. Answers the result's error code.
ASErrorCode LoadPlugInFile(const std::string& inPath, TPlugInLoadResult* outResult = nullptr);
// Starts a plug-in whose entry point is linked into the program (tests).
ASErrorCode StartPlugInMain(PIMainProc inMain, const char* inName, void* inModule,
                            TPlugInLoadResult* outResult = nullptr);
// Loads Orvelle32.api from the plug-ins folder once per process; later calls answer
// the first answer. outMessage gets a text naming the file and the failure.
ASErrorCode LoadOrvellePlugIn(std::string* outMessage = nullptr);

// Runs a menu item by its name, as a user choosing it would: only when it is there
// and its enable procedure says so. Host errors the item raises pass on to the
// caller as ASException.
enum class TMenuItemRun { kMissing, kDisabled, kDone };
TMenuItemRun HostExecuteMenuItemIfEnabled(const char* inItemName);
// Whether the item is enabled now (false when missing).
bool HostMenuItemIsEnabled(const char* inItemName);

// Calls the unload procedure of every started plug-in once, newest first.
void UnloadPlugIns();
