/*
 * Passes the host's core table to the import and returns its result.
 */
#include "apps/orvelle/cmdlinked.h"

#include "host/hostapp.h"
#include "host/sdk/piwrappers.h"

bool CliImportHostTables()
{
    return PIImportNewestTables(HostGetCoreHFT());
}
