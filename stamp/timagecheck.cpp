// Checking an image item's data against what it claims to be.
#include "stamp/timagecheck.h"

#include <cstdio>
#include <limits>

#include "comonsrc/tdatablock.h"
#include "stamp/tstampitem.h"

namespace {

// PDF's six white-space characters, NUL included. Both decoders skip them, so they add nothing to
// the decoded length.
bool IsWhite(unsigned char inChar)
{
    return inChar == 0 || inChar == '\t' || inChar == '\n' || inChar == '\f' || inChar == '\r' || inChar == ' ';
}

// Takes letters of either case; -1 lies outside the digit values 0 to 15, so it can mark
// everything else.
int HexValue(unsigned char inChar)
{
    if (inChar >= '0' && inChar <= '9')
        return inChar - '0';
    if (inChar >= 'a' && inChar <= 'f')
        return inChar - 'a' + 10;
    if (inChar >= 'A' && inChar <= 'F')
        return inChar - 'A' + 10;
    return -1;
}

// Blanks, control characters and bytes from 0x7f up are given in hex so that they stay readable in
// a message: a tab becomes "byte 0x09".
std::string Printable(unsigned char inChar)
{
    char theText[16];
    if (inChar > 0x20 && inChar < 0x7f)
        std::snprintf(theText, sizeof(theText), "'%c'", inChar);
    else
        std::snprintf(theText, sizeof(theText), "byte 0x%02x", inChar);
    return theText;
}

// Messages count from 1, so index 0 is reported as character 1.
std::string At(int64_t inIndex)
{
    return " at character " + std::to_string(inIndex + 1);
}

// Only white space may follow an end marker that ends at inFrom.
bool OnlyWhiteFrom(const unsigned char* inData, int64_t inLength, int64_t inFrom)
{
    // When inFrom is already the length the loop does not run and the answer is true: an end
    // marker may be the last byte.
    for (int64_t i = inFrom; i < inLength; ++i)
        if (!IsWhite(inData[i]))
            return false;
    return true;
}

// The decoded length of ASCIIHexDecode data, or -1 with outWhy said.
int64_t HexDecodedLength(const unsigned char* inData, int64_t inLength, std::string& outWhy)
{
    int64_t theDigits = 0;
    for (int64_t i = 0; i < inLength; ++i) {
        const unsigned char c = inData[i];
        if (IsWhite(c))
            continue;
        // The end marker is not required: data that just runs out is measured in the same way.
        if (c == '>') {
            if (!OnlyWhiteFrom(inData, inLength, i + 1)) {
                outWhy = "its data goes on after the end marker '>'" + At(i);
                return -1;
            }
            break;
        }
        if (HexValue(c) < 0) {
            outWhy = "its ASCIIHexDecode data holds " + Printable(c) + At(i) + ", which is not a hex digit";
            return -1;
        }
        // Only digits count: "4A 4" has three, which makes (3 + 1) / 2 = 2 bytes.
        ++theDigits;
    }
    // An odd last digit stands for its high half.
    return (theDigits + 1) / 2;
}

// The decoded length of ASCII85Decode data, or -1 with outWhy said.
int64_t Ascii85DecodedLength(const unsigned char* inData, int64_t inLength, std::string& outWhy)
{
    int64_t theBytes = 0;
    // Characters taken into the open group, 0 to 4 between rounds; theValue holds their base 85
    // number so far.
    int theGroup = 0;
    uint64_t theValue = 0;
    for (int64_t i = 0; i < inLength; ++i) {
        const unsigned char c = inData[i];
        if (IsWhite(c))
            continue;
        // White space may stand between the two characters of the end marker, so the search for
        // '>' skips it.
        if (c == '~') {
            int64_t theNext = i + 1;
            while (theNext < inLength && IsWhite(inData[theNext]))
                ++theNext;
            if (theNext >= inLength || inData[theNext] != '>') {
                outWhy = "its ASCII85Decode data holds '~'" + At(i) + " that is not followed by '>'";
                return -1;
            }
            if (!OnlyWhiteFrom(inData, inLength, theNext + 1)) {
                outWhy = "its data goes on after the end marker '~>'" + At(theNext);
                return -1;
            }
            break;
        }
        // Between groups 'z' is short for four zero bytes. Inside a group it falls through to the
        // range test, which refuses it because it lies above 'u'.
        if (c == 'z' && theGroup == 0) {
            theBytes += 4;
            continue;
        }
        if (c < '!' || c > 'u') {
            outWhy = "its ASCII85Decode data holds " + Printable(c) + At(i) + ", which is not an ASCII85 character";
            return -1;
        }
        // Five characters reach at most 85^5 - 1 = 4437053124, which is too much for 32 bits; the
        // 64-bit sum lets the test below see that.
        theValue = theValue * 85 + static_cast<uint64_t>(c - '!');
        if (++theGroup == 5) {
            if (theValue > std::numeric_limits<uint32_t>::max()) {
                outWhy = "its ASCII85Decode data holds a group that is too large" + At(i);
                return -1;
            }
            theBytes += 4;
            theGroup = 0;
            theValue = 0;
        }
    }
    // A last group of n characters stands for n - 1 bytes, so a single one would stand for none
    // and cannot be valid.
    if (theGroup == 1) {
        outWhy = "its ASCII85Decode data ends with a single character in its last group";
        return -1;
    }
    // Seven characters are one full group and two more: 4 + 1 = 5 bytes.
    if (theGroup > 1)
        theBytes += theGroup - 1;
    return theBytes;
}

// Samples per pixel; 0 marks a colour space that cannot be drawn, which CheckImageData turns into
// a message.
int ComponentsOf(const TString& inColorSpace)
{
    if (inColorSpace.IsEqual("DeviceGray"))
        return 1;
    if (inColorSpace.IsEqual("DeviceRGB"))
        return 3;
    if (inColorSpace.IsEqual("DeviceCMYK"))
        return 4;
    return 0;
}

}  // namespace

