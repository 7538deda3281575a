// Putting a stamp item on the pages of a document: the content wrapping that keeps
// the page's own graphics state apart, the insertion of a rendered stamp over or
// under the content, and the stamping run of one item over its pages.
#pragma once

#include <cstdint>

#include "host/sdk/astypes.h"

class TProgress;
class TStampItem;

// Brackets the page's content with the shared "q" and "Q" streams (made once per page).
void WrapPageContents(PDPage inPage);

// Adds inContent (an indirect stream) to the page's content, first when the item is
// an underlay, last otherwise.
void InsertContent(const TStampItem& inItem, PDPage inPage, CosObj inContent);

// The number of pages the item's range covers on inDoc (before parity and increment).
int32_t GetNumStampPages(const TStampItem& inItem, PDDoc inDoc);

// Stamps the item on each of its pages (range, parity, increment), one progress
// step per page of the range visited. An item with nothing to draw marks itself
// (HadNoText) and changes no page.
void StampDocument(TStampItem& ioItem, PDDoc inDoc, int32_t inTop, int32_t inBottom, int32_t inLeft, int32_t inRight,
                   TProgress* inProgress);
