// PDModel: documents, pages and fonts over qpdf.
#include "host/hostapp.h"
#include "host/hostfilesource.h"
#include "host/hostinternal.h"
#include "host/std14metrics.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace orvhost {

// Pages and fonts are handed out as bare pointers, and these sets know which of them are in use.
// AcquirePage adds a page and Impl_PDPageRelease removes it with its last reference; FontFor adds
// a font. The functions taking a PDPage or PDFont pass it through Check before using it as a
// pointer.
THandleSet<THostPage> gPages;
THandleSet<THostFont> gFonts;

// A null page is refused as a bad parameter before the set is asked about it.
THostPage* CheckPage(PDPage inPage)
{
    if (!inPage) Raise(kErrBadParameter);
    return gPages.Check(inPage);
}

// One THostFont stands for one dictionary of a document: the two words of its CosObj are the key,
// so asking again gives the same PDFont. The document owns the font through mFonts, and callers
// have nothing to release.
THostFont* FontFor(THostDoc* inDoc, QPDFObjectHandle inDict)
{
    CosObj theCos = MakeCos(inDoc, inDict);
    auto& theSlot = inDoc->mFonts[{theCos.mWord0, theCos.mWord1}];
    if (!theSlot) {
        theSlot = std::make_unique<THostFont>(THostFont{inDoc, inDict, theCos});
        gFonts.Add(theSlot.get());
    }
    return theSlot.get();
}

namespace {
// Page-tree nodes above a page are followed this far at most: a tree whose /Parent
// links go round must not make a look-up endless.
constexpr int kMaxInheritDepth = 64;
const std::string kKeyParent = "/Parent";
const std::string kKeyResources = "/Resources";
const std::string kKeyMediaBox = "/MediaBox";
const std::string kKeyCropBox = "/CropBox";
const std::string kKeyRotate = "/Rotate";
const std::string kKeyFont = "/Font";
const std::string kKeyXObject = "/XObject";
const std::string kKeyColorSpace = "/ColorSpace";
const std::string kKeyProcSet = "/ProcSet";
}  // namespace

// Gives a null object for a missing key, so a caller can go straight to testing the type it
// expects.
QPDFObjectHandle PresentKey(QPDFObjectHandle inDict, const std::string& inKey)
{
    return inDict.hasKey(inKey) ? inDict.getKey(inKey) : NullObject();
}

// What the page helper's getAttribute(inKey, false) answers for the inheritable
// keys, without its per-call bookkeeping: every stamp asks for the boxes and the
// rotation of its page.
QPDFObjectHandle InheritedAttribute(QPDFObjectHandle inPage, const std::string& inKey)
{
    // qpdf makes a described null for every key it does not find; asking first is cheaper.
    QPDFObjectHandle theNode = inPage;
    // Depth 0 is the page itself, so up to 64 nodes above it are asked. The nearest one that has
    // the key wins, which lets a page override what its ancestors say.
    for (int theDepth = 0; theDepth <= kMaxInheritDepth; ++theDepth) {
        // qpdf treats a key whose value is null as absent, so such an entry does not hide an
        // inherited one.
        if (theNode.hasKey(inKey)) return theNode.getKey(inKey);
        if (!theNode.hasKey(kKeyParent)) break;
        QPDFObjectHandle theParent = theNode.getKey(kKeyParent);
        // A parent that is no dictionary ends the climb, and the attribute counts as not given.
        if (!theParent.isDictionary()) break;
        theNode = theParent;
    }
    return NullObject();
}

// Without a resource dictionary the answer is an uninitialized handle, not a null object: callers
// must test isInitialized before using it.
QPDFObjectHandle PageResources(THostPage* inPage)
{
    QPDFObjectHandle theResources = InheritedAttribute(inPage->mObj, kKeyResources);
    return theResources.isDictionary() ? theResources : QPDFObjectHandle();
}

// Turns a step number into one of the monitor's callbacks: 0 begins, 1 sets the duration, 2
// reports progress and other numbers end. inValue matters for steps 1 and 2. A monitor may be null
// or leave callbacks out; those steps are then skipped.
void CallMonitor(ASProgressMonitor inMonitor, void* inData, int inStep, ASInt32 inValue)
{
    if (!inMonitor) return;
    switch (inStep) {
    case 0:
        if (inMonitor->beginOperation) inMonitor->beginOperation(inData);
        break;
    case 1:
        if (inMonitor->setDuration) inMonitor->setDuration(inValue, inData);
        break;
    case 2:
        if (inMonitor->setCurrValue) inMonitor->setCurrValue(inValue, inData);
        break;
    default:
        if (inMonitor->endOperation) inMonitor->endOperation(inData);
        break;
    }
}

}  // namespace orvhost

using namespace orvhost;

// The name must match a table entry exactly, without a leading slash. A subset name such as
// "ABCDEF+Helvetica" does not match "Helvetica", and null is returned for a name the table lacks.
const TStd14Metrics* FindStd14Metrics(const char* inName)
{
    for (int theIndex = 0; theIndex < gStd14MetricsCount; ++theIndex) {
        if (std::strcmp(gStd14Metrics[theIndex].mName, inName) == 0) return &gStd14Metrics[theIndex];
    }
    return nullptr;
}

// Reads four finite numbers as two opposite corners and puts them in the order left, bottom,
// right, top, whichever corners the file names: [612 792 0 0] becomes 0, 0, 612, 792.
bool orvhost::ReadRectArray(QPDFObjectHandle inArray, double outBox[4])
{
    if (!inArray.isArray() || inArray.getArrayNItems() != 4) return false;
    // The numbers are gathered here first, so that outBox stays as it was when a later item turns
    // out to be bad.
    double theValues[4];
    for (int theIndex = 0; theIndex < 4; ++theIndex) {
        QPDFObjectHandle theItem = inArray.getArrayItem(theIndex);
        if (!theItem.isNumber()) return false;
        theValues[theIndex] = theItem.getNumericValue();
        if (!std::isfinite(theValues[theIndex])) return false;
    }
    outBox[0] = std::min(theValues[0], theValues[2]);
    outBox[1] = std::min(theValues[1], theValues[3]);
    outBox[2] = std::max(theValues[0], theValues[2]);
    outBox[3] = std::max(theValues[1], theValues[3]);
    return true;
}

