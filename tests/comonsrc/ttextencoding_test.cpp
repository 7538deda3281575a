/*
 * Checks the conversions between UTF-8, code points, Windows-1252, WinAnsi and PDF text strings.
 * The functions treat bad input in two ways: decoding to code points or from PDF text puts U+FFFD
 * in its place, while converting to a one-byte encoding answers false. The tests mostly go by
 * table, with rows at the borders where the length of a character or the rule for it changes.
 * Round trips show that a conversion and its reverse agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "comonsrc/ttextencoding.h"

namespace {

TEST(TextEncoding, Utf8Validity)
{
    // Well-formed bytes are not enough, the value counts too. C0 AF would decode to 0x2F, which
    // needs one byte; ED A0 80 would be the surrogate 0xD800; F4 90 80 80 would be 0x110000, one
    // above the highest character.
    struct Case {
        const char* mWhat;
        std::string mBytes;
        bool mValid;
    };
    const Case theCases[] = {
        {"empty", "", true},
        {"ASCII", "Page 1 of 3", true},
        {"two, three and four bytes", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"highest character", "\xF4\x8F\xBF\xBF", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"lone continuation", "a\x80", false},
        {"cut sequence", "\xE2\x82", false},
        {"Windows-1252 text", "M\xFCller \x80 5", false},
    };
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        EXPECT_EQ(IsValidUtf8(theCase.mBytes), theCase.mValid);
    }
    EXPECT_FALSE(HasHighByte("plain\r\n"));
    EXPECT_TRUE(HasHighByte("\xC3\xBC"));
}

TEST(TextEncoding, DecodingReplacesBadBytesOneByOneAndEncodingRoundTrips)
{
    EXPECT_EQ(Utf8ToCodePoints("a\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::u32string{U'a', 0x20AC, 0x1F600}));
    // FF and the two bytes of the cut sequence E2 82 are replaced one by one, which gives three
    // U+FFFD. Decoding then goes on with "z", so an error does not swallow the text behind it.
    EXPECT_EQ(Utf8ToCodePoints("a\xFF\xE2\x82z"), (std::u32string{U'a', 0xFFFD, 0xFFFD, 0xFFFD, U'z'}));
    // The values stand on both sides of each change of length: 0x7F and 0x80 for one and two
    // bytes, 0x7FF and 0x800 for two and three, 0xFFFF and 0x10000 for three and four, with the
    // highest code point at the end.
    const std::u32string theAll = {0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
    EXPECT_EQ(Utf8ToCodePoints(CodePointsToUtf8(theAll)), theAll);
    // A surrogate and a value above 0x10FFFF cannot be encoded; each becomes EF BF BD, the UTF-8
    // form of U+FFFD.
    EXPECT_EQ(CodePointsToUtf8(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextEncoding, PrefixNeverEndsInsideACharacter)
{
    const std::string theText = "ab\xE2\x82\xAC\xF0\x9F\x98\x80";  // a b € 😀
    // The index is the limit in bytes. The characters end at 1, 2, 5 and 9, so the limits 3 and 4
    // fall back to 2 and the limits 6 to 8 fall back to 5. The limit 10 exceeds the text and gives
    // its full 9 bytes.
    const size_t theExpected[] = {0, 1, 2, 2, 2, 5, 5, 5, 5, 9, 9};
    for (size_t theMax = 0; theMax < std::size(theExpected); ++theMax) {
        SCOPED_TRACE(theMax);
        EXPECT_EQ(Utf8PrefixLength(theText, theMax), theExpected[theMax]);
    }
    // A text cut inside its last character loses that character only.
    EXPECT_EQ(Utf8CompleteLength("ab\xE2\x82"), 2u);
    EXPECT_EQ(Utf8CompleteLength("ab\xF0\x9F\x98"), 2u);
    EXPECT_EQ(Utf8CompleteLength("ab\xE2\x82\xAC"), 5u);
    // 0x80 alone starts no character, so it is not the beginning of a cut one and stays.
    EXPECT_EQ(Utf8CompleteLength("ab\x80"), 3u);
    // Bytes that are not UTF-8 are cut where asked.
    EXPECT_EQ(Utf8PrefixLength("\x80\x80\x80\x80\x80", 3), 3u);
}

TEST(TextEncoding, Windows1252)
{
    struct Case {
        unsigned char mByte;
        char32_t mCodePoint;
    };
    // Bytes from 0xA0 up equal their code points, while most from 0x80 to 0x9F stand for
    // characters elsewhere, such as 0x80 for U+20AC. The five bytes the code page leaves
    // undefined, 81, 8D, 8F, 90 and 9D, map to the code point of the same value, so that they can
    // be turned back.
    const Case theCases[] = {
        {0x41, U'A'},   {0x80, 0x20AC}, {0x81, 0x81},   {0x8A, 0x0160}, {0x8D, 0x8D},   {0x8F, 0x8F},
        {0x90, 0x90},   {0x91, 0x2018}, {0x93, 0x201C}, {0x96, 0x2013}, {0x9D, 0x9D},   {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xDF, 0x00DF}, {0xFC, 0x00FC}, {0xFF, 0x00FF},
    };
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(static_cast<int>(theCase.mByte));
        EXPECT_EQ(Windows1252ToCodePoint(theCase.mByte), theCase.mCodePoint);
        unsigned char theByte = 0;
        ASSERT_TRUE(CodePointToWindows1252(theCase.mCodePoint, theByte));
        EXPECT_EQ(theByte, theCase.mByte);
    }
    // Every byte reads back as it was.
    std::string theBytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int i = 0; i < 256; ++i)
        theBytes.push_back(static_cast<char>(i));
    std::string theBack;
    ASSERT_TRUE(Utf8ToWindows1252(Windows1252ToUtf8(theBytes), theBack));
    EXPECT_EQ(theBack, theBytes);

    // The literal is split after \xDF because a hex escape takes all hex digits that follow, and
    // the "e" of the word is one.
    EXPECT_EQ(Windows1252ToUtf8("M\xFCller \x96 Stra\xDF" "e \x80 5"), "Müller – Straße € 5");
    EXPECT_FALSE(Utf8ToWindows1252("Ελλάδα", theBack));
}

TEST(TextEncoding, WinAnsiTakesWesternTextAndNamesTheFirstCharacterItLacks)
{
    struct Case {
        const char* mText;
        bool mFits;
        const char* mBytes;
        char32_t mMissing;
    };
    // Unlike the Windows-1252 conversion above, this one refuses U+0081. mMissing is the first
    // character that does not fit: in the last but one row it is U+65E5, although the character
    // after it does not fit either.
    const Case theCases[] = {
        {"Page 1 of 3", true, "Page 1 of 3", 0},
        {"Müller – Straße € 5 “ok” ‘x’ …", true,
         "M\xFCller \x96 Stra\xDF" "e \x80 5 \x93ok\x94 \x91x\x92 \x85", 0},
        {"line\r\nbreak\tx", true, "line\r\nbreak\tx", 0},
        {"Łódź", false, "", 0x0141},
        {"Müller 日本", false, "", 0x65E5},
        // The control characters Windows-1252 leaves undefined name no glyph.
        {"a\xC2\x81", false, "", 0x81},
    };
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mText);
        std::string theBytes;
        // Starts at 0, which no refused row expects, so the value must have been set by the call.
        char32_t theMissing = 0;
        EXPECT_EQ(Utf8ToWinAnsi(theCase.mText, theBytes, &theMissing), theCase.mFits);
        if (theCase.mFits)
            EXPECT_EQ(theBytes, theCase.mBytes);
        else
            EXPECT_EQ(theMissing, theCase.mMissing);
    }
}

TEST(TextEncoding, PdfTextStrings)
{
    struct Case {
        const char* mWhat;
        std::string mBytes;
        const char* mText;
    };
    // The leading mark picks the decoder: FE FF and FF FE for the two UTF-16 orders, EF BB BF for
    // UTF-8, and PDFDocEncoding without a mark. The UTF-16 rows give their length because a zero
    // byte would end the literal early. The pair D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 =
    // 0x1F600. An odd last byte is dropped.
    const Case theCases[] = {
        {"PDFDocEncoding ASCII", "Annual report", "Annual report"},
        {"PDFDocEncoding specials", "\x80\x84\x8D\x8E\x93\x95\xA0\xE9", "•—“”ﬁŁ€é"},
        {"PDFDocEncoding accents", "\x18\x19", "˘ˇ"},
        {"PDFDocEncoding undefined", "a\x9F", "a\xEF\xBF\xBD"},
        {"UTF-16 BE Greek", std::string("\xFE\xFF\x03\x95\x03\xBB\x03\xBB\x03\xAC\x03\xB4\x03\xB1", 14), "Ελλάδα"},
        {"UTF-16 LE", std::string("\xFF\xFE\x41\x00\xAC\x20", 6), "A€"},
        {"UTF-16 BE surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "😀"},
        {"UTF-16 BE lone surrogate", std::string("\xFE\xFF\xD8\x3D\x00\x41", 6), "\xEF\xBF\xBD" "A"},
        {"UTF-16 odd last byte", std::string("\xFE\xFF\x00\x41\x00", 5), "A"},
        {"UTF-8 with mark", "\xEF\xBB\xBF\xE6\x97\xA5", "日"},
        {"mark only", "\xFE\xFF", ""},
    };
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        EXPECT_EQ(PdfTextToUtf8(theCase.mBytes), theCase.mText);
    }
}

TEST(TextEncoding, DescribeCodePoint)
{
    // The number has at least four hex digits and grows when needed, as with 1F600. The line feed
    // is described without the character in parentheses.
    EXPECT_EQ(DescribeCodePoint(0x20AC), "U+20AC (€)");
    EXPECT_EQ(DescribeCodePoint(0x1F600), "U+1F600 (😀)");
    EXPECT_EQ(DescribeCodePoint(0x0A), "U+000A");
}

}  // namespace
