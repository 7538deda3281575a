// The host's side of a stamping run's report (hoststampreport.h): the two table
// procedures the plug-in calls, the records kept per document, the pages' geometry.
#include "host/hoststampreport.h"

#include "host/hostapp.h"
#include "host/hostcontentlexer.h"
#include "host/hostinternal.h"
#include "host/hoststampinternal.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

using namespace orvhost;

size_t orvhost::gReportingDocs = 0;

namespace {

// The boxes and rotation a page tree node gives the pages below it that do not have
// their own: the first node up the tree that has the key holds it.
struct TInherited {
    QPDFObjectHandle mMedia, mCrop, mRotate;
    bool mHasMedia = false, mHasCrop = false, mHasRotate = false;
    int mAbove = 0;  // the nodes read above it to find them; -1: cut short by the limit

    bool Complete() const { return mHasMedia && mHasCrop && mHasRotate; }
    // What inNode has of them itself.
    void ReadOwn(QPDFObjectHandle& inNode);
    // What it lacks, from the node above it.
    void TakeFrom(const TInherited& inAbove);
};

// A document being reported on: what it reported so far, the matrix of each page
// seen, what the pages' own content holds, and the reader of their text (started
// for the first overlay that can meet text).
struct TReportState {
    THostReportInput mInput;
    THostStampReport mReport;
    // What page tree nodes give their pages (see Inherited), by node.
    std::map<QPDFObjGen, TInherited> mInherited;
    // The page the plug-in last asked the boxes of: it asks several times per page.
    QPDFObjGen mLastAsked;
    const THostPageGeometry* mLastAnswer = nullptr;
    const THostPageGeometry* mLastGeometry = nullptr;  // the last one PageGeometry gave
    std::unique_ptr<TContentReader> mContent;
    std::unique_ptr<TPageTextReader> mText;
};

std::unordered_map<THostDoc*, std::unique_ptr<TReportState>>& Reports()
{
    static std::unordered_map<THostDoc*, std::unique_ptr<TReportState>> theReports;
    return theReports;
}


TReportState* ReportOf(THostDoc* inDoc)
{
    if (gReportingDocs == 0) return nullptr;
    auto theIt = Reports().find(inDoc);
    return theIt == Reports().end() ? nullptr : theIt->second.get();
}

THostRect QuadBounds(const double inQuad[8])
{
    THostRect theBox{inQuad[0], inQuad[1], inQuad[0], inQuad[1]};
    for (int i = 1; i < 4; ++i) {
        theBox.mLeft = std::min(theBox.mLeft, inQuad[2 * i]);
        theBox.mRight = std::max(theBox.mRight, inQuad[2 * i]);
        theBox.mBottom = std::min(theBox.mBottom, inQuad[2 * i + 1]);
        theBox.mTop = std::max(theBox.mTop, inQuad[2 * i + 1]);
    }
    return theBox;
}

// The page's own /TrimBox (it is not inherited), inside the media box.
bool ReadTrimBox(QPDFObjectHandle inPage, const THostRect& inMedia, THostRect& outBox)
{
    static const std::string kTrimBox = "/TrimBox";
    if (!inPage.hasKey(kTrimBox)) return false;
    QPDFObjectHandle theArray = inPage.getKey(kTrimBox);
    if (!theArray.isArray() || theArray.getArrayNItems() != 4) return false;
    double theValues[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle theItem = theArray.getArrayItem(i);
        if (!theItem.isNumber() || !std::isfinite(theItem.getNumericValue())) return false;
        theValues[i] = theItem.getNumericValue();
    }
    THostRect theBox{std::max(std::min(theValues[0], theValues[2]), inMedia.mLeft),
                     std::max(std::min(theValues[1], theValues[3]), inMedia.mBottom),
                     std::min(std::max(theValues[0], theValues[2]), inMedia.mRight),
                     std::min(std::max(theValues[1], theValues[3]), inMedia.mTop)};
    if (theBox.IsEmpty()) return false;
    outBox = theBox;
    return true;
}

// User space to the page as shown, as PDPageGetDefaultMatrix gives it: origin at the
// lower left of the shown crop box, y upwards, turned by the page's rotation. Made
// from the boxes already read rather than read again.
ASFixedMatrix ShownMatrix(const THostPageGeometry& inPage)
{
    const THostRect& theBox = inPage.mCropBox;
    double a = 1, b = 0, c = 0, d = 1, e = -theBox.mLeft, f = -theBox.mBottom;
    switch (inPage.mRotation) {
    case 90: a = 0, b = -1, c = 1, d = 0, e = -theBox.mBottom, f = theBox.mRight; break;
    case 180: a = -1, b = 0, c = 0, d = -1, e = theBox.mRight, f = theBox.mTop; break;
    case 270: a = 0, b = 1, c = -1, d = 0, e = theBox.mTop, f = -theBox.mLeft; break;
    default: break;
    }
    const auto theFixed = [](double inValue) {
        return static_cast<ASFixed>(std::clamp(std::round(inValue * 65536.0), -2147483647.0, 2147483647.0));
    };
    return ASFixedMatrix{theFixed(a), theFixed(b), theFixed(c), theFixed(d), theFixed(e + 0.0), theFixed(f + 0.0)};
}

// A box as the host's page procedures hand it out: in 16.16 fixed point.
double AsFixed(double inValue)
{
    return std::clamp(std::round(inValue * 65536.0), -2147483647.0, 2147483647.0) / 65536.0;
}

bool ReadBox(QPDFObjectHandle inArray, THostRect& outBox)
{
    double theBox[4];
    if (!ReadRectArray(inArray, theBox)) return false;
    outBox = THostRect{theBox[0], theBox[1], theBox[2], theBox[3]};
    return true;
}

const std::string kMediaBox = "/MediaBox", kCropBox = "/CropBox", kRotate = "/Rotate", kParent = "/Parent";

void TInherited::ReadOwn(QPDFObjectHandle& inNode)
{
    if ((mHasMedia = inNode.hasKey(kMediaBox))) mMedia = inNode.getKey(kMediaBox);
    if ((mHasCrop = inNode.hasKey(kCropBox))) mCrop = inNode.getKey(kCropBox);
    if ((mHasRotate = inNode.hasKey(kRotate))) mRotate = inNode.getKey(kRotate);
}

void TInherited::TakeFrom(const TInherited& inAbove)
{
    if (!mHasMedia && inAbove.mHasMedia) mHasMedia = true, mMedia = inAbove.mMedia;
    if (!mHasCrop && inAbove.mHasCrop) mHasCrop = true, mCrop = inAbove.mCrop;
    if (!mHasRotate && inAbove.mHasRotate) mHasRotate = true, mRotate = inAbove.mRotate;
}

// What inNode gives its pages, reading it and at most inMore nodes above it; read
// once per node, as the pages of a tree share their parents.
TInherited Inherited(TReportState& ioState, QPDFObjectHandle inNode, int inMore)
{
    const QPDFObjGen theId = inNode.getObjGen();
    if (theId.isIndirect()) {
        auto theKept = ioState.mInherited.find(theId);
        if (theKept != ioState.mInherited.end() && theKept->second.mAbove <= inMore) return theKept->second;
    }
    TInherited theHeld;
    theHeld.ReadOwn(inNode);
    if (!theHeld.Complete() && inNode.hasKey(kParent)) {
        QPDFObjectHandle theParent = inNode.getKey(kParent);
        if (theParent.isDictionary()) {
            if (inMore == 0) {
                // Cut short by the limit (a very deep tree, or one that loops): the
                // answer holds for this depth only.
                theHeld.mAbove = -1;
                return theHeld;
            }
            const TInherited theAbove = Inherited(ioState, theParent, inMore - 1);
            theHeld.TakeFrom(theAbove);
            if (theAbove.mAbove < 0) {
                theHeld.mAbove = -1;
                return theHeld;
            }
            theHeld.mAbove = theAbove.mAbove + 1;
        }
    }
    if (theId.isIndirect()) ioState.mInherited[theId] = theHeld;
    return theHeld;
}

// The page's boxes and rotation: what PDPageGetMediaBox, PDPageGetCropBox and
// PDPageGetRotate give the plug-in (the first node up the page tree that has the key
// holds it; US Letter without a media box; the crop box inside the media box, or the
// media box; a rotation of whole quarters), read in one walk up the tree instead of
// one per box, and each parent once.
THostPageGeometry ReadGeometry(TReportState& ioState, PDDoc inDoc, int32_t inPage)
{
    THostPageGeometry theGeometry;
    theGeometry.mPage = inPage;
    const std::vector<QPDFObjectHandle>& thePages = CheckDoc(inDoc)->mQPDF->getAllPages();
    if (inPage < 0 || static_cast<size_t>(inPage) >= thePages.size()) Raise(kErrNoSuchPage);
    QPDFObjectHandle thePage = thePages[static_cast<size_t>(inPage)];
    // The page's own, then what the nodes above it give (each read once per run).
    TInherited theHeld;
    theHeld.ReadOwn(thePage);
    if (!theHeld.Complete() && thePage.hasKey(kParent)) {
        QPDFObjectHandle theParent = thePage.getKey(kParent);
        // The page and at most 64 nodes above it.
        if (theParent.isDictionary()) theHeld.TakeFrom(Inherited(ioState, theParent, 63));
    }
    THostRect theMediaBox{0, 0, 612, 792};
    if (theHeld.mHasMedia) ReadBox(theHeld.mMedia, theMediaBox);
    THostRect theCropBox = theMediaBox, theRead;
    if (theHeld.mHasCrop && ReadBox(theHeld.mCrop, theRead)) {
        const THostRect theClipped{std::max(theRead.mLeft, theMediaBox.mLeft), std::max(theRead.mBottom, theMediaBox.mBottom),
                                   std::min(theRead.mRight, theMediaBox.mRight), std::min(theRead.mTop, theMediaBox.mTop)};
        if (theClipped.mLeft < theClipped.mRight && theClipped.mBottom < theClipped.mTop) theCropBox = theClipped;
    }
    for (THostRect* theBox : {&theMediaBox, &theCropBox}) {
        *theBox = THostRect{AsFixed(theBox->mLeft), AsFixed(theBox->mBottom), AsFixed(theBox->mRight),
                            AsFixed(theBox->mTop)};
    }
    theGeometry.mMediaBox = theMediaBox;
    theGeometry.mCropBox = theCropBox;
    if (theHeld.mHasRotate && theHeld.mRotate.isNumber()) {
        const double theValue = theHeld.mRotate.getNumericValue();
        if (std::isfinite(theValue) && std::fabs(theValue) <= 1e9) {
            long theAngle = std::lround(theValue) % 360;
            if (theAngle < 0) theAngle += 360;
            theGeometry.mRotation = theAngle % 90 == 0 ? static_cast<int32_t>(theAngle) : 0;
        }
    }
    theGeometry.mHasTrimBox = ReadTrimBox(thePage, theGeometry.mMediaBox, theGeometry.mTrimBox);
    if (!theGeometry.mHasTrimBox) theGeometry.mTrimBox = theGeometry.mCropBox;
    const bool theQuarter = theGeometry.mRotation == 90 || theGeometry.mRotation == 270;
    theGeometry.mViewWidth = theQuarter ? theGeometry.mCropBox.Height() : theGeometry.mCropBox.Width();
    theGeometry.mViewHeight = theQuarter ? theGeometry.mCropBox.Width() : theGeometry.mCropBox.Height();
    return theGeometry;
}

// An outline in default user space on the page as shown: from its top left, y down.
void ToViewQuad(const double inQuad[8], const ASFixedMatrix& inMatrix, double inViewHeight, double outQuad[8])
{
    const double a = inMatrix.a / 65536.0, b = inMatrix.b / 65536.0, c = inMatrix.c / 65536.0,
                 d = inMatrix.d / 65536.0, e = inMatrix.h / 65536.0, f = inMatrix.v / 65536.0;
    for (int i = 0; i < 4; ++i) {
        const double x = inQuad[2 * i], y = inQuad[2 * i + 1];
        outQuad[2 * i] = a * x + c * y + e;
        outQuad[2 * i + 1] = inViewHeight - (b * x + d * y + f);
    }
}

// The page's geometry (index from 0), read on the first ask in the run and kept.
const THostPageGeometry& PageGeometry(TReportState& ioState, PDDoc inDoc, int32_t inPage)
{
    // Most asks are for the page asked last.
    if (ioState.mLastGeometry != nullptr && ioState.mLastGeometry->mPage == inPage) return *ioState.mLastGeometry;
    THostStampReport& theReport = ioState.mReport;
    auto thePage = theReport.mPages.lower_bound(inPage);
    if (thePage == theReport.mPages.end() || thePage->first != inPage)
        thePage = theReport.mPages.emplace_hint(thePage, inPage, ReadGeometry(ioState, inDoc, inPage));
    ioState.mLastGeometry = &thePage->second;
    return thePage->second;
}

}  // namespace

