// What a page's own content shows and paints (hoststampinternal.h), read in one
// pass of a small lexer over its decoded streams: whether it paints over the whole
// of its crop box (a scanned page's image, a filled rectangle: an underlay under it
// cannot be seen), and where its text can lie, so that only overlays whose box can
// meet text make poppler lay the page's text out.
//
// The text areas are bounds, never guesses: a character poppler reports has its
// middle inside one of them. They follow the current transformation (q/Q/cm), the
// text matrix and text state, form XObjects, and the fonts' widths (a font's
// /Widths, else the widest standard-font glyph). poppler puts a character's middle
// on its advance, at most 1.5 times the font size (its ascent and descent are
// capped at 3 ems) plus half a point from the baseline of its word. What cannot be
// bounded so cheaply (Type 3 and vertical fonts, tiling patterns, soft masks,
// annotations that may draw text, a stream that does not decode) makes the whole
// page a text area: poppler is asked, as before.
//
// The tokens are the content lexer's (hostcontentlexer.h); a page first read for the
// content check in a reported run is read once for both.
#include "host/hoststampinternal.h"

#include "host/hostcontentlexer.h"
#include "host/hostinternal.h"

#include <qpdf/Pl_String.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace orvhost {

// A token of a content stream that is not an operator.
struct TContentReader::TOperand {
    enum TKind : uint8_t { kNumber, kName, kString, kHexString, kArrayStart, kArrayEnd, kDictStart, kDictEnd, kOther };
    TKind mKind = kOther;
    double mNumber = 0;
    std::string_view mText;  // a name without its slash, a string's body
};
using TOperand = TContentReader::TOperand;

namespace {

// Painting that covers the box up to this much is still taken for the whole page.
constexpr double kCoverTolerance = 1.0;
// Form XObjects inside forms are followed this deep.
constexpr int kMaxFormDepth = 8;
// The widest glyph of the standard fonts poppler falls back on (Symbol's arrows), in ems.
constexpr double kBuiltinWidest = 1.05;
// Areas kept per page; more are merged into the one they enlarge least.
constexpr size_t kMaxAreas = 64;
// Saved states followed; content nested deeper is not read on (its text is left to
// poppler), so that a stream of "q q q ..." cannot make the state stack grow without end.
constexpr size_t kMaxSaves = 1024;

// Keys made once: qpdf looks names up by std::string.
const std::string kKeyFont = "/Font", kKeyXObject = "/XObject", kKeyExtGState = "/ExtGState",
                  kKeyPattern = "/Pattern", kKeyProperties = "/Properties", kKeyResources = "/Resources",
                  kKeyParent = "/Parent", kKeyContents = "/Contents", kKeyAnnots = "/Annots",
                  kKeySubtype = "/Subtype";

using TMatrix = std::array<double, 6>;
constexpr TMatrix kIdentity{1, 0, 0, 1, 0, 0};

TMatrix Multiply(const TMatrix& inFirst, const TMatrix& inThen)
{
    // Row vectors: a point goes through inFirst, then inThen.
    return TMatrix{inFirst[0] * inThen[0] + inFirst[1] * inThen[2], inFirst[0] * inThen[1] + inFirst[1] * inThen[3],
                   inFirst[2] * inThen[0] + inFirst[3] * inThen[2], inFirst[2] * inThen[1] + inFirst[3] * inThen[3],
                   inFirst[4] * inThen[0] + inFirst[5] * inThen[2] + inThen[4],
                   inFirst[4] * inThen[1] + inFirst[5] * inThen[3] + inThen[5]};
}

// Whether the rectangle (x, y, w, h) drawn through inMatrix covers inBox.
bool Covers(const TMatrix& inMatrix, double x, double y, double w, double h, const THostRect& inBox)
{
    // Only an upright or quarter-turned rectangle stays a rectangle.
    const bool theUpright = std::fabs(inMatrix[1]) < 1e-9 && std::fabs(inMatrix[2]) < 1e-9;
    const bool theTurned = std::fabs(inMatrix[0]) < 1e-9 && std::fabs(inMatrix[3]) < 1e-9;
    if (!theUpright && !theTurned) return false;
    double theLeft = HUGE_VAL, theBottom = HUGE_VAL, theRight = -HUGE_VAL, theTop = -HUGE_VAL;
    for (const auto& [px, py] : {std::pair{x, y}, std::pair{x + w, y}, std::pair{x, y + h}, std::pair{x + w, y + h}}) {
        const double X = inMatrix[0] * px + inMatrix[2] * py + inMatrix[4];
        const double Y = inMatrix[1] * px + inMatrix[3] * py + inMatrix[5];
        theLeft = std::min(theLeft, X), theRight = std::max(theRight, X);
        theBottom = std::min(theBottom, Y), theTop = std::max(theTop, Y);
    }
    return theLeft <= inBox.mLeft + kCoverTolerance && theBottom <= inBox.mBottom + kCoverTolerance &&
           theRight >= inBox.mRight - kCoverTolerance && theTop >= inBox.mTop - kCoverTolerance;
}

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A number token as a content stream writes it: sign, digits, one point.
bool ParseNumber(std::string_view inToken, double& outValue)
{
    size_t i = 0;
    bool theNegative = false;
    if (i < inToken.size() && (inToken[i] == '+' || inToken[i] == '-')) theNegative = inToken[i++] == '-';
    double theValue = 0, theScale = 0;
    bool theDigits = false;
    for (; i < inToken.size(); ++i) {
        const char c = inToken[i];
        if (c >= '0' && c <= '9') {
            theDigits = true;
            if (theScale == 0) {
                theValue = theValue * 10 + (c - '0');
            } else {
                theValue += (c - '0') * theScale;
                theScale /= 10;
            }
        } else if (c == '.' && theScale == 0) {
            theScale = 0.1;
        } else {
            return false;
        }
    }
    if (!theDigits) return false;
    outValue = theNegative ? -theValue : theValue;
    return true;
}

// Each byte of a literal string's body (between its parentheses), in order.
template <class TEach>
void ForEachLiteralByte(std::string_view inBody, TEach&& inEach)
{
    for (size_t i = 0; i < inBody.size(); ++i) {
        char c = inBody[i];
        if (c == '\r') {
            // An end of line in a string is one line feed, however it is written.
            if (i + 1 < inBody.size() && inBody[i + 1] == '\n') ++i;
            inEach('\n');
            continue;
        }
        if (c != '\\' || i + 1 >= inBody.size()) {
            inEach(static_cast<unsigned char>(c));
            continue;
        }
        c = inBody[++i];
        switch (c) {
        case 'n': inEach('\n'); break;
        case 'r': inEach('\r'); break;
        case 't': inEach('\t'); break;
        case 'b': inEach('\b'); break;
        case 'f': inEach('\f'); break;
        case '\r':
            if (i + 1 < inBody.size() && inBody[i + 1] == '\n') ++i;
            break;
        case '\n': break;
        default:
            if (c >= '0' && c <= '7') {
                int theValue = c - '0';
                for (int k = 0; k < 2 && i + 1 < inBody.size() && inBody[i + 1] >= '0' && inBody[i + 1] <= '7'; ++k)
                    theValue = theValue * 8 + (inBody[++i] - '0');
                inEach(static_cast<unsigned char>(theValue & 0xff));
            } else {
                inEach(static_cast<unsigned char>(c));
            }
            break;
        }
    }
}

template <class TEach>
void ForEachHexByte(std::string_view inBody, TEach&& inEach)
{
    int theHigh = -1;
    for (unsigned char c : inBody) {
        const int theValue = HexValue(c);
        if (theValue < 0) continue;
        if (theHigh < 0) {
            theHigh = theValue;
        } else {
            inEach(static_cast<unsigned char>(theHigh * 16 + theValue));
            theHigh = -1;
        }
    }
    if (theHigh >= 0) inEach(static_cast<unsigned char>(theHigh * 16));
}

template <class TEach>
void ForEachShownByte(const TOperand& inOperand, TEach&& inEach)
{
    if (inOperand.mKind == TOperand::kString)
        ForEachLiteralByte(inOperand.mText, inEach);
    else
        ForEachHexByte(inOperand.mText, inEach);
}

}  // namespace

