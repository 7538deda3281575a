#include "stamp/tundo.h"

#include "host/sdk/piwrappers.h"
#include "stamp/tstampapplyutil.h"

namespace {

bool IsMarked(CosObj inStreamDict)
{
    return CosObjGetType(CosDictGet(inStreamDict, AtomUndoLevel())) == CosInteger;
}

// Visits the elements of each page's content array from the last to the first,
// so that removing the element at hand keeps the indices still to come valid (a
// visit removes at most one element, at or before the one at hand).
// inVisit answers true to end the walk at once. An element that is not a stream
// (a broken content array) has no dictionary to look at and is left alone.
template <typename TVisit, typename TPageDone>
bool WalkContentStreams(PDDoc inDoc, TVisit inVisit, TPageDone inPageDone)
{
    const ASInt32 theNumPages = PDDocGetNumPages(inDoc);
    for (ASInt32 thePageIndex = 0; thePageIndex < theNumPages; ++thePageIndex) {
        TAcquiredPage thePage(inDoc, thePageIndex);
        CosObj theContents = CosDictGet(PDPageGetCosObj(thePage.Get()), AtomContents());
        if (CosObjGetType(theContents) == CosArray) {
            for (ASTCount i = CosArrayLength(theContents) - 1; i >= 0; --i) {
                CosObj theElement = CosArrayGet(theContents, i);
                if (CosObjGetType(theElement) != CosStream)
                    continue;
                if (inVisit(theContents, theElement, CosStreamDict(theElement)))
                    return true;
            }
        }
        inPageDone(thePage.Get());
    }
    return false;
}

}  // namespace

void ClearUndoMarks(PDDoc inDoc)
{
    WalkContentStreams(
        inDoc,
        [](CosObj, CosObj, CosObj inDict) {
            CosDictRemove(inDict, AtomUndoLevel());
            return false;
        },
        [](PDPage) {});
}

ASBool CanUndo(PDDoc inDoc)
{
    return WalkContentStreams(
        inDoc, [](CosObj, CosObj, CosObj inDict) { return IsMarked(inDict); }, [](PDPage) {});
}

void UndoLastStamp(PDDoc inDoc)
{
    WalkContentStreams(
        inDoc,
        [](CosObj inArray, CosObj inElement, CosObj inDict) {
            if (IsMarked(inDict))
                CosArrayRemove(inArray, inElement);
            return false;
        },
        [](PDPage inPage) { PDPageNotifyContentsDidChange(inPage); });
}

ASBool CanUndoLastStamp(void*)
{
    ASBool theResult = false;
    DURING
        AVDoc theView = AVAppGetActiveDoc();
        if (theView != nullptr)
            theResult = CanUndo(AVDocGetPDDoc(theView));
    HANDLER
        theResult = false;
    END_HANDLER
    return theResult;
}

void DoUndoLastStamp(void*)
{
    AVDoc theView = AVAppGetActiveDoc();
    if (theView != nullptr)
        UndoLastStamp(AVDocGetPDDoc(theView));
}
