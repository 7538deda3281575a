// One OpenType font (TrueType or CFF outlines) as the font engine uses it: read from
// a file once per process, checked by FreeType before anything else touches it, and
// asked for coverage, advances, metrics and a subset of its glyphs. Nothing here
// knows the host or PDF; TEmbeddedFontSet (tembeddedfontset.h) puts faces into
// documents and TLineShaper (tlineshaper.h) shapes text with them.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

struct hb_face_t;
struct hb_font_t;

// Measures of a font in thousandths of the text size.
struct TFontMetrics {
    int32_t mAscent = 0;      // above the baseline, > 0
    int32_t mDescent = 0;     // below the baseline, < 0
    int32_t mCapHeight = 0;
};

class TOpenTypeFace {
public:
    // The face inIndex of the file, loaded on first use and kept for the process;
    // nullptr when the file cannot be read or is not a usable font (every later ask
    // answers the same without reading again).
    static std::shared_ptr<TOpenTypeFace> Load(const std::string& inPath, uint32_t inIndex);
    // A face over bytes held by the face itself, not cached; nullptr when refused.
    static std::shared_ptr<TOpenTypeFace> FromBytes(std::string inBytes, uint32_t inIndex);

    // Why the last Load or FromBytes of this thread refused a font ("not a font", ...).
    static const std::string& LastRefusal();

    TOpenTypeFace(const TOpenTypeFace&) = delete;
    TOpenTypeFace& operator=(const TOpenTypeFace&) = delete;
    ~TOpenTypeFace();

    bool HasCharacter(char32_t inCharacter) const;
    bool IsCFF() const { return mIsCFF; }
    bool IsFixedPitch() const { return mFixedPitch; }
    bool IsItalic() const { return mItalicAngle != 0 || mItalicStyle; }
    uint32_t GetNumGlyphs() const { return mNumGlyphs; }
    int32_t GetUnitsPerEm() const { return mUnitsPerEm; }
    // The PostScript name, with anything a PDF name cannot hold left out.
    const std::string& GetPostScriptName() const { return mPostScriptName; }
    const std::string& GetPath() const { return mPath; }

    // The shaping font, scaled in font units; owned by the face.
    hb_font_t* GetHBFont() const { return mFont; }

    // Thousandths of the em.
    TFontMetrics GetMetrics() const { return mMetrics; }
    int32_t GetAdvance1000(uint32_t inGlyph) const;
    int32_t ToThousandths(int32_t inFontUnits) const;
    const int32_t* GetBBox1000() const { return mBBox; }      // llx lly urx ury
    int32_t GetItalicAngle() const { return mItalicAngle; }   // degrees
    int32_t GetStemV() const { return mStemV; }

    // The font program of a subset keeping glyph ids: a TrueType font file for
    // TrueType outlines, the bare CFF table for CFF outlines. Glyph 0 is always
    // kept. False when the subsetter fails.
    bool Subset(const std::set<uint16_t>& inGlyphs, std::string& outProgram) const;

private:
    TOpenTypeFace() = default;
    static std::shared_ptr<TOpenTypeFace> Make(std::string inBytes, uint32_t inIndex, const std::string& inPath);

    std::string mBytes;       // the whole file; the faces below point into it
    std::string mPath;
    hb_face_t* mFace = nullptr;
    hb_font_t* mFont = nullptr;
    bool mIsCFF = false;
    bool mFixedPitch = false;
    bool mItalicStyle = false;
    uint32_t mNumGlyphs = 0;
    int32_t mUnitsPerEm = 1000;
    std::string mPostScriptName;
    TFontMetrics mMetrics;
    int32_t mBBox[4] = {0, 0, 0, 0};
    int32_t mItalicAngle = 0;
    int32_t mStemV = 80;
};
