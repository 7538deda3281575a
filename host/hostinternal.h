// Internals shared by the host's table implementations. Not seen by plug-ins or
// front ends (they use host/hostapp.h).
#pragma once

#include "host/hostcontentcheck.h"
#include "host/sdk/aserrors.h"
#include "host/sdk/asexcept.h"
#include "host/sdk/ashft.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Every table procedure Host_X calls Impl_X inside a handler that turns any
// failure into an ASException (the tables at the end of hostcore.cpp).
#define ORV_HOST_DECLARE_IMPL(ret, name, params, args) ret Impl_##name params;
ORV_CORE_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_ACROSUPPORT_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_COS_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_PDMODEL_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_ACROVIEW_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_WIN_PROCS(ORV_HOST_DECLARE_IMPL)
#undef ORV_HOST_DECLARE_IMPL

namespace orvhost {

struct THostDoc;
// The document as a complete PDF file in memory, objects and streams as they are (as
// the full save writes them), for a renderer or a second reader. inDecrypt writes it
// without its encryption (the bytes stay in memory); inDeterministicID gives the ID a
// production's reproducible output has.
std::string WriteDocumentToMemory(THostDoc& inDoc, bool inDecrypt, bool inDeterministicID);

[[noreturn]] void Raise(ASErrorCode inCode);
// The host code for the exception being handled (inside a catch block).
ASErrorCode CodeOfCurrentException();
// True once an allocation failed in this process: qpdf may have read an object it
// could not hold as null, so nothing read since is saved or trusted.
bool AllocationFailed();

// ---- atoms ----
const std::string& AtomString(ASAtom inAtom);       // raises for an unknown atom
const std::string& AtomNameKey(ASAtom inAtom);      // the same with the leading "/"
ASAtom AtomFromName(const std::string& inName);     // a qpdf name ("/X") to its atom
std::string NameKey(const char* inText);            // "X" -> "/X": the one place the slash is added

// ---- callbacks ----
struct THostCallback {
    ASExtension mOwner;
    ASProc mProc;
};
ASProc CallbackProc(ASCallback inCallback);          // raises for an unknown callback; nullptr for nullptr

// ---- handles ----
// Live handles of one kind, so that a stale or foreign pointer raises instead of crashing.
template <typename T>
class THandleSet {
public:
    void Add(T* inItem) { mItems.insert(inItem); }
    void Remove(T* inItem) { mItems.erase(inItem); }
    bool Has(const T* inItem) const { return inItem && mItems.count(const_cast<T*>(inItem)) != 0; }
    T* Check(const void* inItem) const
    {
        auto* theItem = static_cast<T*>(const_cast<void*>(inItem));
        if (!Has(theItem)) Raise(kErrBadParameter);
        return theItem;
    }
    std::vector<T*> All() const { return std::vector<T*>(mItems.begin(), mItems.end()); }

private:
    std::unordered_set<T*> mItems;
};

struct THostDoc;
struct THostPage;
struct THostFont;

struct THostPath {
    std::string mPath;
};

struct THostFile {
    int mFd = -1;
    std::string mPath;
    bool mDocFile = false;  // the ASFile answered by PDDocGetFile: not open, owned by the document
};

struct THostStm {
    std::string mData;
};

struct THostPage {
    THostDoc* mDoc = nullptr;
    QPDFObjectHandle mObj;
    int mIndex = 0;
    int mRefs = 0;
};

struct THostFont {
    THostDoc* mDoc = nullptr;
    QPDFObjectHandle mDict;
    CosObj mCos{0, 0};
};

// A resource dictionary that pages sharing mShared got when mResource was added
// to them as mName of mType (PDPageAddCosResource).
struct THostSharedResources {
    QPDFObjectHandle mShared;
    std::string mType;
    std::string mName;
    QPDFObjectHandle mResource;
    QPDFObjectHandle mResult;  // indirect
};

// The direct objects of one document that have been handed out, one slot per
// distinct object, so that the same object always gets the same CosObj and identity
// is a comparison of words. A slot lives until the document closes or the object is
// given up (CosObjDestroy); a given-up slot is used again with its generation
// raised, so words kept from before read as given up and never as the newcomer.
// Each slot also notes the objects its object was read from or put into, so a change
// to it marks the indirect object holding it; most have exactly one, kept inline.
class TDirectTable {
public:
    TDirectTable() = default;
    TDirectTable(const TDirectTable&) = delete;
    TDirectTable& operator=(const TDirectTable&) = delete;

