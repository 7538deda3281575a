// Builder of the page-description operators that draw a text stamp on one page:
// font, size, colour, text mode, the text matrix of the first line, the lines with
// their justification, all clipped to the page's crop box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

class TEmbeddedFontSet;
struct TFontRequest;
class TStampFont;

// Where Build put the text, for a report of the run: the lines' advances, each from
// the font's descent to its ascent, in the text space of the first line's origin,
// and the matrix from there to default user space.
struct TTextExtent {
    double mMatrix[6] = {1, 0, 0, 1, 0, 0};
    double mLeft = 0, mBottom = 0, mRight = 0, mTop = 0;
    bool mAny = false;         // a line was written
    CosObj mFirstFont{0, 0};   // with embedded fonts: the first run's font dictionary
    void AddLine(double inX, double inBaseline, double inWidth, double inAscent, double inDescent);
    // The box's corners in default user space, counter-clockwise from its lower left.
    void Quad(double outQuad[8]) const;
};

// Justification as the builder knows it.
enum : int32_t { kJustifyNone = 0, kJustifyLeft = 1, kJustifyCenter = 2, kJustifyRight = 3 };
// Where the first baseline sits relative to the origin.
enum : int32_t { kAnchorTop = 0, kAnchorDiagonal = 1, kAnchorBottom = 2 };

class TTextContent {
public:
    TTextContent(PDDoc inDoc, PDPage inPage);
    TTextContent(const TTextContent&) = delete;
    TTextContent& operator=(const TTextContent&) = delete;
    virtual ~TTextContent();

    void SetFontSize(int32_t inSize) { mFontSize = inSize; }
    void SetGray(float inGrayLevel) { mGrayLevel = inGrayLevel; }
    void SetUseGray(bool inUseGray) { mUseGray = inUseGray ? 1 : 0; }
    void SetRGB(int16_t inRed, int16_t inGreen, int16_t inBlue);
    // A font by PostScript name, found or made on the page when first needed.
    void SetFontName(const char* inName);
    // A ready font dictionary (an embedded font); the font name becomes its BaseFont.
    void SetFont(CosObj inFontDict);
    // Text drawn as UTF-8 with the run's embedded fonts, shaped: widths are the
    // shaped advances, the metrics those of the request's first font.
    void SetEmbeddedFonts(TEmbeddedFontSet* inFonts, const TFontRequest& inRequest);
    bool UsesEmbeddedFonts() const { return mFonts != nullptr; }
    // The first character that no embedded font could draw (0 when none); Build
    // then wrote nothing.
    char32_t GetMissingCharacter() const { return mMissing; }
    void SetTextMode(int32_t inMode) { mTextMode = inMode; }
    void SetJustification(int32_t inJustify) { mJustify = inJustify; }
    void SetAnchor(int32_t inAnchor) { mAnchor = inAnchor; }
    void SetTextBox(const ASFixedRect& inBox) { mTextBox = inBox; }
    void SetWrap(bool inWrap) { mWrap = inWrap ? 1 : 0; }
    void SetOrigin(double inAngle, float inX, float inY);
    // Build also notes where the lines land (null: it does not, the usual case).
    void SetExtent(TTextExtent* outExtent) { mExtent = outExtent; }

    // Clears outContent and appends the operators for the first inLength bytes of inText.
    void Build(TString& outContent, const char* inText, int32_t inLength);

    // The width in points of the first line of inText (up to a carriage return or
    // line feed, broken earlier at a blank when wrapping) and its length in bytes.
    void MeasureLine(const char* inText, int32_t inLength, double& outWidth, int32_t& outCount);
    // Moves the origin (ioX, ioY) so that a first line of width inWidth is justified
    // along the chord that the line's direction cuts through the text box.
    void JustifyLine(double inWidth, float& ioX, float& ioY) const;

    // "%d.%04d" of the magnitude's integer part and four fraction digits, cut, not
    // rounded, with "-" before a value below zero. The text lives in one buffer that
    // the next call overwrites.
    static const char* FormatNumber(double inValue);

    const char* GetFontName() const { return mFontName; }
    // The font the text was built with (null before a build, or with the embedded fonts).
    const TStampFont* GetStampFont() const { return mStampFont.get(); }
    int32_t GetJustification() const { return mJustify; }
    int32_t GetAnchor() const { return mAnchor; }
    double GetAngle() const { return mAngle; }
    float GetOriginX() const { return mOriginX; }
    float GetOriginY() const { return mOriginY; }
    const ASFixedRect& GetTextBox() const { return mTextBox; }
    const ASFixedRect& GetClipBox() const { return mClipBox; }
    bool GetWrap() const { return mWrap != 0; }

private:
    // Makes the font object from mFontName when there is none; false when it cannot be had.
    bool EnsureStampFont();
    // Build and the measures with the embedded fonts.
    void BuildEmbedded(TString& outContent, const char* inText, int32_t inLength);
    double EmbeddedWidth(const char* inText, int32_t inLength);
    double CapHeight();
    double Leading();
    // Shared by both builds: the clip, the colour operators, and the origin moved
    // from the anchor to the first baseline.
    void AppendClip(std::string& ioOut) const;
    void AppendColor(std::string& ioOut) const;
    void AnchorOrigin(double inCos, double inSin, float& ioX, float& ioY);
    void AppendColorAndMatrix(std::string& ioOut, const char* inText, int32_t inLength, double& outWidth,
                              int32_t& outCount);

    PDDoc mDoc;
    PDPage mPage;
    std::unique_ptr<TStampFont> mStampFont;
    int32_t mFontSize;
    int32_t mJustify;
    int32_t mAnchor;
    float mGrayLevel;
    uint16_t mUseGray;
    int16_t mRed;
    int16_t mBlue;
    int16_t mGreen;
    double mAngle;
    float mOriginX;
    float mOriginY;
    ASFixedRect mClipBox;
    ASFixedRect mTextBox;
    char mFontName[128];
    int32_t mTextMode;
    uint16_t mWrap;
    TEmbeddedFontSet* mFonts;
    std::unique_ptr<TFontRequest> mRequest;
    char32_t mMissing;
    TTextExtent* mExtent = nullptr;
};