namespace {

struct TRect {
    double mLeft, mBottom, mRight, mTop;
};

// Leaves outRect untouched on failure; MediaBoxOf counts on that to keep its default.
bool ReadRect(QPDFObjectHandle inArray, TRect& outRect)
{
    double theBox[4];
    if (!ReadRectArray(inArray, theBox)) return false;
    outRect = TRect{theBox[0], theBox[1], theBox[2], theBox[3]};
    return true;
}

TRect MediaBoxOf(THostPage* inPage)
{
    TRect theBox{0, 0, 612, 792};  // US Letter when a page names no media box
    // The answer is ignored on purpose: when no usable box is found, theBox still holds the
    // default set above.
    ReadRect(InheritedAttribute(inPage->mObj, kKeyMediaBox), theBox);
    return theBox;
}

// The crop box is cut to the media box, so that nothing outside the sheet is reported. With a
// media box of 0 0 612 792, a crop box of -10 20 700 500 becomes 0 20 612 500.
TRect CropBoxOf(THostPage* inPage)
{
    TRect theMedia = MediaBoxOf(inPage);
    TRect theCrop;
    if (!ReadRect(InheritedAttribute(inPage->mObj, kKeyCropBox), theCrop)) return theMedia;
    TRect theClipped{std::max(theCrop.mLeft, theMedia.mLeft), std::max(theCrop.mBottom, theMedia.mBottom),
                     std::min(theCrop.mRight, theMedia.mRight), std::min(theCrop.mTop, theMedia.mTop)};
    // A crop box that lies wholly outside the media box, or has no width or height, would leave an
    // empty rectangle; the media box is used in its place.
    if (theClipped.mLeft >= theClipped.mRight || theClipped.mBottom >= theClipped.mTop) return theMedia;
    return theClipped;
}

// Converts to 16.16 fixed point, rounding to the nearest step: 612 becomes 612 * 65536 = 40108032.
// Values beyond the range are held at its ends, because casting a double that does not fit an
// integer is undefined.
ASFixed ToFixed(double inValue)
{
    double theScaled = std::round(inValue * 65536.0);
    theScaled = std::clamp(theScaled, -2147483647.0, 2147483647.0);
    return static_cast<ASFixed>(theScaled);
}

void ToFixedRect(const TRect& inRect, ASFixedRect* outBox)
{
    if (!outBox) Raise(kErrBadParameter);
    outBox->left = ToFixed(inRect.mLeft);
    outBox->bottom = ToFixed(inRect.mBottom);
    outBox->right = ToFixed(inRect.mRight);
    outBox->top = ToFixed(inRect.mTop);
}

// Brings the page's rotation to 0, 90, 180 or 270, the cases Impl_PDPageGetDefaultMatrix switches
// on. -90 becomes 270 and 450 becomes 90; an angle that is no quarter turn, such as 45, counts as
// 0.
ASInt32 RotationOf(THostPage* inPage)
{
    QPDFObjectHandle theRotate = InheritedAttribute(inPage->mObj, kKeyRotate);
    if (!theRotate.isNumber()) return 0;
    double theValue = theRotate.getNumericValue();
    // The bound keeps the rounding below within the range of a long.
    if (!std::isfinite(theValue) || std::fabs(theValue) > 1e9) return 0;
    long theAngle = std::lround(theValue) % 360;
    // The remainder keeps the sign of the angle in C++, so a negative one is lifted by a full
    // turn: -90 % 360 is -90, then 270.
    if (theAngle < 0) theAngle += 360;
    return theAngle % 90 == 0 ? static_cast<ASInt32>(theAngle) : 0;
}

// Gives the one THostPage kept for a page object, making it on first use, and adds a reference.
// Each call must be matched by an Impl_PDPageRelease, or the page stays in mPages and gPages.
THostPage* AcquirePage(THostDoc* inDoc, ASInt32 inIndex)
{
    const std::vector<QPDFObjectHandle>& thePages = inDoc->mQPDF->getAllPages();
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= thePages.size()) Raise(kErrNoSuchPage);
    QPDFObjectHandle theObj = thePages[static_cast<size_t>(inIndex)];
    // A reference into the map: filling theSlot below also stores the new page under its object
    // number, the same key Impl_PDPageRelease erases.
    THostPage*& theSlot = inDoc->mPages[theObj.getObjectID()];
    if (!theSlot) {
        theSlot = new THostPage{inDoc, theObj, inIndex, 0};
        gPages.Add(theSlot);
    }
    // Refreshed even for a known page, since pages inserted before it may have moved it since the
    // last call.
    theSlot->mIndex = inIndex;
    ++theSlot->mRefs;
    return theSlot;
}

// The file does not start like a PDF: no "%PDF-" in its first kilobyte. Opened
// without waiting and checked to be a regular file: a FIFO would block forever.
bool LooksLikePDF(const std::string& inPath)
{
    int theFd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (theFd < 0) Raise(ErrnoToCode(errno));
    struct stat theInfo;
    // The open descriptor is examined, not the path, so the answer is about the very file read
    // below.
    if (fstat(theFd, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) {
        close(theFd);
        Raise(kErrNotRegularFile);
    }
    char theHead[1024];
    ssize_t theRead = read(theFd, theHead, sizeof theHead);
    // Kept before close, which may set errno itself and hide why the read failed.
    int theErrno = errno;
    close(theFd);
    if (theRead < 0) Raise(ErrnoToCode(theErrno));
    // Built with the length read, so zero bytes in the head do not end the search and a file
    // shorter than the buffer is searched as far as it goes.
    return std::string(theHead, static_cast<size_t>(theRead)).find("%PDF-") != std::string::npos;
}

// Font numbers come from the file and may exceed what the 16-bit fields hold: 40000 becomes 32767,
// and a value that is not finite becomes 0.
int16_t ClampInt16(double inValue)
{
    if (!std::isfinite(inValue)) return 0;
    return static_cast<int16_t>(std::clamp(std::lround(inValue), -32768L, 32767L));
}

// The name without its slash, as the metrics table and Impl_PDFontGetName want it. Empty when the
// font has no /BaseFont or it is no name.
std::string BaseFontOf(THostFont* inFont)
{
    QPDFObjectHandle theName = inFont->mDict.getKey("/BaseFont");
    if (!theName.isName()) return std::string();
    std::string theText = theName.getName();
    return theText.substr(1);
}

}  // namespace

PDDoc Impl_PDDocOpen(ASPathName inPath, ASFileSys inFileSys, void* inAuthProc, ASBool inDoRepair)
{
    (void)inFileSys;
    (void)inAuthProc;  // the plug-in opens no protected file: the empty user password only
    // A default THostOpenKey stands for the empty password; both ways of opening share
    // OpenDocumentFile.
    return OpenDocumentFile(gPaths.Check(inPath)->mPath, THostOpenKey{}, inDoRepair != 0);
}

