// The plug-in's imported tables: filled by the start-up handshake, or directly by
// tests that link the plug-in code with a test host.
#include "piwrappers.h"

CoreHFTRec* gCoreHFT = nullptr;
AcroSupportHFTRec* gAcroSupportHFT = nullptr;
CosHFTRec* gCosHFT = nullptr;
PDModelHFTRec* gPDModelHFT = nullptr;
AcroViewHFTRec* gAcroViewHFT = nullptr;
WinHFTRec* gWinHFT = nullptr;

ASExtension gExtensionID = nullptr;

ASVersion gAcroSupportVersion = 0;
ASVersion gCosVersion = 0;
ASVersion gPDModelVersion = 0;
ASVersion gAcroViewVersion = 0;
ASVersion gWinVersion = 0;
