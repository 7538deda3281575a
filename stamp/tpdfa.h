// What a PDF/A claim in the document asks of a stamp: every font embedded (a
// standard font is drawn with its embedded stand-in, and one that has none is
// refused), and for PDF/A-1 nothing transparent (the stamps add none). The claim
// itself is read by the host (PDDocGetPDFAClaim). Sibling: tstamprender (where a
// text chooses its font).
#pragma once

#include <string>

#include "host/sdk/astypes.h"

class TStampItem;

// The PDF/A part the document claims (1, 2, 3, 4), 0 when it claims none;
// outLevel gets its conformance ("1B", "2U", ...) when given.
int32_t PdfaPart(PDDoc inDoc, std::string* outLevel = nullptr);

// On a PDF/A document a stamp drawn in the standard font inBaseFont must be
// embedded: when no font stands in for it, says so naming the stamp, the page and
// the font, and raises kErrTextNotDrawable before anything is added to the page.
void RefuseUnembeddableFont(const TStampItem& inItem, PDDoc inDoc, PDPage inPage, const char* inBaseFont);
