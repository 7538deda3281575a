// The operators of a text stamp.
#include "stamp/ttextcontent.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/sdk/piwrappers.h"
#include "stamp/tembeddedfontset.h"
#include "stamp/tstampfont.h"

namespace {

// Turns a text into PDF operators: a clip, a colour, a text matrix for the first line, then one
// show operator per line with relative moves between them. Build serves a font listed on the page
// and hands over to BuildEmbedded once an embedded font set is given. Both walk the text with
// MeasureLine, which decides where a line ends and how wide it is; that width feeds the
// justification of the first line and the shift to each later one. Font, boxes, angle and origin
// must be set before Build. An attached mExtent collects the area the lines cover.
double FixedToPoints(ASFixed inValue)
{
    return static_cast<double>(inValue) / 65536.0;
}

// Whole points, halves going up.
int64_t FixedToWholePoints(ASFixed inValue)
{
    // Widening to 64 bits first keeps the added half from overflowing near the largest ASFixed.
    // 1.5 is 98304; plus 32768 gives 131072, which shifts down to 2, while -1.5 becomes -1.
    return (static_cast<int64_t>(inValue) + 32768) >> 16;
}

bool IsLineSpace(char inChar)
{
    return inChar == ' ' || inChar == '\t' || inChar == '\r' || inChar == '\n';
}

// A name written into the content: bytes that would end or change the name are
// written as #xx, so a resource name from a document cannot break the operators.
void AppendName(std::string& ioOut, const char* inName)
{
    static const char kHex[] = "0123456789ABCDEF";
    ioOut.push_back('/');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(inName); *p != 0; ++p) {
        const unsigned char c = *p;
        // The loop stops at the zero byte, so strchr is not asked for it and cannot match its own
        // terminator. Unsigned bytes keep the hex table index in range for values above 0x7F. "A
        // B" comes out as /A#20B.
        const bool theRegular = c > 0x20 && c < 0x7F && std::strchr("()<>[]{}/%#", c) == nullptr;
        if (theRegular) {
            ioOut.push_back(static_cast<char>(c));
        } else {
            ioOut.push_back('#');
            ioOut.push_back(kHex[c >> 4]);
            ioOut.push_back(kHex[c & 0xF]);
        }
    }
}

void AppendNumber(std::string& ioOut, double inValue)
{
    ioOut.append(TTextContent::FormatNumber(inValue));
}

// Decimal digits of inValue, written backwards from outEnd; answers where they begin.
char* DigitsBefore(char* outEnd, uint64_t inValue)
{
    // Testing after the first digit makes zero come out as "0" rather than as nothing. A 64-bit
    // value needs up to 20 digits, so the callers' 24 bytes also leave room for a sign.
    do {
        *--outEnd = static_cast<char>('0' + inValue % 10);
        inValue /= 10;
    } while (inValue != 0);
    return outEnd;
}

void AppendInteger(std::string& ioOut, int64_t inValue)
{
    char theText[24];
    char* const theEnd = theText + sizeof(theText);
    // Adding one before negating avoids overflow for the smallest int64_t, whose positive
    // counterpart does not fit: -5 becomes 4, then 5.
    const uint64_t theMagnitude =
        inValue < 0 ? static_cast<uint64_t>(-(inValue + 1)) + 1 : static_cast<uint64_t>(inValue);
    char* theStart = DigitsBefore(theEnd, theMagnitude);
    if (inValue < 0)
        *--theStart = '-';
    ioOut.append(theStart, static_cast<size_t>(theEnd - theStart));
}

struct TPoint {
    double x;
    double y;
};

}  // namespace

