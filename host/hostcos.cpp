// Cos: low-level objects over qpdf object handles.
//
// A CosObj is (document serial << kCosKindBits | kind, payload), the kinds as
// hostinternal.h lists them: an indirect object by number, a direct object by its
// slot in the document's table of handed-out direct objects (one slot per distinct
// object, so the same object always has the same words). The null object is 0, 0.
#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace orvhost {

THandleSet<THostDoc> gDocs;

namespace {
// Documents by serial (serials are never reused; a closed document leaves null):
// every table call finds its document here, so it is an index, not a search. A
// plain global, not a function's static: no guard to test on every call.
std::vector<THostDoc*> gDocsBySerial;  // empty at start: constant-initialized
std::vector<THostDoc*>& DocsBySerial() { return gDocsBySerial; }
uint32_t gNextSerial = 1;

THostDoc* DocOfSerial(uint32_t inSerial)
{
    return inSerial < gDocsBySerial.size() ? gDocsBySerial[inSerial] : nullptr;
}

constexpr size_t kRecentIndirect = 256;  // the top 8 bits of a hash pick the entry
}  // namespace

// ---- the table of direct objects ----

namespace {
constexpr uint32_t SlotOfPayload(uint64_t inPayload) { return static_cast<uint32_t>(inPayload); }
constexpr uint32_t GenerationOfPayload(uint64_t inPayload) { return static_cast<uint32_t>(inPayload >> 32); }
}  // namespace

