// Conversions between UTF-8 and the 8-bit and 16-bit encodings the product meets.
#include "comonsrc/ttextencoding.h"

#include <cstdint>
#include <cstdio>

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page defines nothing.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// PDFDocEncoding 0x18..0x1F (spacing accents).
constexpr char16_t kPdfDocAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// PDFDocEncoding 0x80..0xA0; 0 where it defines nothing.
constexpr char16_t kPdfDocHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC,
};

// Bytes of the form 10xxxxxx, 0x80 to 0xBF, which can only follow a lead byte.
bool IsContinuation(unsigned char inByte)
{
    return (inByte & 0xC0) == 0x80;
}

// The length of the well-formed sequence at inText[inPos] and its character; 0
// when the bytes there are not one.
size_t DecodeAt(std::string_view inText, size_t inPos, char32_t& outCodePoint)
{
    // inPos must lie before the end of inText: the lead byte is read without a check. On failure
    // outCodePoint stays as the caller set it.
    const size_t theLeft = inText.size() - inPos;
    const auto b = [&](size_t i) { return static_cast<unsigned char>(inText[inPos + i]); };
    const unsigned char theLead = b(0);
    if (theLead < 0x80) {
        outCodePoint = theLead;
        return 1;
    }
    size_t theLength = 0;
    char32_t theValue = 0;
    char32_t theLeast = 0;
    // Each branch keeps the payload bits of the lead and the smallest character that needs this
    // length. 0xC0 and 0xC1 are left out because they could only spell characters below 0x80.
    if (theLead >= 0xC2 && theLead <= 0xDF) {
        theLength = 2, theValue = theLead & 0x1F, theLeast = 0x80;
    } else if (theLead >= 0xE0 && theLead <= 0xEF) {
        theLength = 3, theValue = theLead & 0x0F, theLeast = 0x800;
    } else if (theLead >= 0xF0 && theLead <= 0xF4) {
        theLength = 4, theValue = theLead & 0x07, theLeast = 0x10000;
    } else {
        return 0;
    }
    // This has to come before the loop, which reads theLength bytes without looking at the end
    // again.
    if (theLeft < theLength)
        return 0;
    for (size_t i = 1; i < theLength; ++i) {
        if (!IsContinuation(b(i)))
            return 0;
        // Each continuation byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82 and ends as
        // 0x20AC.
        theValue = (theValue << 6) | (b(i) & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 is an overlong zero, ED A0 80 gives the
    // surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if (theValue < theLeast || theValue > 0x10FFFF || (theValue >= 0xD800 && theValue <= 0xDFFF))
        return 0;
    outCodePoint = theValue;
    return theLength;
}

}  // namespace

bool IsValidUtf8(std::string_view inText)
{
    size_t thePos = 0;
    char32_t theCodePoint = 0;
    while (thePos < inText.size()) {
        const size_t theLength = DecodeAt(inText, thePos, theCodePoint);
        // A length of 0 must end the loop, since thePos would not move. An empty text never enters
        // it and counts as valid.
        if (theLength == 0)
            return false;
        thePos += theLength;
    }
    return true;
}

bool HasHighByte(std::string_view inText)
{
    for (char c : inText) {
        // Where char is signed, a high byte is negative and would never compare greater than 0x7F
        // without the cast.
        if (static_cast<unsigned char>(c) > 0x7F)
            return true;
    }
    return false;
}

char32_t NextCodePoint(std::string_view inText, size_t& ioPos)
{
    char32_t theCodePoint = 0;
    const size_t theLength = DecodeAt(inText, ioPos, theCodePoint);
    if (theLength == 0) {
        // Moving by one byte guarantees that callers' loops end, and lets decoding resume at the
        // next good character. A cut-off E2 82 therefore gives two replacement characters. Callers
        // must keep ioPos below the size.
        ++ioPos;
        return kReplacementCharacter;
    }
    ioPos += theLength;
    return theCodePoint;
}

std::u32string Utf8ToCodePoints(std::string_view inText)
{
    std::u32string theResult;
    // Enough for any input, because each character uses up at least one byte.
    theResult.reserve(inText.size());
    size_t thePos = 0;
    while (thePos < inText.size())
        theResult.push_back(NextCodePoint(inText, thePos));
    return theResult;
}

void AppendUtf8(std::string& ioText, char32_t inCodePoint)
{
    // Surrogates and values above the Unicode range have no well-formed UTF-8, so they are swapped
    // before the length is chosen; what is appended is well-formed whatever comes in.
    if (inCodePoint > 0x10FFFF || (inCodePoint >= 0xD800 && inCodePoint <= 0xDFFF))
        inCodePoint = kReplacementCharacter;
    if (inCodePoint < 0x80) {
        ioText.push_back(static_cast<char>(inCodePoint));
    } else if (inCodePoint < 0x800) {
        // U+00E9 splits into 3 and 0x29, which gives C3 A9. The longer forms below cut off six
        // bits at a time in the same way.
        ioText.push_back(static_cast<char>(0xC0 | (inCodePoint >> 6)));
        ioText.push_back(static_cast<char>(0x80 | (inCodePoint & 0x3F)));
    } else if (inCodePoint < 0x10000) {
        ioText.push_back(static_cast<char>(0xE0 | (inCodePoint >> 12)));
        ioText.push_back(static_cast<char>(0x80 | ((inCodePoint >> 6) & 0x3F)));
        ioText.push_back(static_cast<char>(0x80 | (inCodePoint & 0x3F)));
    } else {
        ioText.push_back(static_cast<char>(0xF0 | (inCodePoint >> 18)));
        ioText.push_back(static_cast<char>(0x80 | ((inCodePoint >> 12) & 0x3F)));
        ioText.push_back(static_cast<char>(0x80 | ((inCodePoint >> 6) & 0x3F)));
        ioText.push_back(static_cast<char>(0x80 | (inCodePoint & 0x3F)));
    }
}

std::string CodePointsToUtf8(std::u32string_view inCodePoints)
{
    std::string theResult;
    theResult.reserve(inCodePoints.size());
    for (char32_t c : inCodePoints)
        AppendUtf8(theResult, c);
    return theResult;
}

size_t Utf8PrefixLength(std::string_view inText, size_t inMax)
{
    // Past this test inMax is a valid index, which the loop below needs to look at the first byte
    // behind the cut.
    if (inMax >= inText.size())
        return inText.size();
    // Step back over continuation bytes to the start of the character that the cut
    // falls into; a stray continuation byte with no lead is cut where it stands.
    size_t theCut = inMax;
    size_t theSteps = 0;
    // Three steps are enough, as a character has at most three continuation bytes. For 61 E2 82 AC
    // and a limit of 3, the cut moves from AC back to E2 and the answer is 1.
    while (theCut > 0 && theSteps < 3 && IsContinuation(static_cast<unsigned char>(inText[theCut]))) {
        --theCut;
        ++theSteps;
    }
    char32_t theCodePoint = 0;
    // If no well-formed character starts where the steps ended, moving the cut would rescue
    // nothing, so the limit itself is kept.
    if (theSteps > 0 && DecodeAt(inText, theCut, theCodePoint) == 0)
        return inMax;
    return theCut;
}

size_t Utf8CompleteLength(std::string_view inText)
{
    // The last lead byte within reach of the end, if its sequence is cut short.
    for (size_t theBack = 1; theBack <= 4 && theBack <= inText.size(); ++theBack) {
        const size_t theAt = inText.size() - theBack;
        const auto theByte = static_cast<unsigned char>(inText[theAt]);
        if (IsContinuation(theByte))
            continue;
        // theBack is also the number of bytes present from the lead to the end, so the two can be
        // compared directly. In 61 E2 82 the lead E2 is found at theBack 2 but needs 3, and the
        // answer is 1.
        const size_t theNeeded = theByte >= 0xF0 ? 4 : (theByte >= 0xE0 ? 3 : (theByte >= 0xC2 ? 2 : 1));
        return theNeeded > theBack ? theAt : inText.size();
    }
    // Reached for an empty text, or when the last four bytes are all continuation bytes and no
    // lead can claim them.
    return inText.size();
}

std::string DescribeCodePoint(char32_t inCodePoint)
{
    // Room for "U+", the eight hex digits a 32-bit value can take, and the terminator.
    char theNumber[16];
    std::snprintf(theNumber, sizeof(theNumber), "U+%04X", static_cast<unsigned>(inCodePoint));
    std::string theResult(theNumber);
    // A control character would break the message's line; the number says enough.
    if (inCodePoint >= 0x20 && inCodePoint != 0x7F && !(inCodePoint >= 0x80 && inCodePoint < 0xA0)) {
        theResult.append(" (");
        AppendUtf8(theResult, inCodePoint);
        theResult.push_back(')');
    }
    return theResult;
}

char32_t Windows1252ToCodePoint(unsigned char inByte)
{
    if (inByte >= 0x80 && inByte <= 0x9F) {
        const char16_t theValue = kWindows1252High[inByte - 0x80];
        return theValue != 0 ? theValue : inByte;
    }
    return inByte;
}

bool CodePointToWindows1252(char32_t inCodePoint, unsigned char& outByte)
{
    // In these ranges the byte equals the character, so only 0x80 to 0x9F needs the table search.
    if (inCodePoint < 0x80 || (inCodePoint >= 0xA0 && inCodePoint <= 0xFF)) {
        outByte = static_cast<unsigned char>(inCodePoint);
        return true;
    }
    for (unsigned i = 0; i < 32; ++i) {
        const char16_t theValue = kWindows1252High[i];
        // An empty slot answers to the control character of its own position: U+0081 matches slot
        // 1 and gives 0x81. U+0080 finds no match, because slot 0 holds the euro sign.
        if ((theValue != 0 && theValue == inCodePoint) || (theValue == 0 && inCodePoint == 0x80 + i)) {
            outByte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string Windows1252ToUtf8(std::string_view inBytes)
{
    std::string theResult;
    // Only a starting size: one byte can grow to three, as 0x80 does when it becomes E2 82 AC.
    theResult.reserve(inBytes.size());
    for (char c : inBytes)
        AppendUtf8(theResult, Windows1252ToCodePoint(static_cast<unsigned char>(c)));
    return theResult;
}

bool Utf8ToWindows1252(std::string_view inText, std::string& outBytes)
{
    outBytes.clear();
    outBytes.reserve(inText.size());
    size_t thePos = 0;
    while (thePos < inText.size()) {
        unsigned char theByte = 0;
        // Malformed input fails here too, since it decodes to the replacement character, which has
        // no byte in the table.
        if (!CodePointToWindows1252(NextCodePoint(inText, thePos), theByte))
            return false;
        outBytes.push_back(static_cast<char>(theByte));
    }
    return true;
}

bool CodePointToWinAnsi(char32_t inCodePoint, unsigned char& outByte)
{
    // Tested first because CodePointToWindows1252 would accept U+0081 as byte 0x81. The euro sign
    // still passes: its byte is 0x80, but its character is 0x20AC.
    if (inCodePoint >= 0x80 && inCodePoint <= 0x9F)
        return false;
    return CodePointToWindows1252(inCodePoint, outByte) && !(outByte >= 0x80 && outByte <= 0x9F &&
                                                            kWindows1252High[outByte - 0x80] == 0);
}

bool Utf8ToWinAnsi(std::string_view inText, std::string& outBytes, char32_t* outFirstMissing)
{
    outBytes.clear();
    outBytes.reserve(inText.size());
    size_t thePos = 0;
    while (thePos < inText.size()) {
        const char32_t theCodePoint = NextCodePoint(inText, thePos);
        unsigned char theByte = 0;
        if (!CodePointToWinAnsi(theCodePoint, theByte)) {
            // For malformed UTF-8 the character reported is U+FFFD, not the bytes that were found.
            if (outFirstMissing != nullptr)
                *outFirstMissing = theCodePoint;
            return false;
        }
        outBytes.push_back(static_cast<char>(theByte));
    }
    return true;
}

char32_t PdfDocToCodePoint(unsigned char inByte)
{
    if (inByte >= 0x18 && inByte <= 0x1F)
        return kPdfDocAccents[inByte - 0x18];
    if (inByte >= 0x80 && inByte <= 0xA0) {
        const char16_t theValue = kPdfDocHigh[inByte - 0x80];
        // Unlike the Windows-1252 direction, an undefined byte does not stand for itself: 0x9F
        // becomes the replacement character. The table runs one past 0x9F, so 0xA0 gives the euro
        // sign.
        return theValue != 0 ? theValue : kReplacementCharacter;
    }
    if (inByte == 0x7F)
        return kReplacementCharacter;
    return inByte;
}

std::string Utf16ToUtf8(std::string_view inBytes, bool inBigEndian)
{
    std::string theResult;
    theResult.reserve(inBytes.size());
    const size_t theUnits = inBytes.size() / 2;
    const auto theUnit = [&](size_t i) {
        // Without the unsigned casts, a byte above 0x7F could be sign-extended and spoil the other
        // half of the unit.
        const auto theFirst = static_cast<unsigned char>(inBytes[2 * i]);
        const auto theSecond = static_cast<unsigned char>(inBytes[2 * i + 1]);
        return static_cast<char32_t>(inBigEndian ? (theFirst << 8) | theSecond : (theSecond << 8) | theFirst);
    };
    for (size_t i = 0; i < theUnits; ++i) {
        const char32_t theValue = theUnit(i);
        // The bound on i + 1 keeps a high surrogate in the last unit from reading past the end.
        if (theValue >= 0xD800 && theValue <= 0xDBFF && i + 1 < theUnits) {
            const char32_t theLow = theUnit(i + 1);
            if (theLow >= 0xDC00 && theLow <= 0xDFFF) {
                // Each half carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
                // U+1F600.
                AppendUtf8(theResult, 0x10000 + ((theValue - 0xD800) << 10) + (theLow - 0xDC00));
                // Skips the low half, which would otherwise come round again as a lone surrogate.
                // After a failed pairing the second unit is not skipped and is read on its own.
                ++i;
                continue;
            }
        }
        AppendUtf8(theResult, theValue);  // a lone surrogate becomes the replacement
    }
    return theResult;
}

std::string PdfTextToUtf8(std::string_view inBytes)
{
    const auto theByte = [&](size_t i) { return static_cast<unsigned char>(inBytes[i]); };
    // The size is tested before the bytes, so a text shorter than its mark is read as
    // PDFDocEncoding. The mark itself is cut off and never reaches the result.
    if (inBytes.size() >= 2 && theByte(0) == 0xFE && theByte(1) == 0xFF)
        return Utf16ToUtf8(inBytes.substr(2), true);
    if (inBytes.size() >= 2 && theByte(0) == 0xFF && theByte(1) == 0xFE)
        return Utf16ToUtf8(inBytes.substr(2), false);
    if (inBytes.size() >= 3 && theByte(0) == 0xEF && theByte(1) == 0xBB && theByte(2) == 0xBF) {
        std::string theResult;
        const std::string_view theText = inBytes.substr(3);
        size_t thePos = 0;
        while (thePos < theText.size())
            AppendUtf8(theResult, NextCodePoint(theText, thePos));
        return theResult;
    }
    std::string theResult;
    theResult.reserve(inBytes.size());
    for (char c : inBytes)
        AppendUtf8(theResult, PdfDocToCodePoint(static_cast<unsigned char>(c)));
    return theResult;
}
