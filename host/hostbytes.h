// The open document as bytes in memory, for a front end that draws its pages with
// its own renderer (the Qt viewer): written as a save would write it, no file touched.
#pragma once

#include "host/sdk/astypes.h"

#include <string>

// The document of the view as a complete PDF file, decrypted (it stays in memory),
// the same bytes for the same document (its ID is made from its content); raises
// ASException on failure.
std::string HostDocumentBytes(AVDoc inDoc);
// The document as a full save would write it now, its encryption kept, and unless
// it is encrypted with an ID made from its content (the same document gives the
// same bytes): the result of a dry run or a preview. Raises ASException on failure.
std::string HostDocumentBytes(PDDoc inDoc);
// The file the view's document was opened from or last saved to; empty when none.
std::string HostDocumentPath(AVDoc inDoc);
