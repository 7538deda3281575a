// A Type 1 font read from a PFB font program and the PFM metrics file beside it,
// embedded into a document as a font dictionary with widths, a descriptor and the
// program. The files come from outside: every offset and length read from them is
// checked against the file's size before it is used.
#pragma once

#include <cstdint>
#include <string>

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

// Results of the readers.
enum : int32_t {
    kType1Ok = 0,
    kType1CannotOpen = 1,          // also: any failure of the metrics file
    kType1NoSegmentMarker = 2,     // a segment does not begin with 0x80
    kType1WrongSegmentType = 3,    // segments must be ASCII, binary, ASCII
    kType1ShortSegment1 = 4,       // a segment's data is shorter than its stated length
    kType1ShortSegment2 = 5,
    kType1ShortSegment3 = 6,
    kType1ProgramTooLarge = 7,     // the font program is over kType1MaxProgram bytes
    kType1BadFontName = 8,         // no font name, over kType1MaxFontName bytes, or not usable as a name
    kType1NotPFB = -1              // GetFontName on a path that is not a PFB file
};

inline constexpr int32_t kType1MaxProgram = 16 * 1024 * 1024;
inline constexpr int32_t kType1MaxFontName = 103;

class TType1Font {
public:
    TType1Font(const TString& inDisplayName, const TString& inFontFile);
    TType1Font(const TType1Font&) = delete;
    TType1Font& operator=(const TType1Font&) = delete;
    virtual ~TType1Font();

    // Loads the font when the path is a PFB file (else answers kType1NotPFB without
    // loading) and hands out the font's PostScript name (empty when nothing was read).
    int32_t GetFontName(TString& outName);
    // Reads the metrics (the path with ".pfm" for its extension), then the program.
    int32_t Load(const char* inPath);
    int32_t ReadPFM(const char* inMetricsPath);
    int32_t ReadPFB(const char* inPath);
    // Builds the embedded font in the document; answers 0 or the host's error code
    // (what was built so far stays in the document).
    ASErrorCode BuildFontDict(PDDoc inDoc, CosObj& outFontDict);

    bool IsPFB() const { return mIsPFB; }
    bool IsAFM() const { return mIsAFM; }
    const TString& GetLoadedName() const { return mFontName; }
    // Why the last load failed, in words that follow "cannot be used: ".
    const TString& GetFailure() const { return mFailure; }
    int16_t GetAscent() const { return mAscent; }
    int16_t GetCapHeight() const { return mCapHeight; }
    int16_t GetXHeight() const { return mXHeight; }
    int16_t GetDescent() const { return mDescent; }
    int16_t GetItalicAngle() const { return mItalicAngle; }
    const int32_t* GetBBox() const { return mBBox; }
    int32_t GetFirstChar() const { return mFirstChar; }
    int32_t GetLastChar() const { return mLastChar; }
    int32_t GetNumWidths() const { return mNumWidths; }
    uint16_t GetWidth(int32_t inIndex) const { return mWidths[inIndex]; }
    int32_t GetLength1() const { return mLength1; }
    int32_t GetLength2() const { return mLength2; }
    int32_t GetLength3() const { return mLength3; }
    int32_t GetTotalLength() const { return mTotalLength; }
    const char* GetFontProgram() const { return mFontProgram; }

private:
    void FreeProgram();
    int32_t Fail(int32_t inResult, const std::string& inWhy);

    TString mDisplayName;
    TString mFontFile;
    bool mIsPFB;
    bool mIsAFM;
    TString mFontName;
    TString mFailure;
    int16_t mAscent;
    int16_t mCapHeight;
    int16_t mXHeight;
    int16_t mDescent;
    int16_t mItalicAngle;
    int16_t mStemV;
    int32_t mBBox[4];
    int32_t mFirstChar;
    int32_t mLastChar;
    int32_t mNumWidths;
    uint16_t mWidths[256];
    char* mFontProgram;
    int32_t mLength1;
    int32_t mLength2;
    int32_t mLength3;
    int32_t mTotalLength;
};

// The metrics path of a font program: its extension replaced by ".pfm" (or ".pfm"
// appended when the file name has none); false when the path is too long.
bool MetricsPathFor(const char* inFontPath, TString& outMetricsPath);
