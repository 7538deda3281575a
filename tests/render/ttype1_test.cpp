// Type 1 fonts: a small font program and metrics file made here, read, refused when
// damaged, embedded once per run, listed by pdffonts and drawn by pdftoppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stamp/tstampfont.h"
#include "stamp/tstampitem.h"
#include "stamp/tstamprender.h"
#include "stamp/ttype1font.h"
#include "tests/render/rendertesthelp.h"
#include "tests/support/testsupport.h"

namespace {

using namespace orvtest;
using namespace rendertest;

// ---- a small Type 1 font: every letter and digit a filled box ----

void PutNumber(std::string& ioOut, int inValue)
{
    // Appends a number in the charstring encoding of Type 1, which has one form per range of
    // values. From -107 to 107 a single byte holds the value plus 139, so 0 becomes 139 and 50
    // becomes 189.
    if (inValue >= -107 && inValue <= 107) {
        ioOut.push_back(static_cast<char>(inValue + 139));
    } else if (inValue >= 108 && inValue <= 1131) {
        // The first byte carries the multiple of 256 and the second the rest. 600 gives 492 after
        // taking off 108, so the bytes are 248 and 236; a reader gets back (248 - 247) * 256 + 236
        // + 108 = 600.
        ioOut.push_back(static_cast<char>((inValue - 108) / 256 + 247));
        ioOut.push_back(static_cast<char>((inValue - 108) % 256));
    } else if (inValue <= -108 && inValue >= -1131) {
        // Negative values work on the magnitude with first bytes from 251 up: -500 leaves 392,
        // which is written as 252 and 136.
        ioOut.push_back(static_cast<char>((-inValue - 108) / 256 + 251));
        ioOut.push_back(static_cast<char>((-inValue - 108) % 256));
    } else {
        // Anything beyond 1131 either way takes the marker 255 and four bytes, highest byte first.
        // The cast to unsigned makes the shifts give the two's complement bytes of a negative
        // value.
        ioOut.push_back(static_cast<char>(255));
        for (int i = 3; i >= 0; --i)
            ioOut.push_back(static_cast<char>((static_cast<uint32_t>(inValue) >> (8 * i)) & 0xFF));
    }
}

// The Type 1 cipher, used both for the charstrings and for the whole private part; only the start
// key differs. Each output byte feeds the key of the next one, so the bytes must be handled in
// order and a whole string must go through one call.
std::string Encrypt(const std::string& inPlain, uint16_t inKey)
{
    uint16_t r = inKey;
    std::string theOut;
    for (unsigned char p : inPlain) {
        const unsigned char c = static_cast<unsigned char>(p ^ (r >> 8));
        // The key is updated from the cipher byte, not the plain one, because a reader has only
        // the cipher byte to follow along with. The cast back to 16 bits is part of the cipher:
        // the sum is meant to wrap at 65536.
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        theOut.push_back(static_cast<char>(c));
    }
    return theOut;
}

// Builds one encrypted glyph program with side bearing 0 and the given advance width. With inBox
// and a width of 600 the outline goes from (50, 0) to x 550, up to 700 and back to x 50, and
// closepath draws the last side. Without it the glyph has a width but no ink.
std::string CharString(int inWidth, bool inBox)
{
    std::string theCode;
    PutNumber(theCode, 0);
    PutNumber(theCode, inWidth);
    theCode.push_back(13);  // hsbw
    if (inBox) {
        PutNumber(theCode, 50);
        PutNumber(theCode, 0);
        theCode.push_back(21);  // rmoveto
        PutNumber(theCode, inWidth - 100);
        theCode.push_back(6);  // hlineto
        PutNumber(theCode, 700);
        theCode.push_back(7);  // vlineto
        PutNumber(theCode, -(inWidth - 100));
        theCode.push_back(6);
        theCode.push_back(9);  // closepath
    }
    theCode.push_back(14);  // endchar
    // Four lead bytes go in front because a reader drops the first four decrypted bytes of every
    // charstring. 4330 is the fixed charstring key of the Type 1 format.
    return Encrypt(std::string(4, '\0') + theCode, 4330);
}

// Wraps data as one PFB segment: the byte 0x80, the type (1 for text, 2 for binary), the length as
// four bytes with the lowest first, then the data. The header is thus 6 bytes, which the damage
// tests count on when they work out offsets.
std::string Segment(uint8_t inType, const std::string& inData)
{
    std::string theOut;
    theOut.push_back(static_cast<char>(0x80));
    theOut.push_back(static_cast<char>(inType));
    const uint32_t theLength = static_cast<uint32_t>(inData.size());
    for (int i = 0; i < 4; ++i)
        theOut.push_back(static_cast<char>((theLength >> (8 * i)) & 0xFF));
    return theOut + inData;
}

// The three parts of the font program before any segment header is added, so that tests can
// compare lengths and bytes with what the reader returns. mPrivate is already encrypted.
struct TFontFiles {
    std::string mClear;
    std::string mPrivate;
    std::string mTrailer;
};

// Builds the parts from the font's name, which goes into both the header line and /FontName. Lines
// end in carriage returns on purpose: the reading test checks that these are turned into line
// feeds in the text parts only. The result depends on the name alone, so a second call gives the
// same bytes to compare with.
TFontFiles MakeFontParts(const std::string& inName)
{
    TFontFiles theParts;
    theParts.mClear = "%!PS-AdobeFont-1.0: " + inName +
                      " 001.000\r%%Title: test font\r"
                      "12 dict begin\r/FontInfo 2 dict dup begin\r/version (001.000) readonly def\r"
                      "/ItalicAngle 0 def\rend readonly def\r/FontName /" +
                      inName +
                      " def\r/PaintType 0 def\r/FontType 1 def\r"
                      "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\r/Encoding StandardEncoding def\r"
                      "/FontBBox {0 0 600 700} readonly def\rcurrentdict end\rcurrentfile eexec\r";
    // Only the space, the capitals and the digits get a glyph of their own, 37 in all. Text that
    // is to be seen in a rendering must keep to these.
    std::vector<std::string> theGlyphs = {"space"};
    for (char c = 'A'; c <= 'Z'; ++c)
        theGlyphs.push_back(std::string(1, c));
    const char* const kDigits[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    for (const char* theDigit : kDigits)
        theGlyphs.push_back(theDigit);
    // The dictionary size is one more than the list, 38, because .notdef is added apart from it.
    std::string thePrivate =
        "dup /Private 8 dict dup begin\r/RD{string currentfile exch readstring pop}executeonly def\r"
        "/ND{noaccess def}executeonly def\r/NP{noaccess put}executeonly def\r/MinFeature{16 16}def\r"
        "/password 5839 def\r/BlueValues [] def\r2 index /CharStrings " +
        std::to_string(theGlyphs.size() + 1) + " dict dup begin\r";
    // The stated length is that of the encrypted charstring, lead bytes included, since RD reads
    // exactly that many raw bytes. Exactly one space may stand between RD and the data: a second
    // one would be read as the first data byte.
    auto theAdd = [&](const std::string& inGlyph, const std::string& inCode) {
        thePrivate += "/" + inGlyph + " " + std::to_string(inCode.size()) + " RD " + inCode + " ND\r";
    };
    theAdd(".notdef", CharString(500, false));
    for (const std::string& theGlyph : theGlyphs)
        theAdd(theGlyph, CharString(600, theGlyph != "space"));
    thePrivate += "end\rend\rreadonly put\rnoaccess put\rdup/FontName get exch definefont pop\r"
                  "mark currentfile closefile\r";
    // The private part is encrypted a second time as a whole, with the eexec key 55665 and its own
    // four lead bytes. The first cipher byte is 0 xor (55665 >> 8) = 0xD9, which is no hex digit,
    // so an interpreter takes the part as binary and not as hex text.
    theParts.mPrivate = Encrypt(std::string(4, '\0') + thePrivate, 55665);
    // The customary 512 zeros and cleartomark that follow the encrypted part. With a carriage
    // return after each 64 zeros the trailer is 8 * 65 + 12 = 532 bytes long.
    for (int i = 0; i < 8; ++i)
        theParts.mTrailer += std::string(64, '0') + "\r";
    theParts.mTrailer += "cleartomark\r";
    return theParts;
}

std::string MakePFB(const std::string& inName)
{
    const TFontFiles theParts = MakeFontParts(inName);
    // Text, binary, text, then the end marker, which is 0x80 and type 3 with no length. The order
    // is fixed, and the explicit count of 2 makes the string exactly those two bytes.
    return Segment(1, theParts.mClear) + Segment(2, theParts.mPrivate) + Segment(1, theParts.mTrailer) +
           std::string("\x80\x03", 2);
}

// Overwrites two bytes in place, lowest first, and never grows the string, so inOffset + 1 must
// lie inside it. Negative values come out in two's complement: -120 is stored as 0x88 0xFF.
void Put16(std::string& ioOut, size_t inOffset, int inValue)
{
    ioOut[inOffset] = static_cast<char>(inValue & 0xFF);
    ioOut[inOffset + 1] = static_cast<char>((inValue >> 8) & 0xFF);
}

// The four-byte counterpart of Put16, also used by the damage tests to change one field of an
// otherwise good file; inOffset + 3 must lie inside the string.
void Put32(std::string& ioOut, size_t inOffset, uint32_t inValue)
{
    for (int i = 0; i < 4; ++i)
        ioOut[inOffset + i] = static_cast<char>((inValue >> (8 * i)) & 0xFF);
}

// Offsets of the metrics file made by MakePFM.
constexpr size_t kSizeField = 2, kSizeFields = 117, kExtMetrics = 119, kExtentTable = 123, kDriverInfo = 139;

// Lays out the file as header, extended metrics, three zero-terminated strings and the width
// table, with nothing between them. For OrvTest-Regular, 15 bytes long, the driver name starts at
// 218, the widths at 234 and the file ends at 682.
std::string MakePFM(const std::string& inName)
{
    // These offsets follow from one another: the 30 bytes of fields from 117 end at 147, the 52
    // bytes of extended metrics end at 199, and "PostScript" with its zero byte ends at 210. A
    // change to one block means moving all that follow.
    const size_t theExt = 147, theDevice = 199, theFace = 210;
    const size_t theDriver = theFace + 8;
    const size_t theExtent = theDriver + inName.size() + 1;
    const size_t theSize = theExtent + 224 * 2;
    // Filling with zeros first gives every field not set below the value 0 and ends each of the
    // strings copied in later.
    std::string thePFM(theSize, '\0');
    Put16(thePFM, 0, 0x100);
    Put32(thePFM, kSizeField, static_cast<uint32_t>(theSize));
    Put16(thePFM, 66, 0x81);
    Put16(thePFM, 68, 10);
    Put16(thePFM, 70, 300);
    Put16(thePFM, 72, 300);
    Put16(thePFM, 74, 700);   // dfAscent
    Put16(thePFM, 83, 400);
    Put16(thePFM, 88, 1000);
    thePFM[90] = 0x31;        // variable pitch
    Put16(thePFM, 91, 550);   // dfAvgWidth
    Put16(thePFM, 93, 600);   // dfMaxWidth
    thePFM[95] = 32;
    thePFM[96] = static_cast<char>(255);
    Put32(thePFM, 101, static_cast<uint32_t>(theDevice));
    Put32(thePFM, 105, static_cast<uint32_t>(theFace));
    Put16(thePFM, kSizeFields, 30);
    Put32(thePFM, kExtMetrics, static_cast<uint32_t>(theExt));
    Put32(thePFM, kExtentTable, static_cast<uint32_t>(theExtent));
    Put32(thePFM, kDriverInfo, static_cast<uint32_t>(theDriver));
    Put16(thePFM, theExt, 52);
    Put16(thePFM, theExt + 14, 700);   // etmCapHeight
    Put16(thePFM, theExt + 16, 500);   // etmXHeight
    Put16(thePFM, theExt + 18, 720);
    Put16(thePFM, theExt + 20, 217);   // etmLowerCaseDescent
    Put16(thePFM, theExt + 22, -120);  // etmSlant
    thePFM.replace(theDevice, 10, "PostScript");
    thePFM.replace(theFace, 7, "OrvTest");
    thePFM.replace(theDriver, inName.size(), inName);
    // One width for each code from 32 to 255, 224 in all. They vary between 598 and 600 so that a
    // table read one place off shows up in the tests: code 65 has 600 - 65 % 3 = 598, while the
    // space has 600.
    for (int theCode = 32; theCode <= 255; ++theCode)
        Put16(thePFM, theExtent + 2 * (theCode - 32), theCode == 32 ? 600 : 600 - (theCode % 3));
    return thePFM;
}

// Binary mode keeps the carriage returns and cipher bytes as they are on every platform. An
// existing file is replaced, which the tests use to put damaged bytes at a path a font object
// already knows.
void WriteFile(const std::string& inPath, const std::string& inBytes)
{
    std::ofstream theFile(inPath, std::ios::binary);
    theFile.write(inBytes.data(), static_cast<std::streamsize>(inBytes.size()));
}

// Gives each test a matching pair of good files in its own folder. Both share the stem OrvTest
// because the metrics file is looked for beside the program under the same name with the ending
// .pfm.
class Type1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHostInit();
        mPFB = mDir.File("OrvTest.pfb");
        mPFM = mDir.File("OrvTest.pfm");
        WriteFile(mPFB, MakePFB("OrvTest-Regular"));
        WriteFile(mPFM, MakePFM("OrvTest-Regular"));
    }