// ---- the table procedures ----

ASBool Impl_PDDocWantsStampReport(PDDoc inDoc)
{
    return ReportOf(CheckDoc(inDoc)) != nullptr;
}

void Impl_PDDocReportStamp(PDDoc inDoc, const PDStampReportRec* inReport)
{
    TReportState* theState = ReportOf(CheckDoc(inDoc));
    if (inReport == nullptr || inReport->size < sizeof(PDStampReportRec)) Raise(kErrBadParameter);
    if (theState == nullptr) return;
    const ASUns32 theFlags = inReport->flags;
    const bool theHasBox = (theFlags & PDStampHasBox) != 0;
    // The page's geometry, read once, while the plug-in holds the page.
    THostStampReport& theReport = theState->mReport;
    const THostPageGeometry& theGeometry = PageGeometry(*theState, inDoc, inReport->pageIndex);
    if (theHasBox) {
        for (int i = 0; i < 8; ++i)
            if (!std::isfinite(inReport->quad[i])) Raise(kErrBadParameter);
    }

    // Made in its place in the list (records are many); taken out again if the
    // rest fails.
    if (theReport.mStamps.empty()) theReport.mStamps.reserve(static_cast<size_t>(std::max(Impl_PDDocGetNumPages(inDoc), 1)));
    THostStampRecord& theRecord = theReport.mStamps.emplace_back();
    try {
        theRecord.mItem = inReport->itemIndex;
        if (inReport->itemName != nullptr) theRecord.mItemName = inReport->itemName;
        theRecord.mPage = inReport->pageIndex;
        theRecord.mImage = (theFlags & PDStampImage) != 0;
        theRecord.mUnderlay = (theFlags & PDStampUnderlay) != 0;
        if (inReport->text != nullptr) theRecord.mText = inReport->text;
        switch (inReport->fontKind) {
        case PDStampFontStandard: theRecord.mFont = THostStampFont::kStandard; break;
        case PDStampFontEmbeddedType1: theRecord.mFont = THostStampFont::kEmbeddedType1; break;
        case PDStampFontEmbeddedOpenType: theRecord.mFont = THostStampFont::kEmbeddedOpenType; break;
        default: theRecord.mFont = THostStampFont::kNone; break;
        }
        if (inReport->fontName != nullptr) theRecord.mFontName = inReport->fontName;
        for (ASInt32 i = 0; i < inReport->numMissing && inReport->missing != nullptr; ++i)
            theRecord.mMissing.push_back(static_cast<char32_t>(inReport->missing[i]));
        theRecord.mEmptyText = (theFlags & PDStampEmptyText) != 0;
        theRecord.mRoomOutgrown = (theFlags & PDStampRoomOutgrown) != 0;
        theRecord.mBatesOutgrown = (theFlags & PDStampBatesOutgrown) != 0;
        if ((theFlags & PDStampRefused) != 0)
            theRecord.mRefusal = inReport->refusal != nullptr && *inReport->refusal != 0 ? inReport->refusal
                                                                                           : "the page was refused";
        theRecord.mHasBox = theHasBox;
        if (theHasBox) {
            std::copy(inReport->quad, inReport->quad + 8, theRecord.mQuad);
            theRecord.mBox = QuadBounds(theRecord.mQuad);
            ToViewQuad(theRecord.mQuad, ShownMatrix(theGeometry), theGeometry.mViewHeight, theRecord.mViewQuad);
            theRecord.mViewBox = QuadBounds(theRecord.mViewQuad);
            // An overlay is compared with the page's own text while the run goes on,
            // where its box can meet some: laying a page's text out costs far more.
            if (!theRecord.mUnderlay && !theState->mInput.mPath.empty() &&
                theState->mContent->Read(theRecord.mPage, theGeometry.mCropBox).MayMeetText(theRecord.mBox)) {
                if (!theState->mText) theState->mText = std::make_unique<TPageTextReader>(theState->mInput.mPath);
                TTextQuery theQuery;
                theQuery.mRecord = theReport.mStamps.size() - 1;
                theQuery.mPage = theRecord.mPage;
                std::copy(theRecord.mViewQuad, theRecord.mViewQuad + 8, theQuery.mViewQuad);
                theState->mText->Ask(theQuery);
            }
        }
    } catch (...) {
        theReport.mStamps.pop_back();
        throw;
    }
}