// Checks the path, opens the file once, lets qpdf read it with one password form after another,
// mends the page tree, and then builds the THostDoc. Until the document takes theBaseFd over, each
// failure path has to close it before raising. A caller gets a complete document or an error, not
// something half open.
PDDoc orvhost::OpenDocumentFile(const std::string& inPath, const THostOpenKey& inKey, bool inDoRepair)
{
    const std::string& thePath = inPath;
    struct stat theInfo;
    // These checks come before qpdf sees the file, so that a missing file, a directory, a special
    // file and a file of another format each get an error of their own.
    if (stat(thePath.c_str(), &theInfo) != 0) Raise(ErrnoToCode(errno));
    if (S_ISDIR(theInfo.st_mode)) Raise(kErrBadPath);
    if (!S_ISREG(theInfo.st_mode)) Raise(kErrNotRegularFile);
    if (!LooksLikePDF(thePath)) Raise(kErrPDFNotPDF);
    std::unique_ptr<QPDF> theQPDF;
    // One open file serves qpdf's reading and, later, the copy an incremental
    // update is appended to: a rename over the path cannot take it away.
    int theBaseFd = open(thePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (theBaseFd < 0) Raise(ErrnoToCode(errno));
    // The descriptor read is the one checked: a FIFO put there since the checks
    // above would otherwise block the read.
    struct stat theOpened;
    // Compares nothing with the earlier stat: it is enough that what is now open is a regular
    // file.
    if (fstat(theBaseFd, &theOpened) != 0 || !S_ISREG(theOpened.st_mode)) {
        close(theBaseFd);
        Raise(kErrNotRegularFile);
    }
    // Non-blocking mode was needed for the open alone; once the file is known to be regular, reads
    // go back to the ordinary mode.
    fcntl(theBaseFd, F_SETFL, fcntl(theBaseFd, F_GETFL) & ~O_NONBLOCK);
    std::string theRepair;
    TPageTreeRepair thePageTree;
    try {
        // Each password form is a read of its own: qpdf reads a file once.
        THostPasswordForms thePasswords;
        // Fills the list of byte strings that the given password is to be tried as; they are tried
        // in that order.
        PasswordForms(inKey, thePasswords);
        const std::vector<std::string>& theForms = thePasswords.mForms;
        for (size_t i = 0; i < theForms.size(); ++i) {
            theQPDF = std::make_unique<QPDF>();
            theQPDF->setSuppressWarnings(true);
            // With repair not asked for, qpdf does not try to rebuild a broken file, and its error
            // ends up in the handlers below.
            theQPDF->setAttemptRecovery(inDoRepair);
            theQPDF->setPasswordIsHexKey(inKey.mIsHexKey);
            // qpdf's source gets a descriptor of its own, so that a failed attempt can be thrown
            // away without closing theBaseFd, which the next attempt and the document still need.
            int theQPDFFd = fcntl(theBaseFd, F_DUPFD_CLOEXEC, 0);
            if (theQPDFFd < 0) throw std::bad_alloc();
            std::shared_ptr<THostFileSource> theSource;
            try {
                // The catch covers the short time in which the duplicate has no owner; after a
                // successful construction the descriptor is left to the source.
                theSource = std::make_shared<THostFileSource>(thePath, theQPDFFd);
            } catch (...) {
                close(theQPDFFd);
                throw;
            }
            try {
                theQPDF->processInputSource(theSource, theForms[i].c_str());
                break;
            } catch (const QPDFExc& theError) {
                // Another form is tried only after a password error and while one is left. Other
                // errors would come back with each form, so they go straight to the handlers.
                if (theError.getErrorCode() != qpdf_e_password || i + 1 == theForms.size()) throw;
            }
        }
        // Reading the page tree now finds a damaged file here rather than mid-stamping;
        // its counts are made true before anything is written from it.
        thePageTree = RepairPageTree(*theQPDF, theBaseFd);
        // When memory ran out, the tree may look unreadable for that reason alone. The throw is
        // then skipped, and the check at the end of this block reports the lack of memory in place
        // of a damaged tree.
        if (thePageTree.mUnreadable && !AllocationFailed()) throw TUnreadablePageTree();
        // qpdf tells of a repair (a rebuilt cross-reference table, a mended page
        // tree) only as a warning; the objects then no longer match the bytes.
        std::vector<QPDFExc> theWarnings = theQPDF->getWarnings();
        // The first warning is enough: a text here is what later keeps the document from being
        // saved incrementally, and it is shown as the reason.
        if (!theWarnings.empty()) theRepair = theWarnings.front().getMessageDetail();
        // qpdf reads a page it could not hold as null and goes on: a document
        // without it is not the user's document.
        if (AllocationFailed()) throw std::bad_alloc();
    } catch (const QPDFExc& theError) {
        // This handler must stand before the one for std::exception, from which QPDFExc derives;
        // otherwise password and encryption errors would be reported as plain damage.
        close(theBaseFd);
        // With no password given the user is told that one is needed; with one given, that it is
        // wrong.
        if (theError.getErrorCode() == qpdf_e_password) Raise(inKey.mPassword.empty() ? kErrPDFPassword : kErrPDFWrongPassword);
        if (theError.getErrorCode() == qpdf_e_system) Raise(kErrFileIO);
        // qpdf refuses an encryption it does not know before reading any object, so
        // this is no damage: the user is told what the file uses.
        const std::string theMethod = theQPDF ? HostUnsupportedEncryption(*theQPDF) : std::string();
        // Thrown with the method's name so that the message can carry it. theQPDF may still be
        // null when the failure came early, hence the test above.
        if (!theMethod.empty() && !AllocationFailed()) throw THostOpenError(kErrPDFEncryption, theMethod);
        Raise(kErrPDFDamaged);
    } catch (const std::bad_alloc&) {
        close(theBaseFd);
        Raise(kErrNoMemory);
    } catch (const TUnreadablePageTree&) {
        close(theBaseFd);
        Raise(kErrPDFPageTree);
    } catch (const std::exception&) {
        close(theBaseFd);
        Raise(kErrPDFDamaged);
    }
    // From here on the document holds both the qpdf object and, with the next line, the
    // descriptor; nothing below closes theBaseFd again.
    THostDoc* theDoc = NewDoc(std::move(theQPDF), AbsolutePath(thePath));
    theDoc->mBaseFd = theBaseFd;
    theDoc->mOpenedWithPassword = !inKey.mPassword.empty();
    theDoc->mOpenedAs = thePath;
    if (!thePageTree.mRepairs.empty()) {
        // The mended nodes now differ from the bytes in the file, so they are recorded as touched
        // just like objects changed later.
        for (const QPDFObjectHandle& theNode : thePageTree.mChanged) RecordTouched(theDoc, theNode);
        Impl_AVAlert(ALERT_NOTE, PageTreeNote(thePath, thePageTree).c_str(), "OK", nullptr, nullptr, false);
    }
    // After a repair the file is no base to append to, so the reason is stored and the base is not
    // read at all.
    if (!theRepair.empty()) {
        theDoc->mNoIncrementReason = "it was repaired when it was opened (" + theRepair + ")";
    } else {
        try {
            ReadIncrementBase(theDoc);
        } catch (...) {
            // Failing to read the base does not fail the open: the document stays usable and
            // merely carries a reason against an incremental save.
            theDoc->mNoIncrementReason = "its file could not be read again";
        }
    }
    return reinterpret_cast<PDDoc>(theDoc);
}

PDDoc Impl_PDDocCreate(void)
{
    auto theQPDF = std::make_unique<QPDF>();
    theQPDF->setSuppressWarnings(true);
    theQPDF->emptyPDF();
    // A new document has an (empty) information dictionary, as documents made by
    // the viewer do: callers keep their own entries there.
    theQPDF->getTrailer().replaceKey("/Info", theQPDF->makeIndirectObject(QPDFObjectHandle::newDictionary()));
    // The empty path marks a document that came from no file.
    return reinterpret_cast<PDDoc>(NewDoc(std::move(theQPDF), std::string()));
}

// Puts an empty page behind inAfterPage, counted from 0; -1 puts it first. In a document of 3
// pages, -1 to 2 are accepted, and 2 appends a page with index 3. The page comes back acquired, so
// the caller has to release it.
PDPage Impl_PDDocCreatePage(PDDoc inDoc, ASInt32 inAfterPage, ASFixedRect inMediaBox)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    QPDF& theQPDF = *theDoc->mQPDF;
    const std::vector<QPDFObjectHandle>& thePages = theQPDF.getAllPages();
    ASInt32 theCount = static_cast<ASInt32>(thePages.size());
    if (inAfterPage < -1 || inAfterPage >= theCount) Raise(kErrNoSuchPage);
    // From 16.16 fixed point to a PDF number with at most four decimals, trailing zeros dropped:
    // 40140800 / 65536 is written as 612.5.
    auto theNumber = [](ASFixed inValue) { return QPDFObjectHandle::newReal(inValue / 65536.0, 4, true); };
    // The corners may come in either order; the box is written with the smaller values first.
    ASFixed theLeft = std::min(inMediaBox.left, inMediaBox.right), theRight = std::max(inMediaBox.left, inMediaBox.right);
    ASFixed theBottom = std::min(inMediaBox.bottom, inMediaBox.top), theTop = std::max(inMediaBox.bottom, inMediaBox.top);
    QPDFObjectHandle theBox = QPDFObjectHandle::newArray();
    theBox.appendItem(theNumber(theLeft));
    theBox.appendItem(theNumber(theBottom));
    theBox.appendItem(theNumber(theRight));
    theBox.appendItem(theNumber(theTop));
    QPDFObjectHandle thePage = QPDFObjectHandle::newDictionary();
    thePage.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    thePage.replaceKey("/MediaBox", theBox);
    thePage.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    // The kids of a page tree are references, so the page needs an object number before it is
    // added.
    thePage = theQPDF.makeIndirectObject(thePage);
    if (inAfterPage < 0) {
        theQPDF.addPage(thePage, true);
    } else {
        // The handle is copied out before the page is added, because thePages refers to qpdf's own
        // list, which the addition changes.
        QPDFObjectHandle theBefore = thePages[static_cast<size_t>(inAfterPage)];
        theQPDF.addPageAt(thePage, false, theBefore);
    }
    // The insertion alters nodes of the page tree besides the new page, so the tree is recorded
    // too.
    RecordPageTree(theDoc);
    theDoc->MarkChanged();
    return reinterpret_cast<PDPage>(AcquirePage(theDoc, inAfterPage + 1));
}