    TTempDir mDir;
    std::string mPFB;
    std::string mPFM;
};

TEST_F(Type1Test, ReadsMetricsAndProgram)
{
    TType1Font theFont(TString("OrvTest"), TString(mPFB.c_str()));
    ASSERT_TRUE(theFont.IsPFB());
    TString theName;
    ASSERT_EQ(theFont.GetFontName(theName), kType1Ok);
    EXPECT_STREQ(theName.GetText(), "OrvTest-Regular");
    EXPECT_EQ(theFont.GetFirstChar(), 32);
    EXPECT_EQ(theFont.GetLastChar(), 255);
    EXPECT_EQ(theFont.GetNumWidths(), 224);
    // GetWidth counts from the first character and not from code 0, so code 65 is found at index
    // 33.
    EXPECT_EQ(theFont.GetWidth(0), 600);
    EXPECT_EQ(theFont.GetWidth(65 - 32), 600 - 65 % 3);
    EXPECT_EQ(theFont.GetAscent(), 700);
    EXPECT_EQ(theFont.GetCapHeight(), 700);
    EXPECT_EQ(theFont.GetXHeight(), 500);
    // The descent is held as a positive distance here; the embedding test expects it as -217 in
    // the font descriptor.
    EXPECT_EQ(theFont.GetDescent(), 217);
    // The metrics file gives the slant in tenths of a degree, so -120 becomes -12.
    EXPECT_EQ(theFont.GetItalicAngle(), -12);
    // With this file's numbers the right edge is the maximum width 600 plus 10, the bottom is 5
    // below the descent of 217 and the top is 5 above 700.
    const int32_t* theBBox = theFont.GetBBox();
    EXPECT_EQ(theBBox[0], -100);  // variable pitch and average width not the maximum
    EXPECT_EQ(theBBox[1], -222);
    EXPECT_EQ(theBBox[2], 610);
    EXPECT_EQ(theBBox[3], 705);

    const TFontFiles theParts = MakeFontParts("OrvTest-Regular");
    // The three lengths count only the data of the segments, not their 6-byte headers or the end
    // marker. They are what a PDF font stream needs as Length1 to Length3.
    EXPECT_EQ(theFont.GetLength1(), static_cast<int32_t>(theParts.mClear.size()));
    EXPECT_EQ(theFont.GetLength2(), static_cast<int32_t>(theParts.mPrivate.size()));
    EXPECT_EQ(theFont.GetLength3(), static_cast<int32_t>(theParts.mTrailer.size()));
    EXPECT_EQ(theFont.GetTotalLength(), theFont.GetLength1() + theFont.GetLength2() + theFont.GetLength3());
    // Carriage returns of the text segments become line feeds; the binary one is kept.
    std::string theClear = theParts.mClear;
    std::replace(theClear.begin(), theClear.end(), '\r', '\n');
    std::string theTrailer = theParts.mTrailer;
    std::replace(theTrailer.begin(), theTrailer.end(), '\r', '\n');
    // The string is built with an explicit length because the encrypted part may hold zero bytes,
    // at which a plain C string would stop.
    EXPECT_EQ(std::string(theFont.GetFontProgram(), static_cast<size_t>(theFont.GetTotalLength())),
              theClear + theParts.mPrivate + theTrailer);
}

