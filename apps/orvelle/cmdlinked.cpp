#include "apps/orvelle/cmdlinked.h"

#include "host/sdk/piwrappers.h"

bool CliImportHostTables()
{
    gCoreHFT = HostGetCoreHFT();
    gAcroSupportHFT = static_cast<AcroSupportHFTRec*>(HostGetTable(kAcroSupportHFTName, kAcroSupportHFTVersion));
    gCosHFT = static_cast<CosHFTRec*>(HostGetTable(kCosHFTName, kCosHFTVersion));
    gPDModelHFT = static_cast<PDModelHFTRec*>(HostGetTable(kPDModelHFTName, kPDModelHFTVersion));
    gAcroViewHFT = static_cast<AcroViewHFTRec*>(HostGetTable(kAcroViewHFTName, kAcroViewHFTVersion));
    gWinHFT = static_cast<WinHFTRec*>(HostGetTable(kWinHFTName, kWinHFTVersion));
    gAcroSupportVersion = kAcroSupportHFTVersion;
    gCosVersion = kCosHFTVersion;
    gPDModelVersion = kPDModelHFTVersion;
    gAcroViewVersion = kAcroViewHFTVersion;
    gWinVersion = kWinHFTVersion;
    return gCoreHFT && gAcroSupportHFT && gCosHFT && gPDModelHFT && gAcroViewHFT && gWinHFT;
}

bool CliCheckEditable(AVDoc inView, const std::string& inPath)
{
    try {
        if ((PDDocGetPermissions(AVDocGetPDDoc(inView)) & pdPermEdit) != 0)
            return true;
    } catch (const ASException& theError) {
        CliReportError(inPath, theError.GetCode());
        return false;
    }
    CliReportError(inPath + ": the document's permissions do not allow changes; nothing was written");
    return false;
}
