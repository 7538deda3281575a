/*
 * Fills, copies and translates the settings of one stamp. A new item starts from SetDefaults,
 * which ReadStampItem calls again before it applies the lines of a file. The font is held under
 * two names: SetFont takes the display name and derives the PostScript name, so the two change
 * together. CopyTo goes through the other item's setters, so their clamps and that derivation
 * apply to the copy as well.
 */
#include "stamp/tstampitem.h"

#include "stamp/tstampitemkeys.h"

#include <cstring>

// The number of slots is fixed: with fewer entries the rest would hold null names, which the
// strcmp in SetFont cannot take.
const TFontNameEntry FontNameTable[kNumStandardFonts] = {
    {"Courier", "Courier"},
    {"Courier Bold", "Courier-Bold"},
    {"Courier Oblique", "Courier-Oblique"},
    {"Courier Bold-Oblique", "Courier-BoldOblique"},
    {"Helvetica", "Helvetica"},
    {"Helvetica Bold", "Helvetica-Bold"},
    {"Helvetica Oblique", "Helvetica-Oblique"},
    {"Helvetica Bold-Oblique", "Helvetica-BoldOblique"},
    {"Times Roman", "Times-Roman"},
    {"Times Bold", "Times-Bold"},
    {"Times Italic", "Times-Italic"},
    {"Times Bold-Italic", "Times-BoldItalic"},
    {"Symbol", "Symbol"},
    {"Zapf Dingbats", "ZapfDingbats"},
};

TStampItem::TStampItem()
    : mType(0), mStartPage(0), mEndPage(-1), mPageParity(0), mPageIncrement(1), mPosition(0), mJustification(0),
      mUnderlay(0), mSize(12), mGray(0), mRed(0), mBlue(0), mGreen(0), mUndoLevel(1), mTextMode(0), mWrap(0),
      mWidth(0), mHeight(0), mBitsPerComponent(8), mScale(1), mNoText(0)
{
    // The initializer list sets only numbers; the name, both font names and the colour space get
    // their starting values here.
    SetDefaults();
    mUndoLevel = 1;
    mNoText = 0;
}

TStampItem::~TStampItem() = default;

void TStampItem::SetDefaults()
{
    mType = 0;
    mStartPage = 0;
    mEndPage = -1;
    mPosition = 0;
    mJustification = 0;
    mUnderlay = 0;
    mSize = 12;
    mGray = 0;
    mRed = 0;
    mGreen = 0;
    mBlue = 0;
    mText.Assign("");
    mName.Assign("New Item");
    mImageData.reset();
    mTextMode = 0;
    mPageParity = 0;
    mPageIncrement = 1;
    SetFont("Helvetica Bold");
    SetFontFile("");
    mScale = 1;
    SetGrayColorSpace(true);
    mWrap = 0;
}

// The match is exact, letter case included: "Times Bold-Italic" gives "Times-BoldItalic". A name
// outside the table serves as its own PostScript name.
void TStampItem::SetFont(const TString& inDisplayName)
{
    mFont = inDisplayName;
    for (const TFontNameEntry& theEntry : FontNameTable) {
        if (std::strcmp(theEntry.mDisplayName, inDisplayName.GetText()) == 0) {
            mBaseFont.Assign(theEntry.mPostScriptName);
            return;
        }
    }
    mBaseFont = inDisplayName;
}

// An unknown or null name leaves the mode as it was.
void TStampItem::SetTextModeByName(const char* inName)
{
    for (const TKeywordEntry& theEntry : kTextModeKeywords) {
        if (inName != nullptr && std::strcmp(theEntry.mKeyword, inName) == 0) {
            mTextMode = theEntry.mValue;
            return;
        }
    }
}

// outItem is not reset first, so settings that are not handed over keep what outItem held. A
// Postscript item passes on only the common ones.
void TStampItem::CopyTo(TStampItem& outItem) const
{
    if (&outItem == this)
        return;
    outItem.SetType(mType);
    outItem.SetStartPage(mStartPage);
    outItem.SetEndPage(mEndPage);
    outItem.SetUnderlay(mUnderlay);
    outItem.SetName(mName);
    outItem.SetPageParity(mPageParity);
    outItem.SetPageIncrement(mPageIncrement);
    if (mType == kStampTypeText) {
        outItem.SetPosition(mPosition);
        outItem.SetJustification(mJustification);
        outItem.SetSize(mSize);
        outItem.SetColorSpace(mColorSpace);
        outItem.SetTextMode(mTextMode);
        outItem.SetGray(mGray);
        outItem.SetRGB(mRed, mGreen, mBlue);
        outItem.SetFont(mFont);
        outItem.SetFontFile(mFontFile);
        outItem.SetText(mText);
    } else if (mType == kStampTypeImage) {
        outItem.SetWidth(mWidth);
        outItem.SetHeight(mHeight);
        outItem.SetBitsPerComponent(mBitsPerComponent);
        outItem.SetScale(mScale);
        outItem.SetColorSpace(mColorSpace);
        outItem.SetTextMode(mTextMode);
        outItem.SetFilter(mFilter);
        outItem.SetImageData(mImageData);
    }
}
