// The embedded fonts of one stamping run over one document. A run (the file-level
// run, a single item's run) opens a TTextFontRun; text that the standard fonts
// cannot draw asks it for the run's font set, made on first need, so every page and
// item of the run shares one subset per font. The outermost run of a document
// finishes the set when it ends: the fonts are subset to what the run drew and
// written once. Siblings: TEmbeddedFontSet (the fonts themselves), tstamprender
// (where text chooses its font).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/sdk/astypes.h"

class TEmbeddedFontSet;

class TTextFontRun {
public:
    explicit TTextFontRun(PDDoc inDoc);
    TTextFontRun(const TTextFontRun&) = delete;
    TTextFontRun& operator=(const TTextFontRun&) = delete;
    // A run that ends early (a host error, a refused character) still finishes the
    // fonts of the pages it stamped, quietly.
    ~TTextFontRun();

    // The normal end of the run: the outermost run writes its fonts; host errors
    // are raised. An inner run does nothing.
    void Finish();

    // The font set of the innermost open run of inDoc, made on first call; null
    // when no run of that document is open.
    static TEmbeddedFontSet* FontsFor(PDDoc inDoc);
    // Whether a run of inDoc is open (nothing is made).
    static bool IsOpen(PDDoc inDoc);

    // The widths and metrics of a font dictionary as the host gives them, asked
    // once per run: every page of a run draws with the same few fonts, and nothing
    // changes a font dictionary meanwhile. Null when no run of inDoc is open;
    // otherwise the run's record for inFontDict, outIsNew telling that it is still
    // to be filled.
    struct TMeasures {
        int16_t mWidths[256];
        int16_t mCapHeight;
        int16_t mAscent;
        int16_t mDescent;
    };
    static TMeasures* MeasuresFor(PDDoc inDoc, CosObj inFontDict, bool& outIsNew);

    // What the font lookup (tstampfont.cpp) keeps for the whole run: its walk
    // procedures and what it learnt of each page. Null when no run of inDoc is open;
    // otherwise the run's slot, empty until the lookup fills it.
    static std::shared_ptr<void>* FontLookupFor(PDDoc inDoc);

private:
    static TTextFontRun* OwnerFor(PDDoc inDoc);

    PDDoc mDoc;
    TTextFontRun* mOuter;
    std::unique_ptr<TEmbeddedFontSet> mFonts;
    std::vector<std::pair<CosObj, std::unique_ptr<TMeasures>>> mMeasures;
    std::shared_ptr<void> mFontLookup;
};

// Whether a document's text in a standard font is drawn with that font's embedded
// stand-in face instead of the non-embedded standard font, whatever its
// characters: for documents that must carry every font they use (PDF/A).
void SetEmbedStandardFonts(PDDoc inDoc, bool inEmbed);
bool EmbedsStandardFonts(PDDoc inDoc);