void Impl_PDDocClose(PDDoc inDoc)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    // Views are forgotten first, while the document they refer to still exists.
    ForgetDocViews(theDoc);
    DeleteDoc(theDoc);
}

ASInt32 Impl_PDDocGetFlags(PDDoc inDoc) { return CheckDoc(inDoc)->mFlags; }
// Adds the given bits to those already set and takes none away; removing is left to
// Impl_PDDocClearFlags.
void Impl_PDDocSetFlags(PDDoc inDoc, ASInt32 inFlags) { CheckDoc(inDoc)->mFlags |= inFlags; }
void Impl_PDDocClearFlags(PDDoc inDoc, ASInt32 inFlags) { CheckDoc(inDoc)->mFlags &= ~inFlags; }

// An unencrypted document restricts nothing, so the full set is returned. For an encrypted one
// each right is asked of qpdf separately, and pdPermSecure is given when the owner password was
// the one that matched.
ASInt32 Impl_PDDocGetPermissions(PDDoc inDoc)
{
    QPDF& theQPDF = *CheckDoc(inDoc)->mQPDF;
    if (!theQPDF.isEncrypted()) return pdPermOpen | pdPermSecure | pdPermPrint | pdPermEdit | pdPermCopy | pdPermEditNotes;
    ASInt32 thePermissions = pdPermOpen;
    if (theQPDF.ownerPasswordMatched()) thePermissions |= pdPermSecure;
    if (theQPDF.allowPrintLowRes()) thePermissions |= pdPermPrint;
    if (theQPDF.allowModifyOther()) thePermissions |= pdPermEdit;
    if (theQPDF.allowExtractAll()) thePermissions |= pdPermCopy;
    if (theQPDF.allowModifyAnnotation()) thePermissions |= pdPermEditNotes;
    return thePermissions;
}

ASInt32 Impl_PDDocGetNumPages(PDDoc inDoc)
{
    return static_cast<ASInt32>(CheckDoc(inDoc)->mQPDF->getAllPages().size());
}

PDPage Impl_PDDocAcquirePage(PDDoc inDoc, ASInt32 inPageIndex)
{
    return reinterpret_cast<PDPage>(AcquirePage(CheckDoc(inDoc), inPageIndex));
}

// Gives back one reference from AcquirePage or Impl_PDDocCreatePage. A null page is accepted and
// ignored. When the last reference goes, the handle is invalid and the next acquire makes a new
// THostPage.
void Impl_PDPageRelease(PDPage inPage)
{
    if (!inPage) return;
    THostPage* thePage = CheckPage(inPage);
    if (--thePage->mRefs > 0) return;
    // The map entry goes before the delete, since its key is read from the page; left behind, it
    // would hand out a freed pointer at the next acquire.
    thePage->mDoc->mPages.erase(thePage->mObj.getObjectID());
    gPages.Remove(thePage);
    delete thePage;
}

PDDoc Impl_PDPageGetDoc(PDPage inPage) { return reinterpret_cast<PDDoc>(CheckPage(inPage)->mDoc); }

// The index is remembered but can grow stale when pages are inserted or removed, so it is checked
// against the page list before it is believed.
ASInt32 Impl_PDPageGetNumber(PDPage inPage)
{
    THostPage* thePage = CheckPage(inPage);
    const std::vector<QPDFObjectHandle>& thePages = thePage->mDoc->mQPDF->getAllPages();
    size_t theIndex = static_cast<size_t>(thePage->mIndex);
    // The quick way: the object at the remembered index is still this page. If a page was put in
    // front of it, index 4 now names another object, and findPage gives 5, which is remembered in
    // turn.
    if (theIndex < thePages.size() && thePages[theIndex].getObjGen() == thePage->mObj.getObjGen()) return thePage->mIndex;
    try {
        thePage->mIndex = thePage->mDoc->mQPDF->findPage(thePage->mObj);
    } catch (const std::exception&) {
        // qpdf throws when the page is no longer in the document; the caller is told that there is
        // no such page.
        Raise(kErrNoSuchPage);
    }
    return thePage->mIndex;
}

CosObj Impl_PDPageGetCosObj(PDPage inPage)
{
    THostPage* thePage = CheckPage(inPage);
    return MakeCos(thePage->mDoc, thePage->mObj);
}

namespace {

// One of the page's boxes. A reported run reads each page's boxes once, for its
// report and for the plug-in, and answers from that reading.
void PageBox(PDPage inPage, double (TReportedPageBoxes::*inKept)[4], TRect (*inRead)(THostPage*), ASFixedRect* outBox)
{
    THostPage* thePage = CheckPage(inPage);
    TReportedPageBoxes theKept;
    // The counter is tested first, so that without a reporting run no look-up is made. When there
    // is no kept reading, the box is read from the page as usual.
    if (gReportingDocs != 0 && ReportedPageBoxes(thePage, theKept)) {
        // inKept says which of the kept boxes is wanted, and inRead is the function that reads
        // that same box afresh; the two must name the same box.
        const double* theBox = theKept.*inKept;
        return ToFixedRect(TRect{theBox[0], theBox[1], theBox[2], theBox[3]}, outBox);
    }
    ToFixedRect(inRead(thePage), outBox);
}

}  // namespace

void Impl_PDPageGetCropBox(PDPage inPage, ASFixedRect* outBox)
{
    PageBox(inPage, &TReportedPageBoxes::mCrop, &CropBoxOf, outBox);
}

void Impl_PDPageGetMediaBox(PDPage inPage, ASFixedRect* outBox)
{
    PageBox(inPage, &TReportedPageBoxes::mMedia, &MediaBoxOf, outBox);
}

// Answers from the same kept reading as PageBox, so the boxes and the rotation a reported run sees
// belong together.
ASInt32 Impl_PDPageGetRotate(PDPage inPage)
{
    THostPage* thePage = CheckPage(inPage);
    TReportedPageBoxes theKept;
    if (gReportingDocs != 0 && ReportedPageBoxes(thePage, theKept)) return theKept.mRotation;
    return RotationOf(thePage);
}

void Impl_PDPageGetDefaultMatrix(PDPage inPage, ASFixedMatrix* outMatrix)
{
    // User space to the page as shown: origin at the lower left of the shown crop box,
    // y upwards, turned by the page's rotation.
    THostPage* thePage = CheckPage(inPage);
    if (!outMatrix) Raise(kErrBadParameter);
    TRect theBox = CropBoxOf(thePage);
    // Without rotation the crop box's lower left corner moves to the origin: for a box starting at
    // 10, 20 the offsets are -10 and -20.
    double a = 1, b = 0, c = 0, d = 1, e = -theBox.mLeft, f = -theBox.mBottom;
    switch (RotationOf(thePage)) {
    case 90:
        // x' = y - bottom and y' = right - x. For a box of 0 0 612 792 the lower right corner
        // (612, 0) goes to (0, 0) and the upper right (612, 792) to (792, 0): the page is shown
        // 792 wide and 612 high.
        a = 0, b = -1, c = 1, d = 0, e = -theBox.mBottom, f = theBox.mRight;
        break;
    case 180:
        // x' = right - x and y' = top - y, so the upper right corner becomes the origin.
        a = -1, b = 0, c = 0, d = -1, e = theBox.mRight, f = theBox.mTop;
        break;
    case 270:
        // x' = top - y and y' = x - left: in a box of 0 0 612 792 the upper left corner (0, 792)
        // goes to (0, 0).
        a = 0, b = 1, c = -1, d = 0, e = theBox.mTop, f = -theBox.mLeft;
        break;
    default:
        break;
    }
    *outMatrix = ASFixedMatrix{ToFixed(a), ToFixed(b), ToFixed(c), ToFixed(d), ToFixed(e + 0.0), ToFixed(f + 0.0)};
}

