// Shaping as the pages need it: joining, ligatures, reordering, direction, fallback
// across fonts, characters no font has; and the text helpers around it.
#include "stamp/tlineshaper.h"

#include <gtest/gtest.h>

#include "stamp/tfontfinder.h"
#include "stamp/tfontlibs.h"
#include "tests/fonts/fonttesthelp.h"

using namespace fonttest;

namespace {

TFontRequest FileRequest(const char* inPath)
{
    TFontRequest theRequest;
    theRequest.mFontFile = inPath;
    return theRequest;
}

// Runs and the glyphs within them are in visual order, so the joined list reads from left to
// right, and front() is the leftmost glyph even in Arabic.
std::vector<uint16_t> Glyphs(const TFaceLine& inLine)
{
    std::vector<uint16_t> theGlyphs;
    for (const TFaceRun& theRun : inLine.mRuns)
        for (const TPlacedGlyph& theGlyph : theRun.mGlyphs) theGlyphs.push_back(theGlyph.mGlyph);
    return theGlyphs;
}

// Looks the character up in the font's character map without any shaping, so the tests can tell a
// substituted or moved glyph from the plain one. The result is 0 if the font lacks the character.
// OpenType glyph numbers fit in 16 bits, so the cast loses nothing.
uint16_t NominalGlyph(const TOpenTypeFace& inFace, char32_t inCharacter)
{
    hb_codepoint_t theGlyph = 0;
    fontlib::hb_font_get_nominal_glyph(inFace.GetHBFont(), inCharacter, &theGlyph);
    return static_cast<uint16_t>(theGlyph);
}

}  // namespace

// Uses the same letter three times, so differences between the glyphs can come only from the
// position in the word.
TEST(LineShaper, ArabicJoinsAndRunsRightToLeft)
{
    TLineShaper theShaper(FileRequest(kDejaVuSans));
    std::shared_ptr<TOpenTypeFace> theFace = theShaper.GetPrimaryFace();
    TFaceLine theLine;
    theShaper.Shape("\u0628\u0628\u0628", theLine);  // beh beh beh: initial, medial, final
    ASSERT_EQ(theLine.mMissing, 0U);
    ASSERT_EQ(theLine.mRuns.size(), 1U);
    EXPECT_TRUE(theLine.mRuns[0].mRightToLeft);
    const std::vector<uint16_t> theGlyphs = Glyphs(theLine);
    ASSERT_EQ(theGlyphs.size(), 3U);
    const uint16_t theIsolated = NominalGlyph(*theFace, U'\u0628');
    // A letter left unjoined would keep its nominal glyph, the isolated form.
    for (uint16_t theGlyph : theGlyphs) EXPECT_NE(theGlyph, theIsolated);
    // Visual order: the leftmost glyph is the final form of the last letter.
    EXPECT_NE(theGlyphs.front(), theGlyphs.back());
    EXPECT_NE(theGlyphs[1], theGlyphs.front());
}

// Text extraction needs each cluster's characters exactly once. The first glyph of the cluster
// carries all of them and the others carry none.
TEST(LineShaper, LigaturesAndClustersReadBackAsTheirCharacters)
{
    const struct {
        const char* mFont;
        const char* mText;
        size_t mGlyphs;            // glyphs shaping must give
        std::u32string mFirstText; // what the glyph holding the first cluster reads as
    } kCases[] = {
        {kDejaVuSans, "\u0644\u0627", 1, U"\u0627\u0644"},   // lam-alef: one glyph, stored reversed (right to left)
        {kCFFFont, "fi", 1, U"fi"},                          // a Latin ligature
        {kDevanagari, "\u0915\u093F", 2, U"\u0915\u093F"},   // ka + i sign: the sign is drawn first
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.mText);
        TLineShaper theShaper(FileRequest(theCase.mFont));
        TFaceLine theLine;
        theShaper.Shape(theCase.mText, theLine);
        ASSERT_EQ(theLine.mMissing, 0U);
        ASSERT_EQ(theLine.mRuns.size(), 1U);
        const TFaceRun& theRun = theLine.mRuns[0];
        // Ends the test before index 0 is read, should shaping give another number of glyphs.
        ASSERT_EQ(theRun.mGlyphs.size(), theCase.mGlyphs);
        EXPECT_EQ(theRun.mGlyphText[0], theCase.mFirstText);
        // For ka with the i sign, glyph 0 reads as both characters and glyph 1 as nothing; text on
        // both would make the syllable come out twice.
        for (size_t i = 1; i < theRun.mGlyphText.size(); ++i) EXPECT_TRUE(theRun.mGlyphText[i].empty());
    }
    // The i sign really is moved before the consonant it follows in the text.
    TLineShaper theHindi(FileRequest(kDevanagari));
    std::shared_ptr<TOpenTypeFace> theFace = theHindi.GetPrimaryFace();
    TFaceLine theLine;
    theHindi.Shape("\u0915\u093F", theLine);
    // Index 1 exists because the loop above asserted two glyphs for this text. Finding the plain
    // consonant there means that the sign took index 0.
    EXPECT_EQ(Glyphs(theLine)[1], NominalGlyph(*theFace, U'\u0915'));
}