// ---- fonts ----

// How far a font advances per byte, as poppler measures it.
struct TContentReader::TFont {
    enum TKind : uint8_t { kExact, kBounded, kUnbounded };
    TKind mKind = kUnbounded;
    std::array<float, 256> mWidths{};  // kExact: by code, in ems
    double mNarrowest = 0;              // kBounded: per byte, in ems
    double mWidest = 0;
};

namespace {

double NumberOr(QPDFObjectHandle inObject, double inDefault)
{
    if (!inObject.isNumber()) return inDefault;
    const double theValue = inObject.getNumericValue();
    return std::isfinite(theValue) ? theValue : inDefault;
}

void ReadFont(QPDFObjectHandle inFont, TContentReader::TFont& outFont)
{
    outFont = TContentReader::TFont();
    if (!inFont.isDictionary()) return;
    QPDFObjectHandle theSubtype = inFont.getKey("/Subtype");
    const std::string theKind = theSubtype.isName() ? theSubtype.getName() : std::string();
    if (theKind == "/Type3") return;
    if (theKind == "/Type0") {
        // Vertical writing moves down the page: not bounded here.
        QPDFObjectHandle theEncoding = inFont.getKey("/Encoding");
        if (theEncoding.isName()) {
            const std::string theName = theEncoding.getName();
            if (theName.size() >= 2 && theName.compare(theName.size() - 2, 2, "-V") == 0) return;
        } else if (theEncoding.isStream()) {
            QPDFObjectHandle theDict = theEncoding.getDict();
            if (NumberOr(theDict.getKey("/WMode"), 0) != 0 || !theDict.getKey("/UseCMap").isNull()) return;
        } else {
            return;
        }
        QPDFObjectHandle theDescendants = inFont.getKey("/DescendantFonts");
        if (!theDescendants.isArray() || theDescendants.getArrayNItems() < 1) return;
        QPDFObjectHandle theCid = theDescendants.getArrayItem(0);
        if (!theCid.isDictionary()) return;
        double theLow = NumberOr(theCid.getKey("/DW"), 1000), theHigh = theLow;
        QPDFObjectHandle theW = theCid.getKey("/W");
        if (theW.isArray()) {
            const int theCount = theW.getArrayNItems();
            for (int i = 0; i < theCount; ++i) {
                QPDFObjectHandle theItem = theW.getArrayItem(i);
                // "c [w ...]" and "c1 c2 w": the widths are the array items and every
                // third number; reading every number as a width only widens the bounds.
                if (theItem.isArray()) {
                    for (QPDFObjectHandle theWidth : theItem.getArrayAsVector()) {
                        const double w = NumberOr(theWidth, 0);
                        theLow = std::min(theLow, w), theHigh = std::max(theHigh, w);
                    }
                } else if (theItem.isNumber() && i >= 2 && theW.getArrayItem(i - 1).isNumber() &&
                           theW.getArrayItem(i - 2).isNumber()) {
                    const double w = NumberOr(theItem, 0);
                    theLow = std::min(theLow, w), theHigh = std::max(theHigh, w);
                }
            }
        }
        outFont.mKind = TContentReader::TFont::kBounded;
        outFont.mNarrowest = std::min(0.0, theLow / 1000);
        outFont.mWidest = std::max(0.0, theHigh / 1000);
        return;
    }
    // A simple font: /Widths from FirstChar, the rest MissingWidth; without /Widths
    // poppler takes a standard font's widths.
    double theMissing = 0;
    QPDFObjectHandle theDescriptor = inFont.getKey("/FontDescriptor");
    if (theDescriptor.isDictionary()) theMissing = NumberOr(theDescriptor.getKey("/MissingWidth"), 0) / 1000;
    QPDFObjectHandle theWidths = inFont.getKey("/Widths");
    if (!theWidths.isArray()) {
        outFont.mKind = TContentReader::TFont::kBounded;
        outFont.mNarrowest = std::min(0.0, theMissing);
        outFont.mWidest = std::max(kBuiltinWidest, theMissing);
        return;
    }
    outFont.mKind = TContentReader::TFont::kExact;
    outFont.mWidths.fill(static_cast<float>(theMissing));
    QPDFObjectHandle theFirstItem = inFont.getKey("/FirstChar");
    QPDFObjectHandle theLastItem = inFont.getKey("/LastChar");
    int theFirst = theFirstItem.isInteger() ? static_cast<int>(theFirstItem.getIntValue()) : 0;
    if (theFirst < 0 || theFirst > 255) theFirst = 0;
    int theLast = theLastItem.isInteger() ? static_cast<int>(theLastItem.getIntValue()) : 255;
    if (theLast < 0 || theLast > 255) theLast = 255;
    theLast = std::min(theLast, theFirst + theWidths.getArrayNItems() - 1);
    for (int theCode = theFirst; theCode <= theLast; ++theCode) {
        QPDFObjectHandle theItem = theWidths.getArrayItem(theCode - theFirst);
        if (theItem.isNumber() && std::isfinite(theItem.getNumericValue()))
            outFont.mWidths[static_cast<size_t>(theCode)] = static_cast<float>(theItem.getNumericValue() / 1000);
    }
}

}  // namespace