namespace {

// Whether two objects read the same: indirect ones by being the same object,
// direct ones entry by entry (qpdf copies the direct parts of a copied dictionary).
bool SameContent(QPDFObjectHandle inA, QPDFObjectHandle inB, int inDepth)
{
    if (inA.isIndirect() || inB.isIndirect())
        return inA.isIndirect() && inB.isIndirect() && inA.getObjGen() == inB.getObjGen();
    // Nesting deeper than the limit counts as different. That is the harmless answer: it costs
    // another copy of the resources, while a wrong "same" would give a page the wrong ones.
    if (inDepth > kMaxInheritDepth || inA.getTypeCode() != inB.getTypeCode()) return false;
    switch (inA.getTypeCode()) {
    case ::ot_dictionary: {
        const std::set<std::string> theKeys = inA.getKeys();
        // Equal key sets are required first, so the loop may look up each key in both
        // dictionaries.
        if (theKeys != inB.getKeys()) return false;
        for (const std::string& theKey : theKeys) {
            if (!SameContent(inA.getKey(theKey), inB.getKey(theKey), inDepth + 1)) return false;
        }
        return true;
    }
    case ::ot_array: {
        const int theCount = inA.getArrayNItems();
        if (theCount != inB.getArrayNItems()) return false;
        for (int theIndex = 0; theIndex < theCount; ++theIndex) {
            if (!SameContent(inA.getArrayItem(theIndex), inB.getArrayItem(theIndex), inDepth + 1)) return false;
        }
        return true;
    }
    case ::ot_stream:
        // Streams are not compared by their data; one that gets here counts as different.
        return false;
    // The common scalars by value: unparsing builds a string for each.
    case ::ot_null:
        return true;
    case ::ot_boolean:
        return inA.getBoolValue() == inB.getBoolValue();
    case ::ot_integer:
        return inA.getIntValue() == inB.getIntValue();
    case ::ot_name:
        return inA.getName() == inB.getName();
    default:
        // The remaining types are compared as written, so two spellings of one number, 1.0 and
        // 1.00, count as different.
        return inA.unparse() == inB.unparse();
    }
}

// inHas holds inOf's entries but inExcept, reading the same, and inExcept itself.
bool SameEntriesBut(QPDFObjectHandle inHas, QPDFObjectHandle inOf, const std::string& inExcept)
{
    // An inOf that is no dictionary counts as an empty one, which fits a shared dictionary that
    // had no entry of the type yet.
    std::set<std::string> theKeys = inOf.isDictionary() ? inOf.getKeys() : std::set<std::string>();
    theKeys.insert(inExcept);
    // No key may be missing or extra. For a shared dictionary with /Font and /XObject and an
    // addition to /Font, inHas must hold exactly these two.
    if (inHas.getKeys() != theKeys) return false;
    for (const std::string& theKey : theKeys) {
        // The excepted entry is left out here because it is meant to differ; IsSharedPlus looks
        // into it separately.
        if (theKey != inExcept && !SameContent(inHas.getKey(theKey), inOf.getKey(theKey), 0)) return false;
    }
    return true;
}

// Whether inResult is still inShared with inResource added as inName of inType.
bool IsSharedPlus(QPDFObjectHandle inResult, QPDFObjectHandle inShared, const std::string& inType,
                  const std::string& inName, QPDFObjectHandle inResource)
{
    if (!inResult.isDictionary() || !inShared.isDictionary()) return false;
    // Checked on two levels: the resource dictionary may differ in inType alone, and inside that
    // sub-dictionary, below, in inName alone.
    if (!SameEntriesBut(inResult, inShared, inType)) return false;
    QPDFObjectHandle theKind = inResult.getKey(inType);
    // Impl_PDPageAddCosResource leaves a direct sub-dictionary in a result it makes; an indirect
    // one means that the entry was changed since.
    if (!theKind.isDictionary() || theKind.isIndirect()) return false;
    QPDFObjectHandle theAdded = theKind.getKey(inName);
    // The name must still lead to the very object that was added, not merely to one that reads the
    // same.
    if (!theAdded.isIndirect() || theAdded.getObjGen() != inResource.getObjGen()) return false;
    return SameEntriesBut(theKind, PresentKey(inShared, inType), inName);
}

}  // namespace

QPDFObjectHandle orvhost::FindSharedResources(THostDoc* inDoc, QPDFObjectHandle inShared, const std::string& inType,
                                     const std::string& inName, QPDFObjectHandle inResource)
{
    // An entry has to match in all four parts and still pass IsSharedPlus, as its result may have
    // been edited through another handle since it was remembered. Without a match the answer is an
    // uninitialized handle.
    for (const THostSharedResources& theEntry : inDoc->mSharedResources) {
        if (theEntry.mShared.isSameObjectAs(inShared) && theEntry.mType == inType && theEntry.mName == inName &&
            theEntry.mResource.isSameObjectAs(inResource) &&
            IsSharedPlus(theEntry.mResult, inShared, inType, inName, inResource))
            return theEntry.mResult;
    }
    return QPDFObjectHandle();
}

void orvhost::RememberSharedResources(THostDoc* inDoc, QPDFObjectHandle inShared, const std::string& inType,
                             const std::string& inName, QPDFObjectHandle inResource, QPDFObjectHandle inResult)
{
    // A run adds a font or two: a handful of entries is plenty.
    constexpr size_t kMaxShared = 16;
    auto& theEntries = inDoc->mSharedResources;
    // The oldest entry makes room. Losing one breaks nothing: the next page that would have used
    // it gets a copy of its own.
    if (theEntries.size() >= kMaxShared) theEntries.erase(theEntries.begin());
    theEntries.push_back(THostSharedResources{inShared, inType, inName, inResource, inResult});
}