TEST_F(Type1Test, PathsAndNames)
{
    TString theMetrics;
    // The ending is replaced whatever its case. In the next example the only dot is in the folder
    // name, so .pfm is appended and "/fonts.d" stays whole. A path too long to take gives false.
    ASSERT_TRUE(MetricsPathFor("C:\\Fonts\\Utopia.PFB", theMetrics));
    EXPECT_STREQ(theMetrics.GetText(), "C:\\Fonts\\Utopia.pfm");
    ASSERT_TRUE(MetricsPathFor("/fonts.d/Utopia", theMetrics));
    EXPECT_STREQ(theMetrics.GetText(), "/fonts.d/Utopia.pfm");
    EXPECT_FALSE(MetricsPathFor(std::string(1100, 'a').c_str(), theMetrics));
    EXPECT_TRUE(TType1Font(TString("U"), TString("C:\\Fonts\\Utopia.PFB")).IsPFB());

    TType1Font theAFM(TString("U"), TString(mDir.File("Utopia.afm").c_str()));
    EXPECT_FALSE(theAFM.IsPFB());
    EXPECT_TRUE(theAFM.IsAFM());
    // Starts out filled so that the check below proves the refused call empties it.
    TString theName("x");
    EXPECT_EQ(theAFM.GetFontName(theName), kType1NotPFB);
    EXPECT_TRUE(theName.IsEmpty());

    std::string theUtopia = MakePFB("Utopia-Regular");
    WriteFile(mPFB, theUtopia);
    // The metrics file beside the program still carries the name OrvTest-Regular, so
    // Utopia-Regular can only have come from the font program.
    TType1Font theFont(TString("U"), TString(mPFB.c_str()));
    ASSERT_EQ(theFont.ReadPFB(mPFB.c_str()), kType1Ok);
    EXPECT_STREQ(theFont.GetLoadedName().GetText(), "Utopia-Regular");

    // Names up to 103 bytes are taken; a longer one, or one with a delimiter, is refused.
    WriteFile(mPFB, MakePFB(std::string(103, 'N')));
    EXPECT_EQ(theFont.ReadPFB(mPFB.c_str()), kType1Ok);
    WriteFile(mPFB, MakePFB(std::string(104, 'N')));
    EXPECT_EQ(theFont.ReadPFB(mPFB.c_str()), kType1BadFontName);
    WriteFile(mPFB, MakePFB("Bad(Name)"));
    EXPECT_EQ(theFont.ReadPFB(mPFB.c_str()), kType1BadFontName);
}