// ---- the scan ----

// One stream (or form) being read, with the state poppler keeps while it reads.
class TContentReader::TScan {
public:
    struct TState {
        TMatrix mCtm = kIdentity;
        TMatrix mTm = kIdentity;   // the text matrix at the start of the current run of shows
        TMatrix mTlm = kIdentity;  // the text line matrix
        double mLow = 0, mHigh = 0;  // where the pen is along mTm's x axis, within bounds
        const TFont* mFont = nullptr;
        double mSize = 0, mCharSpace = 0, mWordSpace = 0, mScale = 1, mLeading = 0, mRise = 0;
        double mSizeBound = 0;  // the largest text size poppler may have taken since Tf
    };

    TScan(TContentReader& ioReader, TPageContent& ioOut, const THostRect& inCropBox)
        : mResources(ioReader.mResources), mReader(ioReader), mOut(ioOut), mCropBox(inCropBox)
    {
        mResources.clear();
    }

    // Reads one decoded stream; inPaints: its painting counts for a cover.
    void Read(std::string_view inBytes, bool inPaints, int inDepth);
    // The same, the page content check reading the same tokens; says how the stream ended.
    TContentEnd ReadChecked(std::string_view inBytes, bool inPaints, TContentBalance& ioCheck);
    TState mState;
    std::vector<QPDFObjectHandle>& mResources;  // innermost last (the reader's, kept for the next page)
    bool mAsLeft = false;  // reading the page as the run leaves it, its brackets in place

private:
    class TTokens;
    void Operator(std::string_view inOperator, std::vector<TOperand>& ioOperands, bool inPaints, int inDepth);
    bool Numbers(const std::vector<TOperand>& inOperands, size_t inCount, double* outValues) const;
    QPDFObjectHandle Resource(const std::string& inCategory, std::string_view inName);
    void SetFont(std::string_view inName, double inSize);
    double TextSize() const;
    void NoteSize() { mState.mSizeBound = std::max(mState.mSizeBound, TextSize()); }
    void NextLine(double inX, double inY);
    void Show(const std::vector<TOperand>& inOperands, size_t inFirst, size_t inEnd);
    void DrawXObject(std::string_view inName, bool inPaints, int inDepth);
    bool HasActualText(const std::vector<TOperand>& inOperands);
    void Unbounded() { mOut.mTextAnywhere = true; }

    TContentReader& mReader;
    TPageContent& mOut;
    THostRect mCropBox;
    std::vector<TState> mStack;
    bool mPendingCover = false;
    int mMarkedDepth = 0;
    int mActualTextAt = -1;  // the marked-content depth of an open /ActualText span
    std::string mKey;
    bool mFoundInner = false;  // the last resource found was in the innermost resources
    bool mStopped = false;     // nested too deep: nothing more of the page is read
};

bool TContentReader::TScan::Numbers(const std::vector<TOperand>& inOperands, size_t inCount, double* outValues) const
{
    if (inOperands.size() < inCount) return false;
    const size_t theFirst = inOperands.size() - inCount;
    for (size_t i = 0; i < inCount; ++i) {
        if (inOperands[theFirst + i].mKind != TOperand::kNumber) return false;
        outValues[i] = inOperands[theFirst + i].mNumber;
    }
    return true;
}

QPDFObjectHandle TContentReader::TScan::Resource(const std::string& inCategory, std::string_view inName)
{
    // The name as a key, its #xx escapes undone.
    mKey.assign(1, '/');
    for (size_t i = 0; i < inName.size(); ++i) {
        if (inName[i] == '#' && i + 2 < inName.size() && HexValue(static_cast<unsigned char>(inName[i + 1])) >= 0 &&
            HexValue(static_cast<unsigned char>(inName[i + 2])) >= 0) {
            mKey.push_back(static_cast<char>(HexValue(static_cast<unsigned char>(inName[i + 1])) * 16 +
                                             HexValue(static_cast<unsigned char>(inName[i + 2]))));
            i += 2;
        } else {
            mKey.push_back(inName[i]);
        }
    }
    // A form without its own resources, or without this one, uses its caller's (as poppler does).
    mFoundInner = false;
    for (auto theIt = mResources.rbegin(); theIt != mResources.rend(); ++theIt) {
        if (!theIt->isDictionary()) continue;
        QPDFObjectHandle theCategory = theIt->getKey(inCategory);
        if (!theCategory.isDictionary()) continue;
        QPDFObjectHandle theItem = theCategory.getKey(mKey);
        if (!theItem.isNull()) {
            mFoundInner = theIt == mResources.rbegin();
            return theItem;
        }
    }
    return QPDFObjectHandle::newNull();
}

void TContentReader::TScan::SetFont(std::string_view inName, double inSize)
{
    mState.mSize = inSize;
    mState.mFont = nullptr;
    // Pages share their resources: a name found there once is not looked up again.
    const QPDFObjectHandle& theInner = mResources.back();
    const QPDFObjGen theId = theInner.isIndirect() ? theInner.getObjGen() : QPDFObjGen();
    auto& theCache = mReader.mFontNames;
    auto& theLast = mReader.mLastFontName;
    if (theId.isIndirect() && theLast.mKnown && theLast.mResources == theId && theLast.mName == inName) {
        // The font the page named last (pages of one producer name the same few).
        mState.mFont = theLast.mFont;
        mState.mSizeBound = TextSize();
        return;
    }
    auto theCached = theId.isIndirect() ? theCache.find({theId, std::string(inName)}) : theCache.end();
    bool theKept = theCached != theCache.end();
    if (theKept) {
        mState.mFont = theCached->second;
    } else {
        QPDFObjectHandle theFont = Resource(kKeyFont, inName);
        // A name that is no font shows nothing in poppler.
        if (theFont.isDictionary()) mState.mFont = &mReader.Font(theFont);
        // Only what the innermost resources hold themselves is the same wherever they are used.
        if (theId.isIndirect() && mFoundInner) {
            theCache.emplace(std::make_pair(theId, std::string(inName)), mState.mFont);
            theKept = true;
        }
    }
    if (theKept) {
        theLast.mKnown = true;
        theLast.mResources = theId;
        theLast.mName.assign(inName);
        theLast.mFont = mState.mFont;
    }
    mState.mSizeBound = TextSize();
}