size_t TDirectTable::Home(const void* inKey) const
{
    // Objects are at least 16-byte aligned: the low bits say nothing.
    const uint64_t theHash = (reinterpret_cast<uintptr_t>(inKey) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(theHash >> 32) & (mIndex.size() - 1);
}

void TDirectTable::IndexInsert(uint32_t inSlot)
{
    const size_t theMask = mIndex.size() - 1;
    size_t thePos = Home(SlotAt(inSlot).mObj.getObjectPtr());
    while (mIndex[thePos] != 0) thePos = (thePos + 1) & theMask;
    mIndex[thePos] = inSlot + 1;
}

void TDirectTable::IndexErase(const void* inKey)
{
    const size_t theMask = mIndex.size() - 1;
    size_t thePos = Home(inKey);
    while (mIndex[thePos] != 0 && SlotAt(mIndex[thePos] - 1).mObj.getObjectPtr() != inKey) thePos = (thePos + 1) & theMask;
    if (mIndex[thePos] == 0) return;
    // Linear probing without tombstones: move back every later entry of the run that
    // its home allows into the hole.
    size_t theHole = thePos;
    for (size_t theNext = (thePos + 1) & theMask; mIndex[theNext] != 0; theNext = (theNext + 1) & theMask) {
        const size_t theHome = Home(SlotAt(mIndex[theNext] - 1).mObj.getObjectPtr());
        const bool theMayMove = theHole <= theNext ? (theHome <= theHole || theHome > theNext)
                                                   : (theHome <= theHole && theHome > theNext);
        if (theMayMove) {
            mIndex[theHole] = mIndex[theNext];
            theHole = theNext;
        }
    }
    mIndex[theHole] = 0;
}

void TDirectTable::Grow()
{
    std::vector<uint32_t> theOld;
    theOld.swap(mIndex);
    mIndex.assign(theOld.empty() ? 1024 : theOld.size() * 2, 0);
    for (uint32_t theEntry : theOld) {
        if (theEntry != 0) IndexInsert(theEntry - 1);
    }
}

uint64_t TDirectTable::PayloadOf(const QPDFObjectHandle& inObj)
{
    const void* theKey = inObj.getObjectPtr();
    if (!mIndex.empty()) {
        const size_t theMask = mIndex.size() - 1;
        for (size_t thePos = Home(theKey); mIndex[thePos] != 0; thePos = (thePos + 1) & theMask) {
            const TSlot& theSlot = SlotAt(mIndex[thePos] - 1);
            if (theSlot.mObj.getObjectPtr() == theKey)
                return (static_cast<uint64_t>(theSlot.mGeneration) << 32) | (mIndex[thePos] - 1);
        }
    }
    if ((mLive + 1) * 2 > mIndex.size()) Grow();
    uint32_t theSlotNumber;
    if (mFree != 0) {
        theSlotNumber = mFree - 1;
        mFree = SlotAt(theSlotNumber).mLink;
    } else {
        if (mSlotCount == UINT32_MAX) Raise(kErrNoMemory);
        theSlotNumber = mSlotCount++;
        if ((theSlotNumber >> kBlockBits) >= mBlocks.size())
            mBlocks.push_back(std::make_unique<TSlot[]>(size_t{1} << kBlockBits));
    }
    TSlot& theSlot = SlotAt(theSlotNumber);
    theSlot.mObj = inObj;
    theSlot.mHolder = CosObj{0, 0};
    theSlot.mLink = 0;
    ++mLive;
    IndexInsert(theSlotNumber);
    return (static_cast<uint64_t>(theSlot.mGeneration) << 32) | theSlotNumber;
}

const TDirectTable::TSlot* TDirectTable::LiveSlot(uint64_t inPayload) const
{
    const uint32_t theSlotNumber = SlotOfPayload(inPayload);
    if (theSlotNumber >= mSlotCount) return nullptr;
    const TSlot& theSlot = SlotAt(theSlotNumber);
    if (theSlot.mGeneration != GenerationOfPayload(inPayload) || !theSlot.mObj.isInitialized()) return nullptr;
    return &theSlot;
}

const QPDFObjectHandle* TDirectTable::Find(uint64_t inPayload) const
{
    const TSlot* theSlot = LiveSlot(inPayload);
    return theSlot ? &theSlot->mObj : nullptr;
}

void TDirectTable::Release(uint64_t inPayload)
{
    if (!LiveSlot(inPayload)) return;
    const uint32_t theSlotNumber = SlotOfPayload(inPayload);
    TSlot& theSlot = SlotAt(theSlotNumber);
    IndexErase(theSlot.mObj.getObjectPtr());
    if (theSlot.mLink != 0) mMoreHolders.erase(theSlotNumber);
    theSlot.mObj = QPDFObjectHandle();
    theSlot.mHolder = CosObj{0, 0};
    ++theSlot.mGeneration;
    theSlot.mLink = mFree;
    mFree = theSlotNumber + 1;
    --mLive;
}

void TDirectTable::AddHolder(uint64_t inPayload, CosObj inHolder)
{
    if (!LiveSlot(inPayload)) return;
    const uint32_t theSlotNumber = SlotOfPayload(inPayload);
    TSlot& theSlot = SlotAt(theSlotNumber);
    auto theSame = [&](CosObj inOther) { return inOther.mWord0 == inHolder.mWord0 && inOther.mWord1 == inHolder.mWord1; };
    if (IsNullCos(theSlot.mHolder)) {
        theSlot.mHolder = inHolder;
        return;
    }
    if (theSame(theSlot.mHolder)) return;
    constexpr size_t kScanned = 16;
    TMoreHolders& theMore = mMoreHolders[theSlotNumber];
    std::vector<CosObj>& theList = theMore.mList;
    theSlot.mLink = 1;
    if (theList.size() < kScanned) {
        for (CosObj theHolder : theList) {
            if (theSame(theHolder)) return;
        }
        theList.push_back(inHolder);
        return;
    }
    if (theSame(theList.back())) return;
    theList.push_back(inHolder);
    if (theList.size() < 2 * std::max(theMore.mUnique, kScanned)) return;
    auto theBefore = [](CosObj inA, CosObj inB) {
        return inA.mWord0 != inB.mWord0 ? inA.mWord0 < inB.mWord0 : inA.mWord1 < inB.mWord1;
    };
    std::sort(theList.begin(), theList.end(), theBefore);
    theList.erase(std::unique(theList.begin(), theList.end(),
                              [&](CosObj inA, CosObj inB) { return !theBefore(inA, inB) && !theBefore(inB, inA); }),
                  theList.end());
    theMore.mUnique = theList.size();
}

bool TDirectTable::Held(uint64_t inPayload) const
{
    const TSlot* theSlot = LiveSlot(inPayload);
    return theSlot && !IsNullCos(theSlot->mHolder);
}

bool TDirectTable::SoleHolder(uint64_t inPayload, CosObj& outHolder) const
{
    const TSlot* theSlot = LiveSlot(inPayload);
    if (!theSlot || IsNullCos(theSlot->mHolder) || theSlot->mLink != 0) return false;
    outHolder = theSlot->mHolder;
    return true;
}

void TDirectTable::Holders(uint64_t inPayload, std::vector<CosObj>& outHolders) const
{
    outHolders.clear();
    const TSlot* theSlot = LiveSlot(inPayload);
    if (!theSlot || IsNullCos(theSlot->mHolder)) return;
    outHolders.push_back(theSlot->mHolder);
    if (theSlot->mLink == 0) return;
    auto theMore = mMoreHolders.find(SlotOfPayload(inPayload));
    if (theMore != mMoreHolders.end())
        outHolders.insert(outHolders.end(), theMore->second.mList.begin(), theMore->second.mList.end());
}

const QPDFObjectHandle& NullObject()
{
    static const QPDFObjectHandle theNull = QPDFObjectHandle::newNull();
    return theNull;
}

THostDoc* NewDoc(std::unique_ptr<QPDF> inQPDF, const std::string& inPath)
{
    auto* theDoc = new THostDoc;
    theDoc->mSerial = gNextSerial++;
    theDoc->mQPDF = std::move(inQPDF);
    theDoc->mPath = inPath;
    gDocs.Add(theDoc);
    if (DocsBySerial().size() <= theDoc->mSerial) DocsBySerial().resize(theDoc->mSerial + 1, nullptr);
    DocsBySerial()[theDoc->mSerial] = theDoc;
    return theDoc;
}

void DeleteDoc(THostDoc* inDoc)
{
    for (auto& theEntry : inDoc->mPages) {
        gPages.Remove(theEntry.second);
        delete theEntry.second;
    }
    for (auto& theEntry : inDoc->mFonts) gFonts.Remove(theEntry.second.get());
    if (inDoc->mFile) gFiles.Remove(inDoc->mFile.get());
    if (inDoc->mBaseFd >= 0) close(inDoc->mBaseFd);
    if (inDoc->mSerial < DocsBySerial().size()) DocsBySerial()[inDoc->mSerial] = nullptr;
    gDocs.Remove(inDoc);
    delete inDoc;
}

THostDoc* DocOfCos(CosObj inObj)
{
    if (IsNullCos(inObj)) return nullptr;
    return DocOfSerial(CosSerial(inObj));
}

THostDoc* OrphanDoc()
{
    static THostDoc* theOrphan = NewDoc(nullptr, std::string());
    return theOrphan;
}

THostDoc* CheckDoc(const void* inDoc)
{
    if (!inDoc) Raise(kErrNoDocument);
    THostDoc* theDoc = gDocs.Check(inDoc);
    if (!theDoc->mQPDF) Raise(kErrNoDocument);
    return theDoc;
}

CosObj MakeCos(THostDoc* inDoc, QPDFObjectHandle inObj)
{
    if (!inObj.isInitialized()) return CosObj{0, 0};
    uintptr_t theSerial = static_cast<uintptr_t>(inDoc->mSerial) << kCosKindBits;
    if (inObj.isIndirect()) {
        if (inObj.isNull()) return CosObj{0, 0};
        QPDFObjGen theGen = inObj.getObjGen();
        return CosObj{theSerial | kCosKindIndirect,
                      (static_cast<uintptr_t>(static_cast<uint32_t>(theGen.getObj())) << 32) |
                          static_cast<uint32_t>(theGen.getGen())};
    }
    switch (inObj.getTypeCode()) {
    case ::ot_null:
    case ::ot_uninitialized:
        return CosObj{0, 0};
    case ::ot_dictionary:
        if (!inDoc->mStreamDictsPut.empty()) {
            auto thePut = inDoc->mStreamDictsPut.find(inObj.getObjectPtr());
            if (thePut != inDoc->mStreamDictsPut.end()) {
                // Still that stream's dictionary (the address may have been reused)?
                if (ResolveCos(thePut->second).mObj.getObjectPtr() == inObj.getObjectPtr()) return thePut->second;
                inDoc->mStreamDictsPut.erase(thePut);
            }
        }
        break;
    default:
        break;
    }
    return CosObj{theSerial | kCosKindDirect, static_cast<uintptr_t>(inDoc->mDirect.PayloadOf(inObj))};
}

TResolved ResolveCos(CosObj inObj)
{
    if (IsNullCos(inObj)) return TResolved{nullptr, NullObject()};
    THostDoc* theDoc = DocOfSerial(CosSerial(inObj));
    if (!theDoc) Raise(kErrBadParameter);
    switch (CosKind(inObj)) {
    case kCosKindIndirect: {
        if (!theDoc->mQPDF) Raise(kErrBadParameter);
        if (theDoc->mRecentIndirect.empty()) theDoc->mRecentIndirect.resize(kRecentIndirect);
        const uint64_t theKey = inObj.mWord1;
        THostDoc::TRecentIndirect& theRecent =
            theDoc->mRecentIndirect[static_cast<size_t>((theKey * 0x9E3779B97F4A7C15ull) >> 56)];
        if (theRecent.mKey != theKey || !theRecent.mObj.isInitialized()) {
            theRecent.mObj = theDoc->mQPDF->getObject(static_cast<int>(theKey >> 32), static_cast<int>(theKey & 0xffffffffu));
            theRecent.mKey = theKey;
        }
        return TResolved{theDoc, theRecent.mObj};
    }
    case kCosKindStreamDict: {
        // Gone with its stream (destroyed), it reads as nothing, like a given-up object.
        if (!theDoc->mQPDF) Raise(kErrBadParameter);
        QPDFObjectHandle theStream = ResolveCos(CosObj{(inObj.mWord0 & ~kCosKindMask) | kCosKindIndirect, inObj.mWord1}).mObj;
        return TResolved{theDoc, theStream.isStream() ? theStream.getDict() : QPDFObjectHandle()};
    }
    case kCosKindDirect: {
        // A given-up object reads as the uninitialized handle: of no type, like null.
        if (!theDoc->mDirect.Made(inObj.mWord1)) Raise(kErrBadParameter);
        const QPDFObjectHandle* theObj = theDoc->mDirect.Find(inObj.mWord1);
        return TResolved{theDoc, theObj ? *theObj : QPDFObjectHandle()};
    }

    default:
        Raise(kErrBadParameter);
    }
}

}  // namespace orvhost