TEST_F(Type1Test, DamagedMetricsAreRefused)
{
    const std::string theGood = MakePFM("OrvTest-Regular");
    struct TCase {
        const char* mWhat;
        size_t mOffset;
        uint32_t mValue;
        // Chooses Put32 or Put16. A 32-bit write to the two-byte size of fields at 117 would also
        // spoil the pointer at 119, and the case would no longer test one field alone.
        bool mWide;
    };
    // Each case changes a single field of a good file of 682 bytes. A width table at 672 leaves 10
    // bytes where 448 are needed, and extended metrics at 662 would need to run to 714. For the
    // far offset 0xFFFFFFF0, a 32-bit sum with 448 would wrap round to 432 and seem to fit.
    const TCase kCases[] = {
        {"stated size", kSizeField, 1000, true},
        {"size of fields", kSizeFields, 29, false},
        {"driver info too low", kDriverInfo, 74, true},
        {"driver info too high", kDriverInfo, 513, true},
        {"extent table past the end", kExtentTable, static_cast<uint32_t>(theGood.size() - 10), true},
        {"extent table far away", kExtentTable, 0xFFFFFFF0u, true},
        {"extended metrics past the end", kExtMetrics, static_cast<uint32_t>(theGood.size() - 20), true},
    };
    TType1Font theFont(TString("OrvTest"), TString(mPFB.c_str()));
    // The untouched file must pass first, or the refusals below would prove nothing.
    EXPECT_EQ(theFont.ReadPFM(mPFM.c_str()), kType1Ok);
    for (const TCase& theCase : kCases) {
        std::string theBad = theGood;
        if (theCase.mWide)
            Put32(theBad, theCase.mOffset, theCase.mValue);
        else
            Put16(theBad, theCase.mOffset, static_cast<int>(theCase.mValue));
        WriteFile(mPFM, theBad);
        EXPECT_EQ(theFont.ReadPFM(mPFM.c_str()), kType1CannotOpen) << theCase.mWhat;
    }
    // Cut off before the size of fields at 117. The file stays like this for the Load check at the
    // end, where the font program is still good, so the failure there comes from the metrics.
    WriteFile(mPFM, theGood.substr(0, 100));
    EXPECT_EQ(theFont.ReadPFM(mPFM.c_str()), kType1CannotOpen);
    EXPECT_EQ(theFont.ReadPFM(mDir.File("none.pfm").c_str()), kType1CannotOpen);
    // Load stops at the metrics file.
    EXPECT_EQ(theFont.Load(mPFB.c_str()), kType1CannotOpen);
}