// Adds a resource to one page without changing what other pages see. Say two pages inherit
// resources with the font F1. Adding F9 to the first makes a new dictionary with F1 and F9, and
// adding the same F9 to the second finds that result and uses it. Adding F10 to the first later
// copies once more, so the second keeps just F1 and F9.
void Impl_PDPageAddCosResource(PDPage inPage, const char* inResType, const char* inResName, CosObj inResource)
{
    THostPage* thePage = CheckPage(inPage);
    if (!inResType || !*inResType || !inResName || !*inResName) Raise(kErrBadParameter);
    TResolved theResource = ResolveCos(inResource);
    if (theResource.mObj.isNull()) Raise(kErrObjectNull);
    // The resource must belong to the page's document or to none yet; an object of another
    // document cannot be referred to from here.
    if (theResource.mDoc && theResource.mDoc != thePage->mDoc && theResource.mDoc != OrphanDoc())
        Raise(kErrBadParameter);
    QPDFObjectHandle thePageDict = thePage->mObj;
    THostDoc* theDoc = thePage->mDoc;
    const std::string theType = NameKey(inResType);
    const std::string theName = NameKey(inResName);
    // The page gets a /Resources of its own, and a sub-dictionary of its own, before
    // anything is added: both may be shared with other pages (inherited or indirect).
    QPDFObjectHandle theResources = PresentKey(thePageDict, kKeyResources);
    QPDFObjectHandle theShared;  // what the page shared before, when it did
    // Three cases: with no dictionary of its own the page shares the inherited one, if there is
    // one; with an indirect one it may share that; with a direct one theShared stays uninitialized
    // and the dictionary is changed in place.
    if (!theResources.isDictionary()) {
        QPDFObjectHandle theInherited = InheritedAttribute(thePageDict, kKeyResources);
        if (theInherited.isDictionary()) theShared = theInherited;
    } else if (theResources.isIndirect()) {
        theShared = theResources;
    }
    // Pages that shared one dictionary and get the same indirect resource under the
    // same name share the result as well (a run adds its font to every page): one
    // object instead of a copy on every page. The result is indirect, so a later
    // addition to one of those pages copies it again, and it is checked to be still
    // exactly the shared dictionary plus the addition before it is handed out again.
    const bool theCanShare = theShared.isInitialized() && theResource.mObj.isIndirect();
    if (theCanShare) {
        if (QPDFObjectHandle theResult = FindSharedResources(theDoc, theShared, theType, theName, theResource.mObj);
            theResult.isInitialized()) {
            // The remembered result already holds the resource, so pointing the page at it is the
            // entire change.
            thePageDict.replaceKey(kKeyResources, theResult);
            RecordTouched(theDoc, thePageDict);
            theDoc->MarkChanged();
            return;
        }
    }
    bool theCopied = false;
    if (theShared.isInitialized()) {
        // The copy is shallow: its sub-dictionaries may still be those of the shared dictionary,
        // which is why theCopied forces a copy of the sub-dictionary below.
        theResources = theShared.shallowCopy();
        theCopied = true;
    } else if (!theResources.isDictionary()) {
        theResources = QPDFObjectHandle::newDictionary();
        theCopied = true;
    }
    if (theCanShare) {
        // Made indirect before the resource goes in. The handle then refers to the object itself,
        // so the additions below also reach the result remembered here.
        theResources = theDoc->mQPDF->makeIndirectObject(theResources);
        RecordTouched(theDoc, theResources);
        RememberSharedResources(theDoc, theShared, theType, theName, theResource.mObj, theResources);
    }
    if (theCopied) thePageDict.replaceKey(kKeyResources, theResources);
    QPDFObjectHandle theKind = theResources.getKey(theType);
    // A missing sub-dictionary, or an entry of a wrong type, is replaced by a new one.
    if (!theKind.isDictionary()) {
        theKind = QPDFObjectHandle::newDictionary();
        theResources.replaceKey(theType, theKind);
    } else if (theCopied || theKind.isIndirect()) {
        // Copied when it may be seen from elsewhere: after a shallow copy, or when it is an object
        // of its own. Adding to it directly would give the resource to other pages too.
        theKind = theKind.shallowCopy();
        theResources.replaceKey(theType, theKind);
    }
    // An entry already under this name is replaced.
    theKind.replaceKey(theName, theResource.mObj);
    // Everything above sits in the page itself; a direct resource now does too.
    CosObj thePageCos = MakeCos(thePage->mDoc, thePageDict);
    RecordTouched(thePageCos);
    RecordHeld(inResource, thePageCos);
    thePage->mDoc->MarkChanged();
}

// Appends a content stream, or an array of them, to the page. The old streams are left as they
// are: a new array lists them ahead of the new ones, so an array shared with another page is not
// changed.
void Impl_PDPageAddCosContents(PDPage inPage, CosObj inContents)
{
    THostPage* thePage = CheckPage(inPage);
    TResolved theNew = ResolveCos(inContents);
    if (!theNew.mObj.isStream() && !theNew.mObj.isArray()) Raise(kErrWrongType);
    if (theNew.mDoc != thePage->mDoc && theNew.mDoc != OrphanDoc()) Raise(kErrBadParameter);
    QPDFObjectHandle theOld = thePage->mObj.getKey("/Contents");
    // A page without contents takes the new object as it is, with no array around it.
    if (theOld.isNull()) {
        thePage->mObj.replaceKey("/Contents", theNew.mObj);
    } else if (theOld.isStream() || theOld.isArray()) {
        // The new contents follow the old ones, in an array of the page's own.
        QPDFObjectHandle theArray = QPDFObjectHandle::newArray();
        // An array is spread out into its items, as a contents array holds streams and not further
        // arrays: old [A B] and new C give [A B C].
        auto theAppend = [&](QPDFObjectHandle inPart) {
            if (inPart.isArray()) {
                for (int theIndex = 0; theIndex < inPart.getArrayNItems(); ++theIndex)
                    theArray.appendItem(inPart.getArrayItem(theIndex));
            } else {
                theArray.appendItem(inPart);
            }
        };
        theAppend(theOld);
        theAppend(theNew.mObj);
        thePage->mObj.replaceKey("/Contents", theArray);
    } else {
        Raise(kErrBadContents);  // never silently drop contents of a wrong type
    }
    CosObj thePageCos = MakeCos(thePage->mDoc, thePage->mObj);
    RecordTouched(thePageCos);
    RecordHeld(inContents, thePageCos);
    thePage->mDoc->MarkChanged();
}

void Impl_PDPageNotifyContentsDidChange(PDPage inPage)
{
    THostPage* thePage = CheckPage(inPage);
    thePage->mDoc->MarkChanged();
    // Besides marking the document changed, the page itself is noted as stamped.
    NoteStampedPage(thePage);
}

// Reports the page's resources in a fixed order: fonts, XObjects, colour spaces, procedure sets. A
// callback that answers false ends the whole enumeration, not just its own kind; a kind without a
// callback is skipped.
void Impl_PDPageEnumResources(PDPage inPage, PDResourceEnumMonitor inMonitor, void* inClientData)
{
    THostPage* thePage = CheckPage(inPage);
    if (!inMonitor || inMonitor->size < 8) Raise(kErrBadParameter);
    QPDFObjectHandle theResources = PageResources(thePage);
    // A page without resources is no error; the monitor is simply not called.
    if (!theResources.isInitialized()) return;
    THostDoc* theDoc = thePage->mDoc;
    auto theFontProc = reinterpret_cast<PDResourceEnumFontProc>(CallbackProc(inMonitor->fontProc));
    QPDFObjectHandle theFonts = PresentKey(theResources, kKeyFont);
    if (theFontProc && theFonts.isDictionary()) {
        // getKeys gives a set of its own, so the names come in sorted order and a callback that
        // changes the dictionary does not disturb the loop.
        for (const std::string& theKey : theFonts.getKeys()) {
            QPDFObjectHandle theFont = theFonts.getKey(theKey);
            if (!theFont.isDictionary()) continue;
            // qpdf's keys carry the leading slash; the callback gets the name without it.
            std::string theName = theKey.substr(1);
            if (!theFontProc(reinterpret_cast<PDFont>(FontFor(theDoc, theFont)), theName.c_str(), inClientData)) return;
        }
    }
    struct TKind {
        const std::string& mKey;
        ASCallback mProc;
    };
    const TKind theKinds[] = {{kKeyXObject, inMonitor->xobjectProc}, {kKeyColorSpace, inMonitor->colorSpaceProc}};
    for (const TKind& theKind : theKinds) {
        auto theProc = reinterpret_cast<PDResourceEnumProc>(CallbackProc(theKind.mProc));
        QPDFObjectHandle theDict = PresentKey(theResources, theKind.mKey);
        if (!theProc || !theDict.isDictionary()) continue;
        for (const std::string& theKey : theDict.getKeys()) {
            std::string theName = theKey.substr(1);
            if (!theProc(MakeCos(theDoc, theDict.getKey(theKey)), theName.c_str(), inClientData)) return;
        }
    }
    auto theProcSetProc = reinterpret_cast<PDResourceEnumProc>(CallbackProc(inMonitor->procSetProc));
    QPDFObjectHandle theProcSets = PresentKey(theResources, kKeyProcSet);
    if (theProcSetProc && theProcSets.isArray()) {
        for (int theIndex = 0; theIndex < theProcSets.getArrayNItems(); ++theIndex) {
            QPDFObjectHandle theItem = theProcSets.getArrayItem(theIndex);
            // Procedure sets are listed in an array of names, not under keys. An item that is no
            // name is still reported, with an empty name.
            std::string theName = theItem.isName() ? theItem.getName().substr(1) : std::string();
            if (!theProcSetProc(MakeCos(theDoc, theItem), theName.c_str(), inClientData)) return;
        }
    }
}