    // The payload (generation << 32 | slot) of inObj, given a slot when it has none.
    uint64_t PayloadOf(const QPDFObjectHandle& inObj);
    // The object of a payload; null when its slot was given up or never given out.
    const QPDFObjectHandle* Find(uint64_t inPayload) const;
    // Gives up the object's slot; a payload already given up changes nothing.
    void Release(uint64_t inPayload);
    void AddHolder(uint64_t inPayload, CosObj inHolder);
    // Whether any object holds the payload's object (as far as it was seen).
    bool Held(uint64_t inPayload) const;
    // The sole holder when there is exactly one; else false.
    bool SoleHolder(uint64_t inPayload, CosObj& outHolder) const;
    void Holders(uint64_t inPayload, std::vector<CosObj>& outHolders) const;  // some may come twice
    // Whether the payload's slot was ever given out (words made up by no one are not).
    bool Made(uint64_t inPayload) const { return static_cast<uint32_t>(inPayload) < mSlotCount; }
    size_t LiveCount() const { return mLive; }

private:
    struct TSlot {
        QPDFObjectHandle mObj;  // uninitialized while free
        CosObj mHolder{0, 0};   // the first holder (null: none)
        uint32_t mGeneration = 0;
        uint32_t mLink = 0;     // free: the next free slot + 1; live: 1 when mMoreHolders has some
    };
    static constexpr unsigned kBlockBits = 10;  // blocks of slots never move, so growth copies nothing
    TSlot& SlotAt(uint32_t inSlot) { return mBlocks[inSlot >> kBlockBits][inSlot & ((1u << kBlockBits) - 1)]; }
    const TSlot& SlotAt(uint32_t inSlot) const
    {
        return mBlocks[inSlot >> kBlockBits][inSlot & ((1u << kBlockBits) - 1)];
    }
    const TSlot* LiveSlot(uint64_t inPayload) const;
    size_t Home(const void* inKey) const;
    void IndexInsert(uint32_t inSlot);
    void IndexErase(const void* inKey);
    void Grow();

    std::vector<std::unique_ptr<TSlot[]>> mBlocks;
    uint32_t mSlotCount = 0;  // slots made so far
    uint32_t mFree = 0;       // the first free slot + 1 (0: none)
    size_t mLive = 0;
    // Open addressing by the object's address: slot + 1, 0 empty; a power of two long.
    std::vector<uint32_t> mIndex;
    // Holders past the first. One object may stand in very many (a dictionary every
    // page of a run shares): past a few, a holder is only compared with the last one
    // and the list is sorted and made unique whenever it has doubled since.
    struct TMoreHolders {
        std::vector<CosObj> mList;
        size_t mUnique = 0;  // its length when last made unique
    };
    std::unordered_map<uint32_t, TMoreHolders> mMoreHolders;
};

// The content checks of a document's pages (hostcontentcheck.cpp), by the page's
// object number. A page whose content is whole has one of two findings (its saves
// and restores pair up or not), kept as two bits in an open-addressed table; only a
// broken page's finding, with its reason, is kept as an object. A map entry per
// page cost about 80 bytes.
class TContentChecks {
public:
    // The finding kept for the page, or null when its content was not read yet.
    const THostContentCheck* Find(int inPageId) const;
    // Keeps inCheck as the page's finding; answers the kept one (it stays valid).
    const THostContentCheck& Put(int inPageId, THostContentCheck inCheck);

private:
    size_t Home(uint32_t inId) const;
    // id << 2 | what: 1 whole and paired, 2 whole and not paired, 3 in mOthers; 0 empty.
    std::vector<uint64_t> mEntries;
    size_t mCount = 0;
    std::unordered_map<int, THostContentCheck> mOthers;
};

// A set of object numbers and generations: a bit per number for generation 0 (new
// objects and most of a file's), a tree for the rest.
class TObjGenSet {
public:
    void Insert(QPDFObjGen inGen);
    void Erase(QPDFObjGen inGen);
    bool Contains(QPDFObjGen inGen) const;
    bool Empty() const { return mCount == 0; }
    void Clear();
    std::vector<QPDFObjGen> Sorted() const;

private:
    std::vector<uint64_t> mBits;  // generation 0, by object number
    std::set<QPDFObjGen> mOthers;
    size_t mCount = 0;
};

struct THostDoc {
    uint32_t mSerial = 0;
    std::unique_ptr<QPDF> mQPDF;   // null for the registry of objects of no document
    // Indirect objects looked up lately, by number and generation: the plug-in asks
    // for the same few (a page, its contents) many times in a row, and qpdf's own
    // lookup is a tree search. qpdf keeps one handle per number for the document's
    // life (a replaced object changes in place), so an entry never goes stale.
    struct TRecentIndirect {
        uint64_t mKey = 0;  // the CosObj payload
        QPDFObjectHandle mObj;
    };
    std::vector<TRecentIndirect> mRecentIndirect;
    std::string mPath;            // empty while never saved
    ASInt32 mFlags = 0;
    std::unique_ptr<THostFile> mFile;
    TDirectTable mDirect;  // direct objects handed out, and their holders
    // Streams' dictionaries that were put into other objects, by address: read from
    // there they keep their words as a stream's dictionary.
    std::unordered_map<const void*, CosObj> mStreamDictsPut;
    std::map<std::pair<uintptr_t, uintptr_t>, std::string> mStrings;  // CosStringValue's bytes
    std::unordered_map<int, THostPage*> mPages;  // acquired pages by object number
    std::map<std::pair<uintptr_t, uintptr_t>, std::unique_ptr<THostFont>> mFonts;  // by CosObj
    std::vector<THostSharedResources> mSharedResources;  // the latest few
    // The integers of new streams' dictionaries, one object per value (the first
    // few values): every stamp stream of a run carries the same mark, and qpdf never
    // changes a number in place, so the dictionaries can share it.
    std::vector<QPDFObjectHandle> mStreamIntegers;

