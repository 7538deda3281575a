// Internals shared by the host's table implementations. Not seen by plug-ins or
// front ends (they use host/hostapp.h).
#pragma once

#include "host/sdk/aserrors.h"
#include "host/sdk/asexcept.h"
#include "host/sdk/ashft.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Every table procedure Host_X calls Impl_X inside a handler that turns any
// failure into an ASException (hosttables.cpp).
#define ORV_HOST_DECLARE_IMPL(ret, name, params, args) ret Impl_##name params;
ORV_CORE_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_ACROSUPPORT_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_COS_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_PDMODEL_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_ACROVIEW_PROCS(ORV_HOST_DECLARE_IMPL)
ORV_WIN_PROCS(ORV_HOST_DECLARE_IMPL)
#undef ORV_HOST_DECLARE_IMPL

namespace orvhost {

[[noreturn]] void Raise(ASErrorCode inCode);
// The host code for the exception being handled (inside a catch block).
ASErrorCode CodeOfCurrentException();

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

struct THostDoc {
    uint32_t mSerial = 0;
    std::unique_ptr<QPDF> mQPDF;   // null for the registry of objects of no document
    std::string mPath;            // empty while never saved
    ASInt32 mFlags = 0;
    std::unique_ptr<THostFile> mFile;
    // Direct objects handed out: one entry per distinct object, so that the same
    // object always gets the same CosObj and identity is a comparison of words.
    std::vector<QPDFObjectHandle> mDirect;
    std::unordered_map<const void*, uint32_t> mDirectIndex;
    std::map<std::pair<uintptr_t, uintptr_t>, std::string> mStrings;  // CosStringValue's bytes
    std::unordered_map<int, THostPage*> mPages;  // acquired pages by object number
    std::map<std::pair<uintptr_t, uintptr_t>, std::unique_ptr<THostFont>> mFonts;  // by CosObj
    void MarkChanged() { mFlags |= PDDocNeedsSave; }
};

extern THandleSet<THostDoc> gDocs;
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
CosObj MakeCos(THostDoc* inDoc, QPDFObjectHandle inObj);
// The document and handle of an object; the null object gives a null handle and
// the document it was asked for (may be null).
struct TResolved {
    THostDoc* mDoc;
    QPDFObjectHandle mObj;
};
TResolved ResolveCos(CosObj inObj);
inline bool IsNullCos(CosObj inObj) { return inObj.mWord0 == 0 && inObj.mWord1 == 0; }

// ---- pages and fonts ----
THostPage* CheckPage(PDPage inPage);
THostFont* FontFor(THostDoc* inDoc, QPDFObjectHandle inDict);
QPDFObjectHandle PageResources(THostPage* inPage);  // inherited, or a null handle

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
