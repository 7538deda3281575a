// Scratch copies: a document copied in memory, for a front end that shows what a
// command would do (a preview) without touching the user's document. A copy keeps
// the original's path, so that codes naming the file expand the same, but it is
// never written anywhere: every save of it is refused.
#pragma once

#include "host/sdk/astypes.h"

#include <string>

// A copy of inDoc as its bytes stand now (decrypted); raises ASException.
PDDoc HostMakeScratchCopy(PDDoc inDoc);
void HostCloseScratchCopy(PDDoc inCopy);
bool HostIsScratchCopy(PDDoc inDoc);