TEST_F(Type1Test, DamagedProgramsAreRefused)
{
    const TFontFiles theParts = MakeFontParts("OrvTest-Regular");
    const std::string theGood = MakePFB("OrvTest-Regular");
    // Offsets of the 0x80 that opens the second and third segments: each earlier segment takes up
    // its 6-byte header and its data. The type byte is at +1 and the length at +2.
    const size_t theSecond = 6 + theParts.mClear.size();
    const size_t theThird = theSecond + 6 + theParts.mPrivate.size();
    struct TCase {
        const char* mWhat;
        std::string mBytes;
        int32_t mResult;
    };
    std::string theNoMarker = theGood;
    theNoMarker[theSecond] = 0x7F;
    std::string theWrongType = theGood;
    theWrongType[theSecond + 1] = 1;
    std::string theHuge = theGood;
    // Read as a signed 32-bit number this length would be -16, so it also catches a limit check
    // that lets negative values through.
    Put32(theHuge, theSecond + 2, 0xFFFFFFF0u);
    std::string theOver16 = theGood;
    // The file itself stays small. The case expects the too-large result and not a short segment,
    // so the stated length has to be judged before the data is read.
    Put32(theOver16, 2, kType1MaxProgram + 1);
    // The cut files keep whole headers and lose data: 40 bytes leave 34 of the first segment, and
    // the other two cuts leave 14 bytes of theirs. In the last case all three segments are
    // complete, so only the empty name can be the reason.
    const TCase kCases[] = {
        {"empty", "", kType1NoSegmentMarker},
        {"no marker", theNoMarker, kType1NoSegmentMarker},
        {"second segment of type 1", theWrongType, kType1WrongSegmentType},
        {"length past the file", theHuge, kType1ProgramTooLarge},
        {"program over 16 MB", theOver16, kType1ProgramTooLarge},
        {"short first", theGood.substr(0, 40), kType1ShortSegment1},
        {"short second", theGood.substr(0, theSecond + 20), kType1ShortSegment2},
        {"short third", theGood.substr(0, theThird + 20), kType1ShortSegment3},
        {"name missing", Segment(1, "%!PS-AdobeFont-1.0: \r") + Segment(2, "x") + Segment(1, "y"),
         kType1BadFontName},
    };
    TType1Font theFont(TString("OrvTest"), TString(mPFB.c_str()));
    for (const TCase& theCase : kCases) {
        WriteFile(mPFB, theCase.mBytes);
        EXPECT_EQ(theFont.ReadPFB(mPFB.c_str()), theCase.mResult) << theCase.mWhat;
    }
    EXPECT_EQ(theFont.ReadPFB(mDir.File("none.pfb").c_str()), kType1CannotOpen);
}

