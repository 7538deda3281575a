// The change record: the indirect objects an incremental update must write.
//
// Every table procedure that makes, changes or removes an object says so here, as
// do the host's own changes to pages. A direct object has no number of its own:
// a change to it marks the indirect objects holding it, found through the holders
// noted when it was read from or put into another object.
#include "host/hostinternal.h"

#include <qpdf/QPDFPageObjectHelper.hh>

namespace orvhost {

namespace {

bool SameWords(CosObj inA, CosObj inB) { return inA.mWord0 == inB.mWord0 && inA.mWord1 == inB.mWord1; }


// Most changes in a row go to the same object (a page and the arrays in it):
// the last one recorded is not looked up again.
void Touch(THostDoc* inDoc, QPDFObjGen inGen)
{
    if (inDoc->mHaveLastTouched && inDoc->mLastTouched == inGen) return;
    inDoc->mTouched.insert(inGen);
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
    default:
        break;
    }
}

}  // namespace

void RecordTouched(CosObj inObj)
{
    // The common cases without the walk: an indirect object, or a direct one that
    // sits in one indirect object only.
    THostDoc* theDoc = DocOfCos(inObj);
    if (theDoc && theDoc->mQPDF) {
        if (CosKind(inObj) == kCosKindIndirect) {
            Touch(theDoc, GenOfWords(inObj));
            return;
        }
        CosObj theHolder;
        if (CosKind(inObj) == kCosKindDirect && theDoc->mDirect.SoleHolder(inObj.mWord1, theHolder) &&
            CosKind(theHolder) == kCosKindIndirect && DocOfCos(theHolder) == theDoc) {
            Touch(theDoc, GenOfWords(theHolder));
            return;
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
    theDoc->mDirect.AddHolder(inChild.mWord1, inHolder);
}

CosObj TrailerHolder(THostDoc* inDoc)
{
    return CosObj{(static_cast<uintptr_t>(inDoc->mSerial) << kCosKindBits) | kCosKindTrailer, 0};
}

void RecordRemoved(THostDoc* inDoc, QPDFObjGen inGen)
{
    if (!inDoc || !inDoc->mQPDF) return;
    inDoc->mTouched.erase(inGen);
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
    return !inDoc->mTouched.empty() || !inDoc->mRemoved.empty() || inDoc->mTrailerTouched;
}

void ClearChanges(THostDoc* inDoc)
{
    inDoc->mTouched.clear();
    inDoc->mHaveLastTouched = false;
    inDoc->mRemoved.clear();
    inDoc->mTrailerTouched = false;
}

}  // namespace orvhost
