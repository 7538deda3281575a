#include "apps/orvelle/cmdlinked.h"

#include "host/sdk/piwrappers.h"

bool CliImportHostTables()
{
    return PIImportNewestTables(HostGetCoreHFT());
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
