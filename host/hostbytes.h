// The open document as bytes in memory, for a front end that draws its pages with
// its own renderer (the Qt viewer): written as a save would write it, no file touched.
#pragma once

#include "host/sdk/astypes.h"

#include <string>

// The document of the view as a complete PDF file; raises ASException on failure.
std::string HostDocumentBytes(AVDoc inDoc);
// The file the view's document was opened from or last saved to; empty when none.
std::string HostDocumentPath(AVDoc inDoc);
