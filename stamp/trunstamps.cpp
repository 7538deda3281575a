// The run's stamps joined per page (see trunstamps.h).
#include "stamp/trunstamps.h"

#include <algorithm>

#include "host/sdk/piwrappers.h"
#include "stamp/tstampapply.h"
#include "stamp/tstampapplyutil.h"
#include "stamp/tstampitem.h"
#include "stamp/tstamprender.h"
#include "stamp/tundo.h"

namespace {
// Head of the chain of live scopes, linked outwards through mOuter. The constructor pushes and the
// destructor pops, so scopes must end in reverse order of their making.
TRunStamps* gInnermostRunStamps = nullptr;

bool IsBlank(char inChar)
{
    return inChar == ' ' || inChar == '\n' || inChar == '\r' || inChar == '\t' || inChar == '\f' || inChar == '\0';
}
}  // namespace

TRunStamps::TRunStamps(PDDoc inDoc, const std::vector<const TStampItem*>& inItems)
    : mDoc(inDoc), mOuter(gInnermostRunStamps), mPages(), mWaiting()
{
    gInnermostRunStamps = this;
    // This scope is already on the chain, so OwnerFor returns another one only when an outer scope
    // holds the same document. Returning here leaves mPages empty, which makes JoinsOnPage answer
    // false for a run of one item.
    if (OwnerFor(inDoc) != this || inItems.size() < 2) {
        mFinished = true;
        return;
    }
    const int32_t theNumPages = PDDocGetNumPages(inDoc);
    if (theNumPages <= 0)
        return;
    mPages.resize(static_cast<size_t>(theNumPages));
    for (size_t k = 0; k < inItems.size(); ++k) {
        const TItemVisits theVisits = ItemVisits(*inItems[k], theNumPages);
        // An item that draws nothing never reaches AddStamp; counted as a page's last item, it
        // would keep the page's stamps waiting until the run ends.
        if (!theVisits.mDraws)
            continue;
        for (int64_t i = theVisits.mFirst; i <= theVisits.mLast; i += theVisits.mIncrement) {
            TPage& thePage = mPages[static_cast<size_t>(i)];
            ++thePage.mVisits;
            // k only rises, so the last write is the highest item index: items 0 and 2 on a page
            // leave mVisits 2 and mLastItem 2.
            thePage.mLastItem = static_cast<int32_t>(k);
            // A step below 1 would never pass mLast; StampDocument likewise stops after the first
            // page.
            if (theVisits.mIncrement < 1)
                break;
        }
    }
}

TRunStamps::~TRunStamps()
{
    if (!mFinished) {
        mFinished = true;
        DURING
            PutInRest();
        HANDLER
        END_HANDLER
    }
    // Reached after a swallowed host error too, so the chain never keeps a pointer to a destroyed
    // scope.
    gInnermostRunStamps = mOuter;
}

void TRunStamps::Finish()
{
    if (mFinished)
        return;
    // Set before the work, so that when PutInRest raises, the destructor does not try the same
    // pages again.
    mFinished = true;
    PutInRest();
}

TRunStamps* TRunStamps::OwnerFor(PDDoc inDoc)
{
    TRunStamps* theOwner = nullptr;
    for (TRunStamps* theScope = gInnermostRunStamps; theScope != nullptr; theScope = theScope->mOuter) {
        // The walk goes on after a match, so the outermost scope of the document wins.
        if (theScope->mDoc == inDoc)
            theOwner = theScope;
    }
    return theOwner;
}

void TRunStamps::SetItemIndex(PDDoc inDoc, int32_t inIndex)
{
    if (TRunStamps* theOwner = OwnerFor(inDoc))
        theOwner->mItemIndex = inIndex;
}

