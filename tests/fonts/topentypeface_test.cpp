// Font files as the engine reads them: refusals of what is not a usable font, the
// measures of real installed fonts, and subsets that keep glyph ids.
#include "stamp/topentypeface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "stamp/tfontlibs.h"
#include "tests/fonts/fonttesthelp.h"
#include "tests/support/testsupport.h"

using namespace fonttest;

namespace {

// Binary mode keeps the bytes as given, zeros and line ends included, and the stream's destructor
// closes the file on return, so it is complete before a test loads it.
void WriteFile(const std::string& inPath, const std::string& inBytes)
{
    std::ofstream theFile(inPath, std::ios::binary);
    theFile << inBytes;
}

// Looks the character up in the face's character map, with no shaping. The result stays 0, the
// glyph id of the missing glyph, when the font does not map the character.
uint32_t GlyphOf(const TOpenTypeFace& inFace, char32_t inCharacter)
{
    hb_codepoint_t theGlyph = 0;
    fontlib::hb_font_get_nominal_glyph(inFace.GetHBFont(), inCharacter, &theGlyph);
    return theGlyph;
}

}  // namespace

TEST(OpenTypeFace, RefusesWhatIsNotAUsableFont)
{
    orvtest::TTempDir theDir;
    const std::string theDejaVu = orvtest::ReadFileBytes(kDejaVuSans);
    WriteFile(theDir.File("text.ttf"), "This is not a font at all.\n");
    // The start of a real font: its opening bytes are genuine, while most of the data they lead to
    // lies past the cut.
    WriteFile(theDir.File("cut.ttf"), theDejaVu.substr(0, 2000));
    WriteFile(theDir.File("empty.ttf"), "");
    // The explicit length is needed because the bytes hold zeros, at which a plain C string would
    // end. It counts 6 bytes before the text, 21 of text and the literal's own terminator.
    WriteFile(theDir.File("type1.ttf"), std::string("\x80\x01\x10\x00\x00\x00%!PS-AdobeFont-1.0: X", 28));
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
    // would hang the test rather than fail it.
    ASSERT_EQ(mkfifo(theDir.File("fifo.ttf").c_str(), 0600), 0);
    // The last two rows are a directory and a good font asked for a face index it does not have.
    const struct {
        std::string mPath;
        uint32_t mIndex;
    } kCases[] = {
        {theDir.File("text.ttf"), 0},  {theDir.File("cut.ttf"), 0},   {theDir.File("empty.ttf"), 0},
        {theDir.File("type1.ttf"), 0}, {theDir.File("fifo.ttf"), 0},  {theDir.File("missing.ttf"), 0},
        {theDir.Path(), 0},            {kDejaVuSans, 5},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.mPath);
        EXPECT_EQ(TOpenTypeFace::Load(theCase.mPath, theCase.mIndex), nullptr);
        EXPECT_FALSE(TOpenTypeFace::LastRefusal().empty());
        // Asked again: the same answer, with its reason, from the process's memory.
        EXPECT_EQ(TOpenTypeFace::Load(theCase.mPath, theCase.mIndex), nullptr);
        EXPECT_FALSE(TOpenTypeFace::LastRefusal().empty());
    }
    // Other paths have been refused since the FIFO was last asked for, so the reason must belong
    // to this request and not be left over from the latest different one.
    EXPECT_EQ(TOpenTypeFace::Load(theDir.File("fifo.ttf"), 0), nullptr);
    EXPECT_EQ(TOpenTypeFace::LastRefusal(), "not a regular file");
}