    // The change record: which indirect objects were made, changed or removed since
    // the document was opened or last saved. An incremental update writes exactly
    // these; qpdf itself keeps no such record.
    TObjGenSet mTouched;                         // new or changed
    std::set<QPDFObjGen> mRemoved;
    QPDFObjGen mLastTouched;                     // the last one put into mTouched
    bool mHaveLastTouched = false;
    bool mTrailerTouched = false;                // a direct /Info changed

    // The file an incremental update is appended to: the bytes the document was read
    // from (or last saved to incrementally), kept open so a rename over its path
    // does not lose them.
    int mBaseFd = -1;
    long long mBaseLength = 0;
    long long mBaseXref = -1;          // where its last cross-reference section starts
    bool mBaseXrefIsStream = false;
    std::string mNoIncrementReason;    // why no update can be appended (empty: it can)
    bool mOpenedWithPassword = false;  // a revert reopens it with its key, not the empty password
    int mPdfaPart = -1;                // the PDF/A claim, read once (-1: not yet)
    std::string mPdfaConformance;
    std::string mOpenedAs;             // the path as it was given to open the document
    // Pages whose own content was checked (hostcontentcheck.cpp): object number -> the
    // finding; and the broken ones stamped by the menu item running.
    TContentChecks mContentChecks;
    std::map<int, std::string> mBrokenStamped;  // page index -> why

