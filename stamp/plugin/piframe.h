// The plug-in frame: the entry point and the two-step handshake through which the
// host hands over its tables, the notifications, initialisation (edit check,
// locale, default stamp item, preferences, menu items) and unloading. Also the
// process-wide state that lives from load to unload.
#pragma once

#include "host/sdk/piwrappers.h"

class TStampItem;

// Process-wide state received while loading.
// gExtensionID (host/sdk/piwrappers.h): the host's handle for this plug-in
extern PlatformWindow gMainWindow;  // the host's main window: parent of the dialogs
extern void* gModuleInstance;       // this module: where resources come from

// The stamp the Single Stamp dialog starts from: made by InitPlugin, filled from the
// preferences, never freed (it lives until the process ends).
extern TStampItem* gDefaultStampItem;

inline constexpr ASUns32 kPlugInHandshakeVersion = 0x20000;
inline constexpr const char* kExtensionName = "KWEL:Orvelle";
inline constexpr const char* kPrefsFileName = "Orvelle.pdf";
inline constexpr const char* kPlugInFileName = "Orvelle32.api";
// The plug-in's own version and build date as its About box has always shown them;
// the tools' version comes from the build (apps/orvversion.h.in).
inline constexpr const char* kAboutVersionText = "2.0";
inline constexpr const char* kAboutDateText = "Dec  9 1999";

// The only export of the module (pimain.cpp): records the two handles, answers the
// lower of the host's version and ours, hands back SetupPlugin.
extern "C" __attribute__((visibility("default"))) ASBool PlugInMain(ASUns32 inAppHandshakeVersion, ASUns32* outHandshakeVersion,
                                                                    PISetupProc* outSetupProc, PIWindowsData* inWindowsData);

// Loading steps, in the order the host calls them.
ASBool SetupPlugin(ASUns32 inHandshakeVersion, PISetupRecord* ioSetup);
ASBool HandshakePlugin(ASUns32 inHandshakeVersion, PIHandshakeRecord* ioHandshake);
ASBool RegisterNotifications();
ASBool InitPlugin();
ASBool UnloadPlugin();

// Adds one item at the end of the host's "Document" menu; a failure is shown once
// and adds nothing. The enable and execute procedures may be null.
void AddDocumentMenuItem(const char* inTitle, const char* inName, AVComputeEnabledProc inEnableProc,
                         AVExecuteProc inExecuteProc);
// The same for the "AboutExtensions" menu, always enabled.
void AddAboutMenuItem(const char* inTitle, const char* inName, AVExecuteProc inExecuteProc);

// Notification handlers (4, 7 and 32).
void DocDidOpen(AVDoc inDoc, ASErrorCode inError, void* inClientData);
void DocDidActivate(AVDoc inDoc, void* inClientData);
void DocDidInsertPages(PDDoc inDoc, ASInt32 inAfterPage, ASInt32 inNumPages, PDDoc inSrcDoc, void* inClientData);