bool orvhost::ReadReportedPageContent(THostDoc* inDoc, int inIndex, QPDFObjectHandle inPage, THostContentCheck& outCheck)
{
    TReportState* theState = ReportOf(inDoc);
    if (theState == nullptr) return false;
    try {
        // The page's geometry, read now rather than at its first record: the reader
        // needs its crop box (a run changes no page's boxes).
        const THostPageGeometry& theGeometry = PageGeometry(*theState, reinterpret_cast<PDDoc>(inDoc), inIndex);
        return theState->mContent->ReadChecked(inIndex, inPage, theGeometry.mCropBox, outCheck);
    } catch (...) {
        return false;
    }
}

bool orvhost::ReportedPageBoxes(THostPage* inPage, TReportedPageBoxes& outBoxes)
{
    TReportState* theState = ReportOf(inPage->mDoc);
    if (theState == nullptr) return false;
    try {
        const QPDFObjGen theObject = inPage->mObj.getObjGen();
        const THostPageGeometry* theGeometry = theState->mLastAnswer;
        if (theGeometry == nullptr || theObject != theState->mLastAsked) {
            // Only where the page's index is known to be right (pages can move).
            const std::vector<QPDFObjectHandle>& thePages = inPage->mDoc->mQPDF->getAllPages();
            const size_t theIndex = static_cast<size_t>(inPage->mIndex);
            if (inPage->mIndex < 0 || theIndex >= thePages.size() || thePages[theIndex].getObjGen() != theObject)
                return false;
            theGeometry = &PageGeometry(*theState, reinterpret_cast<PDDoc>(inPage->mDoc), inPage->mIndex);
            theState->mLastAsked = theObject;
            theState->mLastAnswer = theGeometry;
        }
        const THostRect& theMedia = theGeometry->mMediaBox;
        const THostRect& theCrop = theGeometry->mCropBox;
        outBoxes = TReportedPageBoxes{{theMedia.mLeft, theMedia.mBottom, theMedia.mRight, theMedia.mTop},
                                      {theCrop.mLeft, theCrop.mBottom, theCrop.mRight, theCrop.mTop},
                                      theGeometry->mRotation};
        return true;
    } catch (...) {
        return false;
    }
}