    void MarkChanged() { mFlags |= PDDocNeedsSave; }
};

extern THandleSet<THostDoc> gDocs;

// How a document's file is read: with a password (user or owner; empty: the empty
// user password), or with the file's key in hex (the reopen of a document that
// needed a password, so that the host keeps no password of its own). Wiped when done.
struct THostOpenKey {
    std::string mPassword;
    bool mIsHexKey = false;
    THostOpenKey() = default;
    THostOpenKey(const THostOpenKey&) = delete;
    THostOpenKey& operator=(const THostOpenKey&) = delete;
    ~THostOpenKey();
};
// Opens a PDF file as a document (Impl_PDDocOpen, the front ends' open, a revert).
// Raises kErrPDFPassword, kErrPDFWrongPassword, THostOpenError(kErrPDFEncryption)
// and the codes of a file that cannot be read.
PDDoc OpenDocumentFile(const std::string& inPath, const THostOpenKey& inKey, bool inDoRepair);
// The forms of a password worth trying, in order: as given, then its PDFDocEncoding
// form when it is non-ASCII UTF-8 (older encryptions take that, terminals type UTF-8).
struct THostPasswordForms {
    std::vector<std::string> mForms;
    THostPasswordForms() = default;
    THostPasswordForms(const THostPasswordForms&) = delete;
    THostPasswordForms& operator=(const THostPasswordForms&) = delete;
    ~THostPasswordForms();
};
void PasswordForms(const THostOpenKey& inKey, THostPasswordForms& outForms);
// Overwrites a string that held a secret before it is freed.
void WipeSecret(std::string& ioSecret);
extern THandleSet<THostPage> gPages;
extern THandleSet<THostFont> gFonts;
extern THandleSet<THostPath> gPaths;
extern THandleSet<THostFile> gFiles;
extern THandleSet<THostStm> gStms;

THostDoc* CheckDoc(const void* inDoc);  // PDDoc or CosDoc; raises kErrNoDocument for null
THostDoc* OrphanDoc();                  // the owner of direct objects made without a document
THostDoc* NewDoc(std::unique_ptr<QPDF> inQPDF, const std::string& inPath);
void DeleteDoc(THostDoc* inDoc);

// ---- Cos objects ----
// A CosObj is (document serial << kCosKindBits | kind, payload); the null object is 0, 0.
constexpr unsigned kCosKindBits = 3;
constexpr uintptr_t kCosKindMask = (uintptr_t{1} << kCosKindBits) - 1;
// Indirect: payload object number << 32 | generation. Direct: payload the slot's
// generation << 32 | the slot in the document's table of handed-out direct objects.
// A stream's dictionary: payload the stream's, as an indirect one (no slot: a
// stream keeps its one dictionary for life, so its words need no table). Trailer: a holder only (the
// trailer, always written anew).
constexpr uintptr_t kCosKindIndirect = 1;
constexpr uintptr_t kCosKindDirect = 2;
constexpr uintptr_t kCosKindTrailer = 3;
constexpr uintptr_t kCosKindStreamDict = 4;
inline uintptr_t CosKind(CosObj inObj) { return inObj.mWord0 & kCosKindMask; }
inline uint32_t CosSerial(CosObj inObj) { return static_cast<uint32_t>(inObj.mWord0 >> kCosKindBits); }
CosObj MakeCos(THostDoc* inDoc, QPDFObjectHandle inObj);
// One null object, made once, for the answers that are null: qpdf's newNull costs
// an allocation and a description each time. Never to be changed.
const QPDFObjectHandle& NullObject();
// The document and handle of an object; the null object gives a null handle and
// the document it was asked for (may be null).
struct TResolved {
    THostDoc* mDoc;
    QPDFObjectHandle mObj;
};
TResolved ResolveCos(CosObj inObj);
inline bool IsNullCos(CosObj inObj) { return inObj.mWord0 == 0 && inObj.mWord1 == 0; }

// The document of an object's words, or null when it is gone.
THostDoc* DocOfCos(CosObj inObj);

// ---- scratch copies (hostscratch.cpp) ----
// A document copied in memory for a preview: never written anywhere.
bool IsScratchCopy(const THostDoc* inDoc);

// ---- the change record (hostchanges.cpp) ----
// inObj (an indirect object, or a direct one through its holders) was changed.
void RecordTouched(CosObj inObj);
void RecordTouched(THostDoc* inDoc, const QPDFObjectHandle& inIndirect);
// The direct object inChild now sits in (or was read from) inHolder.
void RecordHeld(CosObj inChild, CosObj inHolder);
// The holder to note for a direct object sitting in the trailer.
CosObj TrailerHolder(THostDoc* inDoc);
void RecordRemoved(THostDoc* inDoc, QPDFObjGen inGen);
// Every page and the page tree's root: qpdf flattens the tree when a page is added.
void RecordPageTree(THostDoc* inDoc);
bool HasChanges(const THostDoc* inDoc);
void ClearChanges(THostDoc* inDoc);

// ---- incremental updates (hostincremental.cpp) ----
// Reads where the base file's last cross-reference section is; sets the reason
// when none can be appended.
void ReadIncrementBase(THostDoc* inDoc);
// The bytes to append to the base file: every recorded object, a cross-reference
// section like the base's last one, the trailer. Empty when nothing changed.
struct TIncrement {
    std::string mBytes;
    long long mXref = -1;  // where its cross-reference section starts in the new file
};
TIncrement BuildIncrement(THostDoc* inDoc);
// The update was written: inFd (now owned by the document) holds the base plus it.
void IncrementWritten(THostDoc* inDoc, int inFd, const TIncrement& inIncrement);

// ---- PDF/A (hostpdfa.cpp) ----
// The part the document's XMP metadata claims (1, 2, 3, 4), 0 when none, and its
// conformance level ("B", "A", "U"; may be empty).
int PdfaClaimOf(THostDoc* inDoc, std::string& outConformance);

// ---- the content check (hostcontentcheck.cpp) ----
THostContentCheck CheckPageContent(QPDFObjectHandle inPage);
THostContentCheck CheckContentStreams(const std::vector<std::string_view>& inStreams);
// The page's content changed: when a stamp went in, check its own content once.
void NoteStampedPage(THostPage* inPage);
// At the end of a menu item: one note per document whose stamped pages have broken
// content, naming them. inSay false (the item failed): forget them.
void SayBrokenStampedPages(bool inSay);

// ---- a stamping run's report (hoststampreport.cpp) ----
// In a reported run, the page's boxes and rotation as the report read them (once
// per page, by the rules of PDPageGetMediaBox, PDPageGetCropBox and PDPageGetRotate,
// in 16.16 fixed point); false when no report is active or the page is not found.
// A run changes no page's boxes, so what was read first holds for the whole run.
struct TReportedPageBoxes {
    double mMedia[4], mCrop[4];  // left, bottom, right, top
    int mRotation;
};
bool ReportedPageBoxes(THostPage* inPage, TReportedPageBoxes& outBoxes);
extern size_t gReportingDocs;  // how many documents report: 0 outside dry runs, asked first

// ---- the page tree (hostpagetree.cpp) ----
struct TPageTreeRepair {
    bool mUnreadable = false;                // the pages cannot be found: refuse the document
    std::vector<std::string> mRepairs;       // what was mended, for the note
    std::vector<QPDFObjectHandle> mChanged;  // the objects changed, for the change record
};
// Before qpdf first lists the pages: what it could not read of the tree is read again
// from inFileFd, kids that are no page or lead back up are dropped; after: every
// node's /Count is the number of pages below it.
TPageTreeRepair RepairPageTree(QPDF& ioQPDF, int inFileFd);
struct TUnreadablePageTree : std::exception {};
// "FILE: its page tree was repaired when it was opened (...)": the note for the user.
std::string PageTreeNote(const std::string& inPath, const TPageTreeRepair& inRepair);

// ---- pages and fonts ----
THostPage* CheckPage(PDPage inPage);
THostFont* FontFor(THostDoc* inDoc, QPDFObjectHandle inDict);
QPDFObjectHandle PageResources(THostPage* inPage);  // inherited, or a null handle
// An inheritable page attribute (/Resources, /MediaBox, /CropBox, /Rotate): the
// page's own, else the nearest page-tree node's; a null handle when none has it.
QPDFObjectHandle InheritedAttribute(QPDFObjectHandle inPage, const std::string& inKey);
// A rectangle array ([x1 y1 x2 y2], four finite numbers) as left, bottom, right, top;
// false, leaving outBox as it was, for anything else.
bool ReadRectArray(QPDFObjectHandle inArray, double outBox[4]);
// inDict's value for inKey, or a plain null: qpdf answers a key it does not find
// with a null that carries a description, made anew on every call.
QPDFObjectHandle PresentKey(QPDFObjectHandle inDict, const std::string& inKey);
// The resources made earlier for pages that shared inShared and got inResource as
// inName of inType, when they are still exactly that; else a null handle.
QPDFObjectHandle FindSharedResources(THostDoc* inDoc, QPDFObjectHandle inShared, const std::string& inType,
                                     const std::string& inName, QPDFObjectHandle inResource);
void RememberSharedResources(THostDoc* inDoc, QPDFObjectHandle inShared, const std::string& inType,
                             const std::string& inName, QPDFObjectHandle inResource, QPDFObjectHandle inResult);

// ---- progress ----
// inStep: 0 begin, 1 duration inValue, 2 current value inValue, 3 end.
void CallMonitor(ASProgressMonitor inMonitor, void* inData, int inStep, ASInt32 inValue = 0);

// ---- files ----
ASErrorCode ErrnoToCode(int inErrno);
std::string AbsolutePath(const std::string& inPath);

// ---- viewer ----
void ViewerInit();
void ViewerShutdown();
void ForgetDocViews(THostDoc* inDoc);
PlatformWindow MainWindow();

}  // namespace orvhost
