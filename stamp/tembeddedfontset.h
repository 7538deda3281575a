// Text in any script drawn with embedded OpenType fonts: the font engine of the text
// stamps. One TEmbeddedFontSet serves one document for one stamping run: it shapes
// each logical UTF-8 line (bidi, ligatures, marks, joining, reordering), picks the
// fonts that can draw it (the item's own font file first, then fontconfig's matches
// for the item's style, per character), hands out one indirect Type0 font dictionary
// per font for every page of the run, and at the run's end writes each font once,
// subset to the glyphs the whole run drew, with its widths and a ToUnicode map.
//
// Everything reaches the document through the host's Cos and PD tables. The font
// files themselves (TOpenTypeFace, topentypeface.h) are loaded once per process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/sdk/astypes.h"
#include "stamp/topentypeface.h"  // TFontMetrics

// The style class of a text item's font, from its standard font name.
enum TFontClass : int32_t { kFontClassSans = 0, kFontClassSerif = 1, kFontClassMono = 2 };

// What an item asks of the engine.
struct TFontRequest {
    int32_t mClass = kFontClassSans;
    bool mBold = false;
    bool mItalic = false;
    // An OpenType font file (.ttf, .otf, .ttc) to try before any other font; empty
    // for none. A file that cannot be read as a font is passed over.
    std::string mFontFile;

    bool operator==(const TFontRequest&) const = default;
    auto operator<=>(const TFontRequest&) const = default;
};

// The request for a standard font name: Helvetica... sans, Times... serif, Courier...
// mono, "Bold"/"Oblique"/"Italic" in the name set the style; any other name is sans.
// inFontFile is kept only when IsOpenTypeFontPath says it is an OpenType file.
TFontRequest FontRequestForStandardFont(const char* inPostScriptName, const char* inFontFile = nullptr);

// True when the path ends in .ttf, .otf or .ttc (any case).
bool IsOpenTypeFontPath(const char* inPath);

// The file of the metric-compatible font that stands in for a standard font when it
// must be embedded (Liberation Sans, Serif, Mono for Helvetica, Times, Courier, in
// their bold and italic styles); empty when there is none (Symbol, ZapfDingbats,
// unless fontconfig names a font that really covers them, or a name not standard).
std::string FindStandardFontReplacement(const char* inPostScriptName);

// "U+65E5 (日)": how a refusal names a character.
std::string DescribeCharacter(char32_t inCharacter);

// One glyph as shaping placed it, in thousandths of the text size.
struct TPlacedGlyph {
    uint16_t mGlyph = 0;      // glyph id = CID (Identity-H, CIDToGIDMap Identity)
    int32_t mAdvance = 0;     // shaped advance
    int32_t mXOffset = 0;     // mark and kerning offsets from shaping
    int32_t mYOffset = 0;
};

// Glyphs of one font, in visual order (left to right on the page).
struct TGlyphRun {
    int32_t mFont = -1;             // the set's font index
    CosObj mFontDict{};             // its indirect Type0 dictionary (same for every page)
    std::vector<TPlacedGlyph> mGlyphs;
    std::string mText;              // the logical UTF-8 text these glyphs draw
    bool mRightToLeft = false;
    int32_t mAdvance = 0;           // sum of the shaped advances
    bool mNeedsActualText = false;  // its glyph-to-text pairs alone do not give mText back
};

// One shaped line.
struct TShapedLine {
    std::vector<TGlyphRun> mRuns;   // visual order
    int32_t mAdvance = 0;           // width in thousandths of the text size
    TFontMetrics mMetrics;          // the largest ascent, descent, cap height of its fonts
    char32_t mMissing = 0;          // the first character no font can draw; 0 when none
    bool mNeedsActualText = false;  // some run's glyph-to-text pairs do not give its text back

    bool IsDrawable() const { return mMissing == 0; }
    // Width in points at a text size.
    double Width(double inSize) const { return mAdvance * inSize / 1000.0; }
};

class TEmbeddedFontSet {
public:
    explicit TEmbeddedFontSet(PDDoc inDoc);
    TEmbeddedFontSet(const TEmbeddedFontSet&) = delete;
    TEmbeddedFontSet& operator=(const TEmbeddedFontSet&) = delete;
    // Finishes the fonts when Finish was not called (errors then stay quiet), so a run
    // that ends early still leaves complete fonts behind the pages it stamped.
    virtual ~TEmbeddedFontSet();

    // Shapes one logical line (no line breaks) of valid UTF-8. The result stays valid
    // for the set's life; an identical line of the same request is shaped once. A line
    // with a character no font can draw has no runs and names it in mMissing; nothing
    // is then added to the document. Empty text gives an empty, drawable line.
    const TShapedLine& ShapeLine(const TFontRequest& inRequest, std::string_view inUtf8);

    // Why the request's font file cannot be used ("not a font", "not a regular file",
    // ...); empty when it can or when the request names none. A line of such a request
    // is drawn with the other fonts.
    std::string GetFontFileProblem(const TFontRequest& inRequest);

    // Metrics of the first font the request draws with (its file, else the best match
    // of its style); zeros when no font at all is found.
    TFontMetrics GetMetrics(const TFontRequest& inRequest);

    // Adds the fonts of the line to the page's /Resources /Font (one resource name per
    // font, the same on every page unless the page already uses that name for another
    // font) and appends the operators that draw the line from the current text
    // position at inSize: "/NewFont:3 12 Tf [<0003001A> -12 <0042>] TJ" per run, the
    // adjustments making each glyph land where shaping put it, vertical offsets as
    // "Ts", and a run's logical text as ActualText around it when it needs that.
    // The caller writes BT, the position, colour and text mode around it.
    void AppendShowLine(PDPage inPage, const TShapedLine& inLine, double inSize, std::string& ioContent);

    // Writes every font the run used: the font program subset to the glyphs drawn on all
    // pages (FontFile2 for TrueType outlines, FontFile3/CIDFontType0C for CFF), /W, the
    // descriptor, the subset tag on BaseFont, CIDSet and the ToUnicode CMap. A later
    // call writes again only the fonts that drew new glyphs since (so a line drawn after
    // Finish is never left without its glyphs). Host errors are raised. False when a
    // font could not be subset: it is then written without its program (viewers
    // substitute a font).
    bool Finish();

    // Number of fonts the set has made dictionaries for (for tests and notices).
    int32_t GetNumFonts() const;
    // The BaseFont of a font of the set, with its subset tag once finished.
    std::string GetBaseFont(int32_t inFont) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> mImpl;
};