// Adds an open document and an item set to use the font file. The text keeps to capitals, digits
// and a space, the characters the test font has glyphs for.
class Type1EmbedTest : public Type1Test {
protected:
    void SetUp() override
    {
        // Must come first: it writes the font files and sets mPFB, which the item is given below.
        Type1Test::SetUp();
        mView = NewTestDocument(2);
        mDoc = AVDocGetPDDoc(mView);
        mItem.SetText(TString("ORVTEST 42"));
        mItem.SetSize(40);
        mItem.SetFontFile(TString(mPFB.c_str()));
    }
    // Also runs when an ASSERT has ended the test early, so the document is closed in any case.
    void TearDown() override { CloseTestDocument(mView); }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
    TStampItem mItem;
};

TEST_F(Type1EmbedTest, EmbeddedOnceAndDrawn)
{
    // The first stamp reads and embeds the file, then the item gives up the path and keeps the
    // font's name. The second stamp has only that name to go by, so it must find the font already
    // in the document.
    ASSERT_TRUE(StampPage(mItem, mDoc, 0));
    // The run's later pages take the font by its name: the item now names it.
    EXPECT_TRUE(mItem.GetFontFile().IsEmpty());
    EXPECT_STREQ(mItem.GetBaseFont().GetText(), "OrvTest-Regular");
    ASSERT_TRUE(StampPage(mItem, mDoc, 1));

    PDPage thePages[2] = {PDDocAcquirePage(mDoc, 0), PDDocAcquirePage(mDoc, 1)};
    CosObj theFont = FindPageFontByResource(thePages[0], "OrvTest-Regular");
    ASSERT_EQ(CosObjGetType(theFont), CosDict);
    // Compares the objects themselves, not their contents: two equal copies of the font would fail
    // here.
    EXPECT_TRUE(CosObjEqual(FindPageFontByName(thePages[1], "OrvTest-Regular"), theFont));
    CosObj theDescriptor = CosDictGet(theFont, ASAtomFromString("FontDescriptor"));
    EXPECT_EQ(CosIntegerValue(CosDictGet(theDescriptor, ASAtomFromString("Descent"))), -217);
    EXPECT_EQ(CosIntegerValue(CosDictGet(theDescriptor, ASAtomFromString("ItalicAngle"))), -12);
    EXPECT_EQ(CosIntegerValue(CosDictGet(theDescriptor, ASAtomFromString("StemV"))), 80);
    CosObj theProgram = CosDictGet(theDescriptor, ASAtomFromString("FontFile"));
    ASSERT_EQ(CosObjGetType(theProgram), CosStream);
    EXPECT_EQ(StreamDictInteger(theProgram, "Length1"), static_cast<ASInt32>(MakeFontParts("OrvTest-Regular").mClear.size()));
    // The measures come from the embedded widths: 10 bytes of about 600 at size 40.
    TStampFont theStampFont(theFont, mDoc);
    // A width of 600 at size 40 is 600 / 1000 * 40 = 24. The narrowest glyph, 598, gives 23.92, so
    // 0.1 for each character covers the spread. The cap height works the same way: 700 gives 28.
    EXPECT_NEAR(theStampFont.StringWidth("ORVTEST 42", 10, 40), 10 * 24.0, 10 * 0.1);
    EXPECT_NEAR(theStampFont.CapHeight(40), 28.0, 1e-9);
    for (PDPage thePage : thePages)
        PDPageRelease(thePage);

    const std::string thePath = mDir.File("embedded.pdf");
    SaveDocument(mView, thePath);
    EXPECT_EQ(RunCommand({"qpdf", "--check", thePath}).mExitCode, 0);
    const TCommandResult theFonts = RunCommand({"pdffonts", thePath});
    ASSERT_EQ(theFonts.mExitCode, 0) << theFonts.mStderr;
    size_t theLines = 0;
    // Each search starts one past the last hit, so every font line with the name is counted and
    // checked, and a second embedded copy would raise the count.
    for (size_t thePos = theFonts.mStdout.find("OrvTest-Regular"); thePos != std::string::npos;
         thePos = theFonts.mStdout.find("OrvTest-Regular", thePos + 1)) {
        ++theLines;
        const std::string theLine = theFonts.mStdout.substr(thePos, theFonts.mStdout.find('\n', thePos) - thePos);
        EXPECT_NE(theLine.find("Type 1"), std::string::npos) << theLine;
        EXPECT_NE(theLine.find(" yes "), std::string::npos) << theLine;  // embedded
    }
    EXPECT_EQ(theLines, 1u) << theFonts.mStdout;  // one font object for both pages
    // Limited to page 2, since the full list shows a shared font once and would not tell whether
    // that page uses it.
    const TCommandResult theSecondPage = RunCommand({"pdffonts", "-f", "2", "-l", "2", thePath});
    EXPECT_NE(theSecondPage.mStdout.find("OrvTest-Regular"), std::string::npos);

    // The boxes of the glyphs are drawn along the top edge, centred.
    const TGrayImage theImage = RenderPage(thePath, 0, 72);
    long theDarkTop = 0, theDarkElsewhere = 0;
    for (int y = 0; y < theImage.mHeight; ++y)
        for (int x = 0; x < theImage.mWidth; ++x)
            if (theImage.At(x, y) < 100)
                ++(y < 60 ? theDarkTop : theDarkElsewhere);
    // Nine characters are boxes 20 wide and 28 high at size 40, about 5040 pixels at one pixel per
    // point; the space adds none. The limit leaves room for edges, and text drawn in some other
    // place would be counted in the second number.
    EXPECT_GT(theDarkTop, 2000);
    EXPECT_EQ(theDarkElsewhere, 0);
}

