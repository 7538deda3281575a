// The module's entry point, the one symbol the plug-in file exports. Kept apart
// from the frame's library so that the linker exports it from the module while
// every archive linked into it stays hidden.
#include "stamp/plugin/piframe.h"

extern "C" __attribute__((visibility("default"))) ASBool PlugInMain(ASUns32 inAppHandshakeVersion,
                                                                    ASUns32* outHandshakeVersion,
                                                                    PISetupProc* outSetupProc,
                                                                    PIWindowsData* inWindowsData)
{
    if (inWindowsData != nullptr) {
        gMainWindow = inWindowsData->mainWindow;
        gModuleInstance = inWindowsData->moduleInstance;
    }
    if (outHandshakeVersion != nullptr)
        *outHandshakeVersion = inAppHandshakeVersion < kPlugInHandshakeVersion ? inAppHandshakeVersion
                                                                               : kPlugInHandshakeVersion;
    if (outSetupProc != nullptr)
        *outSetupProc = &SetupPlugin;
    return true;
}