// ---- front ends ----

bool THostStampReport::WouldFail() const
{
    return std::any_of(mFindings.begin(), mFindings.end(), [](const THostFinding& inFinding) { return inFinding.mFails; });
}

void HostBeginStampReport(PDDoc inDoc, const THostReportInput& inInput)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    auto theState = std::make_unique<TReportState>();
    theState->mInput = inInput;
    theState->mContent = std::make_unique<TContentReader>(inDoc);
    Reports()[theDoc] = std::move(theState);
    gReportingDocs = Reports().size();
}

bool HostStampReportActive(PDDoc inDoc)
{
    return ReportOf(CheckDoc(inDoc)) != nullptr;
}

THostStampReport HostEndStampReport(PDDoc inDoc)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    auto theIt = Reports().find(theDoc);
    if (theIt == Reports().end()) return THostStampReport();
    std::unique_ptr<TReportState> theState = std::move(theIt->second);
    Reports().erase(theIt);
    gReportingDocs = Reports().size();
    THostStampReport theReport = std::move(theState->mReport);
    theReport.mNumPages = Impl_PDDocGetNumPages(inDoc);
    // The geometry is read at a page's first ask, which may have been for a page no
    // stamp went on (the run stopped there): the report holds the stamped pages only.
    std::vector<bool> theStamped(static_cast<size_t>(std::max(theReport.mNumPages, 0)));
    size_t theStampedCount = 0;
    for (const THostStampRecord& theRecord : theReport.mStamps) {
        if (theRecord.mPage < 0 || theRecord.mPage >= theReport.mNumPages) continue;
        const size_t theIndex = static_cast<size_t>(theRecord.mPage);
        theStampedCount += !theStamped[theIndex];
        theStamped[theIndex] = true;
    }
    if (theStampedCount != theReport.mPages.size()) {
        for (auto thePage = theReport.mPages.begin(); thePage != theReport.mPages.end();) {
            const int32_t theIndex = thePage->first;
            const bool theKeep = theIndex >= 0 && theIndex < theReport.mNumPages && theStamped[static_cast<size_t>(theIndex)];
            thePage = theKeep ? std::next(thePage) : theReport.mPages.erase(thePage);
        }
    }
    std::vector<TTextHit> theHits;
    // A file poppler cannot read (one that needs a password) has no text to compare with.
    if (theState->mText) theState->mText->Finish(theHits);
    FindStampProblems(inDoc, theState->mInput, theHits, *theState->mContent, theReport);
    return theReport;
}

