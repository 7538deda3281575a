// The core table (atoms, callbacks, errors, table lookup), the wrappers that turn
// every failure of a table procedure into an ASException, and the error texts.
#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>


#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <stdexcept>
#include <string_view>

namespace orvhost {

namespace {
// Set once an allocation failed. qpdf reads an object it cannot hold as the null
// object and goes on, so running out of memory shows up later as a missing or
// wrong-typed object; from then on a failure is reported as what caused it.
std::atomic<bool> gAllocationFailed{false};

// HostInit installs this as the new-handler, which operator new calls when it finds no memory. It
// has to throw: if it returned, operator new would try again, and with nothing freed it would loop
// for good. The flag is not reset afterwards, not even by HostShutdown.
void NoteFailedAllocation()
{
    gAllocationFailed = true;
    throw std::bad_alloc();
}

// After a failed allocation, kErrWrongType, for example, comes out as kErrNoMemory. Code 0 (no
// error) and a user's cancel pass unchanged, since memory did not cause them. Applying it twice
// gives the same code, so an error from Raise can pass through CodeOfCurrentException again.
ASErrorCode Reported(ASErrorCode inCode)
{
    return gAllocationFailed && inCode != 0 && inCode != kErrUserCancelled ? kErrNoMemory : inCode;
}
}  // namespace

bool AllocationFailed() { return gAllocationFailed; }

[[noreturn]] void Raise(ASErrorCode inCode) { throw ASException(Reported(inCode)); }

ASErrorCode ErrnoToCode(int inErrno)
{
    switch (inErrno) {
    case ENOENT:
    case ENOTDIR:
        return kErrFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrPermissionDenied;
    case EEXIST:
        return kErrFileExists;
    case ENOSPC:
    case EDQUOT:
        return kErrDiskFull;
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kErrBadPath;
    case EBADF:
        return kErrFileClosed;
    case ENOMEM:
        return kErrNoMemory;
    // Any errno not listed, 0 included, counts as a general read or write failure.
    default:
        return kErrFileIO;
    }
}

// Throws the exception being handled once more, to sort it by type. Call it only while one is
// being handled: a bare throw with none ends the program. The order of the handlers matters,
// because QPDFExc and QPDFSystemError derive from std::runtime_error and would lose their exact
// codes if that handler came first.
static ASErrorCode CodeOfException()
{
    try {
        throw;
    } catch (const ASException& theError) {
        return theError.GetCode();
    } catch (const QPDFExc& theError) {
        switch (theError.getErrorCode()) {
        case qpdf_e_password:
            return kErrPDFPassword;
        case qpdf_e_damaged_pdf:
        case qpdf_e_pages:
            return kErrPDFDamaged;
        case qpdf_e_system:
            return kErrFileIO;
        case qpdf_e_object:
            return kErrWrongType;
        default:
            return kErrGeneral;
        }
    } catch (const QPDFSystemError& theError) {
        return ErrnoToCode(theError.getErrno());
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    } catch (const std::logic_error&) {
        // Standard library range and argument errors, such as std::out_of_range, end up here.
        return kErrBadParameter;
    } catch (const std::runtime_error&) {
        return kErrGeneral;
    } catch (...) {
        return kErrGeneral;
    }
}

ASErrorCode CodeOfCurrentException() { return Reported(CodeOfException()); }

// ---- atoms ----
namespace {
// An atom is an index into both mPlain and mSlashed, so the two must grow together; mIndex leads
// back from text to atom. For "Type" they hold "Type" and "/Type" at the same index. Entries are
// not removed, so an atom stays valid for the whole run.
struct TAtomTable {
    std::vector<std::string> mPlain;
    std::vector<std::string> mSlashed;
    std::unordered_map<std::string, ASAtom> mIndex;
    // The text is looked up from a buffer that keeps its room between calls: no
    // string is made for a name already known.
    std::unordered_map<std::string, ASAtom>::const_iterator Find(std::string_view inText) const
    {
        thread_local std::string theKey;
        theKey.assign(inText.data(), inText.size());
        return mIndex.find(theKey);
    }
};
TAtomTable& Atoms()
{
    static TAtomTable theTable;
    return theTable;
}
}  // namespace

std::string NameKey(const char* inText) { return std::string("/") + inText; }

// Gives the atom of a text, adding it if it is new. Equal texts share one atom, so names can be
// compared as numbers.
static ASAtom InternAtom(std::string_view inText)
{
    TAtomTable& theTable = Atoms();
    auto theFound = theTable.Find(inText);
    if (theFound != theTable.mIndex.end()) return theFound->second;
    // A new atom is the table's size before the addition. ASAtomNull means "no such atom", so the
    // table must stop before that index is handed out.
    if (theTable.mPlain.size() >= ASAtomNull) Raise(kErrNoMemory);
    ASAtom theAtom = static_cast<ASAtom>(theTable.mPlain.size());
    theTable.mPlain.emplace_back(inText);
    theTable.mSlashed.push_back(NameKey(theTable.mPlain.back().c_str()));
    theTable.mIndex.emplace(std::string(inText), theAtom);
    return theAtom;
}

// The reference holds until the next new atom: growing the vector may move its strings. Copy the
// text if names may be added while it is in use.
const std::string& AtomString(ASAtom inAtom)
{
    TAtomTable& theTable = Atoms();
    if (inAtom >= theTable.mPlain.size()) Raise(kErrBadParameter);
    return theTable.mPlain[inAtom];
}

const std::string& AtomNameKey(ASAtom inAtom)
{
    TAtomTable& theTable = Atoms();
    if (inAtom >= theTable.mSlashed.size()) Raise(kErrBadParameter);
    return theTable.mSlashed[inAtom];
}

ASAtom AtomFromName(const std::string& inName)
{
    // The name without its slash, looked up in place: a known name copies nothing.
    std::string_view theName = inName;
    // One slash at most is dropped: "/Type" and "Type" give the same atom, while "//A" becomes
    // "/A".
    if (!theName.empty() && theName[0] == '/') theName.remove_prefix(1);
    return InternAtom(theName);
}

// ---- callbacks ----
namespace {
// Owns every callback, keyed by its own address, so a handle can be looked up before anything
// behind it is read.
std::unordered_map<THostCallback*, std::unique_ptr<THostCallback>>& Callbacks()
{
    static std::unordered_map<THostCallback*, std::unique_ptr<THostCallback>> theCallbacks;
    return theCallbacks;
}
}  // namespace

ASProc CallbackProc(ASCallback inCallback)
{
    if (!inCallback) return nullptr;
    auto* theCallback = reinterpret_cast<THostCallback*>(inCallback);
    // This test must come before the cast pointer is used, as an unknown handle may point at
    // anything.
    if (!Callbacks().count(theCallback)) Raise(kErrBadParameter);
    return theCallback->mProc;
}

// ---- table versions ----
namespace {
// One table and the versions it is handed out under; all of its versions share the same
// procedures.
struct TOffer {
    std::string mName;
    HFT mTable;
    std::vector<ASVersion> mVersions;
};
// Declared ahead because the look-up below needs it, while its definition needs the tables, which
// in turn need the procedures.
std::vector<TOffer>& Offers();
}  // namespace

}  // namespace orvhost

