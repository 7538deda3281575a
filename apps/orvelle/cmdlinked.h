// What the commands that call plug-in code linked into the CLI share (check reads
// stamp files with it, stamp looks at the file before the plug-in stamps): the
// plug-in side's tables pointed at this process's host.
#pragma once

#include "apps/orvelle/cli.h"

// Points gCoreHFT .. gWinHFT at the host's tables at their newest versions. Call
// after CliInstallFrontEnd, which starts the host.
bool CliImportHostTables();
