// The stamping run of a whole stamp file: every item in list order, each over all its pages.
#include <vector>

#include "comonpi/talerts.h"
#include "stamp/trunstamps.h"
#include "stamp/tstampapplyutil.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"
#include "stamp/tstampreport.h"
#include "stamp/ttextfontrun.h"
#include "stamp/tundo.h"
#include "stamp/tstampapply.h"

int32_t TStampFile::GetNumStampPages(PDDoc inDoc) const
{
    int32_t theTotal = 0;
    for (int32_t i = 0; i < mNumItems; ++i)
        theTotal += ::GetNumStampPages(*mStampItems[i], inDoc);
    return theTotal;
}

void TStampFile::StampDocument(PDDoc inDoc, TProgress* inProgress)
{
    // The builders work on a copy: what they change on the item (an embedded
    // font's file name is emptied once the font is in the document) stays out of
    // the file's own items.
    TStampItem theWorkingItem;
    uint16_t theNoText = 0;
    TWrapperScope theWrappers(PDDocGetCosDoc(inDoc));
    // One embedded font set for all items: one subset per font for the whole run.
    TTextFontRun theFonts(inDoc);
    // The last run's marks go as this run reaches each page (and from the rest at its end).
    TUndoMarksScope theMarks(inDoc);
    // The items' stamps on one page share a stream where the page's content allows;
    // made after the marks' scope, so that what still waits goes in before that ends.
    std::vector<const TStampItem*> theItems(mStampItems, mStampItems + mNumItems);
    TRunStamps theStamps(inDoc, theItems);
    // Reports name each item by its place in the file; a single stamp's run is item 0.
    struct TItemIndexReset {
        ~TItemIndexReset() { TStampRunReport::SetItemIndex(0); }
    } theIndexReset;
    for (int32_t i = 0; i < mNumItems; ++i) {
        GetItem(i, theWorkingItem);
        TStampRunReport::SetItemIndex(i);
        TRunStamps::SetItemIndex(inDoc, i);
        ::StampDocument(theWorkingItem, inDoc, mTopMargin, mBottomMargin, mLeftMargin, mRightMargin, inProgress);
        theNoText |= theWorkingItem.HadNoText();
    }
    theStamps.Finish();
    theMarks.Finish();
    theFonts.Finish();
    AlertNoTextNotices(theNoText);
}
