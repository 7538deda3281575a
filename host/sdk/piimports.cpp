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

bool PIImportNewestTables(HFT inCoreHFT)
{
    gCoreHFT = static_cast<CoreHFTRec*>(inCoreHFT);
    if (gCoreHFT == nullptr)
        return false;
    auto theTable = [](const char* inName, ASVersion inVersion) {
        return ASExtensionMgrGetHFT(ASAtomFromString(inName), inVersion);
    };
    gAcroSupportHFT = static_cast<AcroSupportHFTRec*>(theTable(kAcroSupportHFTName, kAcroSupportHFTVersion));
    gCosHFT = static_cast<CosHFTRec*>(theTable(kCosHFTName, kCosHFTVersion));
    gPDModelHFT = static_cast<PDModelHFTRec*>(theTable(kPDModelHFTName, kPDModelHFTVersion));
    gAcroViewHFT = static_cast<AcroViewHFTRec*>(theTable(kAcroViewHFTName, kAcroViewHFTVersion));
    gWinHFT = static_cast<WinHFTRec*>(theTable(kWinHFTName, kWinHFTVersion));
    gAcroSupportVersion = kAcroSupportHFTVersion;
    gCosVersion = kCosHFTVersion;
    gPDModelVersion = kPDModelHFTVersion;
    gAcroViewVersion = kAcroViewHFTVersion;
    gWinVersion = kWinHFTVersion;
    return gAcroSupportHFT != nullptr && gCosHFT != nullptr && gPDModelHFT != nullptr && gAcroViewHFT != nullptr &&
           gWinHFT != nullptr;
}