using namespace orvhost;

static bool gCompressNewStreams = false;

void HostSetCompressNewStreams(bool inCompress) { gCompressNewStreams = inCompress; }

namespace {

// The document new objects go to: a real one, or the owner of objects of no document.
THostDoc* TargetDoc(CosDoc inDoc, ASBool inIndirect)
{
    if (!inDoc) {
        if (inIndirect) Raise(kErrNoDocument);
        return OrphanDoc();
    }
    return CheckDoc(inDoc);
}

CosObj NewObject(CosDoc inDoc, ASBool inIndirect, QPDFObjectHandle inObj)
{
    THostDoc* theDoc = TargetDoc(inDoc, inIndirect);
    if (inIndirect) {
        inObj = theDoc->mQPDF->makeIndirectObject(inObj);
        RecordTouched(theDoc, inObj);
        theDoc->MarkChanged();
    }
    return MakeCos(theDoc, inObj);
}

TResolved Typed(CosObj inObj, bool (QPDFObjectHandle::*inTest)())
{
    TResolved theResolved = ResolveCos(inObj);
    if (!(theResolved.mObj.*inTest)()) Raise(kErrWrongType);
    return theResolved;
}

TResolved DictOf(CosObj inObj)
{
    TResolved theResolved = ResolveCos(inObj);
    if (theResolved.mObj.isDictionary()) return theResolved;
    if (theResolved.mObj.isStream()) Raise(kErrWrongType);  // a stream's dictionary is CosStreamDict
    Raise(kErrWrongType);
}

// The object to store in a document: objects of another document cannot go in.
QPDFObjectHandle StorableIn(THostDoc* inDoc, CosObj inValue)
{
    TResolved theValue = ResolveCos(inValue);
    if (theValue.mDoc && theValue.mDoc != inDoc && theValue.mDoc != OrphanDoc() &&
        theValue.mObj.isIndirect())
        Raise(kErrBadParameter);
    if (CosKind(inValue) == kCosKindStreamDict && theValue.mObj.isInitialized())
        inDoc->mStreamDictsPut[theValue.mObj.getObjectPtr()] = inValue;
    return theValue.mObj;
}

// inContainer changed; inValue (when not null) now sits in it.
void Changed(THostDoc* inDoc, CosObj inContainer, CosObj inValue = CosObj{0, 0})
{
    RecordTouched(inContainer);
    if (!IsNullCos(inValue)) RecordHeld(inValue, inContainer);
    if (inDoc && inDoc->mQPDF) inDoc->MarkChanged();
}

// A stream made here keeps no /Length of its own: the writer works out every
// stream's length anyway, and the integer and its entry are a seventh of a small
// stream's memory. Read through the tables the dictionary has it, made from the
// data the first time it is asked for.
void SettleLength(CosObj inDict, QPDFObjectHandle& ioDict, const std::string& inKey)
{
    if (CosKind(inDict) != kCosKindStreamDict || inKey != "/Length" || ioDict.hasKey(inKey)) return;
    QPDFObjectHandle theStream = ResolveCos(CosObj{(inDict.mWord0 & ~kCosKindMask) | kCosKindIndirect, inDict.mWord1}).mObj;
    if (!theStream.isStream()) return;
    std::shared_ptr<Buffer> theData = theStream.getRawStreamData();
    ioDict.replaceKey(inKey, QPDFObjectHandle::newInteger(static_cast<long long>(theData->getSize())));
}

// The document's one integer object of inValue for new streams' dictionaries; inObj
// itself once the document keeps as many values as it takes.
QPDFObjectHandle StreamInteger(THostDoc* inDoc, QPDFObjectHandle inObj)
{
    constexpr size_t kMaxValues = 16;
    const long long theValue = inObj.getIntValue();
    for (QPDFObjectHandle& theShared : inDoc->mStreamIntegers) {
        if (theShared.getIntValue() == theValue) return theShared;
    }
    if (inDoc->mStreamIntegers.size() >= kMaxValues) return inObj;
    inDoc->mStreamIntegers.push_back(QPDFObjectHandle::newInteger(theValue));
    return inDoc->mStreamIntegers.back();
}

// An object read out of inContainer: a direct one is held by it.
CosObj ReadFrom(THostDoc* inDoc, const QPDFObjectHandle& inValue, CosObj inContainer)
{
    CosObj theValue = MakeCos(inDoc, inValue);
    RecordHeld(theValue, inContainer);
    return theValue;
}

}  // namespace