// Grows the box by one line, in text space, before rotation. A negative width is put in order, and
// the limits against zero keep the baseline inside the box whatever signs the font's ascent and
// descent have.
void TTextExtent::AddLine(double inX, double inBaseline, double inWidth, double inAscent, double inDescent)
{
    const double theLeft = std::min(inX, inX + inWidth);
    const double theRight = std::max(inX, inX + inWidth);
    const double theBottom = inBaseline + std::min(inDescent, 0.0);
    const double theTop = inBaseline + std::max(inAscent, 0.0);
    // The first line replaces the box instead of widening it; otherwise the initial values would
    // count as covered area.
    if (!mAny) {
        mLeft = theLeft, mRight = theRight, mBottom = theBottom, mTop = theTop;
        mAny = true;
        return;
    }
    mLeft = std::min(mLeft, theLeft);
    mRight = std::max(mRight, theRight);
    mBottom = std::min(mBottom, theBottom);
    mTop = std::max(mTop, theTop);
}

// Maps the box corners to the page with the same matrix as the Tm operator, so a rotated stamp
// gives a rotated quad. With the matrix 0 1 -1 0 100 200, a quarter turn, the corner (10, 0) lands
// on (100, 210).
void TTextExtent::Quad(double outQuad[8]) const
{
    const double theCorners[4][2] = {{mLeft, mBottom}, {mRight, mBottom}, {mRight, mTop}, {mLeft, mTop}};
    for (int i = 0; i < 4; ++i) {
        const double x = theCorners[i][0];
        const double y = theCorners[i][1];
        outQuad[2 * i] = mMatrix[0] * x + mMatrix[2] * y + mMatrix[4];
        outQuad[2 * i + 1] = mMatrix[1] * x + mMatrix[3] * y + mMatrix[5];
    }
}

TTextContent::TTextContent(PDDoc inDoc, PDPage inPage)
    : mDoc(inDoc), mPage(inPage), mFontSize(10), mJustify(kJustifyNone), mAnchor(kAnchorTop), mGrayLevel(0.0f),
      mUseGray(1), mRed(0), mBlue(0), mGreen(0), mAngle(0.0), mOriginX(0.0f), mOriginY(0.0f), mClipBox{0, 0, 0, 0},
      mTextBox{0, 0, 0, 0}, mFontName{}, mTextMode(0), mWrap(0), mFonts(nullptr), mMissing(0)
{
    std::strcpy(mFontName, "Helvetica-Bold");
    // Clip box and text box both start as the page's crop box, so a stamp with no box of its own
    // is clipped to and justified in the visible page.
    PDPageGetCropBox(mPage, &mClipBox);
    mTextBox = mClipBox;
}

// Defined here, where TStampFont is a complete type, as std::unique_ptr needs to delete
// mStampFont.
TTextContent::~TTextContent() = default;

// Components run from 0 to 255, as AppendColor divides by 255. They have no effect while mUseGray
// is nonzero, and this method leaves that switch alone.
void TTextContent::SetRGB(int16_t inRed, int16_t inGreen, int16_t inBlue)
{
    mRed = inRed;
    mGreen = inGreen;
    mBlue = inBlue;
}

void TTextContent::SetFontName(const char* inName)
{
    std::snprintf(mFontName, sizeof(mFontName), "%s", inName == nullptr ? "" : inName);
    // Drops the font made for the earlier name, so that EnsureStampFont looks up the new one on
    // the page at the next use.
    mStampFont.reset();
}

// Takes the font straight from its dictionary, so EnsureStampFont finds it ready and does no
// lookup by name; mFontName merely follows the dictionary's base font.
void TTextContent::SetFont(CosObj inFontDict)
{
    mStampFont = std::make_unique<TStampFont>(inFontDict, mDoc);
    const TString theBaseFont = mStampFont->GetBaseFont();
    std::snprintf(mFontName, sizeof(mFontName), "%s", theBaseFont.GetText());
}

void TTextContent::SetEmbeddedFonts(TEmbeddedFontSet* inFonts, const TFontRequest& inRequest)
{
    // Only the pointer is kept, so the set must outlive the building of the content; the request
    // is copied. A set that is not null takes precedence over mStampFont in measuring and drawing.
    mFonts = inFonts;
    mRequest = std::make_unique<TFontRequest>(inRequest);
    mStampFont.reset();
}

