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

namespace {

// A document being reported on: what it reported so far, the matrix of each page
// seen, what the pages' own content holds, and the reader of their text (started
// for the first overlay that can meet text).
struct TReportState {
    THostReportInput mInput;
    THostStampReport mReport;
    std::map<int32_t, ASFixedMatrix> mMatrices;
    std::unordered_map<int, const THostPageGeometry*> mGeometryOf;  // by page object, into mReport.mPages
    std::unique_ptr<TContentReader> mContent;
    std::unique_ptr<TPageTextReader> mText;
};

std::unordered_map<THostDoc*, std::unique_ptr<TReportState>>& Reports()
{
    static std::unordered_map<THostDoc*, std::unique_ptr<TReportState>> theReports;
    return theReports;
}

// Whether any document reports: the page procedures ask on every call.
size_t gReporting = 0;

TReportState* ReportOf(THostDoc* inDoc)
{
    if (gReporting == 0) return nullptr;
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

// The page's boxes and the matrix to the page as shown: what PDPageGetMediaBox,
// PDPageGetCropBox and PDPageGetRotate give the plug-in (the first node up the page
// tree that has the key holds it; US Letter without a media box; the crop box
// inside the media box, or the media box; a rotation of whole quarters), read in
// one walk up the tree instead of one per box.
THostPageGeometry ReadGeometry(PDDoc inDoc, int32_t inPage, ASFixedMatrix& outMatrix)
{
    static const std::string kMediaBox = "/MediaBox", kCropBox = "/CropBox", kRotate = "/Rotate",
                             kParent = "/Parent";
    THostPageGeometry theGeometry;
    theGeometry.mPage = inPage;
    const std::vector<QPDFObjectHandle>& thePages = CheckDoc(inDoc)->mQPDF->getAllPages();
    if (inPage < 0 || static_cast<size_t>(inPage) >= thePages.size()) Raise(kErrNoSuchPage);
    QPDFObjectHandle thePage = thePages[static_cast<size_t>(inPage)];
    QPDFObjectHandle theMedia, theCrop, theRotate;
    bool theHasMedia = false, theHasCrop = false, theHasRotate = false;
    QPDFObjectHandle theNode = thePage;
    for (int theDepth = 0; theDepth <= 64; ++theDepth) {
        if (!theHasMedia && (theHasMedia = theNode.hasKey(kMediaBox))) theMedia = theNode.getKey(kMediaBox);
        if (!theHasCrop && (theHasCrop = theNode.hasKey(kCropBox))) theCrop = theNode.getKey(kCropBox);
        if (!theHasRotate && (theHasRotate = theNode.hasKey(kRotate))) theRotate = theNode.getKey(kRotate);
        if ((theHasMedia && theHasCrop && theHasRotate) || !theNode.hasKey(kParent)) break;
        QPDFObjectHandle theParent = theNode.getKey(kParent);
        if (!theParent.isDictionary()) break;
        theNode = theParent;
    }
    THostRect theMediaBox{0, 0, 612, 792};
    if (theHasMedia) ReadBox(theMedia, theMediaBox);
    THostRect theCropBox = theMediaBox, theRead;
    if (theHasCrop && ReadBox(theCrop, theRead)) {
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
    if (theHasRotate && theRotate.isNumber()) {
        const double theValue = theRotate.getNumericValue();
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
    outMatrix = ShownMatrix(theGeometry);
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
    THostStampReport& theReport = ioState.mReport;
    auto thePage = theReport.mPages.find(inPage);
    if (thePage != theReport.mPages.end()) return thePage->second;
    ASFixedMatrix theMatrix;
    THostPageGeometry theGeometry = ReadGeometry(inDoc, inPage, theMatrix);
    thePage = theReport.mPages.emplace(inPage, theGeometry).first;
    ioState.mMatrices[inPage] = theMatrix;
    const std::vector<QPDFObjectHandle>& thePages = CheckDoc(inDoc)->mQPDF->getAllPages();
    ioState.mGeometryOf[thePages[static_cast<size_t>(inPage)].getObjectID()] = &thePage->second;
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
    THostStampRecord theRecord;
    theRecord.mItem = inReport->itemIndex;
    theRecord.mItemName = inReport->itemName != nullptr ? inReport->itemName : "";
    theRecord.mPage = inReport->pageIndex;
    const ASUns32 theFlags = inReport->flags;
    theRecord.mImage = (theFlags & PDStampImage) != 0;
    theRecord.mUnderlay = (theFlags & PDStampUnderlay) != 0;
    theRecord.mText = inReport->text != nullptr ? inReport->text : "";
    switch (inReport->fontKind) {
    case PDStampFontStandard: theRecord.mFont = THostStampFont::kStandard; break;
    case PDStampFontEmbeddedType1: theRecord.mFont = THostStampFont::kEmbeddedType1; break;
    case PDStampFontEmbeddedOpenType: theRecord.mFont = THostStampFont::kEmbeddedOpenType; break;
    default: theRecord.mFont = THostStampFont::kNone; break;
    }
    theRecord.mFontName = inReport->fontName != nullptr ? inReport->fontName : "";
    for (ASInt32 i = 0; i < inReport->numMissing && inReport->missing != nullptr; ++i)
        theRecord.mMissing.push_back(static_cast<char32_t>(inReport->missing[i]));
    theRecord.mEmptyText = (theFlags & PDStampEmptyText) != 0;
    theRecord.mRoomOutgrown = (theFlags & PDStampRoomOutgrown) != 0;
    theRecord.mBatesOutgrown = (theFlags & PDStampBatesOutgrown) != 0;
    if ((theFlags & PDStampRefused) != 0)
        theRecord.mRefusal = inReport->refusal != nullptr && *inReport->refusal != 0 ? inReport->refusal
                                                                                       : "the page was refused";

    // The page's geometry, read once, while the plug-in holds the page.
    THostStampReport& theReport = theState->mReport;
    const THostPageGeometry& theGeometry = PageGeometry(*theState, inDoc, theRecord.mPage);
    theRecord.mHasBox = (theFlags & PDStampHasBox) != 0;
    if (theRecord.mHasBox) {
        for (int i = 0; i < 8; ++i) {
            if (!std::isfinite(inReport->quad[i])) Raise(kErrBadParameter);
            theRecord.mQuad[i] = inReport->quad[i];
        }
        theRecord.mBox = QuadBounds(theRecord.mQuad);
        ToViewQuad(theRecord.mQuad, theState->mMatrices[theRecord.mPage], theGeometry.mViewHeight,
                   theRecord.mViewQuad);
        theRecord.mViewBox = QuadBounds(theRecord.mViewQuad);
        // An overlay is compared with the page's own text while the run goes on,
        // where its box can meet some: laying a page's text out costs far more.
        if (!theRecord.mUnderlay && !theState->mInput.mPath.empty() &&
            theState->mContent->Read(theRecord.mPage, theGeometry.mCropBox).MayMeetText(theRecord.mBox)) {
            if (!theState->mText) theState->mText = std::make_unique<TPageTextReader>(theState->mInput.mPath);
            TTextQuery theQuery;
            theQuery.mRecord = theReport.mStamps.size();
            theQuery.mPage = theRecord.mPage;
            std::copy(theRecord.mViewQuad, theRecord.mViewQuad + 8, theQuery.mViewQuad);
            theState->mText->Ask(theQuery);
        }
    }
    theReport.mStamps.push_back(std::move(theRecord));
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
        const THostPageGeometry* theGeometry = nullptr;
        auto theKept = theState->mGeometryOf.find(inPage->mObj.getObjectID());
        if (theKept != theState->mGeometryOf.end()) {
            theGeometry = theKept->second;
        } else {
            // Only where the page's index is known to be right.
            const std::vector<QPDFObjectHandle>& thePages = inPage->mDoc->mQPDF->getAllPages();
            const size_t theIndex = static_cast<size_t>(inPage->mIndex);
            if (inPage->mIndex < 0 || theIndex >= thePages.size() ||
                thePages[theIndex].getObjGen() != inPage->mObj.getObjGen())
                return false;
            theGeometry = &PageGeometry(*theState, reinterpret_cast<PDDoc>(inPage->mDoc), inPage->mIndex);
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
    gReporting = Reports().size();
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
    gReporting = Reports().size();
    THostStampReport theReport = std::move(theState->mReport);
    theReport.mNumPages = Impl_PDDocGetNumPages(inDoc);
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