CosObj Impl_CosNewNull(void) { return CosObj{0, 0}; }

CosObj Impl_CosNewInteger(CosDoc inDoc, ASBool inIndirect, ASInt32 inValue)
{
    return NewObject(inDoc, inIndirect, QPDFObjectHandle::newInteger(inValue));
}

CosObj Impl_CosNewBoolean(CosDoc inDoc, ASBool inIndirect, ASBool inValue)
{
    return NewObject(inDoc, inIndirect, QPDFObjectHandle::newBool(inValue != 0));
}

CosObj Impl_CosNewName(CosDoc inDoc, ASBool inIndirect, ASAtom inName)
{
    return NewObject(inDoc, inIndirect, QPDFObjectHandle::newName(AtomNameKey(inName)));
}

CosObj Impl_CosNewString(CosDoc inDoc, ASBool inIndirect, const char* inBytes, ASTCount inLength)
{
    if (inLength < 0 || (inLength > 0 && !inBytes)) Raise(kErrBadParameter);
    return NewObject(inDoc, inIndirect,
                     QPDFObjectHandle::newString(std::string(inBytes ? inBytes : "", static_cast<size_t>(inLength))));
}

CosObj Impl_CosNewArray(CosDoc inDoc, ASBool inIndirect, ASTCount inRoom)
{
    (void)inRoom;  // qpdf takes no capacity hint
    return NewObject(inDoc, inIndirect, QPDFObjectHandle::newArray());
}