double TTextContent::EmbeddedWidth(const char* inText, int32_t inLength)
{
    const TShapedLine& theLine = mFonts->ShapeLine(*mRequest, std::string_view(inText, static_cast<size_t>(inLength)));
    if (!theLine.IsDrawable()) {
        // The first missing character is kept, as the one to report. The zero width returned also
        // stops MeasureLine from trying shorter pieces of the line.
        if (mMissing == 0)
            mMissing = theLine.mMissing;
        return 0.0;
    }
    return theLine.Width(mFontSize);
}

double TTextContent::CapHeight()
{
    // Metrics are in thousandths of the font size: a cap height of 700 at size 10 gives 7 points.
    // Without an embedded set mStampFont must already exist, which Build ensures before asking.
    if (mFonts != nullptr)
        return mFonts->GetMetrics(*mRequest).mCapHeight * static_cast<double>(mFontSize) / 1000.0;
    return mStampFont->CapHeight(mFontSize);
}

double TTextContent::Leading()
{
    if (mFonts == nullptr)
        return mStampFont->Leading(mFontSize);
    // As for the standard fonts: the font's height over its cap height.
    const TFontMetrics theMetrics = mFonts->GetMetrics(*mRequest);
    const double theHeight = static_cast<double>(theMetrics.mAscent) - theMetrics.mDescent;
    // The descent is negative, so subtracting it adds to the height. Ascent 800, descent -200 and
    // cap height 700 at size 14 give 14 * 1000 / 700 = 20 points; without a cap height the result
    // is 14.
    if (theMetrics.mCapHeight > 0)
        return mFontSize * theHeight / theMetrics.mCapHeight;
    return mFontSize * theHeight / 1000.0;
}

void TTextContent::SetOrigin(double inAngle, float inX, float inY)
{
    mAngle = inAngle;
    mOriginX = inX;
    mOriginY = inY;
}

// Makes the font on first use from the page and mFontName. An invalid one is dropped at once, so a
// font that stays in mStampFont has passed this test, and a later call tries again.
bool TTextContent::EnsureStampFont()
{
    if (mStampFont == nullptr)
        mStampFont = std::make_unique<TStampFont>(mPage, mFontName);
    if (!mStampFont->IsValid()) {
        mStampFont.reset();
        return false;
    }
    return true;
}

// Writes plain decimal digits, since PDF numbers have no exponent form, and cuts after four
// decimals instead of rounding: -2.71828 gives "-2.7182". Infinity and NaN come out as "0.0000".
// The result must be used or copied before the next call.
const char* TTextContent::FormatNumber(double inValue)
{
    // One shared buffer, as callers append each number before writing the next.
    // Room for the integer digits of the largest double.
    static char sBuffer[400];
    if (!std::isfinite(inValue))
        inValue = 0.0;
    const bool theNegative = inValue < 0.0;
    const double theMagnitude = std::fabs(inValue);
    const double theWhole = std::trunc(theMagnitude);
    int theFraction = static_cast<int>(std::trunc((theMagnitude - theWhole) * 10000.0));
    if (theFraction > 9999)
        theFraction = 9999;
    // Values from here up may not fit a uint64_t, and converting such a double would be undefined,
    // so they go through printf. The point stands in the format itself and does not follow the
    // locale.
    if (theWhole >= 1.0e19) {
        std::snprintf(sBuffer, sizeof(sBuffer), "%s%.0f.%04d", theNegative ? "-" : "", theWhole, theFraction);
        return sBuffer;
    }
    // The common case without printf: it is written for every number of every stamp.
    char theDigits[24];
    char* const theEnd = theDigits + sizeof(theDigits);
    const char* theStart = DigitsBefore(theEnd, static_cast<uint64_t>(theWhole));
    char* p = sBuffer;
    if (theNegative)
        *p++ = '-';
    while (theStart != theEnd)
        *p++ = *theStart++;
    *p++ = '.';
    // The digits are written one by one to keep leading zeros: 0.0625 gives a fraction of 625 and
    // so the digits 0, 6, 2, 5.
    p[0] = static_cast<char>('0' + theFraction / 1000);
    p[1] = static_cast<char>('0' + theFraction / 100 % 10);
    p[2] = static_cast<char>('0' + theFraction / 10 % 10);
    p[3] = static_cast<char>('0' + theFraction % 10);
    p[4] = '\0';
    return sBuffer;
}