namespace {

// One walk over the fonts of a resource dictionary and of the form XObjects it
// uses; answers false when the callback asked to stop.
bool WalkFonts(THostDoc* inDoc, QPDFObjectHandle inResources, PDFontEnumProc inProc, void* inClientData,
               std::set<std::pair<uintptr_t, uintptr_t>>& ioSeenFonts, std::set<QPDFObjGen>& ioSeenForms,
               int inDepth)
{
    // Nothing to walk is not a request to stop, so the answer is true and the caller goes on.
    if (!inResources.isDictionary()) return true;
    QPDFObjectHandle theFonts = inResources.getKey("/Font");
    if (theFonts.isDictionary()) {
        for (const std::string& theKey : theFonts.getKeys()) {
            QPDFObjectHandle theFont = theFonts.getKey(theKey);
            if (!theFont.isDictionary()) continue;
            CosObj theCos = MakeCos(inDoc, theFont);
            // The set is shared by the whole enumeration, so a font used on many pages or in
            // several forms is reported once.
            if (!ioSeenFonts.insert({theCos.mWord0, theCos.mWord1}).second) continue;
            if (!inProc(reinterpret_cast<PDFont>(FontFor(inDoc, theFont)), inClientData)) return false;
        }
    }
    // The page's own resources are depth 0, so forms are followed eight levels down. At the eighth
    // the fonts are still reported, but its forms are not entered.
    if (inDepth >= 8) return true;
    QPDFObjectHandle theXObjects = inResources.getKey("/XObject");
    if (!theXObjects.isDictionary()) return true;
    for (const std::string& theKey : theXObjects.getKeys()) {
        QPDFObjectHandle theForm = theXObjects.getKey(theKey);
        if (!theForm.isStream() || !theForm.isIndirect()) continue;
        QPDFObjectHandle theDict = theForm.getDict();
        if (!theDict.getKey("/Subtype").isNameAndEquals("/Form")) continue;
        // A form already entered is skipped, which also ends the walk when a form uses itself
        // directly or through another.
        if (!ioSeenForms.insert(theForm.getObjGen()).second) continue;
        // A form without resources passes a null object, which the first line of WalkFonts lets
        // through.
        if (!WalkFonts(inDoc, theDict.getKey("/Resources"), inProc, inClientData, ioSeenFonts, ioSeenForms,
                       inDepth + 1))
            return false;
    }
    return true;
}

}  // namespace

void Impl_PDDocEnumFonts(PDDoc inDoc, ASInt32 inFirstPage, ASInt32 inLastPage, ASCallback inEnumProc,
                         void* inClientData, ASProgressMonitor inMonitor, void* inMonitorData)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    auto theProc = reinterpret_cast<PDFontEnumProc>(CallbackProc(inEnumProc));
    if (!theProc) Raise(kErrBadParameter);
    const std::vector<QPDFObjectHandle>& thePages = theDoc->mQPDF->getAllPages();
    ASInt32 theCount = static_cast<ASInt32>(thePages.size());
    // A negative first page means the first one; a last page that is negative or too large means
    // the last one. In a document of 10 pages, 2 and -1 walk the indexes 2 to 9 and announce a
    // duration of 8.
    ASInt32 theFirst = std::max<ASInt32>(inFirstPage, 0);
    ASInt32 theLast = (inLastPage < 0 || inLastPage >= theCount) ? theCount - 1 : inLastPage;
    std::set<std::pair<uintptr_t, uintptr_t>> theSeenFonts;
    std::set<QPDFObjGen> theSeenForms;
    CallMonitor(inMonitor, inMonitorData, 0);
    CallMonitor(inMonitor, inMonitorData, 1, theLast - theFirst + 1);
    try {
        for (ASInt32 theIndex = theFirst; theIndex <= theLast; ++theIndex) {
            QPDFObjectHandle theResources =
                InheritedAttribute(thePages[static_cast<size_t>(theIndex)], kKeyResources);
            // The callback asked to stop: the loop is left, no progress is reported for this page,
            // and the end of the operation is still announced below.
            if (!WalkFonts(theDoc, theResources, theProc, inClientData, theSeenFonts, theSeenForms, 0)) break;
            CallMonitor(inMonitor, inMonitorData, 2, theIndex - theFirst + 1);
        }
    } catch (...) {
        // A callback may throw in the middle of the walk; the monitor is told of the end first, so
        // that a begun operation does not stay open.
        CallMonitor(inMonitor, inMonitorData, 3);
        throw;
    }
    CallMonitor(inMonitor, inMonitorData, 3);
}

PDFont Impl_PDFontFromCosObj(CosObj inFontDict)
{
    TResolved theFont = ResolveCos(inFontDict);
    if (!theFont.mObj.isDictionary()) Raise(kErrWrongType);
    // FontFor keeps its fonts in a document, so a dictionary that belongs to none cannot become a
    // PDFont.
    if (!theFont.mDoc || !theFont.mDoc->mQPDF) Raise(kErrNoDocument);
    return reinterpret_cast<PDFont>(FontFor(theFont.mDoc, theFont.mObj));
}

ASTCount Impl_PDFontGetName(PDFont inFont, char* outBuffer, ASTCount inBufferSize)
{
    THostFont* theFont = gFonts.Check(inFont);
    std::string theName = BaseFontOf(theFont);
    // Without a buffer the full length is returned, terminator not counted, so a caller can ask
    // for the size first and then for the name.
    if (!outBuffer || inBufferSize <= 0) return static_cast<ASTCount>(theName.size());
    // Cut to leave room for the terminator, and the count is what was copied: "Helvetica" into a
    // buffer of 5 gives "Helv" and 4.
    size_t theLength = std::min(theName.size(), static_cast<size_t>(inBufferSize - 1));
    std::memcpy(outBuffer, theName.data(), theLength);
    outBuffer[theLength] = '\0';
    return static_cast<ASTCount>(theLength);
}

CosObj Impl_PDFontGetCosObj(PDFont inFont) { return gFonts.Check(inFont)->mCos; }