CosObj Impl_CosNewDict(CosDoc inDoc, ASBool inIndirect, ASTCount inRoom)
{
    (void)inRoom;
    return NewObject(inDoc, inIndirect, QPDFObjectHandle::newDictionary());
}

CosObj Impl_CosNewStream(CosDoc inDoc, ASBool inIndirect, ASStm inStream, ASInt32 inSourceStart,
                         ASBool inSourceIsEncoded, CosObj inAttributes, CosObj inEncodeParms, ASInt32 inSourceLength)
{
    (void)inIndirect;  // streams are always indirect
    (void)inEncodeParms;
    THostDoc* theDoc = CheckDoc(inDoc);
    THostStm* theStm = gStms.Check(inStream);
    if (inSourceStart < 0 || static_cast<size_t>(inSourceStart) > theStm->mData.size()) Raise(kErrRangeCheck);
    size_t theAvailable = theStm->mData.size() - static_cast<size_t>(inSourceStart);
    size_t theLength = inSourceLength < 0 ? theAvailable : std::min(theAvailable, static_cast<size_t>(inSourceLength));
    const bool theWhole = inSourceStart == 0 && theLength == theStm->mData.size();
    std::string thePart = theWhole ? std::string() : theStm->mData.substr(static_cast<size_t>(inSourceStart), theLength);
    const std::string& theBytes = theWhole ? theStm->mData : thePart;

    QPDFObjectHandle theAttributes;
    if (!IsNullCos(inAttributes)) {
        theAttributes = StorableIn(theDoc, inAttributes);
        if (!theAttributes.isDictionary()) Raise(kErrWrongType);
    }
    // As newStream(bytes) does, without its two new null objects.
    QPDFObjectHandle theStream = theDoc->mQPDF->newStream();
    theStream.replaceStreamData(theBytes, NullObject(), NullObject());
    QPDFObjectHandle theDict = theStream.getDict();
    // qpdf describes a new stream by the file's path and the stream's number, kept as
    // text in the stream and again in its dictionary: for a stamp about half as much
    // as its operators. A short text that fits in the string itself keeps what qpdf
    // needs of it (an owner, so that it warns instead of failing; some context).
    theStream.setObjectDescription(theDoc->mQPDF.get(), "new stream");
    theDict.setObjectDescription(theDoc->mQPDF.get(), "new stream dict");
    if (theAttributes.isInitialized()) {
        // One copy of the few entries (qpdf's item walk copies the key set twice).
        for (auto& [theKey, theValue] : theAttributes.getDictAsMap()) {
            if (theValue.isNull() || theKey == "/Length") continue;  // qpdf keeps the length itself
            if (!inSourceIsEncoded && (theKey == "/Filter" || theKey == "/DecodeParms")) continue;
            theDict.replaceKey(theKey, theValue.isInteger() && !theValue.isIndirect() ? StreamInteger(theDoc, theValue)
                                                                                        : theValue);
        }
        if (inSourceIsEncoded && theAttributes.hasKey("/Filter")) {
            theStream.replaceStreamData(theBytes, theAttributes.getKey("/Filter"),
                                        theAttributes.getKey("/DecodeParms"));
        }
    }
    if (gCompressNewStreams && !inSourceIsEncoded && !theBytes.empty()) {
        std::string theCompressed;
        Pl_String theSink("compressed", nullptr, theCompressed);
        Pl_Flate theFlate("flate", &theSink, Pl_Flate::a_deflate);
        theFlate.writeString(theBytes);
        theFlate.finish();
        theStream.replaceStreamData(theCompressed, QPDFObjectHandle::newName("/FlateDecode"), NullObject());
    }
    theDict.removeKey("/Length");  // made when read (SettleLength)
    RecordTouched(theDoc, theStream);
    theDoc->MarkChanged();
    return MakeCos(theDoc, theStream);
}