using namespace orvhost;

// ---- the core table's procedures ----

HFT Impl_ASExtensionMgrGetHFT(ASAtom inTableName, ASVersion inVersion)
{
    // Tested here and not through AtomString, which would raise: an unknown atom, ASAtomNull
    // included, just finds no table.
    if (inTableName >= Atoms().mPlain.size()) return nullptr;
    const std::string& theName = Atoms().mPlain[inTableName];
    for (const TOffer& theOffer : Offers()) {
        if (theOffer.mName != theName) continue;
        // The version must match exactly; there is no falling back to a near one. By default
        // 0x20001 is found for kWinHFTName, but gives null for kCosHFTName.
        for (ASVersion theVersion : theOffer.mVersions) {
            if (theVersion == inVersion) return theOffer.mTable;
        }
        return nullptr;
    }
    return nullptr;
}

ASAtom Impl_ASAtomFromString(const char* inName)
{
    if (!inName) Raise(kErrBadParameter);
    return InternAtom(inName);
}

// Only asks: a name not yet known gives ASAtomNull and is not added, unlike in
// Impl_ASAtomFromString.
ASAtom Impl_ASAtomExistsForString(const char* inName)
{
    if (!inName) Raise(kErrBadParameter);
    auto theFound = Atoms().Find(inName);
    return theFound == Atoms().mIndex.end() ? ASAtomNull : theFound->second;
}

const char* Impl_ASAtomGetString(ASAtom inAtom) { return AtomString(inAtom).c_str(); }

ASCallback Impl_ASCallbackCreate(ASExtension inExtension, ASProc inProc)
{
    if (!inProc) Raise(kErrBadParameter);
    auto theCallback = std::make_unique<THostCallback>(THostCallback{inExtension, inProc});
    // Taken before the move, which leaves theCallback empty. The address serves as both the map's
    // key and the caller's handle.
    THostCallback* theRaw = theCallback.get();
    Callbacks().emplace(theRaw, std::move(theCallback));
    return reinterpret_cast<ASCallback>(theRaw);
}