double TContentReader::TScan::TextSize() const
{
    // The length of the text space's vertical unit at the font size, on the page.
    const TMatrix& m = mState.mTm;
    const TMatrix& c = mState.mCtm;
    const double x1 = m[2] * mState.mSize, y1 = m[3] * mState.mSize;
    const double x2 = c[0] * x1 + c[2] * y1, y2 = c[1] * x1 + c[3] * y1;
    return std::sqrt(x2 * x2 + y2 * y2);
}

void TContentReader::TScan::NextLine(double inX, double inY)
{
    mState.mTlm = Multiply(TMatrix{1, 0, 0, 1, inX, inY}, mState.mTlm);
    mState.mTm = mState.mTlm;
    mState.mLow = mState.mHigh = 0;
    NoteSize();
}

void TContentReader::TScan::Show(const std::vector<TOperand>& inOperands, size_t inFirst, size_t inEnd)
{
    const TFont* theFont = mState.mFont;
    if (theFont == nullptr) return;
    if (theFont->mKind == TFont::kUnbounded) return Unbounded();
    NoteSize();
    const double theSize = mState.mSize, theScale = mState.mScale;
    const double theChar = mState.mCharSpace * theScale, theWord = mState.mWordSpace * theScale;
    double theLow = mState.mLow, theHigh = mState.mHigh;
    double theLeft = HUGE_VAL, theRight = -HUGE_VAL;
    for (size_t i = inFirst; i < inEnd; ++i) {
        const TOperand& theOperand = inOperands[i];
        if (theOperand.mKind == TOperand::kNumber) {
            const double theShift = -theOperand.mNumber / 1000 * theSize * theScale;
            theLow += theShift, theHigh += theShift;
            continue;
        }
        if (theOperand.mKind != TOperand::kString && theOperand.mKind != TOperand::kHexString) continue;
        if (theFont->mKind == TFont::kExact) {
            ForEachShownByte(theOperand, [&](unsigned char theCode) {
                const double theWidth = theFont->mWidths[theCode] * theSize * theScale;
                theLeft = std::min(theLeft, theLow + std::min(0.0, theWidth));
                theRight = std::max(theRight, theHigh + std::max(0.0, theWidth));
                const double theAdvance = theWidth + theChar + (theCode == ' ' ? theWord : 0);
                theLow += theAdvance, theHigh += theAdvance;
            });
        } else {
            // Codes of one byte or more: each byte may be a glyph, with its spacing.
            const double a = theFont->mNarrowest * theSize * theScale, b = theFont->mWidest * theSize * theScale;
            const double theWidthLow = std::min({0.0, a, b}), theWidthHigh = std::max({0.0, a, b});
            const double theStepLow = theWidthLow + std::min(0.0, theChar) + std::min(0.0, theWord);
            const double theStepHigh = theWidthHigh + std::max(0.0, theChar) + std::max(0.0, theWord);
            size_t theCount = 0;
            const std::string_view theText = theOperand.mText;
            if (theOperand.mKind == TOperand::kString && !std::memchr(theText.data(), '\\', theText.size()) &&
                !std::memchr(theText.data(), '\r', theText.size()))
                theCount = theText.size();  // no escapes, no line ends: a byte each
            else
                ForEachShownByte(theOperand, [&](unsigned char) { ++theCount; });
            const double n = static_cast<double>(theCount);
            if (n == 0) continue;
            theLeft = std::min(theLeft, theLow + std::min(theWidthLow, n * theStepLow));
            theRight = std::max(theRight, theHigh + std::max(theWidthHigh, n * theStepHigh));
            theLow += n * theStepLow, theHigh += n * theStepHigh;
        }
    }
    mState.mLow = theLow, mState.mHigh = theHigh;
    if (theLeft > theRight) return;  // nothing shown
    const TMatrix theMatrix = Multiply(mState.mTm, mState.mCtm);
    const double theRise = mState.mRise;
    double theBox[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (double x : {theLeft, theRight}) {
        const double X = theMatrix[0] * x + theMatrix[2] * theRise + theMatrix[4];
        const double Y = theMatrix[1] * x + theMatrix[3] * theRise + theMatrix[5];
        theBox[0] = std::min(theBox[0], X), theBox[2] = std::max(theBox[2], X);
        theBox[1] = std::min(theBox[1], Y), theBox[3] = std::max(theBox[3], Y);
    }
    const double theMargin = 1.5 * mState.mSizeBound + 0.5 + 0.01;
    const THostRect theArea{theBox[0] - theMargin, theBox[1] - theMargin, theBox[2] + theMargin, theBox[3] + theMargin};
    if (!std::isfinite(theArea.mLeft) || !std::isfinite(theArea.mBottom) || !std::isfinite(theArea.mRight) ||
        !std::isfinite(theArea.mTop))
        return Unbounded();
    mOut.AddTextArea(theArea);
}

bool TContentReader::TScan::HasActualText(const std::vector<TOperand>& inOperands)
{
    for (const TOperand& theOperand : inOperands)
        if (theOperand.mKind == TOperand::kName && theOperand.mText == "ActualText") return true;
    if (inOperands.size() >= 2 && inOperands.back().mKind == TOperand::kName) {
        QPDFObjectHandle theProperties = Resource(kKeyProperties, inOperands.back().mText);
        return theProperties.isDictionary() && theProperties.hasKey("/ActualText");
    }
    return false;
}

void TContentReader::TScan::DrawXObject(std::string_view inName, bool inPaints, int inDepth)
{
    QPDFObjectHandle theXObject = Resource(kKeyXObject, inName);
    if (!theXObject.isStream()) return;
    QPDFObjectHandle theDict = theXObject.getDict();
    QPDFObjectHandle theSubtype = theDict.getKey("/Subtype");
    if (!theSubtype.isName()) return;
    const std::string theKind = theSubtype.getName();
    if (theKind == "/Image") {
        if (inPaints && !mOut.mCovered && Covers(mState.mCtm, 0, 0, 1, 1, mCropBox)) mOut.mCovered = true;
        return;
    }
    if (theKind != "/Form") return;
    if (inDepth >= kMaxFormDepth) return Unbounded();
    TMatrix theMatrix = kIdentity;
    QPDFObjectHandle theFormMatrix = theDict.getKey("/Matrix");
    if (theFormMatrix.isArray() && theFormMatrix.getArrayNItems() == 6) {
        for (int i = 0; i < 6; ++i) {
            QPDFObjectHandle theItem = theFormMatrix.getArrayItem(i);
            if (!theItem.isNumber()) return Unbounded();
            theMatrix[static_cast<size_t>(i)] = theItem.getNumericValue();
        }
    }
    std::string& theData = mReader.Buffer(inDepth + 1);
    if (!mReader.Decode(theXObject, theData)) return Unbounded();
    // The form runs in a saved state, with its matrix before the current one.
    const TState theSaved = mState;
    const size_t theStackDepth = mStack.size();
    mState.mCtm = Multiply(theMatrix, mState.mCtm);
    mResources.push_back(theDict.getKey(kKeyResources));
    Read(theData, inPaints, inDepth + 1);
    mResources.pop_back();
    mStack.resize(std::min(mStack.size(), theStackDepth));
    const double theBound = mState.mSizeBound;
    mState = theSaved;
    mState.mSizeBound = std::max(mState.mSizeBound, theBound);
}

void TContentReader::TScan::Operator(std::string_view inOperator, std::vector<TOperand>& ioOperands, bool inPaints,
                                     int inDepth)
{
    double v[6];
    const size_t n = inOperator.size();
    const char c0 = inOperator[0], c1 = n > 1 ? inOperator[1] : '\0';
    if (n == 1) {
        switch (c0) {
        case 'q':
            if (mStack.size() >= kMaxSaves) {
                Unbounded();
                mStopped = true;
                return;
            }
            mStack.push_back(mState);
            return;
        case 'Q':
            if (mActualTextAt >= 0) Unbounded();
            if (!mStack.empty()) {
                // The size poppler laid words out with may be the one before the
                // restore or the restored state's: the bound keeps both.
                const double theBound = mState.mSizeBound;
                mState = mStack.back();
                mStack.pop_back();
                mState.mSizeBound = std::max({mState.mSizeBound, theBound, TextSize()});
            } else if (inDepth == 0) {
                // What follows depends on the brackets the run puts in front: each such
                // restore pops one and starts again from the page's first state, and
                // poppler draws nothing after a restore with none left. Its text is left
                // to poppler; its covers are read again as the run leaves the page.
                if (mAsLeft) {
                    mStopped = true;
                    return;
                }
                mOut.mRestoresUnsaved = true;
                Unbounded();
            }
            return;
        case 'f': case 'F': case 'B': case 'b':
            if (inPaints && mPendingCover) mOut.mCovered = true;
            mPendingCover = false;
            return;
        case 'n': case 'S': case 's':
            mPendingCover = false;
            return;
        case '\'':
            if (ioOperands.empty()) return;
            NextLine(0, -mState.mLeading);
            Show(ioOperands, ioOperands.size() - 1, ioOperands.size());
            return;
        case '"':
            if (ioOperands.size() < 3 || ioOperands[ioOperands.size() - 3].mKind != TOperand::kNumber ||
                ioOperands[ioOperands.size() - 2].mKind != TOperand::kNumber)
                return;
            mState.mWordSpace = ioOperands[ioOperands.size() - 3].mNumber;
            mState.mCharSpace = ioOperands[ioOperands.size() - 2].mNumber;
            NextLine(0, -mState.mLeading);
            Show(ioOperands, ioOperands.size() - 1, ioOperands.size());
            return;
        default:
            return;
        }
    }
    if (n == 2) {
        switch (c0) {
        case 'c':
            if (c1 == 'm' && Numbers(ioOperands, 6, v)) {
                if (mActualTextAt >= 0) Unbounded();
                mState.mCtm = Multiply(TMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}, mState.mCtm);
                NoteSize();
            }
            return;
        case 'r':
            if (c1 == 'e' && Numbers(ioOperands, 4, v) && Covers(mState.mCtm, v[0], v[1], v[2], v[3], mCropBox))
                mPendingCover = true;
            return;
        case 'f': case 'b':
            if (c1 == '*') {
                if (inPaints && mPendingCover) mOut.mCovered = true;
                mPendingCover = false;
            }
            return;
        case 'E':
            if (c1 == 'I') {
                // An inline image fills the unit square of the current transformation.
                if (inPaints && Covers(mState.mCtm, 0, 0, 1, 1, mCropBox)) mOut.mCovered = true;
            }
            return;
        case 'D':
            if (c1 == 'o' && !ioOperands.empty() && ioOperands.back().mKind == TOperand::kName) {
                if (mActualTextAt >= 0) Unbounded();
                DrawXObject(ioOperands.back().mText, inPaints, inDepth);
            }
            return;
        case 'g':
            if (c1 == 's' && !ioOperands.empty() && ioOperands.back().mKind == TOperand::kName) {
                // A soft mask draws a form of its own; a graphics state may set a font.
                QPDFObjectHandle theState = Resource(kKeyExtGState, ioOperands.back().mText);
                if (theState.isDictionary() && (theState.getKey("/SMask").isDictionary() || theState.hasKey("/Font")))
                    Unbounded();
            }
            return;
        case 'B':
            if (c1 == '*') {
                if (inPaints && mPendingCover) mOut.mCovered = true;
                mPendingCover = false;
            } else if (c1 == 'T') {
                mState.mTm = mState.mTlm = kIdentity;
                mState.mLow = mState.mHigh = 0;
                NoteSize();
            } else if (c1 == 'D' || c1 == 'M') {
                ++mMarkedDepth;
                if (c1 == 'D' && mActualTextAt < 0 && HasActualText(ioOperands)) mActualTextAt = mMarkedDepth;
            }
            return;
        case 'T':
            switch (c1) {
            case 'f':
                if (ioOperands.size() >= 2 && ioOperands[ioOperands.size() - 2].mKind == TOperand::kName &&
                    ioOperands.back().mKind == TOperand::kNumber) {
                    if (mActualTextAt >= 0) Unbounded();
                    SetFont(ioOperands[ioOperands.size() - 2].mText, ioOperands.back().mNumber);
                }
                return;
            case 'c':
                if (Numbers(ioOperands, 1, v)) mState.mCharSpace = v[0];
                return;
            case 'w':
                if (Numbers(ioOperands, 1, v)) mState.mWordSpace = v[0];
                return;
            case 'z':
                if (Numbers(ioOperands, 1, v)) mState.mScale = v[0] / 100;
                return;
            case 'L':
                if (Numbers(ioOperands, 1, v)) mState.mLeading = v[0];
                return;
            case 's':
                if (Numbers(ioOperands, 1, v)) mState.mRise = v[0];
                return;
            case 'd':
                if (Numbers(ioOperands, 2, v)) NextLine(v[0], v[1]);
                return;
            case 'D':
                if (Numbers(ioOperands, 2, v)) {
                    mState.mLeading = -v[1];
                    NextLine(v[0], v[1]);
                }
                return;
            case 'm':
                if (Numbers(ioOperands, 6, v)) {
                    mState.mTm = mState.mTlm = TMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
                    mState.mLow = mState.mHigh = 0;
                    NoteSize();
                }
                return;
            case '*':
                NextLine(0, -mState.mLeading);
                return;
            case 'j':
                if (!ioOperands.empty()) Show(ioOperands, ioOperands.size() - 1, ioOperands.size());
                return;
            case 'J': {
                // The last array among the operands.
                size_t theEnd = ioOperands.size();
                while (theEnd > 0 && ioOperands[theEnd - 1].mKind != TOperand::kArrayEnd) --theEnd;
                if (theEnd == 0) return;
                size_t theStart = theEnd - 1;
                while (theStart > 0 && ioOperands[theStart - 1].mKind != TOperand::kArrayStart) --theStart;
                if (theStart == 0) return;
                Show(ioOperands, theStart, theEnd - 1);
                return;
            }
            default:
                return;
            }
        default:
            return;
        }
    }
    if (inOperator == "EMC") {
        if (mActualTextAt == mMarkedDepth) {
            // poppler places the span's text with the state at its end.
            if (mState.mCharSpace != 0) Unbounded();
            mActualTextAt = -1;
        }
        if (mMarkedDepth > 0) --mMarkedDepth;
    } else if (inOperator == "scn" || inOperator == "SCN") {
        if (!ioOperands.empty() && ioOperands.back().mKind == TOperand::kName) {
            // A tiling pattern's cells may show text.
            QPDFObjectHandle thePattern = Resource(kKeyPattern, ioOperands.back().mText);
            if (thePattern.isStream() && NumberOr(thePattern.getDict().getKey("/PatternType"), 0) == 1) Unbounded();
        }
    } else if (inOperator == "BDC") {
        ++mMarkedDepth;
        if (mActualTextAt < 0 && HasActualText(ioOperands)) mActualTextAt = mMarkedDepth;
    }
}

