/*
 * Turns one UTF-8 line into runs of placed glyphs, each run from one font, in the order they stand
 * on the page. A constructor fills a list of font sources, best first. Shape then decodes the
 * text, gives each character a source and a script, splits the line by direction and again by font
 * and script, and has HarfBuzz shape each piece. Faces are loaded when first needed and the choice
 * for a character is remembered, so later lines cost less. A character that cannot be drawn stops
 * the work and leaves a line without runs.
 */
#include "stamp/tlineshaper.h"

#include <algorithm>
#include <map>

#include "stamp/tfontfinder.h"
#include "stamp/tfontlibs.h"

namespace {

// Format characters are in the list because the zero width joiner and non-joiner, U+200D and
// U+200C, belong to that category.
bool IsMarkOrJoiner(hb_unicode_general_category_t inCategory)
{
    return inCategory == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           inCategory == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           inCategory == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           inCategory == HB_UNICODE_GENERAL_CATEGORY_FORMAT;
}

// Characters that draw nothing: shaping hides them, so no font need hold them.
bool IsDefaultIgnorable(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE0FFF);
}

}  // namespace

// Does not fail: a malformed sequence becomes U+FFFD and decoding goes on behind it, so text that
// is not empty gives at least one character.
std::u32string DecodeUtf8(std::string_view inUtf8)
{
    std::u32string theText;
    theText.reserve(inUtf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(inUtf8.data());
    const auto* theEnd = p + inUtf8.size();
    while (p < theEnd) {
        const unsigned char c = *p;
        int theCount = 0;
        char32_t theValue = 0;
        // The smallest value a sequence of this length may hold. C0 80 decodes to 0, which is
        // below 0x80, so this overlong form is refused.
        char32_t theMin = 0;
        if (c < 0x80) {
            theText += c;
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            theCount = 1; theValue = c & 0x1F; theMin = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            theCount = 2; theValue = c & 0x0F; theMin = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            theCount = 3; theValue = c & 0x07; theMin = 0x10000;
        } else {
            theText += U'\uFFFD';
            ++p;
            continue;
        }
        // Ends as the number of bytes that belong together. For E6 97 at the end of the text it
        // stops at 2, not above theCount, so the pair becomes one U+FFFD.
        int i = 1;
        for (; i <= theCount && p + i < theEnd && (p[i] & 0xC0) == 0x80; ++i) theValue = (theValue << 6) | (p[i] & 0x3F);
        if (i <= theCount || theValue < theMin || theValue > 0x10FFFF || (theValue >= 0xD800 && theValue <= 0xDFFF)) {
            theText += U'\uFFFD';
            p += i;  // the lead byte and the continuation bytes that did belong to it
            continue;
        }
        // E6 97 A5 has built up 0x6, 0x197 and then 0x65E5.
        theText += theValue;
        p += theCount + 1;
    }
    return theText;
}

// Writes values as given, with no test for surrogates or numbers above 0x10FFFF; the text
// ShapePiece passes comes from DecodeUtf8, which lets neither through.
void AppendUtf8(std::u32string_view inText, std::string& ioUtf8)
{
    for (char32_t c : inText) {
        if (c < 0x80) {
            ioUtf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            ioUtf8 += static_cast<char>(0xC0 | (c >> 6));
            ioUtf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            ioUtf8 += static_cast<char>(0xE0 | (c >> 12));
            ioUtf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            ioUtf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            ioUtf8 += static_cast<char>(0xF0 | (c >> 18));
            ioUtf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            ioUtf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            ioUtf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

TLineShaper::TLineShaper(const TFontRequest& inRequest)
{
    // The request's own file becomes the first source, so it wins for each character it holds. If
    // it cannot be loaded it is left out of the list and only the reason is kept.
    if (!inRequest.mFontFile.empty()) {
        TSource theFile;
        theFile.mFace = TOpenTypeFace::Load(inRequest.mFontFile, 0);
        // Must be set, because this source has no candidate from which FaceOf could load a face.
        theFile.mTried = true;
        if (theFile.mFace != nullptr)
            mSources.push_back(std::move(theFile));
        else
            mFileProblem = TOpenTypeFace::LastRefusal().empty() ? "not a usable font" : TOpenTypeFace::LastRefusal();
    }
    for (const TFontCandidate& theCandidate : FontCandidatesFor(inRequest.mClass, inRequest.mBold, inRequest.mItalic)) {
        TSource theSource;
        // Points into the list cached for the process, which is not changed once it is built.
        theSource.mCandidate = &theCandidate;
        mSources.push_back(std::move(theSource));
    }
    // Made only when the libraries are there; Shape and the destructor test the pointer before
    // they use it.
    if (fontlib::Loaded()) mBuffer = fontlib::hb_buffer_create();
}

// One face and no fallback: a character it lacks makes the line undrawable. A null face leaves no
// sources, so no line with text can be drawn.
TLineShaper::TLineShaper(std::shared_ptr<TOpenTypeFace> inOnlyFace)
{
    if (inOnlyFace) {
        TSource theSource;
        theSource.mFace = std::move(inOnlyFace);
        theSource.mTried = true;
        mSources.push_back(std::move(theSource));
    }
    if (fontlib::Loaded()) mBuffer = fontlib::hb_buffer_create();
}

TLineShaper::~TLineShaper()
{
    if (mBuffer != nullptr) fontlib::hb_buffer_destroy(mBuffer);
}

// Loads the source's file on first use. mTried is set before the load, so a file that failed is
// not read again and null stays the answer.
TOpenTypeFace* TLineShaper::FaceOf(int32_t inSource)
{
    TSource& theSource = mSources[static_cast<size_t>(inSource)];
    if (!theSource.mTried) {
        theSource.mTried = true;
        theSource.mFace = TOpenTypeFace::Load(theSource.mCandidate->mPath, theSource.mCandidate->mIndex);
    }
    return theSource.mFace.get();
}

// Loads sources in order until one works, so it may read files before any text is shaped.
std::shared_ptr<TOpenTypeFace> TLineShaper::GetPrimaryFace()
{
    for (size_t i = 0; i < mSources.size(); ++i)
        if (FaceOf(static_cast<int32_t>(i)) != nullptr) return mSources[i].mFace;
    return nullptr;
}

// Gives the index of the first source that holds the character, or -1. Both answers are
// remembered, which is right as long as the source list stays as the constructor filled it.
int32_t TLineShaper::ChooseFont(char32_t inCharacter)
{
    auto theFound = mChoice.find(inCharacter);
    if (theFound != mChoice.end()) return theFound->second;
    int32_t theChoice = -1;
    for (size_t i = 0; i < mSources.size() && theChoice < 0; ++i) {
        const TSource& theSource = mSources[i];
        // fontconfig's character set first: a file is read only when it may help.
        if (theSource.mCandidate != nullptr && !theSource.mTried && !theSource.mCandidate->HasCharacter(inCharacter))
            continue;
        // The face has the last word: a character listed in fontconfig's set must also be found in
        // the font before it is chosen.
        TOpenTypeFace* theFace = FaceOf(static_cast<int32_t>(i));
        if (theFace != nullptr && theFace->HasCharacter(inCharacter)) theChoice = static_cast<int32_t>(i);
    }
    mChoice.emplace(inCharacter, theChoice);
    return theChoice;
}

// Ends in one of two states: every character covered by runs, or mMissing set and no runs. Empty
// text gives no runs and nothing missing.
void TLineShaper::Shape(std::string_view inUtf8, TFaceLine& outLine)
{
    outLine = TFaceLine();
    outLine.mLogical = DecodeUtf8(inUtf8);
    const std::u32string& theText = outLine.mLogical;
    const size_t theCount = theText.size();
    if (theCount == 0) return;
    // Without the font libraries no face was loaded: nothing can be drawn.
    if (mBuffer == nullptr) {
        outLine.mMissing = theText[0];
        return;
    }

    // A font and a script for every character, in logical order.
    hb_unicode_funcs_t* theUnicode = fontlib::hb_unicode_funcs_get_default();
    std::vector<int32_t> theFont(theCount, -1);
    std::vector<hb_script_t> theScript(theCount, HB_SCRIPT_COMMON);
    for (size_t i = 0; i < theCount; ++i) {
        const char32_t c = theText[i];
        const hb_unicode_general_category_t theCategory = fontlib::hb_unicode_general_category(theUnicode, c);
        theScript[i] = fontlib::hb_unicode_script(theUnicode, c);
        const int32_t thePrevious = i > 0 ? theFont[i - 1] : -1;
        // Marks and joiners shape with their base; spaces and punctuation stay in the
        // font of the text around them when it has them, so runs are not cut for them.
        const bool theFollows = IsMarkOrJoiner(theCategory) || theScript[i] == HB_SCRIPT_COMMON ||
                                theScript[i] == HB_SCRIPT_INHERITED;
        // FaceOf cannot give null here, since an index that is not negative came from ChooseFont,
        // which picks only loaded faces. In "a, b" the comma and the blank are of common script,
        // so they keep the font of 'a' if it has them.
        if (thePrevious >= 0 && theFollows && (FaceOf(thePrevious)->HasCharacter(c) || IsDefaultIgnorable(c))) {
            theFont[i] = thePrevious;
            continue;
        }
        theFont[i] = ChooseFont(c);
        if (theFont[i] < 0 && IsDefaultIgnorable(c)) theFont[i] = thePrevious;  // may stay -1: fixed below
        if (theFont[i] < 0 && !IsDefaultIgnorable(c)) {
            outLine.mMissing = c;
            return;
        }
    }
    // Leading ignorables take the font of what follows; a line of nothing else, the first font.
    for (size_t i = theCount; i-- > 0;)
        if (theFont[i] < 0) theFont[i] = i + 1 < theCount ? theFont[i + 1] : -1;
    // An index still negative here means that the line holds nothing but ignorable characters.
    // FaceOf(0) is also what loads the first face, which ShapePiece later takes without loading
    // it.
    for (int32_t& f : theFont)
        if (f < 0) {
            if (mSources.empty() || FaceOf(0) == nullptr) {
                outLine.mMissing = theText[0];
                return;
            }
            f = 0;
        }
    // Common and inherited characters belong to the script around them.
    for (size_t i = 1; i < theCount; ++i)
        if (theScript[i] == HB_SCRIPT_COMMON || theScript[i] == HB_SCRIPT_INHERITED) theScript[i] = theScript[i - 1];
    // After the forward pass only a stretch at the start of the line can still be common or
    // inherited; it takes the script that follows. "1 a" becomes Latin throughout, while a line of
    // digits alone stays common.
    for (size_t i = theCount - 1; i-- > 0;)
        if (theScript[i] == HB_SCRIPT_COMMON || theScript[i] == HB_SCRIPT_INHERITED) theScript[i] = theScript[i + 1];

    // Directional runs. ICU counts in UTF-16 units; map them back to characters.
    std::u16string theUtf16;
    // The character index for each UTF-16 unit; both halves of a surrogate pair give the same one.
    // U+1F600 followed by 'a' gives 0, 0, 1 and the closing entry 2.
    std::vector<size_t> theCharOfUnit;
    theUtf16.reserve(theCount);
    for (size_t i = 0; i < theCount; ++i) {
        char32_t c = theText[i];
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: its upper bits 0x3D make 0xD83D, its lower ten bits 0x200
            // make 0xDE00.
            c -= 0x10000;
            theUtf16 += static_cast<char16_t>(0xD800 + (c >> 10));
            theUtf16 += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            theCharOfUnit.push_back(i);
            theCharOfUnit.push_back(i);
        } else {
            theUtf16 += static_cast<char16_t>(c);
            theCharOfUnit.push_back(i);
        }
    }
    // A run that reaches the end of the text looks up the unit after the last one, so that place
    // needs an entry too.
    theCharOfUnit.push_back(theCount);

    struct TBidiRun {
        size_t mStart;
        size_t mEnd;
        bool mRightToLeft;
    };
    std::vector<TBidiRun> theRuns;
    UErrorCode theStatus = U_ZERO_ERROR;
    UBiDi* theBidi = fontlib::ubidi_openSized(static_cast<int32_t>(theUtf16.size()), 0, &theStatus);
    // The line's base direction comes from its first strongly directional character, and is left
    // to right when there is none.
    if (U_SUCCESS(theStatus))
        fontlib::ubidi_setPara(theBidi, reinterpret_cast<const UChar*>(theUtf16.data()), static_cast<int32_t>(theUtf16.size()),
                      UBIDI_DEFAULT_LTR, nullptr, &theStatus);
    const int32_t theRunCount = U_SUCCESS(theStatus) ? fontlib::ubidi_countRuns(theBidi, &theStatus) : 0;
    if (U_SUCCESS(theStatus) && theRunCount > 0) {
        // ICU numbers visual runs from left to right, so theRuns is in page order, while each
        // start and length still refer to the logical text.
        for (int32_t r = 0; r < theRunCount; ++r) {
            int32_t theStart = 0;
            int32_t theLength = 0;
            const UBiDiDirection theDirection = fontlib::ubidi_getVisualRun(theBidi, r, &theStart, &theLength);
            theRuns.push_back({theCharOfUnit[static_cast<size_t>(theStart)],
                               theCharOfUnit[static_cast<size_t>(theStart + theLength)], theDirection == UBIDI_RTL});
        }
    } else {
        // If ICU fails, the line is still shaped, as a single left-to-right run.
        theRuns.push_back({0, theCount, false});
    }
    if (theBidi != nullptr) fontlib::ubidi_close(theBidi);

    // Each directional run in pieces of one font and one script; the pieces of a
    // right-to-left run are placed right to left.
    for (const TBidiRun& theRun : theRuns) {
        std::vector<std::pair<size_t, size_t>> thePieces;
        size_t theStart = theRun.mStart;
        for (size_t i = theRun.mStart + 1; i <= theRun.mEnd; ++i) {
            // The end test comes first: it closes the last piece, and it keeps theFont and
            // theScript from being read past their end when the run ends the line.
            if (i == theRun.mEnd || theFont[i] != theFont[theStart] || theScript[i] != theScript[theStart]) {
                thePieces.emplace_back(theStart, i);
                theStart = i;
            }
        }
        // The piece that is read first stands furthest right. Only the pieces are turned here;
        // HarfBuzz already gives the glyphs inside each one from left to right.
        if (theRun.mRightToLeft) std::reverse(thePieces.begin(), thePieces.end());
        for (const auto& thePiece : thePieces) {
            ShapePiece(theText, thePiece.first, thePiece.second, theFont[thePiece.first], theRun.mRightToLeft,
                       theScript[thePiece.first], outLine);
            if (outLine.mMissing != 0) {
                // Pieces before this one may have added runs; a line with a missing character must
                // not keep them.
                outLine.mRuns.clear();
                outLine.mAdvance = 0;
                return;
            }
        }
    }
}

// Shapes the characters from inStart up to but not including inEnd and adds one run to ioLine, or
// sets mMissing and adds none. The source's face must be loaded already, which Shape ensures when
// it picks the fonts.
void TLineShaper::ShapePiece(const std::u32string& inText, size_t inStart, size_t inEnd, int32_t inSource,
                             bool inRightToLeft, uint32_t inScript, TFaceLine& ioLine)
{
    const std::shared_ptr<TOpenTypeFace>& theFace = mSources[static_cast<size_t>(inSource)].mFace;
    fontlib::hb_buffer_clear_contents(mBuffer);
    // The whole line as context, so joining and contextual forms see their neighbours
    // across a change of font.
    fontlib::hb_buffer_add_utf32(mBuffer, reinterpret_cast<const uint32_t*>(inText.data()), static_cast<int>(inText.size()),
                        static_cast<unsigned>(inStart), static_cast<int>(inEnd - inStart));
    fontlib::hb_buffer_set_direction(mBuffer, inRightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    fontlib::hb_buffer_set_script(mBuffer, static_cast<hb_script_t>(inScript));
    // No language: the text's language is not known, and the process locale must not
    // change the glyphs (the same run gives the same bytes on every machine).
    fontlib::hb_buffer_set_language(mBuffer, HB_LANGUAGE_INVALID);
    fontlib::hb_shape(theFace->GetHBFont(), mBuffer, nullptr, 0);

    unsigned theGlyphCount = 0;
    // Clusters count from the start of the whole text, not of the piece, so they index inText
    // directly.
    const hb_glyph_info_t* theInfos = fontlib::hb_buffer_get_glyph_infos(mBuffer, &theGlyphCount);
    const hb_glyph_position_t* thePositions = fontlib::hb_buffer_get_glyph_positions(mBuffer, &theGlyphCount);

    TFaceRun theRun;
    theRun.mFace = theFace;
    theRun.mRightToLeft = inRightToLeft;
    AppendUtf8(std::u32string_view(inText).substr(inStart, inEnd - inStart), theRun.mText);
    // Where each cluster's text ends: at the next larger cluster start of the piece.
    std::vector<uint32_t> theStarts;
    for (unsigned i = 0; i < theGlyphCount; ++i) theStarts.push_back(theInfos[i].cluster);
    // Clusters fall in a right-to-left run, and several glyphs may share one, so the starts need
    // sorting and their duplicates removed before they can be searched.
    std::sort(theStarts.begin(), theStarts.end());
    theStarts.erase(std::unique(theStarts.begin(), theStarts.end()), theStarts.end());

    uint32_t thePreviousCluster = UINT32_MAX;
    for (unsigned i = 0; i < theGlyphCount; ++i) {
        const uint32_t theCluster = theInfos[i].cluster;
        // Glyph 0 is the font's "not defined" glyph: shaping found nothing to draw even though a
        // font was chosen. The cluster's first character is the one reported.
        if (theInfos[i].codepoint == 0 && !IsDefaultIgnorable(inText[theCluster])) {
            ioLine.mMissing = inText[theCluster];
            return;
        }
        TPlacedGlyph theGlyph;
        theGlyph.mGlyph = static_cast<uint16_t>(theInfos[i].codepoint);
        theGlyph.mAdvance = theFace->ToThousandths(thePositions[i].x_advance);
        theGlyph.mXOffset = theFace->ToThousandths(thePositions[i].x_offset);
        theGlyph.mYOffset = theFace->ToThousandths(thePositions[i].y_offset);
        // Sums the converted advances, so the run's width is exactly that of the glyphs it holds,
        // rounding included.
        theRun.mAdvance += theGlyph.mAdvance;
        theRun.mGlyphs.push_back(theGlyph);
        std::u32string theGlyphText;
        // Only the first glyph of a cluster carries its text and the others get an empty string,
        // so a base and its mark are not read twice. mGlyphText thus keeps one entry per glyph.
        if (theCluster != thePreviousCluster) {
            // With starts 0, 2 and 3, cluster 0 covers characters 0 and 1, as an "fi" ligature
            // would; the last cluster runs to inEnd.
            auto theNext = std::upper_bound(theStarts.begin(), theStarts.end(), theCluster);
            const size_t theEnd = theNext == theStarts.end() ? inEnd : *theNext;
            theGlyphText = inText.substr(theCluster, theEnd - theCluster);
            // Text extraction reads a right-to-left run from the glyphs placed left to
            // right and then turns it around, character by character; a cluster of
            // several characters must be stored backwards to come out forwards.
            if (inRightToLeft) std::reverse(theGlyphText.begin(), theGlyphText.end());
        }
        thePreviousCluster = theCluster;
        theRun.mGlyphText.push_back(std::move(theGlyphText));
    }
    // Reached only when no glyph was missing. Shape calls in visual order, so adding at the end
    // keeps the runs in that order.
    ioLine.mAdvance += theRun.mAdvance;
    ioLine.mRuns.push_back(std::move(theRun));
}