bool TRunStamps::JoinsOnPage(PDDoc inDoc, PDPage inPage, int32_t inPageIndex)
{
    TRunStamps* theOwner = OwnerFor(inDoc);
    if (theOwner == nullptr || inPageIndex < 0 || static_cast<size_t>(inPageIndex) >= theOwner->mPages.size())
        return false;
    TPage& thePage = theOwner->mPages[static_cast<size_t>(inPageIndex)];
    if (thePage.mJoin == TJoin::kUnknown) {
        // With fewer than two visits there is nothing to join, and the host is not asked.
        if (thePage.mVisits < 2) {
            thePage.mJoin = TJoin::kAlone;
        } else {
            // A host without the question leaves every page as separate stamps.
            const bool theBalanced = gPDModelHFT->PDPageContentIsBalanced != nullptr &&
                                     PDPageContentIsBalanced(inPage) != 0;
            // The answer is kept because StampDocument brackets the page right after the first
            // question; later items must follow the same choice.
            thePage.mJoin = theBalanced ? TJoin::kJoined : TJoin::kApart;
        }
    }
    return thePage.mJoin == TJoin::kJoined;
}

bool TRunStamps::FirstOnPage(PDDoc inDoc, int32_t inPageIndex)
{
    // Neither the owner nor the index is checked here or in AddStamp: call them only after
    // JoinsOnPage returned true for this page.
    TRunStamps* theOwner = OwnerFor(inDoc);
    TPage& thePage = theOwner->mPages[static_cast<size_t>(inPageIndex)];
    const bool theFirst = !thePage.mBracketed;
    thePage.mBracketed = true;
    return theFirst;
}

void TRunStamps::Append(std::string& ioTo, const std::string& inBytes)
{
    // Two stamps' operators must not run into one word where they meet.
    if (!ioTo.empty() && !inBytes.empty() && !IsBlank(ioTo.back()) && !IsBlank(inBytes.front()))
        ioTo.push_back('\n');
    ioTo += inBytes;
}

void TRunStamps::AddStamp(PDDoc inDoc, PDPage inPage, int32_t inPageIndex, const TStampItem& inItem,
                          std::string inBytes)
{
    // Nothing to draw is refused as a missing stream is.
    if (inBytes.empty())
        ASRaise(kErrCannotCreateObject);
    TRunStamps* theOwner = OwnerFor(inDoc);
    TPage& thePage = theOwner->mPages[static_cast<size_t>(inPageIndex)];
    // Both texts empty means nothing waits for this page yet, so it is queued once and the first
    // item's undo level serves for the joined streams.
    if (thePage.mOver.empty() && thePage.mUnder.empty()) {
        thePage.mUndoLevel = inItem.GetUndoLevel();
        theOwner->mWaiting.push_back(inPageIndex);
    }
    // The new bytes become the front: underlay A followed by B leaves B before A.
    if (inItem.GetUnderlay() == 1) {
        // A later underlay goes under the earlier ones.
        Append(inBytes, thePage.mUnder);
        thePage.mUnder = std::move(inBytes);
    } else {
        Append(thePage.mOver, inBytes);
    }
    // Relies on SetItemIndex having been called before the item's pages. With mLastItem 2, item
    // 0's stamp waits and item 2's puts both in.
    if (theOwner->mItemIndex >= thePage.mLastItem)
        theOwner->PutIn(inPage, thePage);
}

void TRunStamps::PutIn(PDPage inPage, TPage& ioPage)
{
    PDDoc theDoc = PDPageGetDoc(inPage);
    // The two sides go to opposite ends of the content array, so a page gets at most one stream
    // for each here.
    for (const bool theUnder : {true, false}) {
        std::string& theBytes = theUnder ? ioPage.mUnder : ioPage.mOver;
        if (theBytes.empty())
            continue;
        CosObj theStream =
            NewStampStream(theDoc, theBytes.data(), static_cast<int32_t>(theBytes.size()), ioPage.mUndoLevel);
        InsertStampStream(inPage, theStream, theUnder);
        TUndoMarksScope::StampAdded(theDoc, theStream);
        // Swapping with a new string releases the memory, and the empty text marks this side as
        // put in.
        std::string().swap(theBytes);
    }
}

void TRunStamps::PutInRest()
{
    for (const int32_t theIndex : mWaiting) {
        TPage& thePage = mPages[static_cast<size_t>(theIndex)];
        // AddStamp puts pages in without removing them from mWaiting, so finished ones are passed
        // over here.
        if (thePage.mOver.empty() && thePage.mUnder.empty())
            continue;
        TAcquiredPage theAcquired(mDoc, theIndex);
        PutIn(theAcquired.Get(), thePage);
        PDPageNotifyContentsDidChange(theAcquired.Get());
    }
    mWaiting.clear();
}