// A Type 1 font's text stays 8-bit: Western text beyond ASCII is drawn in its
// WinAnsi bytes; a character its encoding lacks is refused, naming it, the item
// and the page, and the page gets nothing.
TEST_F(Type1EmbedTest, TextStaysWinAnsiAndACharacterItLacksIsRefused)
{
    mItem.SetText(TString("Müller €"));
    ASSERT_TRUE(StampPage(mItem, mDoc, 0));
    PDPage thePage = PDDocAcquirePage(mDoc, 1);
    mItem.SetText(TString("Łódź"));
    // The stamp on the first page emptied the path, so it is set again to send this text through
    // the font file as well.
    mItem.SetFontFile(TString(mPFB.c_str()));
    mItem.SetName(TString("City"));
    // Has to exist before the call below, as it collects the alerts raised from then on.
    TAlertCapture theAlerts;
    ASErrorCode theError = 0;
    try {
        BuildTextContent(mItem, mDoc, thePage, 12, 12, 8, 8);
    } catch (const ASException& theException) {
        theError = theException.GetCode();
    }
    EXPECT_EQ(theError, kErrTextNotDrawable);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mText,
              "The stamp \"City\" cannot be drawn on page 2: the encoding of its font file has no U+0141 (Ł).");
    // The refusal must come before the font is added to the page, so the lookup finds nothing.
    EXPECT_EQ(CosObjGetType(FindPageFontByName(thePage, "OrvTest-Regular")), CosNull);
    PDPageRelease(thePage);

    const std::string thePath = mDir.File("western.pdf");
    SaveDocument(mView, thePath);
    // In WinAnsi ü is 0xFC and the euro sign 0x80. The check is on the bytes of the page content,
    // as the test font has no glyphs for these characters.
    EXPECT_NE(DecodedPageContents(thePath, 0).find("(M\xFCller \x80)"), std::string::npos);
}

TEST_F(Type1EmbedTest, UnreadableFontFallsBackToTheFontByName)
{
    mItem.SetFontFile(TString(mDir.File("missing.pfb").c_str()));
    PDPage thePage = PDDocAcquirePage(mDoc, 0);
    // Taken before the content is built, because building uses up the number in the resource name
    // that is looked for below.
    const int32_t theNumber = PeekNewFontNumber();
    CosObj theStream = BuildTextContent(mItem, mDoc, thePage, 12, 12, 8, 8);
    EXPECT_EQ(CosObjGetType(theStream), CosStream);
    EXPECT_TRUE(mItem.GetFontFile().IsEmpty());
    const std::string theName = "NewFont:" + std::to_string(theNumber);
    CosObj theFont = FindPageFontByResource(thePage, theName.c_str());
    ASSERT_EQ(CosObjGetType(theFont), CosDict);
    EXPECT_STREQ(ASAtomGetString(CosNameValue(CosDictGet(theFont, ASAtomFromString("BaseFont")))), "Helvetica-Bold");

    // A path that is no PFB takes the same way.
    mItem.SetFontFile(TString(mPFM.c_str()));
    EXPECT_EQ(CosObjGetType(BuildTextContent(mItem, mDoc, thePage, 12, 12, 8, 8)), CosStream);
    EXPECT_TRUE(mItem.GetFontFile().IsEmpty());
    EXPECT_STREQ(mItem.GetBaseFont().GetText(), "Helvetica-Bold");
    PDPageRelease(thePage);
}