void Impl_CosObjDestroy(CosObj inObj)
{
    // A direct object gives up its slot: the table no longer keeps it alive, so a
    // dictionary used once to make a stream does not last until the document
    // closes (where it still sits, it stays; read from there it gets a new slot).
    // An indirect one is removed: references to it read as null, and an
    // incremental update marks its number free.
    TResolved theObj = ResolveCos(inObj);
    if (CosKind(inObj) == kCosKindDirect) {
        THostDoc* theDoc = theObj.mDoc;
        if (theObj.mObj.isInitialized()) theDoc->mStrings.erase({inObj.mWord0, inObj.mWord1});
        theDoc->mDirect.Release(inObj.mWord1);
        return;
    }
    if (!theObj.mObj.isIndirect() || !theObj.mDoc || !theObj.mDoc->mQPDF) return;
    QPDFObjGen theGen = theObj.mObj.getObjGen();
    theObj.mDoc->mQPDF->replaceObject(theGen, QPDFObjectHandle::newNull());
    RecordRemoved(theObj.mDoc, theGen);
    theObj.mDoc->MarkChanged();
}

CosType Impl_CosObjGetType(CosObj inObj)
{
    QPDFObjectHandle theObj = ResolveCos(inObj).mObj;
    switch (theObj.getTypeCode()) {
    case ::ot_integer:
        return CosInteger;
    case ::ot_real:
        return CosReal;
    case ::ot_boolean:
        return CosBoolean;
    case ::ot_name:
        return CosName;
    case ::ot_string:
        return CosString;
    case ::ot_dictionary:
        return CosDict;
    case ::ot_array:
        return CosArray;
    case ::ot_stream:
        return CosStream;
    default:
        return CosNull;
    }
}