// The first test that fails gives the message. The plain fields are tested before the data is
// decoded, and the size sums at the end rely on them: width and height are at least 1 and the
// components are not 0 by then.
std::string CheckImageData(const TStampItem& inItem)
{
    const std::string thePrefix = std::string("The image of stamp item \"") + inItem.GetName().GetText() +
                                  "\" was not stamped: ";
    const std::shared_ptr<TDataBlock>& theBlock = inItem.GetImageData();
    // A missing block counts as length 0, so it takes the same way out as an empty one and
    // theBlock is not used after that.
    const int64_t theLength = theBlock ? theBlock->GetLength() : 0;
    if (theLength <= 0)
        return thePrefix + "it has no data.";
    const int32_t theWidth = inItem.GetWidth();
    const int32_t theHeight = inItem.GetHeight();
    const int32_t theBits = inItem.GetBitsPerComponent();
    if (theWidth < 1 || theHeight < 1)
        return thePrefix + "its width and height must be at least 1 (they are " + std::to_string(theWidth) + " x " +
               std::to_string(theHeight) + ").";
    if (theBits != 1 && theBits != 2 && theBits != 4 && theBits != 8 && theBits != 16)
        return thePrefix + "its bits per component are " + std::to_string(theBits) + " (1, 2, 4, 8 or 16 can be drawn).";
    const int theComponents = ComponentsOf(inItem.GetColorSpace());
    if (theComponents == 0)
        return thePrefix + "its colour space " + inItem.GetColorSpace().GetText() + " cannot be drawn.";

    const auto* theData = reinterpret_cast<const unsigned char*>(theBlock->GetData());
    std::string theWhy;
    // Stays -1 for an unknown filter too, so one test below covers that and both decoders'
    // failures, with theWhy set in each case.
    int64_t theDecoded = -1;
    if (inItem.GetFilter().IsEqual("ASCIIHexDecode"))
        theDecoded = HexDecodedLength(theData, theLength, theWhy);
    else if (inItem.GetFilter().IsEqual("ASCII85Decode"))
        theDecoded = Ascii85DecodedLength(theData, theLength, theWhy);
    else
        theWhy = std::string("its filter \"") + inItem.GetFilter().GetText() + "\" cannot be drawn";
    if (theDecoded < 0)
        return thePrefix + theWhy + ".";

    // Whole bytes per row; widths up to 2^31 and 16 bits of 4 components stay far
    // inside 64 bits, and a product beyond any data block is a mismatch anyway.
    const int64_t theRowBytes = (static_cast<int64_t>(theWidth) * theComponents * theBits + 7) / 8;
    // Dividing the limit by the height finds an overflow without causing one.
    const bool theTooMany = theRowBytes > std::numeric_limits<int64_t>::max() / theHeight;
    // Rows are padded one by one: 10 x 3 grey samples at 1 bit need (10 + 7) / 8 = 2 bytes a row,
    // 6 in all, not the 4 that 30 packed bits would fill. The -1 cannot equal theDecoded, which is
    // at least 0 here, so an overflow always ends as a mismatch.
    const int64_t theNeeded = theTooMany ? -1 : theRowBytes * theHeight;
    if (theNeeded != theDecoded) {
        const std::string theNeed = theTooMany ? std::string("more than any data can hold") : std::to_string(theNeeded);
        return thePrefix + "its data decodes to " + std::to_string(theDecoded) + " bytes where " +
               std::to_string(theWidth) + " x " + std::to_string(theHeight) + " samples of " +
               std::to_string(theComponents) + (theComponents == 1 ? " component" : " components") + " at " +
               std::to_string(theBits) + (theBits == 1 ? " bit" : " bits") + " need " + theNeed + ".";
    }
    return std::string();
}

std::string InlineImageData(const char* inData, int32_t inLength)
{
    std::string theData;
    // Room for the data without the added blanks; the string grows if there are some. A length of
    // zero or less gives an empty string.
    theData.reserve(static_cast<size_t>(inLength > 0 ? inLength : 0));
    for (int32_t i = 0; i < inLength; ++i) {
        theData += inData[i];
        // Looks ahead in the input, not the output, and not past its end: "EIEI" becomes "E IE I".
        if (inData[i] == 'E' && i + 1 < inLength && inData[i + 1] == 'I')
            theData += ' ';
    }
    return theData;
}