// The scan's side of the lexer: operands gathered until their operator.
class TContentReader::TScan::TTokens {
public:
    TTokens(TScan& ioScan, bool inPaints, int inDepth)
        : mScan(ioScan), mOperands(ioScan.mReader.Operands(inDepth)), mPaints(inPaints), mDepth(inDepth)
    {
        mOperands.clear();
    }
    void String(std::string_view inBody) { Push(TOperand::kString, inBody); }
    void HexString(std::string_view inBody) { Push(TOperand::kHexString, inBody); }
    void Name(std::string_view inName) { Push(TOperand::kName, inName); }
    void DictStart() { Push(TOperand::kDictStart, {}); }
    void DictEnd() { Push(TOperand::kDictEnd, {}); }
    void ArrayStart() { Push(TOperand::kArrayStart, {}); }
    void ArrayEnd() { Push(TOperand::kArrayEnd, {}); }
    void Word(std::string_view inWord)
    {
        const char c = inWord[0];
        double theNumber;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            if (ParseNumber(inWord, theNumber)) {
                Push(TOperand::kNumber, inWord);
                mOperands.back().mNumber = theNumber;
                return;
            }
        }
        if ((c == 't' && inWord == "true") || (c == 'f' && inWord == "false") || (c == 'n' && inWord == "null")) {
            Push(TOperand::kOther, inWord);
            return;
        }
        // An inline image's operands wait for the end of its data.
        if (c == 'I' && inWord == "ID") return;
        if (c != 'B' || inWord != "BI") mScan.Operator(inWord, mOperands, mPaints, mDepth);
        mOperands.clear();
    }
    void InlineImageEnd()
    {
        mScan.Operator("EI", mOperands, mPaints, mDepth);
        mOperands.clear();
    }
    bool Stopped() const { return mScan.mStopped; }

