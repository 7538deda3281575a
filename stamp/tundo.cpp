#include "stamp/tundo.h"

#include <algorithm>
#include <vector>

#include "host/sdk/piwrappers.h"
#include "stamp/tstampapplyutil.h"

namespace {

bool IsMarked(CosObj inStreamDict)
{
    return CosObjGetType(CosDictGet(inStreamDict, AtomUndoLevel())) == CosInteger;
}

// Visits the elements of one page's content array from the last to the first, so
// that removing the element at hand keeps the indices still to come valid (a visit
// removes at most one element, at or before the one at hand). inVisit answers true
// to end the walk at once. An element that is not a stream (a broken content
// array) has no dictionary to look at and is left alone.
template <typename TVisit>
bool WalkPageStreams(PDPage inPage, TVisit& inVisit)
{
    CosObj theContents = CosDictGet(PDPageGetCosObj(inPage), AtomContents());
    if (CosObjGetType(theContents) != CosArray)
        return false;
    for (ASTCount i = CosArrayLength(theContents) - 1; i >= 0; --i) {
        CosObj theElement = CosArrayGet(theContents, i);
        if (CosObjGetType(theElement) != CosStream)
            continue;
        if (inVisit(theContents, theElement, CosStreamDict(theElement)))
            return true;
    }
    return false;
}

// The same over every page of the document, inPageDone after each page.
template <typename TVisit, typename TPageDone>
bool WalkContentStreams(PDDoc inDoc, TVisit inVisit, TPageDone inPageDone)
{
    const ASInt32 theNumPages = PDDocGetNumPages(inDoc);
    for (ASInt32 thePageIndex = 0; thePageIndex < theNumPages; ++thePageIndex) {
        TAcquiredPage thePage(inDoc, thePageIndex);
        if (WalkPageStreams(thePage.Get(), inVisit))
            return true;
        inPageDone(thePage.Get());
    }
    return false;
}

bool SameObject(CosObj inA, CosObj inB)
{
    return inA.mWord0 == inB.mWord0 && inA.mWord1 == inB.mWord1;
}

bool Before(CosObj inA, CosObj inB)
{
    return inA.mWord0 != inB.mWord0 ? inA.mWord0 < inB.mWord0 : inA.mWord1 < inB.mWord1;
}

// Removes the marks of one page's streams, passing over the streams in inKeep
// (sorted by Before).
void ClearPageMarks(PDPage inPage, const std::vector<CosObj>& inKeep)
{
    auto theClear = [&inKeep](CosObj, CosObj inElement, CosObj inDict) {
        if (!inKeep.empty()) {
            auto theAt = std::lower_bound(inKeep.begin(), inKeep.end(), inElement, &Before);
            if (theAt != inKeep.end() && SameObject(*theAt, inElement))
                return false;
        }
        CosDictRemove(inDict, AtomUndoLevel());
        return false;
    };
    WalkPageStreams(inPage, theClear);
}

TUndoMarksScope* gInnermostMarksScope = nullptr;

}  // namespace

void ClearUndoMarks(PDDoc inDoc)
{
    const std::vector<CosObj> theKeepNone;
    const ASInt32 theNumPages = PDDocGetNumPages(inDoc);
    for (ASInt32 thePageIndex = 0; thePageIndex < theNumPages; ++thePageIndex) {
        TAcquiredPage thePage(inDoc, thePageIndex);
        ClearPageMarks(thePage.Get(), theKeepNone);
    }
}

TUndoMarksScope::TUndoMarksScope(PDDoc inDoc)
    : mDoc(inDoc), mOuter(gInnermostMarksScope), mCleared(), mAdded(), mFinished(false)
{
    gInnermostMarksScope = this;
    if (OwnerFor(inDoc) == this)
        mCleared.assign(static_cast<size_t>(std::max<ASInt32>(PDDocGetNumPages(inDoc), 0)), false);
    else
        mFinished = true;
}

TUndoMarksScope::~TUndoMarksScope()
{
    if (!mFinished) {
        DURING
            ClearRest();
        HANDLER
        END_HANDLER
    }
    gInnermostMarksScope = mOuter;
}

void TUndoMarksScope::Finish()
{
    if (mFinished)
        return;
    mFinished = true;
    ClearRest();
}

TUndoMarksScope* TUndoMarksScope::OwnerFor(PDDoc inDoc)
{
    TUndoMarksScope* theOwner = nullptr;
    for (TUndoMarksScope* theScope = gInnermostMarksScope; theScope != nullptr; theScope = theScope->mOuter) {
        if (theScope->mDoc == inDoc)
            theOwner = theScope;
    }
    return theOwner;
}

void TUndoMarksScope::BeforePageChange(PDDoc inDoc, PDPage inPage, ASInt32 inPageIndex)
{
    TUndoMarksScope* theOwner = OwnerFor(inDoc);
    if (theOwner == nullptr || inPageIndex < 0 || static_cast<size_t>(inPageIndex) >= theOwner->mCleared.size() ||
        theOwner->mCleared[static_cast<size_t>(inPageIndex)])
        return;
    // The run's own stamps on the page come only after this, so nothing is kept.
    ClearPageMarks(inPage, std::vector<CosObj>());
    theOwner->mCleared[static_cast<size_t>(inPageIndex)] = true;
}

void TUndoMarksScope::StampAdded(PDDoc inDoc, CosObj inStream)
{
    if (TUndoMarksScope* theOwner = OwnerFor(inDoc))
        theOwner->mAdded.push_back(inStream);
}

void TUndoMarksScope::ClearRest()
{
    // A page the run never changed can still show a stamp of this run where two
    // pages share their content array; such a stamp keeps its mark.
    std::sort(mAdded.begin(), mAdded.end(), &Before);
    for (size_t i = 0; i < mCleared.size(); ++i) {
        if (mCleared[i])
            continue;
        TAcquiredPage thePage(mDoc, static_cast<ASInt32>(i));
        ClearPageMarks(thePage.Get(), mAdded);
        mCleared[i] = true;
    }
}

ASBool CanUndo(PDDoc inDoc)
{
    return WalkContentStreams(
        inDoc, [](CosObj, CosObj, CosObj inDict) { return IsMarked(inDict); }, [](PDPage) {});
}

ASInt32 CountMarkedPages(PDDoc inDoc)
{
    // A page's walk ends at its first mark (from the end, where the overlays are).
    auto theFirstMark = [](CosObj, CosObj, CosObj inDict) { return IsMarked(inDict); };
    ASInt32 theCount = 0;
    const ASInt32 theNumPages = PDDocGetNumPages(inDoc);
    for (ASInt32 thePageIndex = 0; thePageIndex < theNumPages; ++thePageIndex) {
        TAcquiredPage thePage(inDoc, thePageIndex);
        if (WalkPageStreams(thePage.Get(), theFirstMark))
            ++theCount;
    }
    return theCount;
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