TEST(OpenTypeFace, InstalledFontsLoadOnceWithSaneMeasures)
{
    // Pairing a character the face maps with one it lacks catches a lookup that gives the same
    // answer to everything.
    const struct {
        const char* mPath;
        uint32_t mIndex;
        bool mCFF;
        char32_t mHas;
        char32_t mLacks;
    } kCases[] = {
        {kDejaVuSans, 0, false, U'\u0628', U'\u65E5'},     // Arabic, no CJK
        {kLiberationSans, 0, false, U'\u20AC', U'\u0915'},
        {kCJKCollection, 0, false, U'\uAC00', U'\u0915'},  // Hangul in the Chinese font
        {kCJKCollection, 1, false, U'\u3042', U'\u0628'},  // the collection's second face
        {kDevanagari, 0, false, U'\u0915', U'\u65E5'},
        {kCFFFont, 0, true, U'a', U'\u0628'},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(std::string(theCase.mPath) + " #" + std::to_string(theCase.mIndex));
        std::shared_ptr<TOpenTypeFace> theFace = TOpenTypeFace::Load(theCase.mPath, theCase.mIndex);
        ASSERT_NE(theFace, nullptr) << TOpenTypeFace::LastRefusal();
        // Compares pointers: while the first result is still held, a second load must hand out the
        // same object, not an equal copy.
        EXPECT_EQ(TOpenTypeFace::Load(theCase.mPath, theCase.mIndex), theFace);
        EXPECT_EQ(theFace->IsCFF(), theCase.mCFF);
        EXPECT_TRUE(theFace->HasCharacter(theCase.mHas));
        EXPECT_FALSE(theFace->HasCharacter(theCase.mLacks));
        const TFontMetrics theMetrics = theFace->GetMetrics();
        EXPECT_GT(theMetrics.mAscent, 500);
        EXPECT_LT(theMetrics.mAscent, 2000);  // Devanagari fonts stand tall
        // The descent is signed, so depths below the baseline are negative.
        EXPECT_LT(theMetrics.mDescent, 0);
        EXPECT_GT(theMetrics.mDescent, -500);
        EXPECT_GT(theMetrics.mCapHeight, 400);
        EXPECT_LE(theMetrics.mCapHeight, theMetrics.mAscent);
        EXPECT_LT(theFace->GetBBox1000()[0], theFace->GetBBox1000()[2]);
        EXPECT_FALSE(theFace->GetPostScriptName().empty());
        // These characters end or escape a name in PDF syntax, so a font name holding one could
        // not be written as it stands.
        EXPECT_EQ(theFace->GetPostScriptName().find_first_of(" ()<>[]{}/%#"), std::string::npos);
    }
}

TEST(OpenTypeFace, SubsetKeepsGlyphIdsAndShrinks)
{
    const struct {
        const char* mPath;
        uint32_t mIndex;
        std::u32string mText;
    } kCases[] = {
        {kDejaVuSans, 0, U"Hello \u0628\u0627"},
        {kCJKCollection, 0, U"\u7B2C\u9875\u5171"},
        {kCFFFont, 0, U"Lobster"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.mPath);
        std::shared_ptr<TOpenTypeFace> theFace = TOpenTypeFace::Load(theCase.mPath, theCase.mIndex);
        ASSERT_NE(theFace, nullptr);
        std::set<uint16_t> theGlyphs;
        // The set drops repeats: the eight characters of the first text give at most seven glyphs,
        // since "l" occurs twice. OpenType glyph ids fit in 16 bits.
        for (char32_t c : theCase.mText) theGlyphs.insert(static_cast<uint16_t>(GlyphOf(*theFace, c)));
        std::string theProgram;
        ASSERT_TRUE(theFace->Subset(theGlyphs, theProgram));
        struct stat theStat;
        ASSERT_EQ(stat(theCase.mPath, &theStat), 0);
        // With glyph ids kept, the tables indexed by glyph keep their length, so the
        // raw size of a subset of a large font is not tiny; it still loses the outlines.
        EXPECT_LT(static_cast<long>(theProgram.size()), theStat.st_size / 2);
        // A bare CFF table has no font file around it, so the reload and the comparison of glyphs
        // below are left to the other fonts.
        if (theFace->IsCFF()) {
            EXPECT_EQ(theProgram[0], 1) << "a bare CFF table, major version 1";
            continue;
        }
        // Index 0 even for a subset taken from a collection: the result is a single font.
        std::shared_ptr<TOpenTypeFace> theSubset = TOpenTypeFace::FromBytes(theProgram, 0);
        ASSERT_NE(theSubset, nullptr) << TOpenTypeFace::LastRefusal();
        for (uint16_t theGlyph : theGlyphs) {
            // The original's ids are used on both faces. Had the subset renumbered its glyphs, the
            // same id would name another glyph or none.
            EXPECT_EQ(theSubset->GetAdvance1000(theGlyph), theFace->GetAdvance1000(theGlyph)) << theGlyph;
            hb_glyph_extents_t theBefore{}, theAfter{};
            fontlib::hb_font_get_glyph_extents(theFace->GetHBFont(), theGlyph, &theBefore);
            fontlib::hb_font_get_glyph_extents(theSubset->GetHBFont(), theGlyph, &theAfter);
            EXPECT_EQ(theAfter.width, theBefore.width) << "glyph " << theGlyph << " has its outline";
            // Equal widths alone would also pass if both were 0, so drawn glyphs must have some
            // width. The space has no ink, and glyph 0 stands for an unmapped character.
            if (theGlyph != 0 && theGlyph != GlyphOf(*theFace, U' ')) {
                EXPECT_NE(theAfter.width, 0);
            }
        }
    }
}