private:
    void Push(TOperand::TKind inKind, std::string_view inText)
    {
        // Operands without an operator (damaged content) do not pile up.
        if (mOperands.size() > 4096) mOperands.clear();
        TOperand theOperand;
        theOperand.mKind = inKind;
        theOperand.mText = inText;
        mOperands.push_back(theOperand);
    }
    TScan& mScan;
    std::vector<TOperand>& mOperands;
    bool mPaints;
    int mDepth;
};

namespace {

// One pass for the page content check and the scan; the check reads on to the end
// of the stream when the scan has stopped.
template <class TScanTokens>
class TCheckedTokens {
public:
    TCheckedTokens(TContentBalance& ioCheck, TScanTokens& ioScan) : mCheck(ioCheck), mScan(ioScan) {}
    void String(std::string_view inBody) { mCheck.String(inBody); if (Scan()) mScan.String(inBody); }
    void HexString(std::string_view inBody) { mCheck.HexString(inBody); if (Scan()) mScan.HexString(inBody); }
    void Name(std::string_view inName) { mCheck.Name(inName); if (Scan()) mScan.Name(inName); }
    void DictStart() { mCheck.DictStart(); if (Scan()) mScan.DictStart(); }
    void DictEnd() { mCheck.DictEnd(); if (Scan()) mScan.DictEnd(); }
    void ArrayStart() { mCheck.ArrayStart(); if (Scan()) mScan.ArrayStart(); }
    void ArrayEnd() { mCheck.ArrayEnd(); if (Scan()) mScan.ArrayEnd(); }
    void Word(std::string_view inWord) { mCheck.Word(inWord); if (Scan()) mScan.Word(inWord); }
    void InlineImageEnd() { mCheck.InlineImageEnd(); if (Scan()) mScan.InlineImageEnd(); }
    bool Stopped() const { return false; }

private:
    bool Scan() const { return !mScan.Stopped(); }
    TContentBalance& mCheck;
    TScanTokens& mScan;
};

}  // namespace

void TContentReader::TScan::Read(std::string_view inBytes, bool inPaints, int inDepth)
{
    TTokens theTokens(*this, inPaints, inDepth);
    (void)LexContent(inBytes, theTokens);
}

TContentEnd TContentReader::TScan::ReadChecked(std::string_view inBytes, bool inPaints, TContentBalance& ioCheck)
{
    TTokens theTokens(*this, inPaints, 0);
    TCheckedTokens<TTokens> theBoth(ioCheck, theTokens);
    return LexContent(inBytes, theBoth);
}

// ---- the reader ----