ASBool Impl_CosObjIsIndirect(CosObj inObj)
{
    return ResolveCos(inObj).mObj.isIndirect() ? 1 : 0;
}

ASBool Impl_CosObjEqual(CosObj inObj1, CosObj inObj2)
{
    // Handed-out words are canonical: one object, one pair of words.
    return inObj1.mWord0 == inObj2.mWord0 && inObj1.mWord1 == inObj2.mWord1 ? 1 : 0;
}

CosDoc Impl_CosObjGetDoc(CosObj inObj)
{
    TResolved theResolved = ResolveCos(inObj);
    if (!theResolved.mDoc || !theResolved.mDoc->mQPDF) return nullptr;
    return reinterpret_cast<CosDoc>(theResolved.mDoc);
}

ASInt32 Impl_CosIntegerValue(CosObj inObj)
{
    QPDFObjectHandle theObj = ResolveCos(inObj).mObj;
    if (theObj.isInteger()) {
        long long theValue = theObj.getIntValue();
        if (theValue > INT32_MAX || theValue < INT32_MIN) Raise(kErrRangeCheck);
        return static_cast<ASInt32>(theValue);
    }
    if (theObj.isReal()) return static_cast<ASInt32>(theObj.getNumericValue());
    Raise(kErrWrongType);
}

ASBool Impl_CosBooleanValue(CosObj inObj) { return Typed(inObj, &QPDFObjectHandle::isBool).mObj.getBoolValue() ? 1 : 0; }

ASAtom Impl_CosNameValue(CosObj inObj) { return AtomFromName(Typed(inObj, &QPDFObjectHandle::isName).mObj.getName()); }

const char* Impl_CosStringValue(CosObj inObj, ASTCount* outLength)
{
    TResolved theString = Typed(inObj, &QPDFObjectHandle::isString);
    // qpdf answers a copy; the document keeps one per string object, replaced only
    // when the value changed, so the bytes stay valid until the object changes.
    std::string theValue = theString.mObj.getStringValue();
    std::string& theKept = theString.mDoc->mStrings[{inObj.mWord0, inObj.mWord1}];
    if (theKept != theValue) theKept = std::move(theValue);
    if (outLength) *outLength = static_cast<ASTCount>(theKept.size());
    return theKept.c_str();
}

CosObj Impl_CosDictGet(CosObj inDict, ASAtom inKey)
{
    TResolved theDict = DictOf(inDict);
    const std::string& theKey = AtomNameKey(inKey);
    SettleLength(inDict, theDict.mObj, theKey);
    // qpdf makes a described null for a key it does not find; an absent key is common
    // (the marks and the stamp entries of a page never stamped) and needs no object.
    if (!theDict.mObj.hasKey(theKey)) return CosObj{0, 0};
    return ReadFrom(theDict.mDoc, theDict.mObj.getKey(theKey), inDict);
}

void Impl_CosDictPut(CosObj inDict, ASAtom inKey, CosObj inValue)
{
    TResolved theDict = DictOf(inDict);
    const std::string& theKey = AtomNameKey(inKey);
    if (IsNullCos(inValue)) {
        theDict.mObj.removeKey(theKey);
    } else {
        theDict.mObj.replaceKey(theKey, StorableIn(theDict.mDoc, inValue));
    }
    Changed(theDict.mDoc, inDict, inValue);
}

void Impl_CosDictRemove(CosObj inDict, ASAtom inKey)
{
    TResolved theDict = DictOf(inDict);
    const std::string& theKey = AtomNameKey(inKey);
    // Removing what is not there changes nothing: the object is not written again.
    if (!theDict.mObj.hasKey(theKey)) return;
    theDict.mObj.removeKey(theKey);
    Changed(theDict.mDoc, inDict);
}