namespace {
bool IsEscapedLineBreak(const char* inText, int32_t inLength)
{
    // The length is tested first, so a lone backslash at the end of the text does not lead to a
    // read beyond it.
    return inLength >= 2 && inText[0] == '\\' && inText[1] == 'n';
}
}  // namespace

// Answers the bytes of the line that starts at inText and their width; the break itself is not
// counted, so callers must step over it. An empty line gives a count of zero. With no usable font
// the width is 0 and nothing wraps.
void TTextContent::MeasureLine(const char* inText, int32_t inLength, double& outWidth, int32_t& outCount)
{
    // A backslash and the letter n end the line as a line end does, so the line is
    // measured only up to it: otherwise a centred or right-justified first line is
    // placed by the width of the whole text.
    int32_t theCount = 0;
    while (theCount < inLength && inText[theCount] != '\0' && inText[theCount] != '\r' && inText[theCount] != '\n' &&
           !IsEscapedLineBreak(inText + theCount, inLength - theCount))
        ++theCount;
    const bool theEmbedded = mFonts != nullptr;
    const bool theHaveFont = theEmbedded || EnsureStampFont();
    const auto theWidthOf = [&](int32_t inCount) {
        if (!theHaveFont)
            return 0.0;
        return theEmbedded ? EmbeddedWidth(inText, inCount) : mStampFont->StringWidth(inText, inCount, mFontSize);
    };
    double theWidth = theWidthOf(theCount);

    const double theBoxWidth = FixedToPoints(mTextBox.right) - FixedToPoints(mTextBox.left);
    // Goes back from the end one blank at a time until the piece fits. For "one two three" the
    // count falls from 13 to 7 ("one two") and, if that is still too wide, to 3 ("one"). When no
    // earlier blank is left, the last piece tried stands, so a single long word runs past the box
    // instead of being split.
    if (mWrap != 0 && theWidth > theBoxWidth) {
        int32_t i = theCount;
        // Bytes past the text count as its end, which is no place to break.
        auto theByteIsSpace = [&](int32_t inIndex) { return inIndex < inLength && IsLineSpace(inText[inIndex]); };
        do {
            while (i > 0 && !theByteIsSpace(i))
                --i;
            if (i == 0)
                break;
            theCount = i;
            theWidth = theWidthOf(theCount);
            // Steps off the blank just tried; without this the search would find the same one
            // again and never end.
            --i;
        } while (theWidth > theBoxWidth);
    }
    outWidth = theWidth;
    outCount = theCount;
}