void TPageContent::AddTextArea(const THostRect& inArea)
{
    const auto theGrown = [](const TTextArea& inA, const THostRect& inB) {
        return TTextArea{std::min<float>(inA.mLeft, static_cast<float>(inB.mLeft)),
                         std::min<float>(inA.mBottom, static_cast<float>(inB.mBottom)),
                         std::max<float>(inA.mRight, static_cast<float>(inB.mRight)),
                         std::max<float>(inA.mTop, static_cast<float>(inB.mTop))};
    };
    const auto theArea = [](const TTextArea& inA) {
        return (static_cast<double>(inA.mRight) - inA.mLeft) * (static_cast<double>(inA.mTop) - inA.mBottom);
    };
    // Rounded outwards to floats: still bounds.
    const THostRect theBox{std::nextafter(static_cast<float>(inArea.mLeft), -HUGE_VALF),
                           std::nextafter(static_cast<float>(inArea.mBottom), -HUGE_VALF),
                           std::nextafter(static_cast<float>(inArea.mRight), HUGE_VALF),
                           std::nextafter(static_cast<float>(inArea.mTop), HUGE_VALF)};
    // Text runs on along its line: most areas join the one before.
    if (!mText.empty()) {
        TTextArea& theLast = mText.back();
        if (theBox.mLeft <= theLast.mRight && theBox.mRight >= theLast.mLeft && theBox.mBottom <= theLast.mTop &&
            theBox.mTop >= theLast.mBottom) {
            theLast = theGrown(theLast, theBox);
            return;
        }
    }
    if (mText.size() < kMaxAreas) {
        mText.push_back(TTextArea{static_cast<float>(theBox.mLeft), static_cast<float>(theBox.mBottom),
                                  static_cast<float>(theBox.mRight), static_cast<float>(theBox.mTop)});
        return;
    }
    size_t theBest = 0;
    double theLeast = HUGE_VAL;
    for (size_t i = 0; i < mText.size(); ++i) {
        const double theCost = theArea(theGrown(mText[i], theBox)) - theArea(mText[i]);
        if (theCost < theLeast) theLeast = theCost, theBest = i;
    }
    mText[theBest] = theGrown(mText[theBest], theBox);
}

bool TPageContent::MayMeetText(const THostRect& inBox) const
{
    if (mTextAnywhere) return true;
    return std::any_of(mText.begin(), mText.end(), [&](const TTextArea& inArea) {
        return inBox.mLeft <= inArea.mRight && inBox.mRight >= inArea.mLeft && inBox.mBottom <= inArea.mTop &&
               inBox.mTop >= inArea.mBottom;
    });
}

TContentReader::TContentReader(PDDoc inDoc) : mDoc(CheckDoc(inDoc))
{
    // Objects of the file have numbers up to the last in its cross-reference table;
    // what a run adds comes after. A document made in memory has no such table.
    const std::map<QPDFObjGen, QPDFXRefEntry>& theTable = mDoc->mQPDF->getXRefTable();
    mLastFileObject = theTable.empty() ? 0 : theTable.rbegin()->first.getObj();
    mBuffers.resize(kMaxFormDepth + 1);
    mOperands.resize(kMaxFormDepth + 1);
    const size_t theCount = mDoc->mQPDF->getAllPages().size();
    mPages.resize(theCount);
    mRead.resize(theCount);
}

TContentReader::~TContentReader() = default;

TPageContent& TContentReader::Slot(int32_t inPage, bool& outFresh)
{
    if (inPage >= 0 && static_cast<size_t>(inPage) < mRead.size()) {
        const size_t theIndex = static_cast<size_t>(inPage);
        outFresh = !mRead[theIndex];
        mRead[theIndex] = true;
        return mPages[theIndex];
    }
    outFresh = mOtherPages.count(inPage) == 0;
    return mOtherPages[inPage];
}

// One buffer per form depth, made at the start: a stream being read keeps pointing
// into its own while the forms it draws are read into the next.
std::string& TContentReader::Buffer(int inDepth)
{
    return mBuffers.at(static_cast<size_t>(inDepth));
}

std::vector<TOperand>& TContentReader::Operands(int inDepth)
{
    return mOperands.at(static_cast<size_t>(inDepth));
}

bool TContentReader::Decode(QPDFObjectHandle inStream, std::string& outData)
{
    bool theAttempted = false;
    return Decode(inStream, outData, theAttempted) == TDecoded::kDone;
}

TContentReader::TDecoded TContentReader::Decode(QPDFObjectHandle inStream, std::string& outData, bool& outAttempted)
{
    outData.clear();
    outAttempted = false;
    try {
        Pl_String theSink("page content", nullptr, outData);
        const bool theDone = inStream.pipeStreamData(&theSink, &outAttempted, 0, qpdf_dl_generalized, true, false);
        return theDone && outAttempted ? TDecoded::kDone : TDecoded::kPart;
    } catch (const std::exception&) {
        return TDecoded::kFailed;
    }
}

const TContentReader::TFont& TContentReader::Font(QPDFObjectHandle inFont)
{
    const QPDFObjGen theId = inFont.getObjGen();
    if (theId.isIndirect()) {
        auto theFound = mFonts.find(theId);
        if (theFound != mFonts.end()) return *theFound->second;
    }
    auto theFont = std::make_unique<TFont>();
    ReadFont(inFont, *theFont);
    const TFont& theResult = *theFont;
    if (theId.isIndirect())
        mFonts.emplace(theId, std::move(theFont));
    else
        mDirectFonts.push_back(std::move(theFont));
    return theResult;
}

const TPageContent& TContentReader::Read(int32_t inPage, const THostRect& inCropBox)
{
    bool theFresh = false;
    TPageContent& theOut = Slot(inPage, theFresh);
    if (!theFresh) return theOut;
    const std::vector<QPDFObjectHandle>& thePages = mDoc->mQPDF->getAllPages();
    if (inPage < 0 || static_cast<size_t>(inPage) >= thePages.size()) {
        theOut.mTextAnywhere = true;
        return theOut;
    }
    try {
        (void)ReadPage(thePages[static_cast<size_t>(inPage)], inCropBox, theOut, nullptr);
    } catch (const std::exception&) {
        // What cannot be read is left to poppler; what was found before counts.
        theOut.mTextAnywhere = true;
    }
    return theOut;
}

