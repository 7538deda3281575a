// The findings of a stamping run's report (HostFindStampProblems, hoststampreport.h):
// what the records, the pages' boxes, the page's own content and the document's
// signatures and PDF/A claim tell a user before the real run.
#include "host/hoststampreport.h"

#include "host/hostapp.h"
#include "host/hostinternal.h"
#include "host/hoststampinternal.h"
#include "host/hostcontentcheck.h"
#include "comonsrc/ttextencoding.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

using namespace orvhost;

namespace {

// Stamps drawn exactly along an edge are not outside it.
constexpr double kEdgeTolerance = 0.01;

std::string Quoted(const std::string& inText)
{
    return "\"" + inText + "\"";
}

// Boxes that do not meet give an inverted rectangle, not a zero one: spans 0 to 612 and 620 to 700
// yield left 620 and right 612. Test the result with IsEmpty before using its edges.
THostRect Intersection(const THostRect& inA, const THostRect& inB)
{
    return THostRect{std::max(inA.mLeft, inB.mLeft), std::max(inA.mBottom, inB.mBottom),
                     std::min(inA.mRight, inB.mRight), std::min(inA.mTop, inB.mTop)};
}

// The tolerance widens the outer box on all four sides. With a right edge at 612, a stamp ending
// at 612.005 still counts as inside, while one ending at 612.02 does not.
bool Contains(const THostRect& inOuter, const THostRect& inInner)
{
    return inInner.mLeft >= inOuter.mLeft - kEdgeTolerance && inInner.mBottom >= inOuter.mBottom - kEdgeTolerance &&
           inInner.mRight <= inOuter.mRight + kEdgeTolerance && inInner.mTop <= inOuter.mTop + kEdgeTolerance;
}

// Sets just the kind, item and page; the caller adds the text and whatever else applies, such as
// mFails, mArea or mCount. Findings about the document or a page as a whole are built without it,
// since they belong to no single stamp item.
THostFinding ItemFinding(THostFindingKind inKind, const THostStampRecord& inRecord)
{
    THostFinding theFinding;
    theFinding.mKind = inKind;
    theFinding.mItem = inRecord.mItem;
    theFinding.mPage = inRecord.mPage;
    return theFinding;
}

// Adds at most one finding per record, measured against the trim box where the page has one and
// otherwise against the crop box. The wording follows the same choice, so the box, its name and
// the stated effect must change together.
void FindOutside(const THostStampRecord& inRecord, const THostPageGeometry& inPage, std::vector<THostFinding>& ioOut)
{
    if (!inRecord.mHasBox) return;
    const THostRect& theBox = inPage.mHasTrimBox ? inPage.mTrimBox : inPage.mCropBox;
    if (Contains(theBox, inRecord.mBox)) return;
    const char* theName = inPage.mHasTrimBox ? "trim box" : "crop box";
    const THostRect theInside = Intersection(theBox, inRecord.mBox);
    THostFinding theFinding = ItemFinding(THostFindingKind::kOutsideBox, inRecord);
    // Contains has already ruled out a full fit, so an empty overlap means wholly outside and
    // anything else means partly.
    theFinding.mWholly = theInside.IsEmpty();
    theFinding.mArea = inRecord.mBox;
    std::string theEffect = inPage.mHasTrimBox ? "what lies outside is trimmed away"
                                               : "what lies outside is not shown";
    theFinding.mText = std::string("the stamp falls ") + (theFinding.mWholly ? "wholly" : "partly") + " outside the " +
                       theName + "; " + (theFinding.mWholly ? "it will not be seen" : theEffect);
    ioOut.push_back(std::move(theFinding));
}

// Reports at most one failure per record, then the notes that concern text alone. The order of the
// tests decides which message the user gets when several conditions hold at once.
void FindTextProblems(const THostStampRecord& inRecord, std::vector<THostFinding>& ioOut)
{
    // Missing glyphs take precedence over the refusal text, so a record carrying both is reported
    // once, with the characters named.
    if (!inRecord.mMissing.empty()) {
        THostFinding theFinding = ItemFinding(THostFindingKind::kMissingGlyph, inRecord);
        theFinding.mFails = true;
        std::string theList;
        for (char32_t theCharacter : inRecord.mMissing)
            theList += (theList.empty() ? "" : ", ") + DescribeCodePoint(theCharacter);
        theFinding.mText = "the font cannot show " + theList + "; a real run stops at this page and writes nothing";
        ioOut.push_back(std::move(theFinding));
    } else if (!inRecord.mRefusal.empty()) {
        THostFinding theFinding = ItemFinding(THostFindingKind::kRunFails, inRecord);
        theFinding.mFails = true;
        theFinding.mText = inRecord.mRefusal;
        ioOut.push_back(std::move(theFinding));
    }
    // The checks below concern expanded text, which an image stamp does not have. The failure
    // checks above come before this return so that a refused image is still reported.
    if (inRecord.mImage) return;
    if (inRecord.mBatesOutgrown) {
        THostFinding theFinding = ItemFinding(THostFindingKind::kBatesOverflow, inRecord);
        theFinding.mText = "the Bates number " + Quoted(inRecord.mText) +
                           " has more digits than its code asks for; numbers of different widths follow";
        ioOut.push_back(std::move(theFinding));
    }
    // A refusal already explains why nothing is drawn, so the empty-text note is left out beside
    // it.
    if (inRecord.mEmptyText && inRecord.mRefusal.empty()) {
        THostFinding theFinding = ItemFinding(THostFindingKind::kEmptyText, inRecord);
        theFinding.mText = inRecord.mRoomOutgrown
                               ? "the text is empty: with its codes expanded it is longer than 511 characters"
                               : "the text is empty once its codes are expanded: nothing is drawn";
        ioOut.push_back(std::move(theFinding));
    }
}

void FindDocumentProblems(PDDoc inDoc, const THostReportInput& inInput, std::vector<THostFinding>& ioOut)
{
    // Kept for the whole function: the PDF/A note below also needs to know whether the document is
    // signed.
    const std::vector<THostSignature> theSignatures = HostFindSignatures(inDoc);
    if (!theSignatures.empty()) {
        THostFinding theFinding;
        theFinding.mKind = THostFindingKind::kSigned;
        // A signature is a failure only when signed documents are not allowed; otherwise the same
        // finding is merely informative.
        theFinding.mFails = !inInput.mAllowSigned;
        theFinding.mText = "the document is signed: " + HostSignaturesText(theSignatures) +
                           (inInput.mAllowSigned
                                ? "; a real run appends the stamps as an incremental update, so the signed "
                                  "revision stays in the file and can still be verified as such"
                                : "; a real run refuses it and writes nothing (--allow-signed stamps it as an "
                                  "incremental update that keeps the signed revision)");
        ioOut.push_back(std::move(theFinding));
    }
    // Zero-filled so that it reads as an empty string if no conformance letter is written. Part 2
    // with "b" gives "PDF/A-2b" in the message.
    char theConformance[16] = {};
    const ASInt32 thePart = Impl_PDDocGetPDFAClaim(inDoc, theConformance, sizeof theConformance);
    if (thePart > 0) {
        THostFinding theFinding;
        theFinding.mKind = THostFindingKind::kPdfA;
        theFinding.mText = "the document claims PDF/A-" + std::to_string(thePart) + theConformance +
                           ": every stamp font is embedded (a standard font by its metric-compatible stand-in), "
                           "no transparency is added, and the claim is kept";
        // Two routes lead to an incremental update: it was asked for, or the document is signed
        // and stamping it is allowed.
        if (inInput.mIncremental || (!theSignatures.empty() && inInput.mAllowSigned))
            theFinding.mText += "; the stamps are appended as an incremental update";
        ioOut.push_back(std::move(theFinding));
    }
}

}  // namespace

