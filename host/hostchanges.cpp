// The change record: the indirect objects an incremental update must write.
//
// Every table procedure that makes, changes or removes an object says so here, as
// do the host's own changes to pages. A direct object has no number of its own:
// a change to it marks the indirect objects holding it, found through the holders
// noted when it was read from or put into another object.
#include "host/hostinternal.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>

namespace orvhost {

void TObjGenSet::Insert(QPDFObjGen inGen)
{
    if (inGen.getGen() != 0 || inGen.getObj() < 0) {
        if (mOthers.insert(inGen).second) ++mCount;
        return;
    }
    const size_t theNumber = static_cast<size_t>(inGen.getObj());
    if (theNumber / 64 >= mBits.size()) mBits.resize(theNumber / 64 + 1 + mBits.size() / 2, 0);
    uint64_t& theWord = mBits[theNumber / 64];
    const uint64_t theBit = uint64_t{1} << (theNumber % 64);
    if (!(theWord & theBit)) ++mCount;
    theWord |= theBit;
}

void TObjGenSet::Erase(QPDFObjGen inGen)
{
    if (inGen.getGen() != 0 || inGen.getObj() < 0) {
        mCount -= mOthers.erase(inGen);
        return;
    }
    const size_t theNumber = static_cast<size_t>(inGen.getObj());
    if (theNumber / 64 >= mBits.size()) return;
    uint64_t& theWord = mBits[theNumber / 64];
    const uint64_t theBit = uint64_t{1} << (theNumber % 64);
    if (theWord & theBit) --mCount;
    theWord &= ~theBit;
}

bool TObjGenSet::Contains(QPDFObjGen inGen) const
{
    if (inGen.getGen() != 0 || inGen.getObj() < 0) return mOthers.count(inGen) != 0;
    const size_t theNumber = static_cast<size_t>(inGen.getObj());
    return theNumber / 64 < mBits.size() && (mBits[theNumber / 64] >> (theNumber % 64)) & 1;
}

void TObjGenSet::Clear()
{
    std::vector<uint64_t>().swap(mBits);
    mOthers.clear();
    mCount = 0;
}

std::vector<QPDFObjGen> TObjGenSet::Sorted() const
{
    std::vector<QPDFObjGen> theGens;
    theGens.reserve(mCount);
    for (size_t theWord = 0; theWord < mBits.size(); ++theWord) {
        for (uint64_t theBits = mBits[theWord]; theBits != 0; theBits &= theBits - 1)
            theGens.emplace_back(static_cast<int>(theWord * 64 + static_cast<size_t>(__builtin_ctzll(theBits))), 0);
    }
    theGens.insert(theGens.end(), mOthers.begin(), mOthers.end());
    std::sort(theGens.begin(), theGens.end());
    return theGens;
}

// ---- the content checks of a document's pages ----

namespace {
// A finding kept as two bits is rebuilt from them: whatever else it holds must be
// as a new one has it (a field added to the finding needs a place here).
static_assert(sizeof(THostContentCheck) == sizeof(std::string) + 2 * alignof(std::string),
              "THostContentCheck has more than its two flags and its reason: keep the new field in TContentChecks");
constexpr uint64_t kWholePaired = 1, kWholeUnpaired = 2, kKeptInFull = 3;

const THostContentCheck& WholeFinding(bool inPaired)
{
    static const THostContentCheck thePaired;
    static const THostContentCheck theUnpaired = [] {
        THostContentCheck theCheck;
        theCheck.mBalanced = false;
        return theCheck;
    }();
    return inPaired ? thePaired : theUnpaired;
}
}  // namespace

size_t TContentChecks::Home(uint32_t inId) const
{
    return static_cast<size_t>((inId * 0x9E3779B97F4A7C15ull) >> 32) & (mEntries.size() - 1);
}

const THostContentCheck* TContentChecks::Find(int inPageId) const
{
    if (mEntries.empty()) return nullptr;
    const uint32_t theId = static_cast<uint32_t>(inPageId);
    const size_t theMask = mEntries.size() - 1;
    for (size_t thePos = Home(theId); mEntries[thePos] != 0; thePos = (thePos + 1) & theMask) {
        if ((mEntries[thePos] >> 2) != theId) continue;
        switch (mEntries[thePos] & 3) {
        case kWholePaired:
            return &WholeFinding(true);
        case kWholeUnpaired:
            return &WholeFinding(false);
        default: {
            auto theKept = mOthers.find(inPageId);
            return theKept == mOthers.end() ? nullptr : &theKept->second;
        }
        }
    }
    return nullptr;
}

const THostContentCheck& TContentChecks::Put(int inPageId, THostContentCheck inCheck)
{
    const bool theWhole = !inCheck.mBroken && inCheck.mWhy.empty();
    const uint64_t theWhat = !theWhole ? kKeptInFull : inCheck.mBalanced ? kWholePaired : kWholeUnpaired;
    const uint32_t theId = static_cast<uint32_t>(inPageId);
    // At most three quarters full: a run of probes stays short.
    if ((mCount + 1) * 4 > mEntries.size() * 3) {
        std::vector<uint64_t> theOld;
        theOld.swap(mEntries);
        mEntries.assign(theOld.empty() ? 64 : theOld.size() * 2, 0);
        for (uint64_t theEntry : theOld) {
            if (theEntry == 0) continue;
            size_t thePos = Home(static_cast<uint32_t>(theEntry >> 2));
            while (mEntries[thePos] != 0) thePos = (thePos + 1) & (mEntries.size() - 1);
            mEntries[thePos] = theEntry;
        }
    }
    size_t thePos = Home(theId);
    while (mEntries[thePos] != 0 && (mEntries[thePos] >> 2) != theId) thePos = (thePos + 1) & (mEntries.size() - 1);
    if (mEntries[thePos] == 0) ++mCount;
    mEntries[thePos] = (static_cast<uint64_t>(theId) << 2) | theWhat;
    if (theWhole) {
        mOthers.erase(inPageId);
        return WholeFinding(inCheck.mBalanced);
    }
    THostContentCheck& theKept = mOthers[inPageId];
    theKept = std::move(inCheck);
    return theKept;
}

namespace {

bool SameWords(CosObj inA, CosObj inB) { return inA.mWord0 == inB.mWord0 && inA.mWord1 == inB.mWord1; }


// Most changes in a row go to the same object (a page and the arrays in it):
// the last one recorded is not looked up again.
void Touch(THostDoc* inDoc, QPDFObjGen inGen)
{
    if (inDoc->mHaveLastTouched && inDoc->mLastTouched == inGen) return;
    inDoc->mTouched.Insert(inGen);
    inDoc->mLastTouched = inGen;
    inDoc->mHaveLastTouched = true;
}

QPDFObjGen GenOfWords(CosObj inObj)
{
    return QPDFObjGen(static_cast<int>(inObj.mWord1 >> 32), static_cast<int>(inObj.mWord1 & 0xffffffffu));
}

void Mark(CosObj inObj, std::vector<CosObj>& ioSeen)
{
    if (IsNullCos(inObj)) return;
    for (CosObj theSeen : ioSeen) {
        if (SameWords(theSeen, inObj)) return;
    }
    ioSeen.push_back(inObj);
    THostDoc* theDoc = DocOfCos(inObj);
    if (!theDoc) return;
    switch (CosKind(inObj)) {
    case kCosKindIndirect:
        if (theDoc->mQPDF) Touch(theDoc, GenOfWords(inObj));
        break;
    case kCosKindDirect: {
        // Copied: marking may not change the table, but keep it safe if it did.
        std::vector<CosObj> theHolders;
        theDoc->mDirect.Holders(inObj.mWord1, theHolders);
        for (CosObj theHolder : theHolders) Mark(theHolder, ioSeen);
        break;
    }
    case kCosKindTrailer:
        theDoc->mTrailerTouched = true;
        break;
    case kCosKindStreamDict:  // a change to it is one to its stream
        if (theDoc->mQPDF) Touch(theDoc, GenOfWords(inObj));
        break;
    default:
        break;
    }
}

}  // namespace

void RecordTouched(CosObj inObj)
{
    // The common cases without the walk: an indirect object, a direct one that no
    // object holds, or one whose holders are one each up to an indirect object.
    THostDoc* theDoc = DocOfCos(inObj);
    if (theDoc && theDoc->mQPDF) {
        CosObj theObj = inObj;
        for (int theDepth = 0; theDepth < 16; ++theDepth) {
            if ((CosKind(theObj) == kCosKindIndirect || CosKind(theObj) == kCosKindStreamDict) &&
                DocOfCos(theObj) == theDoc) {
                Touch(theDoc, GenOfWords(theObj));
                return;
            }
            if (CosKind(theObj) != kCosKindDirect || DocOfCos(theObj) != theDoc) break;
            if (theDepth == 0 && !theDoc->mDirect.Held(theObj.mWord1)) return;
            CosObj theHolder;
            if (!theDoc->mDirect.SoleHolder(theObj.mWord1, theHolder)) break;
            theObj = theHolder;
        }
    }
    std::vector<CosObj> theSeen;
    Mark(inObj, theSeen);
}

void RecordTouched(THostDoc* inDoc, const QPDFObjectHandle& inIndirect)
{
    if (inDoc && inDoc->mQPDF && inIndirect.isIndirect()) Touch(inDoc, inIndirect.getObjGen());
}

void RecordHeld(CosObj inChild, CosObj inHolder)
{
    if (CosKind(inChild) != kCosKindDirect || IsNullCos(inHolder)) return;
    THostDoc* theDoc = DocOfCos(inChild);
    if (!theDoc) return;
    // Only a dictionary or an array changes in place; a number, name or string is
    // only ever replaced in its holder, which is that holder's change. (One such
    // object may stand in many holders: the integers of new streams.)
    const QPDFObjectHandle* theFound = theDoc->mDirect.Find(inChild.mWord1);
    if (!theFound) return;
    QPDFObjectHandle theChild = *theFound;
    if (!theChild.isDictionary() && !theChild.isArray()) return;
    theDoc->mDirect.AddHolder(inChild.mWord1, inHolder);
}

CosObj TrailerHolder(THostDoc* inDoc)
{
    return CosObj{(static_cast<uintptr_t>(inDoc->mSerial) << kCosKindBits) | kCosKindTrailer, 0};
}

void RecordRemoved(THostDoc* inDoc, QPDFObjGen inGen)
{
    if (!inDoc || !inDoc->mQPDF) return;
    inDoc->mTouched.Erase(inGen);
    inDoc->mHaveLastTouched = false;
    inDoc->mRemoved.insert(inGen);
}

void RecordPageTree(THostDoc* inDoc)
{
    if (!inDoc || !inDoc->mQPDF) return;
    RecordTouched(inDoc, inDoc->mQPDF->getRoot().getKey("/Pages"));
    for (const QPDFObjectHandle& thePage : inDoc->mQPDF->getAllPages()) RecordTouched(inDoc, thePage);
}

bool HasChanges(const THostDoc* inDoc)
{
    return !inDoc->mTouched.Empty() || !inDoc->mRemoved.empty() || inDoc->mTrailerTouched;
}

void ClearChanges(THostDoc* inDoc)
{
    inDoc->mTouched.Clear();
    inDoc->mHaveLastTouched = false;
    inDoc->mRemoved.clear();
    inDoc->mTrailerTouched = false;
}

}  // namespace orvhost