bool TContentReader::ReadChecked(int32_t inPage, QPDFObjectHandle inPageObject, const THostRect& inCropBox,
                                 THostContentCheck& outCheck)
{
    // A scratch copy's reading keeps this run's stamps apart otherwise (see ReadPage).
    if (mLastFileObject == 0 || inPage < 0 || static_cast<size_t>(inPage) >= mRead.size() ||
        mRead[static_cast<size_t>(inPage)])
        return false;
    const std::vector<QPDFObjectHandle>& thePages = mDoc->mQPDF->getAllPages();
    if (static_cast<size_t>(inPage) >= thePages.size() ||
        thePages[static_cast<size_t>(inPage)].getObjGen() != inPageObject.getObjGen())
        return false;
    bool theFresh = false;
    TPageContent& theOut = Slot(inPage, theFresh);
    TPageContentCheck theCheck(inPageObject);
    bool theChecked = false;
    try {
        theChecked = ReadPage(inPageObject, inCropBox, theOut, &theCheck);
    } catch (const std::exception&) {
        theOut.mTextAnywhere = true;
    }
    if (theChecked) outCheck = theCheck.Result();
    return theChecked;
}

bool TContentReader::CoveredAsLeft(int32_t inPage, const THostRect& inCropBox)
{
    const std::vector<QPDFObjectHandle>& thePages = mDoc->mQPDF->getAllPages();
    if (inPage < 0 || static_cast<size_t>(inPage) >= thePages.size()) return false;
    TPageContent theOut;
    try {
        (void)ReadPage(thePages[static_cast<size_t>(inPage)], inCropBox, theOut, nullptr, true);
    } catch (const std::exception&) {
        // What was found before the failure counts.
    }
    return theOut.mCovered;
}

bool TContentReader::ReadPage(QPDFObjectHandle inPage, const THostRect& inCropBox, TPageContent& ioOut,
                              TPageContentCheck* ioCheck, bool inAsLeft)
{
    if (mLastFileObject == 0) ioOut.mTextAnywhere = true;
    // poppler draws annotations' appearances with the page; only links without one draw nothing.
    // (Asking first: a missing key costs qpdf a described null.)
    QPDFObjectHandle theAnnots = inPage.hasKey(kKeyAnnots) ? inPage.getKey(kKeyAnnots) : QPDFObjectHandle();
    if (theAnnots.isInitialized() && theAnnots.isArray()) {
        for (QPDFObjectHandle theAnnot : theAnnots.getArrayAsVector()) {
            if (!theAnnot.isDictionary()) continue;
            QPDFObjectHandle theSubtype = theAnnot.getKey(kKeySubtype);
            const bool theQuiet = theSubtype.isName() && (theSubtype.getName() == "/Link" || theSubtype.getName() == "/Popup");
            if (!theQuiet || theAnnot.hasKey("/AP")) ioOut.mTextAnywhere = true;
        }
    }
    TScan theScan(*this, ioOut, inCropBox);
    theScan.mAsLeft = inAsLeft;
    const TPageContentCheck theBrackets(inAsLeft ? inPage : QPDFObjectHandle());
    // The page's resources, inherited from the page tree when it has none itself.
    QPDFObjectHandle theNode = inPage;
    for (int theDepth = 0; theDepth < 64 && theNode.isDictionary(); ++theDepth) {
        QPDFObjectHandle theResources = theNode.getKey(kKeyResources);
        if (theResources.isDictionary()) {
            theScan.mResources.push_back(theResources);
            break;
        }
        theNode = theNode.getKey(kKeyParent);
    }
    if (theScan.mResources.empty()) theScan.mResources.push_back(QPDFObjectHandle::newNull());
    QPDFObjectHandle theContents = inPage.getKey(kKeyContents);
    const bool theArray = theContents.isArray();
    const int theCount = theArray ? theContents.getArrayNItems() : 1;
    std::string& theData = Buffer(0);
    bool theChecked = true;
    for (int i = 0; i < theCount; ++i) {
        QPDFObjectHandle theStream = theArray ? theContents.getArrayItem(i) : theContents;
        if (!theStream.isStream()) continue;
        // What this run added (its stamps and their q/Q brackets) is not in the file
        // the page's text is read from. Earlier stamps are, but their painting is no cover.
        // As the run leaves the page, its brackets are read wherever they came from.
        const bool theAdded = mLastFileObject > 0 && theStream.getObjectID() > mLastFileObject &&
                              !(inAsLeft && theBrackets.Brackets(theStream));
        if (theAdded && ioCheck == nullptr) continue;
        QPDFObjectHandle theDict = theStream.getDict();
        const bool theStamp = TPageContentCheck::Marked(theDict);
        const bool theScans = !theAdded && !(theStamp && mLastFileObject == 0);
        // The check leaves out the stamper's own streams, of this run and earlier ones.
        const bool theChecks = ioCheck != nullptr && ioCheck->Wants(theStream, theStamp);
        if (!theScans && !theChecks) continue;
        bool theAttempted = false;
        const TDecoded theDecoded = Decode(theStream, theData, theAttempted);
        if (theDecoded == TDecoded::kFailed) {
            // The check answers only for streams it read to their end.
            if (theChecks) theChecked = false;
            if (theScans) ioOut.mTextAnywhere = true;
            continue;
        }
        // A stream that fails to decode part-way is checked as far as it goes, as
        // viewers read it; its text is left to poppler.
        const bool theCheckReads = theChecks && ioCheck->Decoded(theAttempted, theDict);
        const bool theScanReads = theScans && theDecoded == TDecoded::kDone;
        if (theScans && !theScanReads) ioOut.mTextAnywhere = true;
        if (theCheckReads && theScanReads)
            ioCheck->Ended(theScan.ReadChecked(theData, !theStamp, ioCheck->Balance()));
        else if (theCheckReads)
            ioCheck->Ended(LexContent(theData, ioCheck->Balance()));
        else if (theScanReads)
            theScan.Read(theData, !theStamp, 0);
    }
    return theChecked;
}

std::vector<char> PagesCoveredByTheirContent(TContentReader& ioReader, const std::vector<char>& inPages,
                                             const std::map<int32_t, THostPageGeometry>& inGeometry)
{
    std::vector<char> theCovered(inPages.size());
    for (size_t thePage = 0; thePage < inPages.size(); ++thePage) {
        if (!inPages[thePage]) continue;
        auto theGeometry = inGeometry.find(static_cast<int32_t>(thePage));
        if (theGeometry == inGeometry.end()) continue;
        const THostRect& theCropBox = theGeometry->second.mCropBox;
        const TPageContent& theContent = ioReader.Read(static_cast<int32_t>(thePage), theCropBox);
        theCovered[thePage] = theContent.mRestoresUnsaved
                                  ? ioReader.CoveredAsLeft(static_cast<int32_t>(thePage), theCropBox)
                                  : theContent.mCovered;
    }
    return theCovered;
}

}  // namespace orvhost