// Fills 256 widths, one for each character code. The font's own /Widths come first; without them
// the built-in table is tried by name, and a font found in neither is left with zeros.
void Impl_PDFontGetWidths(PDFont inFont, ASInt16* outWidths)
{
    THostFont* theFont = gFonts.Check(inFont);
    if (!outWidths) Raise(kErrBadParameter);
    std::fill(outWidths, outWidths + 256, ASInt16(0));
    QPDFObjectHandle theWidths = theFont->mDict.getKey("/Widths");
    QPDFObjectHandle theFirst = theFont->mDict.getKey("/FirstChar");
    if (theWidths.isArray() && theFirst.isNumber()) {
        QPDFObjectHandle theDescriptor = theFont->mDict.getKey("/FontDescriptor");
        QPDFObjectHandle theMissing =
            theDescriptor.isDictionary() ? theDescriptor.getKey("/MissingWidth") : QPDFObjectHandle::newNull();
        // Written to each code first; the loop below then overwrites the codes that /Widths
        // covers.
        if (theMissing.isNumber()) std::fill(outWidths, outWidths + 256, ClampInt16(theMissing.getNumericValue()));
        double theStart = theFirst.getNumericValue();
        // The first code comes from the file, so it is bounded before rounding; one that is not
        // finite counts as 0.
        long theCode = std::isfinite(theStart) ? std::lround(std::clamp(theStart, -1e6, 1e6)) : 0;
        int theCount = theWidths.getArrayNItems();
        for (int theIndex = 0; theIndex < theCount; ++theIndex, ++theCode) {
            // A negative first code still uses up its items: with /FirstChar -2 the third width
            // belongs to code 0. Codes above 255 have no place in the result and end the loop.
            if (theCode < 0) continue;
            if (theCode > 255) break;
            QPDFObjectHandle theWidth = theWidths.getArrayItem(theIndex);
            // An item that is no number gives 0 here, not the missing width filled in above.
            outWidths[theCode] = theWidth.isNumber() ? ClampInt16(theWidth.getNumericValue()) : 0;
        }
        return;
    }
    if (const TStd14Metrics* theMetrics = FindStd14Metrics(BaseFontOf(theFont).c_str())) {
        for (int theCode = 0; theCode < 256; ++theCode) outWidths[theCode] = theMetrics->mWidths[theCode];
    }
}

void Impl_PDFontGetMetrics(PDFont inFont, PDFontMetrics* outMetrics, ASSize_t inSize)
{
    THostFont* theFont = gFonts.Check(inFont);
    if (!outMetrics) Raise(kErrBadParameter);
    PDFontMetrics theMetrics;
    // Fields that neither the built-in table nor the descriptor supplies are reported as 0.
    std::memset(&theMetrics, 0, sizeof theMetrics);
    const TStd14Metrics* theStd = FindStd14Metrics(BaseFontOf(theFont).c_str());
    // The built-in values go in first as defaults, so that the descriptor read after them can
    // replace single fields and leave the others.
    if (theStd) {
        theMetrics.flags = theStd->mFlags;
        theMetrics.bboxLeft = ClampInt16(theStd->mBBox[0]);
        theMetrics.bboxBottom = ClampInt16(theStd->mBBox[1]);
        theMetrics.bboxRight = ClampInt16(theStd->mBBox[2]);
        theMetrics.bboxTop = ClampInt16(theStd->mBBox[3]);
        theMetrics.stemV = ClampInt16(theStd->mStemV);
        theMetrics.stemH = ClampInt16(theStd->mStemH);
        theMetrics.capHeight = ClampInt16(theStd->mCapHeight);
        theMetrics.xHeight = ClampInt16(theStd->mXHeight);
        theMetrics.ascent = ClampInt16(theStd->mAscender);
        theMetrics.descent = ClampInt16(theStd->mDescender);
        theMetrics.maxWidth = ClampInt16(theStd->mMaxWidth);
        theMetrics.avgWidth = ClampInt16(theStd->mAvgWidth);
        theMetrics.italicAngle = ClampInt16(theStd->mItalicAngle);
    }
    QPDFObjectHandle theDescriptor = theFont->mDict.getKey("/FontDescriptor");
    if (theDescriptor.isDictionary()) {
        // The font's own descriptor wins, entry by entry.
        auto theRead = [&](const char* inKey, ASInt16& ioField) {
            // An absent or non-numeric entry leaves the field as it was: a built-in value, or 0.
            QPDFObjectHandle theValue = theDescriptor.getKey(inKey);
            if (theValue.isNumber()) ioField = ClampInt16(theValue.getNumericValue());
        };
        QPDFObjectHandle theFlags = theDescriptor.getKey("/Flags");
        if (theFlags.isInteger()) theMetrics.flags = static_cast<ASInt32>(theFlags.getIntValue());
        TRect theBox;
        if (ReadRect(theDescriptor.getKey("/FontBBox"), theBox)) {
            theMetrics.bboxLeft = ClampInt16(theBox.mLeft);
            theMetrics.bboxBottom = ClampInt16(theBox.mBottom);
            theMetrics.bboxRight = ClampInt16(theBox.mRight);
            theMetrics.bboxTop = ClampInt16(theBox.mTop);
        }
        theRead("/MissingWidth", theMetrics.missingWidth);
        theRead("/StemV", theMetrics.stemV);
        theRead("/StemH", theMetrics.stemH);
        theRead("/CapHeight", theMetrics.capHeight);
        theRead("/XHeight", theMetrics.xHeight);
        theRead("/Ascent", theMetrics.ascent);
        theRead("/Descent", theMetrics.descent);
        theRead("/Leading", theMetrics.leading);
        theRead("/MaxWidth", theMetrics.maxWidth);
        theRead("/AvgWidth", theMetrics.avgWidth);
        theRead("/ItalicAngle", theMetrics.italicAngle);
    }
    // inSize is the size of the caller's structure: a smaller one gets just the leading fields
    // that fit, and in a larger one the bytes behind the copied part are not touched.
    std::memcpy(outMetrics, &theMetrics, std::min(inSize, sizeof theMetrics));
}

// Copies an entry of the information dictionary as the bytes the string holds, without converting
// its text encoding. Such bytes may include zeros, so a caller has to go by the returned count. A
// missing entry and an empty one both answer 0.
ASTCount Impl_PDDocGetInfo(PDDoc inDoc, const char* inKey, char* outBuffer, ASTCount inBufferSize)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    if (!inKey || !*inKey) Raise(kErrBadParameter);
    QPDFObjectHandle theInfo = theDoc->mQPDF->getTrailer().getKey("/Info");
    if (!theInfo.isDictionary()) return 0;
    QPDFObjectHandle theValue = theInfo.getKey(NameKey(inKey));
    std::string theBytes;
    if (theValue.isString()) {
        theBytes = theValue.getStringValue();
    } else if (theValue.isName()) {
        theBytes = theValue.getName().substr(1);
    } else {
        return 0;
    }
    // As in Impl_PDFontGetName, a call without a buffer asks for the length.
    if (!outBuffer || inBufferSize <= 0) return static_cast<ASTCount>(theBytes.size());
    // Room is kept for a terminator, so a caller that ends the text behind the count stays inside.
    size_t theLength = std::min(theBytes.size(), static_cast<size_t>(inBufferSize - 1));
    std::memcpy(outBuffer, theBytes.data(), theLength);
    outBuffer[theLength] = '\0';
    return static_cast<ASTCount>(theLength);
}

ASFile Impl_PDDocGetFile(PDDoc inDoc)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    // A document that was made new has no path and so no file to give.
    if (theDoc->mPath.empty()) return nullptr;
    if (!theDoc->mFile) {
        // Made on the first request and kept in the document, so later calls return the same
        // handle and the document remains its owner.
        theDoc->mFile = std::make_unique<THostFile>(THostFile{-1, theDoc->mPath, true});
        gFiles.Add(theDoc->mFile.get());
    }
    return reinterpret_cast<ASFile>(theDoc->mFile.get());
}

// Both handle types are the same THostDoc pointer, so the result is valid as long as the document
// is open.
CosDoc Impl_PDDocGetCosDoc(PDDoc inDoc) { return reinterpret_cast<CosDoc>(CheckDoc(inDoc)); }