// Moves the start of the first line along the stamp's angle. A line through the given point is cut
// by the text box into a chord from P1 to P2, and the text is placed on that chord by its width.
// Where no chord is found the point stays as it was.
void TTextContent::JustifyLine(double inWidth, float& ioX, float& ioY) const
{
    if (mJustify == kJustifyNone)
        return;
    const double L = FixedToPoints(mTextBox.left);
    const double B = FixedToPoints(mTextBox.bottom);
    const double R = FixedToPoints(mTextBox.right);
    const double T = FixedToPoints(mTextBox.top);
    const double x = ioX;
    const double y = ioY;
    const bool theOutside = x < L || x > R || y < B || y > T;
    const double c = std::cos(mAngle);
    const double s = std::sin(mAngle);

    TPoint P1{0, 0};
    TPoint P2{0, 0};
    // Level and upright text are handled on their own: the general case divides by the tangent,
    // which is zero for a level line.
    if (c == 1.0) {
        P1 = {L, y};
        P2 = {R, y};
    } else if (c == -1.0) {
        P1 = {R, y};
        P2 = {L, y};
    } else if (s == 1.0) {
        P1 = {x, B};
        P2 = {x, T};
    } else if (s == -1.0) {
        P1 = {x, T};
        P2 = {x, B};
    } else {
        const double t = std::tan(mAngle);
        // The line is y = t * x + k. At 45 degrees through (100, 0) in a box 200 wide and 300
        // high, k is -100: it meets the right edge at y = 100 and the bottom at x = 100, while the
        // left (-100) and top (400) crossings fall outside the box.
        const double k = y - x * t;
        const double yL = t * L + k;
        const double yR = t * R + k;
        const double xT = (T - k) / t;
        const double xB = (B - k) / t;
        bool theLeft = B <= yL && yL <= T;
        bool theRight = B <= yR && yR <= T;
        bool theTop = L <= xT && xT <= R;
        bool theBottom = L <= xB && xB <= R;
        // A line through corners touches more than two edges. Keeping one opposite pair leaves
        // exactly two ends for the chord.
        if (theTop && theBottom)
            theLeft = theRight = false;
        if (theLeft && theRight)
            theTop = theBottom = false;
        const TPoint theLeftPoint{L, yL};
        const TPoint theRightPoint{R, yR};
        const TPoint theTopPoint{xT, T};
        const TPoint theBottomPoint{xB, B};
        bool theHaveP2 = false;
        if (theLeft) {
            P1 = theLeftPoint;
            if (theTop)
                P2 = theTopPoint, theHaveP2 = true;
            else if (theRight)
                P2 = theRightPoint, theHaveP2 = true;
            else if (theBottom)
                P2 = theBottomPoint, theHaveP2 = true;
        } else if (theTop) {
            P1 = theTopPoint;
            if (theRight)
                P2 = theRightPoint, theHaveP2 = true;
            else if (theBottom)
                P2 = theBottomPoint, theHaveP2 = true;
        } else if (theBottom) {
            P1 = theBottomPoint;
            if (theRight)
                P2 = theRightPoint, theHaveP2 = true;
        } else {
            return;
        }
        // A line that only grazes the box has a single end, so there is no length to justify in.
        if (!theHaveP2)
            return;
        if (c < 0.0)
            std::swap(P1, P2);
    }

    // With the origin outside the box, the chord runs from the origin to its mirror point about
    // the chord's middle, so centred text keeps its centre. For a box from 0 to 200 and x = -20 it
    // spans -20 to 220; a centred width of 40 starts at 80, a right-justified one at 180.
    if (theOutside) {
        P2 = {P2.x + P1.x - x, P2.y + P1.y - y};
        P1 = {x, y};
    }
    const double D = std::hypot(P2.x - P1.x, P2.y - P1.y);
    TPoint theStart = P1;
    switch (mJustify) {
    case kJustifyCenter:
        // Half the spare length goes before the text. For text longer than the chord the spare
        // length is negative and the text sticks out equally at both ends.
        theStart = {P1.x + (D - inWidth) / 2.0 * c, P1.y + (D - inWidth) / 2.0 * s};
        break;
    case kJustifyRight:
        theStart = {P2.x - inWidth * c, P2.y - inWidth * s};
        break;
    // Left justification starts at P1, the end of the chord, not at the origin it was given,
    // unless that origin lies outside the box.
    default:
        break;
    }
    ioX = static_cast<float>(theStart.x);
    ioY = static_cast<float>(theStart.y);
}

// Saves the graphics state and clips to the stamp's clip box: " q L B W H re W n".
void TTextContent::AppendClip(std::string& ioOut) const
{
    ioOut.append(" q");
    // Edges are rounded before the size is taken, so the far edge stays on its own rounded place:
    // 0.5 to 612.4 becomes 1 to 612, a width of 611.
    const int64_t theLeft = FixedToWholePoints(mClipBox.left);
    const int64_t theBottom = FixedToWholePoints(mClipBox.bottom);
    const int64_t theRight = FixedToWholePoints(mClipBox.right);
    const int64_t theTop = FixedToWholePoints(mClipBox.top);
    ioOut.push_back(' ');
    AppendInteger(ioOut, theLeft);
    ioOut.push_back(' ');
    AppendInteger(ioOut, theBottom);
    ioOut.push_back(' ');
    AppendInteger(ioOut, theRight - theLeft);
    ioOut.push_back(' ');
    AppendInteger(ioOut, theTop - theBottom);
    ioOut.append(" re W n");
}