void Impl_ASCallbackDestroy(ASCallback inCallback)
{
    // Null and unknown handles are ignored; a known one is freed and must not be used again.
    if (!inCallback) return;
    Callbacks().erase(reinterpret_cast<THostCallback*>(inCallback));
}

void Impl_ASRaise(ASErrorCode inError) { Raise(inError); }

ASErrorCode Impl_ASGetExceptionErrorCode(void)
{
    // Without this test, a call outside a handler would reach the bare throw in CodeOfException
    // and end the program.
    if (!std::current_exception()) return 0;
    return CodeOfCurrentException();
}

// ---- wrappers and tables ----

#define ORV_HOST_WRAP(ret, name, params, args)   \
    static ret Host_##name params                \
    {                                            \
        try {                                    \
            return Impl_##name args;             \
        } catch (...) {                          \
            throw ASException(CodeOfCurrentException()); \
        }                                        \
    }
// Turns the same lists into the tables' initialisers. Fields are filled by position, so a list's
// order must match that of its record.
#define ORV_HOST_ENTRY(ret, name, params, args) Host_##name,

// Defines one Host_ function per listed procedure. The tables hold these and not the Impl_
// functions, so a caller going through a table meets no exception but ASException.
ORV_CORE_PROCS(ORV_HOST_WRAP)
ORV_ACROSUPPORT_PROCS(ORV_HOST_WRAP)
ORV_COS_PROCS(ORV_HOST_WRAP)
ORV_PDMODEL_PROCS(ORV_HOST_WRAP)
ORV_ACROVIEW_PROCS(ORV_HOST_WRAP)
ORV_WIN_PROCS(ORV_HOST_WRAP)

static CoreHFTRec gCoreTable = {ORV_CORE_PROCS(ORV_HOST_ENTRY)};
static AcroSupportHFTRec gAcroSupportTable = {ORV_ACROSUPPORT_PROCS(ORV_HOST_ENTRY)};
static CosHFTRec gCosTable = {ORV_COS_PROCS(ORV_HOST_ENTRY)};
static PDModelHFTRec gPDModelTable = {ORV_PDMODEL_PROCS(ORV_HOST_ENTRY)};
static AcroViewHFTRec gAcroViewTable = {ORV_ACROVIEW_PROCS(ORV_HOST_ENTRY)};
static WinHFTRec gWinTable = {ORV_WIN_PROCS(ORV_HOST_ENTRY)};

#undef ORV_HOST_WRAP
#undef ORV_HOST_ENTRY

namespace orvhost {
namespace {
// The list can be changed: HostSetOfferedVersions edits it in place, and the next look-up sees the
// new versions.
std::vector<TOffer>& Offers()
{
    static std::vector<TOffer> theOffers = {
        {kAcroSupportHFTName, &gAcroSupportTable, {0x20002}},
        {kCosHFTName, &gCosTable, {0x20002}},
        {kPDModelHFTName, &gPDModelTable, {0x20003, 0x20002}},
        {kAcroViewHFTName, &gAcroViewTable, {0x20003, 0x20002}},
        {kWinHFTName, &gWinTable, {0x20002, 0x20001, 0x20000}},
    };
    return theOffers;
}
}  // namespace
}  // namespace orvhost

// ---- error texts ----

