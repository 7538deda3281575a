// The plug-in's imported tables: filled by the start-up handshake, or directly by
// tests that link the plug-in code with a test host.
#include "piwrappers.h"

CoreHFTRec* gCoreHFT = nullptr;
AcroSupportHFTRec* gAcroSupportHFT = nullptr;
CosHFTRec* gCosHFT = nullptr;
PDModelHFTRec* gPDModelHFT = nullptr;
AcroViewHFTRec* gAcroViewHFT = nullptr;
WinHFTRec* gWinHFT = nullptr;

// Weak: the plug-in frame may define it beside its other start-up state; code that
// links the plug-in's libraries without the frame (tests) gets this one.
__attribute__((weak)) ASExtension gExtensionID = nullptr;

ASVersion gAcroSupportVersion = 0;
ASVersion gCosVersion = 0;
ASVersion gPDModelVersion = 0;
ASVersion gAcroViewVersion = 0;
ASVersion gWinVersion = 0;