// The fill (or, for Outline, stroke) colour operators of the stamp.
void TTextContent::AppendColor(std::string& ioOut) const
{
    // Text rendering mode 1 strokes the outlines, which take the stroking colour (G, RG); a fill
    // operator would have no effect on them.
    const bool theStroke = mTextMode == 1;
    ioOut.push_back(' ');
    if (mUseGray != 0) {
        AppendNumber(ioOut, mGrayLevel);
        ioOut.append(theStroke ? " G" : " g");
    } else {
        // PDF colour components run from 0 to 1: 128 becomes 0.5019 after FormatNumber cuts it.
        AppendNumber(ioOut, mRed / 255.0);
        ioOut.push_back(' ');
        AppendNumber(ioOut, mGreen / 255.0);
        ioOut.push_back(' ');
        AppendNumber(ioOut, mBlue / 255.0);
        ioOut.append(theStroke ? " RG" : " rg");
    }
}

// Moves the origin from the anchor to the first baseline: down by the cap height
// for a top stamp, by half of it for a diagonal, along the stamp's angle.
void TTextContent::AnchorOrigin(double inCos, double inSin, float& ioX, float& ioY)
{
    const double theCapHeight = CapHeight();
    // The shift is at right angles to the baseline: level text with a cap height of 7 moves from y
    // = 700 to 693, and text turned by 90 degrees moves 7 to the right. Other anchors already give
    // the baseline.
    if (mAnchor == kAnchorTop) {
        ioX = static_cast<float>(ioX + inSin * theCapHeight);
        ioY = static_cast<float>(ioY - inCos * theCapHeight);
    } else if (mAnchor == kAnchorDiagonal) {
        ioX = static_cast<float>(ioX + inSin * theCapHeight / 2.0);
        ioY = static_cast<float>(ioY - inCos * theCapHeight / 2.0);
    }
}

// The colour, then the text matrix that puts the first line where its anchor,
// angle and justification say; answers that line's width and length.
void TTextContent::AppendColorAndMatrix(std::string& ioOut, const char* inText, int32_t inLength, double& outWidth,
                                        int32_t& outCount)
{
    AppendColor(ioOut);
    const double theCos = std::cos(mAngle);
    const double theSin = std::sin(mAngle);
    float x = mOriginX;
    float y = mOriginY;
    // The order matters: the origin has to be on the baseline before JustifyLine draws its chord
    // through it, and JustifyLine needs the width that MeasureLine finds.
    AnchorOrigin(theCos, theSin, x, y);
    MeasureLine(inText, inLength, outWidth, outCount);
    JustifyLine(outWidth, x, y);
    const double theMatrix[6] = {theCos, theSin, -theSin, theCos, x, y};
    // Extents are collected in text space, so they need this matrix to reach the page.
    if (mExtent != nullptr)
        std::copy(theMatrix, theMatrix + 6, mExtent->mMatrix);
    for (double theValue : theMatrix) {
        ioOut.push_back(' ');
        AppendNumber(ioOut, theValue);
    }
    ioOut.append(" Tm");
}