// The line starts with Latin, so it runs left to right as a whole: abc comes first and def last,
// while the Hebrew in between forms a right-to-left run.
TEST(LineShaper, MixedLinesFallBackPerCharacterInVisualOrder)
{
    TLineShaper theShaper(FileRequest(kLiberationSans));
    TFaceLine theLine;
    theShaper.Shape("abc \u65E5\u672C \u05D0\u05D1\u05D2 def", theLine);
    ASSERT_EQ(theLine.mMissing, 0U);
    std::vector<std::string> theTexts;
    int32_t theSum = 0;
    for (const TFaceRun& theRun : theLine.mRuns) {
        theTexts.push_back(theRun.mText);
        theSum += theRun.mAdvance;
        // Glyph 0 is the font's missing-glyph shape, so a character left in a font that lacks it
        // would show up here.
        for (size_t i = 0; i < theRun.mGlyphs.size(); ++i) EXPECT_NE(theRun.mGlyphs[i].mGlyph, 0) << theRun.mText;
    }
    // A drawer that moves on by each run's advance ends exactly at the advance of the line.
    EXPECT_EQ(theSum, theLine.mAdvance);
    // Only a minimum is asked for, because the test does not fix which run takes the spaces
    // between the scripts. It also guards front() and back() below.
    ASSERT_GE(theTexts.size(), 3U);
    EXPECT_EQ(theTexts.front().substr(0, 3), "abc");
    EXPECT_EQ(theTexts.back().substr(theTexts.back().size() - 3), "def");
    // Latin in the font asked for, CJK and Hebrew from fonts that hold them.
    EXPECT_EQ(theLine.mRuns.front().mFace->GetPath(), kLiberationSans);
    // Both start as false, so a script that appears in no run fails just as one in an unsuitable
    // run does.
    bool theHasCJK = false, theHasHebrew = false;
    for (const TFaceRun& theRun : theLine.mRuns) {
        if (theRun.mText.find("\u65E5") != std::string::npos) theHasCJK = theRun.mFace->HasCharacter(U'\u65E5');
        if (theRun.mText.find("\u05D0") != std::string::npos) theHasHebrew = theRun.mRightToLeft;
    }
    EXPECT_TRUE(theHasCJK);
    EXPECT_TRUE(theHasHebrew);
}

// mMissing is 0 when the whole line can be drawn, otherwise the first character in text order that
// cannot be. In the fourth case U+0378 is reported and not U+10FFFD, which comes later.
TEST(LineShaper, NamesTheFirstCharacterNoFontHas)
{
    const struct {
        const char* mText;
        char32_t mMissing;
    } kCases[] = {
        {"", 0},
        {"plain", 0},
        {"a\u200Db\uFE0F", 0},                      // joiners and selectors draw nothing
        {"ab\u0378c\U0010FFFD", 0x378},             // unassigned, then private use
        {"\U0010FFFD", 0x10FFFD},
        {"x\ty", 0x09},                             // a control character is not drawn silently
    };
    TLineShaper theShaper(TFontRequest{});
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.mText);
        TFaceLine theLine;
        theShaper.Shape(theCase.mText, theLine);
        EXPECT_EQ(theLine.mMissing, theCase.mMissing);
        if (theCase.mMissing != 0) {
            // A partly drawable line keeps no runs, so a caller cannot draw it with a gap by
            // mistake.
            EXPECT_TRUE(theLine.mRuns.empty());
        }
    }
}