ASBool Impl_CosDictKnown(CosObj inDict, ASAtom inKey)
{
    TResolved theDict = DictOf(inDict);
    const std::string& theKey = AtomNameKey(inKey);
    SettleLength(inDict, theDict.mObj, theKey);
    return theDict.mObj.hasKey(theKey) ? 1 : 0;
}

CosObj Impl_CosArrayGet(CosObj inArray, ASTCount inIndex)
{
    TResolved theArray = Typed(inArray, &QPDFObjectHandle::isArray);
    if (inIndex < 0 || inIndex >= theArray.mObj.getArrayNItems()) return CosObj{0, 0};
    return ReadFrom(theArray.mDoc, theArray.mObj.getArrayItem(inIndex), inArray);
}

void Impl_CosArrayPut(CosObj inArray, ASTCount inIndex, CosObj inValue)
{
    TResolved theArray = Typed(inArray, &QPDFObjectHandle::isArray);
    int theCount = theArray.mObj.getArrayNItems();
    // Putting at the length appends; beyond it is out of range (no unbounded growth).
    if (inIndex < 0 || inIndex > theCount) Raise(kErrRangeCheck);
    QPDFObjectHandle theValue = StorableIn(theArray.mDoc, inValue);
    if (inIndex < theCount) {
        theArray.mObj.setArrayItem(inIndex, theValue);
    } else {
        theArray.mObj.appendItem(theValue);
    }
    Changed(theArray.mDoc, inArray, inValue);
}

void Impl_CosArrayInsert(CosObj inArray, ASTCount inPosition, CosObj inValue)
{
    TResolved theArray = Typed(inArray, &QPDFObjectHandle::isArray);
    if (inPosition < 0 || inPosition > theArray.mObj.getArrayNItems()) Raise(kErrRangeCheck);
    theArray.mObj.insertItem(inPosition, StorableIn(theArray.mDoc, inValue));
    Changed(theArray.mDoc, inArray, inValue);
}

void Impl_CosArrayRemove(CosObj inArray, CosObj inValue)
{
    TResolved theArray = Typed(inArray, &QPDFObjectHandle::isArray);
    int theCount = theArray.mObj.getArrayNItems();
    if (CosKind(inValue) == kCosKindIndirect && CosSerial(inValue) == theArray.mDoc->mSerial) {
        // An indirect value is found by its number: the elements before it need not
        // be read from the file to be told apart from it.
        const QPDFObjGen theGen(static_cast<int>(inValue.mWord1 >> 32), static_cast<int>(inValue.mWord1 & 0xffffffffu));
        for (int theIndex = 0; theIndex < theCount; ++theIndex) {
            QPDFObjectHandle theItem = theArray.mObj.getArrayItem(theIndex);
            if (theItem.isIndirect() && theItem.getObjGen() == theGen) {
                theArray.mObj.eraseItem(theIndex);
                Changed(theArray.mDoc, inArray);
                return;
            }
        }
        return;
    }
    for (int theIndex = 0; theIndex < theCount; ++theIndex) {
        CosObj theItem = MakeCos(theArray.mDoc, theArray.mObj.getArrayItem(theIndex));
        if (theItem.mWord0 == inValue.mWord0 && theItem.mWord1 == inValue.mWord1) {
            theArray.mObj.eraseItem(theIndex);
            Changed(theArray.mDoc, inArray);
            return;
        }
    }
}

ASTCount Impl_CosArrayLength(CosObj inArray)
{
    return Typed(inArray, &QPDFObjectHandle::isArray).mObj.getArrayNItems();
}

CosObj Impl_CosStreamDict(CosObj inStream)
{
    TResolved theStream = Typed(inStream, &QPDFObjectHandle::isStream);
    // Streams are indirect objects: the dictionary's words are the stream's.
    if (CosKind(inStream) != kCosKindIndirect) Raise(kErrWrongType);
    return CosObj{(inStream.mWord0 & ~kCosKindMask) | kCosKindStreamDict, inStream.mWord1};
}

CosObj Impl_CosDocGetInfoDict(CosDoc inDoc)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    QPDFObjectHandle theInfo = theDoc->mQPDF->getTrailer().getKey("/Info");
    if (!theInfo.isDictionary()) return CosObj{0, 0};
    return ReadFrom(theDoc, theInfo, TrailerHolder(theDoc));
}

CosObj Impl_CosDocGetRoot(CosDoc inDoc)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    return MakeCos(theDoc, theDoc->mQPDF->getRoot());
}