void TTextContent::Build(TString& outContent, const char* inText, int32_t inLength)
{
    if (mFonts != nullptr) {
        BuildEmbedded(outContent, inText, inLength);
        return;
    }
    // The output is emptied first and filled only at the end, so a font that cannot be used leaves
    // an empty result rather than half an operator sequence.
    outContent.Assign("");
    if (inText == nullptr || inLength < 0)
        inLength = 0;
    std::string theOut;
    theOut.reserve(256 + static_cast<size_t>(inLength) * 2);
    AppendClip(theOut);
    theOut.append(" BT");

    if (!EnsureStampFont())
        return;
    TString theResourceName;
    mStampFont->GetResourceName(mPage, theResourceName);
    // A font the page does not list under any name cannot be selected.
    if (theResourceName.IsEmpty())
        return;
    theOut.push_back(' ');
    AppendName(theOut, theResourceName.GetText());
    theOut.push_back(' ');
    AppendInteger(theOut, mFontSize);
    theOut.append(" Tf ");
    AppendInteger(theOut, mTextMode);
    theOut.append(" Tr");

    double theWidth = 0.0;
    int32_t theCount = 0;
    AppendColorAndMatrix(theOut, inText == nullptr ? "" : inText, inLength, theWidth, theCount);
    theOut.append(" 0 Tw 0 Tc");

    const double theLeading = Leading();
    theOut.append(" (");

    const char* theRest = inText == nullptr ? "" : inText;
    int32_t theRemaining = inLength;
    double theLineX = 0.0;
    double theBaseline = 0.0;
    // Each pass writes into a string that is already open, closes it, moves down and opens the
    // next. "A", a line end and "B" with a leading of 12 give (A) Tj, 0 -12 Td, (B) Tj, 0 -12 Td
    // and a last empty () Tj.
    while (theRemaining > 0 && *theRest != '\0') {
        if (mExtent != nullptr)
            mExtent->AddLine(theLineX, theBaseline, theWidth, mStampFont->Ascent(mFontSize),
                             mStampFont->Descent(mFontSize));
        // The line, with the string's special bytes escaped.
        int32_t theRead = 0;
        bool theBrokeAtEscape = false;
        while (theRead < theCount && theRead < theRemaining && theRest[theRead] != '\0') {
            const char c = theRest[theRead];
            // Parentheses delimit a PDF string and a backslash starts an escape, so each is
            // written with a backslash before it: a(b becomes a\(b.
            if (c == '(' || c == ')') {
                theOut.push_back('\\');
                theOut.push_back(c);
                ++theRead;
            } else if (c == '\\') {
                if (theRead + 1 < theRemaining && theRest[theRead + 1] == 'n') {
                    theRead += 2;
                    theBrokeAtEscape = true;
                    break;
                }
                theOut.append("\\\\");
                ++theRead;
            } else {
                theOut.push_back(c);
                ++theRead;
            }
        }
        // The measured line stops just before the backslash-n that ends it: consume it.
        if (!theBrokeAtEscape && IsEscapedLineBreak(theRest + theRead, theRemaining - theRead))
            theRead += 2;
        theRest += theRead;
        theRemaining -= theRead;
        // Blanks at a break are not drawn, and several line ends in a row count as one break. A
        // second backslash-n is left for the next pass and gives an empty line.
        while (theRemaining > 0 && IsLineSpace(*theRest)) {
            ++theRest;
            --theRemaining;
        }

        double theNextWidth = 0.0;
        MeasureLine(theRest, theRemaining, theNextWidth, theCount);
        double theDx = 0.0;
        // Td moves from the start of the current line, so only the difference in width counts.
        // Widths of 100 and then 60 shift a centred line by 20 and a right-justified one by 40; a
        // wider next line gives a negative shift.
        if (mJustify == kJustifyCenter)
            theDx = (theWidth - theNextWidth) / 2.0;
        else if (mJustify == kJustifyRight)
            theDx = theWidth - theNextWidth;
        theOut.append(") Tj ");
        AppendNumber(theOut, theDx);
        theOut.push_back(' ');
        AppendNumber(theOut, -theLeading);
        theOut.append(" Td (");
        theWidth = theNextWidth;
        // These follow the Td moves, so that the next AddLine gets the line's place in text space.
        theLineX += theDx;
        theBaseline -= theLeading;
    }
    theOut.append(") Tj");
    theOut.append(" ET");
    theOut.append(" Q");
    outContent.Assign(theOut.c_str());
}

namespace {

// The start of the next line: past a backslash-n that ended this one and the
// blanks and line ends after it.
void SkipLineBreak(const char*& ioRest, int32_t& ioRemaining)
{
    // Takes one backslash-n at most, before the blanks, so two in a row still give an empty line
    // between them.
    if (IsEscapedLineBreak(ioRest, ioRemaining)) {
        ioRest += 2;
        ioRemaining -= 2;
    }
    while (ioRemaining > 0 && IsLineSpace(*ioRest)) {
        ++ioRest;
        --ioRemaining;
    }
}

}  // namespace