// Malformed UTF-8 must neither stop decoding nor swallow the text behind it.
TEST(FontText, DecodingAndNaming)
{
    // The first case has characters of one, two, three and four bytes. Each malformed sequence
    // becomes a single U+FFFD: the three bytes of the surrogate give one, and the x after them
    // survives. The last literal is written in two pieces because a hex escape would otherwise
    // take the letter a as another digit.
    const struct {
        std::string mUtf8;
        std::u32string mText;
    } kDecoded[] = {
        {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"A\u00E9\u20AC\U0001F600"},
        {"\xC3", U"\uFFFD"},                      // cut short
        {"\xC0\xAF", U"\uFFFD"},                  // overlong
        {"\xED\xA0\x80x", U"\uFFFDx"},            // a surrogate
        {"\xFF" "a", U"\uFFFDa"},
    };
    for (const auto& theCase : kDecoded) EXPECT_EQ(DecodeUtf8(theCase.mUtf8), theCase.mText) << theCase.mUtf8;
    std::string theBack;
    AppendUtf8(U"A\u00E9\u20AC\U0001F600", theBack);
    EXPECT_EQ(theBack, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");

    // The number has at least four hex digits and more when needed, as in 1F600. The character
    // follows in parentheses, except for a control character such as the tab, which has nothing to
    // show.
    EXPECT_EQ(DescribeCharacter(0x65E5), "U+65E5 (\u65E5)");
    EXPECT_EQ(DescribeCharacter(0x1F600), "U+1F600 (\U0001F600)");
    EXPECT_EQ(DescribeCharacter(0x09), "U+0009");
}

TEST(FontRequest, FromStandardNamesAndFontFiles)
{
    // A file is kept only if its extension is ttf, otf or ttc, in capitals or not; a pfb file, a
    // null pointer and an empty path all leave mFontFile empty. A name outside the standard
    // families, as in the last case, falls back to the sans class without bold or italic.
    const struct {
        const char* mName;
        const char* mFile;
        int32_t mClass;
        bool mBold;
        bool mItalic;
        const char* mKeptFile;
    } kCases[] = {
        {"Helvetica", nullptr, kFontClassSans, false, false, ""},
        {"Helvetica-BoldOblique", "", kFontClassSans, true, true, ""},
        {"Times-Roman", "/f/a.TTF", kFontClassSerif, false, false, "/f/a.TTF"},
        {"Times-BoldItalic", "/f/a.otf", kFontClassSerif, true, true, "/f/a.otf"},
        {"Courier-Oblique", "/f/a.ttc", kFontClassMono, false, true, "/f/a.ttc"},
        {"Utopia-Regular", "/f/utopia.pfb", kFontClassSans, false, false, ""},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.mName);
        const TFontRequest theRequest = FontRequestForStandardFont(theCase.mName, theCase.mFile);
        EXPECT_EQ(theRequest.mClass, theCase.mClass);
        EXPECT_EQ(theRequest.mBold, theCase.mBold);
        EXPECT_EQ(theRequest.mItalic, theCase.mItalic);
        EXPECT_EQ(theRequest.mFontFile, theCase.mKeptFile);
    }
}

TEST(FontRequest, StandardFontsHaveMetricCompatibleReplacements)
{
    const struct {
        const char* mName;
        const char* mFile;
    } kCases[] = {
        {"Helvetica", "LiberationSans-Regular.ttf"},      {"Helvetica-Bold", "LiberationSans-Bold.ttf"},
        {"Helvetica-Oblique", "LiberationSans-Italic.ttf"}, {"Helvetica-BoldOblique", "LiberationSans-BoldItalic.ttf"},
        {"Times-Roman", "LiberationSerif-Regular.ttf"},   {"Times-BoldItalic", "LiberationSerif-BoldItalic.ttf"},
        {"Courier", "LiberationMono-Regular.ttf"},        {"Courier-Oblique", "LiberationMono-Italic.ttf"},
        {"Arial", ""},                                    {"", ""},
    };
    // Only the file name is compared, so the fonts may be installed in any directory.
    for (const auto& theCase : kCases) {
        const std::string thePath = FindStandardFontReplacement(theCase.mName);
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so an empty path stays
        // an empty name. That is what the names without a replacement expect.
        const std::string theFile = thePath.substr(thePath.find_last_of('/') + 1);
        EXPECT_EQ(theFile, theCase.mFile) << theCase.mName;
    }
    // Symbol and ZapfDingbats: only a font of their own kind, never a text font.
    for (const char* theName : {"Symbol", "ZapfDingbats"}) {
        const std::string thePath = FindStandardFontReplacement(theName);
        // An empty path is accepted because such a font may not be installed.
        EXPECT_TRUE(thePath.empty() || IsOpenTypeFontPath(thePath.c_str())) << thePath;
        EXPECT_EQ(thePath.find("Liberation"), std::string::npos);
        EXPECT_EQ(thePath.find("DejaVu"), std::string::npos);
    }
}
