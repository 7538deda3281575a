// The stamp dialogs' preview: what OK would stamp, as the controls stand now,
// stamped by the same run on a copy of the document that the front end made.
// Nothing of the dialog changes: the edited item (single stamp) and the stamp file
// (file mode) are copied, so the settings, the preferences and the file on disk
// stay as they are until OK, Stamp or Save.
#include "stamp/plugin/tstampdialog.h"

#include "host/sdk/piwrappers.h"
#include "stamp/tprogress.h"
#include "stamp/tstampapply.h"
#include "stamp/tstampapplyutil.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"
#include "stamp/tundo.h"

bool TStampDialog::Preview(PDDoc inTarget)
{
    // Without a document OK stamps nothing, so there is nothing to show.
    if (mPDDoc == nullptr)
        return false;
    if (inTarget == nullptr)
        return true;
    if (mIsSingleStamp != 0) {
        TStampItem theItem;
        mStampItemPtr->CopyTo(theItem);
        ControlsToItem(theItem);
        ClearUndoMarks(inTarget);
        TProgress theProgress(GetNumStampPages(theItem, inTarget), 0, true);
        StampDocument(theItem, inTarget, kSingleTopMargin, kSingleBottomMargin, kSingleLeftMargin, kSingleRightMargin,
                      &theProgress);
        AlertNoTextNotices(theItem.HadNoText());
        return true;
    }
    // The file as Stamp would save it: the shown item with its edits, the margins
    // as typed.
    TStampFile theFile;
    TStampItem theItem;
    for (int32_t i = 0; i < mStampFilePtr->GetNumItems(); ++i) {
        mStampFilePtr->GetItem(i, theItem);
        if (i == mCurrentIndex)
            ControlsToItem(theItem);
        theFile.AddItem(theItem);
    }
    theFile.SetTopMargin(GetControlInt(kIdTopMargin));
    theFile.SetBottomMargin(GetControlInt(kIdBottomMargin));
    theFile.SetLeftMargin(GetControlInt(kIdLeftMargin));
    theFile.SetRightMargin(GetControlInt(kIdRightMargin));
    TProgress theProgress(theFile.GetNumStampPages(inTarget), 0, true);
    theFile.StampDocument(inTarget, &theProgress);
    return true;
}
