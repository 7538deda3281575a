// One stamp: what is stamped (a text with percent codes, or an image), where, in
// which font, size and colour, over or under the content, and on which pages. The
// item holds its settings only; it is read and written by tstampitemio.h, drawn by
// tstamprender.h and put on pages by tstampapply.h.
#pragma once

#include <cstdint>
#include <memory>

#include "comonsrc/tdatablock.h"
#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

// Item types.
enum : int32_t { kStampTypeText = 0, kStampTypeImage = 1, kStampTypePostscript = 3 };

// The largest font size: no page is larger than 14400 points, so nothing larger
// could show. A size outside 1..kMaxStampSize is the default 12.
inline constexpr int32_t kMaxStampSize = 14400;
// The text rendering modes a page knows; any other mode is the default 0 (fill).
inline constexpr int32_t kMaxTextMode = 7;

// What HadNoText answers, bit by bit.
inline constexpr uint16_t kNoTextSkipped = 1;      // a page was skipped: the text was empty
inline constexpr uint16_t kNoTextRoomEmptied = 2;  // a stamp came out empty: its codes did not fit the room

// The 14 standard fonts: the display name offered to the user and the PostScript name.
struct TFontNameEntry {
    const char* mDisplayName;
    const char* mPostScriptName;
};
inline constexpr int kNumStandardFonts = 14;
extern const TFontNameEntry FontNameTable[kNumStandardFonts];

class TStampItem {
public:
    TStampItem();
    TStampItem(const TStampItem&) = delete;
    TStampItem& operator=(const TStampItem&) = delete;
    ~TStampItem();

    void SetDefaults();
    void CopyTo(TStampItem& outItem) const;

    // Setters (with their clamps) and getters.
    void SetType(int32_t inType) { mType = inType; }
    void SetStartPage(int32_t inPage) { mStartPage = inPage < 0 ? -1 : inPage; }
    void SetEndPage(int32_t inPage) { mEndPage = inPage < 0 ? -1 : inPage; }
    void SetPageParity(int16_t inParity) { mPageParity = inParity; }
    void SetPageIncrement(int16_t inIncrement) { mPageIncrement = inIncrement; }
    void SetPosition(int32_t inPosition) { mPosition = (inPosition < 0 || inPosition > 3) ? 0 : inPosition; }
    void SetJustification(int32_t inJustification)
    {
        mJustification = (inJustification < 0 || inJustification > 2) ? 0 : inJustification;
    }
    void SetUnderlay(uint16_t inUnderlay) { mUnderlay = inUnderlay; }
    void SetSize(int32_t inSize) { mSize = (inSize <= 0 || inSize > kMaxStampSize) ? 12 : inSize; }
    void SetGray(int32_t inGray) { mGray = inGray < 0 ? 0 : (inGray > 100 ? 100 : inGray); }
    void SetRGB(int16_t inRed, int16_t inGreen, int16_t inBlue)
    {
        mRed = inRed;
        mGreen = inGreen;
        mBlue = inBlue;
    }
    void SetText(const TString& inText) { mText = inText; }
    void SetName(const TString& inName) { mName = inName; }
    void SetFont(const TString& inDisplayName);
    void SetFontFile(const TString& inFontFile) { mFontFile = inFontFile; }
    void SetTextMode(int32_t inMode) { mTextMode = (inMode < 0 || inMode > kMaxTextMode) ? 0 : inMode; }
    void SetTextModeByName(const char* inName);
    void SetWrap(uint16_t inWrap) { mWrap = inWrap; }
    void SetWidth(int32_t inWidth) { mWidth = inWidth; }
    void SetHeight(int32_t inHeight) { mHeight = inHeight; }
    void SetBitsPerComponent(int32_t inBits) { mBitsPerComponent = inBits; }
    void SetScale(int32_t inScale) { mScale = inScale; }
    void SetGrayColorSpace(bool inGray) { mColorSpace.Assign(inGray ? "DeviceGray" : "DeviceRGB"); }
    void SetColorSpace(const TString& inName) { mColorSpace = inName; }
    void SetFilter(const TString& inName) { mFilter = inName; }
    void SetImageData(std::shared_ptr<TDataBlock> inData) { mImageData = std::move(inData); }

    int32_t GetType() const { return mType; }
    int32_t GetStartPage() const { return mStartPage; }
    int32_t GetEndPage() const { return mEndPage; }
    int16_t GetPageParity() const { return mPageParity; }
    int16_t GetPageIncrement() const { return mPageIncrement; }
    int32_t GetPosition() const { return mPosition; }
    int32_t GetJustification() const { return mJustification; }
    uint16_t GetUnderlay() const { return mUnderlay; }
    int32_t GetSize() const { return mSize; }
    int32_t GetGray() const { return mGray; }
    int16_t GetRed() const { return mRed; }
    int16_t GetGreen() const { return mGreen; }
    int16_t GetBlue() const { return mBlue; }
    const TString& GetText() const { return mText; }
    const TString& GetName() const { return mName; }
    const TString& GetFont() const { return mFont; }
    const TString& GetFontFile() const { return mFontFile; }
    const TString& GetBaseFont() const { return mBaseFont; }
    int32_t GetUndoLevel() const { return mUndoLevel; }
    int32_t GetTextMode() const { return mTextMode; }
    uint16_t GetWrap() const { return mWrap; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetBitsPerComponent() const { return mBitsPerComponent; }
    int32_t GetScale() const { return mScale; }
    const TString& GetColorSpace() const { return mColorSpace; }
    const TString& GetFilter() const { return mFilter; }
    const std::shared_ptr<TDataBlock>& GetImageData() const { return mImageData; }

    bool IsGrayColorSpace() const { return mColorSpace.IsEqual("DeviceGray"); }
    uint16_t HadNoText() const { return mNoText; }
    void SetNoText(uint16_t inNoText) { mNoText = inNoText; }

private:
    int32_t mType;
    int32_t mStartPage;
    int32_t mEndPage;
    int16_t mPageParity;
    int16_t mPageIncrement;
    int32_t mPosition;
    int32_t mJustification;
    uint16_t mUnderlay;
    int32_t mSize;
    int32_t mGray;
    int16_t mRed;
    int16_t mBlue;
    int16_t mGreen;
    TString mText;
    TString mName;
    TString mFont;
    TString mFontFile;
    TString mBaseFont;
    int32_t mUndoLevel;
    int32_t mTextMode;
    uint16_t mWrap;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mBitsPerComponent;
    int32_t mScale;
    TString mColorSpace;
    uint16_t mNoText;
    TString mFilter;
    std::shared_ptr<TDataBlock> mImageData;  // shared with copies; released by the last one
};
