// What the stamp and undo commands share while they run plug-in code linked into
// the CLI: the plug-in side's tables pointed at this process's host, and the
// checks made on the document before it is changed.
#pragma once

#include <string>

#include "apps/orvelle/cli.h"

// Points gCoreHFT .. gWinHFT at the host's tables at their newest versions. Call
// after CliInstallFrontEnd, which starts the host.
bool CliImportHostTables();

// True when the document may be changed; otherwise says so, naming the file.
bool CliCheckEditable(AVDoc inView, const std::string& inPath);