// Every font file that cannot be used says so once, naming the file and the reason,
// and the stamp is still drawn in the item's font by name. (A FIFO is tried through
// the CLI, under a time limit.)
struct TUnusableFontCase {
    const char* mLabel;
    // Makes the font file in the folder and answers its path.
    std::string (*mMake)(const std::string& inFolder);
    // May hold %DIR% once, for the folder that is known only when the case runs.
    const char* mReason;
};

TEST_F(Type1EmbedTest, AnUnusableFontFileIsNamedWithItsReasonAndTheFontByNameStays)
{
    // Where the fault is meant to lie in the program, a good metrics file is put beside it,
    // because the metrics are read first and would otherwise be named as the reason, as in the
    // first case. The device is turned down by its name alone; reading it would never come to an
    // end.
    const TUnusableFontCase kCases[] = {
        {"missing", [](const std::string& inFolder) { return inFolder + "/missing.pfb"; },
         "its metrics file %DIR%/missing.pfm cannot be opened: The file does not exist."},
        {"a folder", [](const std::string& inFolder) {
             std::filesystem::create_directories(inFolder + "/folder.pfb");
             WriteFile(inFolder + "/folder.pfm", MakePFM("OrvTest-Regular"));
             return inFolder + "/folder.pfb";
         },
         "%DIR%/folder.pfb cannot be opened: The file name or path cannot be used."},
        {"a device", [](const std::string&) { return std::string("/dev/zero"); },
         "its name does not end in .pfb, so it is no Type 1 font program"},
        {"a damaged program", [](const std::string& inFolder) {
             WriteFile(inFolder + "/damaged.pfb", "not a font program at all");
             WriteFile(inFolder + "/damaged.pfm", MakePFM("OrvTest-Regular"));
             return inFolder + "/damaged.pfb";
         },
         "font program segment 1 does not start with 0x80"},
        {"damaged metrics", [](const std::string& inFolder) {
             WriteFile(inFolder + "/metrics.pfb", MakePFB("OrvTest-Regular"));
             std::string theMetrics = MakePFM("OrvTest-Regular");
             // The stated size no longer matches the 682 bytes of the file.
             Put32(theMetrics, kSizeField, 12345);
             WriteFile(inFolder + "/metrics.pfm", theMetrics);
             return inFolder + "/metrics.pfb";
         },
         "its metrics file %DIR%/metrics.pfm is damaged"},
    };
    for (const TUnusableFontCase& theCase : kCases) {
        SCOPED_TRACE(theCase.mLabel);
        TTempDir theFolder;
        const std::string thePath = theCase.mMake(theFolder.Path());
        std::string theReason = theCase.mReason;
        const size_t theMarker = theReason.find("%DIR%");
        if (theMarker != std::string::npos)
            theReason.replace(theMarker, 5, theFolder.Path());

        // A new item for each case, since the fallback empties the path and the next case would
        // start without one.
        TStampItem theItem;
        theItem.SetText(TString("ORVTEST 42"));
        theItem.SetFontFile(TString(thePath.c_str()));
        TAlertCapture theAlerts;
        PDPage thePage = PDDocAcquirePage(mDoc, 0);
        EXPECT_EQ(CosObjGetType(BuildTextContent(theItem, mDoc, thePage, 12, 12, 8, 8)), CosStream);
        // The next page of the run does not try the file again.
        EXPECT_EQ(CosObjGetType(BuildTextContent(theItem, mDoc, thePage, 12, 12, 8, 8)), CosStream);
        PDPageRelease(thePage);
        // Two builds but a single alert: the first one dropped the path, so the second goes
        // straight to the font by name.
        ASSERT_EQ(theAlerts.Alerts().size(), 1u);
        EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_NOTE);
        // Reasons that end with a system error text already have their full stop; the others get
        // one here to match the message.
        if (theReason.back() != '.')
            theReason += '.';
        EXPECT_EQ(theAlerts.Alerts()[0].mText, "The font file " + thePath + " cannot be used: " + theReason +
                                                   " The stamp uses the font Helvetica-Bold by name, not embedded.");
        EXPECT_STREQ(theItem.GetBaseFont().GetText(), "Helvetica-Bold");
    }
}

}  // namespace