namespace orvhost {

// Expects mStamps and mPages of the report to be filled already. Findings are gathered in a local
// list and merged into the report at the end, so the stamps are only read here and the indices in
// inHits keep pointing at the right records.
void FindStampProblems(PDDoc inDoc, const THostReportInput& inInput, const std::vector<TTextHit>& inHits,
                       TContentReader& ioContent, THostStampReport& ioReport)
{
    std::vector<THostFinding> theFindings;
    FindDocumentProblems(inDoc, inInput, theFindings);
    THostDoc* theDoc = CheckDoc(inDoc);
    const std::vector<QPDFObjectHandle>& thePages = theDoc->mQPDF->getAllPages();
    // Pages by index, marked.
    const auto theInRange = [&](int32_t inPage) { return inPage >= 0 && static_cast<size_t>(inPage) < thePages.size(); };
    // One flag per page of the document, not per stamp, so several underlays on a page ask for its
    // content to be examined once.
    std::vector<char> theUnderlaid(thePages.size());
    for (const THostStampRecord& theRecord : ioReport.mStamps) {
        auto thePage = ioReport.mPages.find(theRecord.mPage);
        if (thePage != ioReport.mPages.end()) FindOutside(theRecord, thePage->second, theFindings);
        FindTextProblems(theRecord, theFindings);
        if (theRecord.mUnderlay && theRecord.mHasBox && theInRange(theRecord.mPage))
            theUnderlaid[static_cast<size_t>(theRecord.mPage)] = 1;
    }
    // Underlays on pages whose own content covers them.
    const std::vector<char> theCovered = PagesCoveredByTheirContent(ioContent, theUnderlaid, ioReport.mPages);
    // A second pass is needed because coverage is worked out for all flagged pages together. The
    // range test must stay ahead of the lookup in theCovered, which is indexed by page.
    for (const THostStampRecord& theRecord : ioReport.mStamps) {
        if (!theRecord.mUnderlay || !theRecord.mHasBox || !theInRange(theRecord.mPage) ||
            !theCovered[static_cast<size_t>(theRecord.mPage)])
            continue;
        THostFinding theFinding = ItemFinding(THostFindingKind::kUnderlayHidden, theRecord);
        theFinding.mArea = theRecord.mBox;
        theFinding.mText = "the page's own content paints over the whole page (an image or a filled rectangle), "
                           "so the underlay will not be seen; make it an overlay";
        theFindings.push_back(std::move(theFinding));
    }
    // Pages whose own content is broken: the run checked each page it stamped.
    std::vector<char> theStamped(thePages.size());
    // Having a box is taken as the sign that a stamp was placed. Flagging pages first gives one
    // broken-content finding per page, however many stamps it carries.
    for (const THostStampRecord& theRecord : ioReport.mStamps)
        if (theRecord.mHasBox && theInRange(theRecord.mPage)) theStamped[static_cast<size_t>(theRecord.mPage)] = 1;
    for (int32_t thePage = 0; static_cast<size_t>(thePage) < thePages.size(); ++thePage) {
        if (!theStamped[static_cast<size_t>(thePage)]) continue;
        std::string theWhy;
        // Results are cached by the page's object ID. A check already made is reused, and the
        // content is examined here only when none is found.
        const THostContentCheck* theChecked =
            theDoc->mContentChecks.Find(thePages[static_cast<size_t>(thePage)].getObjectID());
        if (theChecked) {
            theWhy = theChecked->mWhy;
        } else {
            try {
                theWhy = HostCheckPageContent(inDoc, thePage).mWhy;
            } catch (const ASException&) {
                continue;  // the check only informs
            }
        }
        if (theWhy.empty()) continue;
        THostFinding theFinding;
        theFinding.mKind = THostFindingKind::kBrokenContent;
        theFinding.mPage = thePage;
        theFinding.mText = "the page's own content is broken (" + theWhy +
                           "): viewers reading it as one stream may not show a stamp placed after it";
        theFindings.push_back(std::move(theFinding));
    }
    // Overlays over the page's own text.
    for (const TTextHit& theHit : inHits) {
        // mRecord is an index into mStamps; a hit that points past the end is skipped.
        if (theHit.mRecord >= ioReport.mStamps.size()) continue;
        const THostStampRecord& theRecord = ioReport.mStamps[theHit.mRecord];
        THostFinding theFinding = ItemFinding(THostFindingKind::kHidesText, theRecord);
        theFinding.mCount = theHit.mCount;
        auto thePage = ioReport.mPages.find(theRecord.mPage);
        // The hit area is in view coordinates, whereas mArea holds user space like the stamp boxes
        // above, so the page's geometry is needed to convert it. Without that geometry the finding
        // is still reported, but its area is left unset.
        if (thePage != ioReport.mPages.end()) theFinding.mArea = ViewToUserBox(theHit.mViewArea, thePage->second);
        theFinding.mText = "the stamp covers " + std::to_string(theHit.mCount) + " character" +
                           (theHit.mCount == 1 ? "" : "s") + " of the page's own text";
        theFindings.push_back(std::move(theFinding));
    }
    // Findings already in the report are kept and sorted together with the new ones.
    ioReport.mFindings.insert(ioReport.mFindings.end(), theFindings.begin(), theFindings.end());
    // Orders by kind, then item, then page, with kinds ranked by their enum values, so reordering
    // THostFindingKind reorders the report. Stability matters for equal keys: two text hits of one
    // item on one page stay in the order of inHits.
    std::stable_sort(ioReport.mFindings.begin(), ioReport.mFindings.end(),
                     [](const THostFinding& inA, const THostFinding& inB) {
                         return std::make_tuple(static_cast<int>(inA.mKind), inA.mItem, inA.mPage) <
                                std::make_tuple(static_cast<int>(inB.mKind), inB.mItem, inB.mPage);
                     });
}

}  // namespace orvhost
