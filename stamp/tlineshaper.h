// Shaping one logical line of text for a font request: the line is split into
// directional runs (ICU's bidi algorithm), each character is given the first font
// of the request that holds it (marks and joiners stay with their base), and each
// piece of one font, script and direction is shaped with HarfBuzz. The result is in
// visual order with, for every glyph, the text it stands for. Host-free: the font
// objects of a document are TEmbeddedFontSet's (tembeddedfontset.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stamp/tembeddedfontset.h"
#include "stamp/topentypeface.h"

struct TFontCandidate;
struct hb_buffer_t;

// One run of glyphs of one face, before it belongs to a document.
struct TFaceRun {
    std::shared_ptr<TOpenTypeFace> mFace;
    std::vector<TPlacedGlyph> mGlyphs;        // visual order
    std::vector<std::u32string> mGlyphText;   // per glyph: its cluster's text on the cluster's
                                              // first glyph, empty on the others
    std::string mText;                        // logical UTF-8 text of the run
    bool mRightToLeft = false;
    int32_t mAdvance = 0;
};

struct TFaceLine {
    std::vector<TFaceRun> mRuns;              // visual order
    std::u32string mLogical;                  // the line's characters
    int32_t mAdvance = 0;
    char32_t mMissing = 0;
};

class TLineShaper {
public:
    // The request's font file first, then fontconfig's fonts for its style.
    explicit TLineShaper(const TFontRequest& inRequest);
    // One face and nothing else.
    explicit TLineShaper(std::shared_ptr<TOpenTypeFace> inOnlyFace);
    TLineShaper(const TLineShaper&) = delete;
    TLineShaper& operator=(const TLineShaper&) = delete;
    ~TLineShaper();

    // The first face that can be used (the file, else the best match); may be null.
    std::shared_ptr<TOpenTypeFace> GetPrimaryFace();
    // False when the request named a font file that could not be used.
    bool FontFileUsable() const { return mFileProblem.empty(); }
    // Why not, in a few words.
    const std::string& GetFontFileProblem() const { return mFileProblem; }

    void Shape(std::string_view inUtf8, TFaceLine& outLine);

private:
    struct TSource {
        std::shared_ptr<TOpenTypeFace> mFace;
        const TFontCandidate* mCandidate = nullptr;
        bool mTried = false;
    };
    // The source index of the first font holding the character, -1 when none.
    int32_t ChooseFont(char32_t inCharacter);
    TOpenTypeFace* FaceOf(int32_t inSource);
    void ShapePiece(const std::u32string& inText, size_t inStart, size_t inEnd, int32_t inSource, bool inRightToLeft,
                    uint32_t inScript, TFaceLine& ioLine);

    std::vector<TSource> mSources;
    std::unordered_map<char32_t, int32_t> mChoice;
    hb_buffer_t* mBuffer = nullptr;
    std::string mFileProblem;
};

// UTF-8 to characters; a malformed sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view inUtf8);
void AppendUtf8(std::u32string_view inText, std::string& ioUtf8);
