// Seeing a stamping run before anything is written: the host asks the plug-in to
// report what it does on each page (the table procedures PDDocWantsStampReport and
// PDDocReportStamp), the run goes through the plug-in exactly as a real one, on the
// open document in memory, and the host turns the records into a report: the
// stamps per item and page, each page's boxes and rotation, and the findings (what
// a user should know before the real run, with pages and areas).
//
//   HostBeginStampReport(doc, input)   from now on every stamping run on doc reports
//   (run the menu item as usual; do not save)
//   HostEndStampReport(doc)            the report: records, pages, findings; reporting ends
//   HostDocumentBytes(doc)             the document as a full save would write it, in memory
//
// After the run the open document (AVDocGetPDDoc of the view) is the result: pages
// can be read or drawn from it, or from HostDocumentBytes, and it is closed without
// saving (HostCloseDocument). The input file is never touched. Siblings: hostapp.h
// (the host as front ends drive it), hostsignatures / hostpdfa (what the findings
// about signatures and PDF/A read).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/hostbytes.h"
#include "host/sdk/astypes.h"

// A rectangle in points; in default user space unless said otherwise.
struct THostRect {
    double mLeft = 0, mBottom = 0, mRight = 0, mTop = 0;
    double Width() const { return mRight - mLeft; }
    double Height() const { return mTop - mBottom; }
    bool IsEmpty() const { return !(mRight > mLeft && mTop > mBottom); }
};

enum class THostStampFont {
    kNone,              // no font (an image, a refused text)
    kStandard,          // a standard font by name, not embedded
    kEmbeddedType1,     // the item's Type 1 font file, embedded
    kEmbeddedOpenType,  // OpenType fonts embedded as subsets
};

// One item on one page, as the plug-in drew it.
struct THostStampRecord {
    int32_t mItem = 0;          // the item's place in its stamp file (0 for a single stamp)
    std::string mItemName;
    int32_t mPage = 0;          // page index, from 0
    bool mImage = false;
    bool mUnderlay = false;
    std::string mText;          // codes expanded (UTF-8); empty for an image
    THostStampFont mFont = THostStampFont::kNone;
    std::string mFontName;
    bool mHasBox = false;       // false: nothing was drawn (empty text, refused page)
    double mQuad[8] = {};       // the outline, default user space: x0 y0 ... x3 y3
    THostRect mBox;             // the outline's bounding box, default user space
    // The same box on the page as the viewer shows it: points from the top left of
    // the shown (rotated) crop box, x to the right, y down (so here mBottom is the
    // upper edge, the smaller y, and mTop the lower one); times pixels per point
    // it is the box on a drawing of the page.
    THostRect mViewBox;
    double mViewQuad[8] = {};   // the outline on the page as shown, in the same space
    std::vector<char32_t> mMissing;  // characters the font cannot show
    bool mEmptyText = false;         // the text came out empty after expansion
    bool mRoomOutgrown = false;      // ... because the expansion outgrew its room
    bool mBatesOutgrown = false;     // a Bates number has more digits than its code gives
    std::string mRefusal;            // why a real run stops on this page; empty when it does not
};

// A page a stamp went on.
struct THostPageGeometry {
    int32_t mPage = 0;
    THostRect mMediaBox;
    THostRect mCropBox;         // as the viewer uses it (inside the media box)
    THostRect mTrimBox;         // the page's own /TrimBox when mHasTrimBox, else the crop box
    bool mHasTrimBox = false;
    int32_t mRotation = 0;      // 0, 90, 180, 270
    double mViewWidth = 0;      // the shown page's size in points (turned by the rotation)
    double mViewHeight = 0;
};

enum class THostFindingKind {
    kOutsideBox,        // the stamp falls partly or wholly outside the crop (or trim) box
    kUnderlayHidden,    // an underlay on a page whose own content covers the whole crop box
    kHidesText,         // an overlay over the page's own text (mCount characters)
    kMissingGlyph,      // characters the chosen font cannot show (the real run refuses the page)
    kSigned,            // the document is signed
    kPdfA,              // the document claims PDF/A
    kBrokenContent,     // the page's own content is broken: a stamp after it may not show
    kEmptyText,         // the text is empty once its codes are expanded
    kNoPages,           // an item's range selects no page
    kBatesOverflow,     // a Bates number outgrows its digits
    kRunFails,          // anything else the real run would stop with (its message in mText)
};

// One finding on one page (mPage -1: about the document or a whole item).
struct THostFinding {
    THostFindingKind mKind = THostFindingKind::kRunFails;
    int32_t mItem = -1;         // the item it is about; -1 for the document
    int32_t mPage = -1;
    bool mFails = false;        // the real run would fail because of it
    bool mWholly = false;       // kOutsideBox: nothing of the stamp is inside the box
    int64_t mCount = 0;         // kHidesText: characters hidden
    THostRect mArea;            // the area concerned, default user space (the stamp's part
                                // outside the box, the hidden text's box, ...); empty when none
    std::string mText;          // what a user reads: the detail, and what a real run will do
};

struct THostStampReport {
    std::vector<THostStampRecord> mStamps;             // in the order they were drawn
    std::map<int32_t, THostPageGeometry> mPages;       // every page a stamp went on
    std::vector<THostFinding> mFindings;               // in order of kind, item, page
    int32_t mNumPages = 0;                             // of the document

    // A real run would fail: any finding says so.
    bool WouldFail() const;
};

// What the findings are computed from, besides the records.
struct THostReportInput {
    std::string mPath;          // the file the document was opened from: the page's own text
                                // is read from there (the open document gets the stamps)
    bool mAllowSigned = false;  // --allow-signed given
    bool mIncremental = false;  // --incremental given
};

// Reporting on for inDoc: every later stamping run on it sends its records. The
// page text the findings compare overlays with is read from inInput.mPath meanwhile,
// on threads of their own, for the pages whose own content can put text under an
// overlay's box.
void HostBeginStampReport(PDDoc inDoc, const THostReportInput& inInput);
bool HostStampReportActive(PDDoc inDoc);
// The report of everything reported since the beginning: the records, the geometry
// of their pages and the findings (a front end may add its own). Reporting on inDoc
// ends. Call it before the document is closed.
THostStampReport HostEndStampReport(PDDoc inDoc);

// "outside-box", "underlay-hidden", ...: the kind's name in the JSON report.
const char* HostFindingKindName(THostFindingKind inKind);
const char* HostStampFontName(THostStampFont inFont);  // "standard", "embedded-type1", ...