namespace {
struct TErrorText {
    ASErrorCode mCode;
    const char* mText;
};
// Searched from the top, so the first entry for a code wins.
const TErrorText kErrorTexts[] = {
    {kErrObjectNull, "A needed object of the document is missing."},
    {kErrBadString, "A text in the document cannot be read."},
    {kErrCannotCreateObject, "An object could not be created in the document."},
    {kErrNoDocument, "The object does not belong to a document."},
    {kErrBadContents, "The page contents are of a wrong type."},
    {kErrBadOptionKey, "The stamp file has an unknown option."},
    {kErrEndOfData, "The stamp file ended unexpectedly."},
    {kErrBadItem, "The stamp file has a bad stamp item."},
    {kErrTextNotDrawable, "The stamp text could not be drawn."},
    {kErrGeneral, "The operation failed."},
    {kErrNoMemory, "There is not enough memory."},
    {kErrBadParameter, "A bad value was passed to the host."},
    {kErrWrongType, "An object of the document is not of the expected type."},
    {kErrRangeCheck, "An index is outside the array."},
    {kErrFileNotFound, "The file does not exist."},
    {kErrPermissionDenied, "Permission to access the file was denied."},
    {kErrFileIO, "Reading or writing the file failed."},
    {kErrFileExists, "The file already exists."},
    {kErrDiskFull, "There is no room left on the disk."},
    {kErrFileClosed, "The file is not open."},
    {kErrBadPath, "The file name or path cannot be used."},
    {kErrNotRegularFile, "The file is not a regular file (a FIFO, device or socket)."},
    {kErrPDFDamaged, "The file is damaged and could not be repaired."},
    {kErrPDFPassword, "The document is protected by a password."},
    {kErrPDFNotPDF, "The file is not a PDF document."},
    {kErrPDFEditForbidden, "The document's security settings do not allow changes."},
    {kErrPDFSaveFailed, "The document could not be saved."},
    {kErrNoSuchPage, "The page does not exist in the document."},
    {kErrPDFWrongPassword, "The password is not correct."},
    {kErrPDFEncryption, "The document uses an encryption method this tool cannot open."},
    // Said after the file's name, as "FILE: its page tree cannot be read".
    {kErrPDFPageTree, "its page tree cannot be read"},
    {kErrUserCancelled, "The operation was cancelled."},
};
}  // namespace

std::string HostErrorText(ASErrorCode inCode)
{
    for (const TErrorText& theEntry : kErrorTexts) {
        if (theEntry.mCode == inCode) return theEntry.mText;
    }
    // The text takes 44 characters and its ending zero, so 64 bytes are enough. Code 5 reads
    // "0x00000005".
    char theText[64];
    std::snprintf(theText, sizeof theText, "An unknown error occurred (code 0x%08x).", static_cast<unsigned>(inCode));
    return theText;
}

char* Impl_ASGetErrorString(ASErrorCode inError, char* outBuffer, ASSize_t inBufferSize)
{
    // A size of 0 must leave here, or inBufferSize - 1 below would wrap round to a huge number.
    if (!outBuffer || inBufferSize == 0) return outBuffer;
    std::string theText = HostErrorText(inError);
    // At most 127 bytes are copied, however large the buffer, and one byte is kept for the ending
    // zero. A buffer of 10 gets up to 9 bytes of text.
    size_t theLength = std::min<size_t>({theText.size(), 127, inBufferSize - 1});
    std::memcpy(outBuffer, theText.data(), theLength);
    outBuffer[theLength] = '\0';
    return outBuffer;
}

// ---- host-side API ----

static bool gHostStarted = false;

void HostInit()
{
    if (gHostStarted) return;
    gHostStarted = true;
    // Set before the viewer starts, so that an allocation failing during its start is noted too.
    std::set_new_handler(NoteFailedAllocation);
    ViewerInit();
}

void HostShutdown(bool inFreeDocuments)
{
    if (!gHostStarted) return;
    ViewerShutdown();
    for (THostDoc* theDoc : gDocs.All()) {
        // The viewer is shut down before any document goes. The orphan document is skipped even
        // when the others are freed.
        if (theDoc != OrphanDoc() && inFreeDocuments) DeleteDoc(theDoc);
    }
    gHostStarted = false;
}

CoreHFTRec* HostGetCoreHFT() { return &gCoreTable; }

// Asks through the wrapped procedures, as a table's user would. The name becomes an atom even when
// no table has it; the answer is then null.
HFT HostGetTable(const char* inTableName, ASVersion inVersion)
{
    return Host_ASExtensionMgrGetHFT(Host_ASAtomFromString(inTableName), inVersion);
}

// Replaces the whole list of versions; an empty one makes the table impossible to get. Pointers to
// the table already handed out stay valid.
void HostSetOfferedVersions(const char* inTableName, const std::vector<ASVersion>& inVersions)
{
    for (TOffer& theOffer : Offers()) {
        if (theOffer.mName == inTableName) {
            theOffer.mVersions = inVersions;
            return;
        }
    }
    // Thrown directly and not by Raise, so the code stays kErrBadParameter even after an
    // allocation has failed.
    throw ASException(kErrBadParameter);
}

// The same name gives the same handle. One is added because the first atom is 0, which would make
// a null handle: atom 0 becomes 1.
ASExtension HostNewExtension(const char* inName)
{
    // An extension is named by its atom; the handle is only compared, never read.
    return reinterpret_cast<ASExtension>(static_cast<uintptr_t>(Host_ASAtomFromString(inName)) + 1);
}