// Works like Build but draws from the embedded set, where a shaped line may hold several runs with
// fonts of their own, so no single font is selected up front. Empty content with mMissing set
// means a character could not be drawn.
void TTextContent::BuildEmbedded(TString& outContent, const char* inText, int32_t inLength)
{
    outContent.Assign("");
    if (inText == nullptr || inLength < 0)
        inLength = 0;
    if (inText == nullptr)
        inText = "";
    // Shaping takes a length and does not look for a terminator, so the length is cut at the first
    // zero byte here.
    const int32_t theEnd = static_cast<int32_t>(std::strlen(inText));
    if (inLength > theEnd)
        inLength = theEnd;

    // Every line is shaped before anything reaches the page, so a character that no
    // font has leaves the page as it was.
    {
        const char* theRest = inText;
        int32_t theRemaining = inLength;
        // Steps through the text just as the drawing loop below does; if the two broke lines
        // differently, a line could be drawn that was not checked here. Widths are thrown away, as
        // only mMissing matters.
        do {
            double theWidth = 0.0;
            int32_t theCount = 0;
            MeasureLine(theRest, theRemaining, theWidth, theCount);
            theRest += theCount;
            theRemaining -= theCount;
            SkipLineBreak(theRest, theRemaining);
        } while (theRemaining > 0 && mMissing == 0);
        if (mMissing != 0)
            return;
    }

    std::string theOut;
    theOut.reserve(256 + static_cast<size_t>(inLength) * 8);
    AppendClip(theOut);
    theOut.append(" BT ");
    AppendInteger(theOut, mTextMode);
    theOut.append(" Tr");

    double theWidth = 0.0;
    int32_t theCount = 0;
    AppendColorAndMatrix(theOut, inText, inLength, theWidth, theCount);
    theOut.append(" 0 Tw 0 Tc\n");

    EnsureTextProcSet(mPage);
    const double theLeading = Leading();
    const char* theRest = inText;
    int32_t theRemaining = inLength;
    double theLineX = 0.0;
    double theBaseline = 0.0;
    while (true) {
        const TShapedLine& theLine =
            mFonts->ShapeLine(*mRequest, std::string_view(theRest, static_cast<size_t>(theCount)));
        if (mExtent != nullptr) {
            // Must come before AddLine, which sets mAny: the font reported is that of the first
            // line's first run, and later lines do not replace it.
            if (!mExtent->mAny && !theLine.mRuns.empty())
                mExtent->mFirstFont = theLine.mRuns.front().mFontDict;
            mExtent->AddLine(theLineX, theBaseline, theWidth, theLine.mMetrics.mAscent * mFontSize / 1000.0,
                             theLine.mMetrics.mDescent * mFontSize / 1000.0);
        }
        mFonts->AppendShowLine(mPage, theLine, mFontSize, theOut);
        theRest += theCount;
        theRemaining -= theCount;
        SkipLineBreak(theRest, theRemaining);
        // Leaves before the move, so no empty string follows the last line. An empty text still
        // passes through once.
        if (theRemaining <= 0)
            break;
        double theNextWidth = 0.0;
        // Shapes the next line through the same font set, so theLine is not used from here on.
        MeasureLine(theRest, theRemaining, theNextWidth, theCount);
        double theDx = 0.0;
        if (mJustify == kJustifyCenter)
            theDx = (theWidth - theNextWidth) / 2.0;
        else if (mJustify == kJustifyRight)
            theDx = theWidth - theNextWidth;
        AppendNumber(theOut, theDx);
        theOut.push_back(' ');
        AppendNumber(theOut, -theLeading);
        theOut.append(" Td\n");
        theWidth = theNextWidth;
        theLineX += theDx;
        theBaseline -= theLeading;
    }
    theOut.append("ET Q");
    outContent.Assign(theOut.c_str());
}