THostRect orvhost::ViewToUserBox(const THostRect& inViewBox, const THostPageGeometry& inPage)
{
    // The page as shown, y up from its lower left, then back through the rotation.
    const double theTop = inPage.mViewHeight - inViewBox.mBottom;
    const double theBottom = inPage.mViewHeight - inViewBox.mTop;
    const double theCorners[2][2] = {{inViewBox.mLeft, theBottom}, {inViewBox.mRight, theTop}};
    const THostRect& theCrop = inPage.mCropBox;
    double theUser[4];
    for (int i = 0; i < 2; ++i) {
        const double X = theCorners[i][0], Y = theCorners[i][1];
        double x = X + theCrop.mLeft, y = Y + theCrop.mBottom;
        switch (inPage.mRotation) {
        case 90: x = theCrop.mRight - Y, y = X + theCrop.mBottom; break;
        case 180: x = theCrop.mRight - X, y = theCrop.mTop - Y; break;
        case 270: x = Y + theCrop.mLeft, y = theCrop.mTop - X; break;
        default: break;
        }
        theUser[2 * i] = x;
        theUser[2 * i + 1] = y;
    }
    return THostRect{std::min(theUser[0], theUser[2]), std::min(theUser[1], theUser[3]),
                     std::max(theUser[0], theUser[2]), std::max(theUser[1], theUser[3])};
}

const char* HostFindingKindName(THostFindingKind inKind)
{
    switch (inKind) {
    case THostFindingKind::kOutsideBox: return "outside-box";
    case THostFindingKind::kUnderlayHidden: return "underlay-hidden";
    case THostFindingKind::kHidesText: return "hides-text";
    case THostFindingKind::kMissingGlyph: return "missing-glyph";
    case THostFindingKind::kSigned: return "signed";
    case THostFindingKind::kPdfA: return "pdfa";
    case THostFindingKind::kBrokenContent: return "broken-content";
    case THostFindingKind::kEmptyText: return "empty-text";
    case THostFindingKind::kNoPages: return "no-pages";
    case THostFindingKind::kBatesOverflow: return "bates-overflow";
    case THostFindingKind::kRunFails: return "run-fails";
    }
    return "run-fails";
}

const char* HostStampFontName(THostStampFont inFont)
{
    switch (inFont) {
    case THostStampFont::kNone: return "none";
    case THostStampFont::kStandard: return "standard";
    case THostStampFont::kEmbeddedType1: return "embedded-type1";
    case THostStampFont::kEmbeddedOpenType: return "embedded-opentype";
    }
    return "none";
}
