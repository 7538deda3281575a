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
// The same for a stream drawn under (inUnderlay) or over the content.
void InsertStampStream(PDPage inPage, CosObj inContent, bool inUnderlay);

// The pages an item's run visits: mFirst to mLast (indices from 0) in steps of
// mIncrement, only mFirst when mIncrement is below 1; mDraws is false for an item
// that has nothing to draw (no text, an image without data, a Postscript item).
struct TItemVisits {
    int64_t mFirst;
    int64_t mLast;
    int32_t mIncrement;
    bool mDraws;
};
TItemVisits ItemVisits(const TStampItem& inItem, int32_t inNumPages);

// The number of pages the item's range covers on inDoc (before parity and increment).
int32_t GetNumStampPages(const TStampItem& inItem, PDDoc inDoc);

// Stamps the item on each of its pages (range, parity, increment), one progress
// step per page of the range visited. An item with nothing to draw marks itself
// (HadNoText) and changes no page.
void StampDocument(TStampItem& ioItem, PDDoc inDoc, int32_t inTop, int32_t inBottom, int32_t inLeft, int32_t inRight,
                   TProgress* inProgress);
