// The one place where text changes encoding. Inside the product every text is
// UTF-8; these conversions turn what comes from outside (Windows-1252 stamp files,
// PDF text strings in PDFDocEncoding or UTF-16) into UTF-8, and UTF-8 into the
// 8-bit encodings that old stamp files and the standard fonts' WinAnsi need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The character drawn for bytes that are not well-formed UTF-8.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view inText);
// Any byte above 0x7F.
bool HasHighByte(std::string_view inText);
// Decodes the character at inText[ioPos] and moves ioPos behind it; a byte that
// does not start a well-formed sequence gives kReplacementCharacter and moves by one.
char32_t NextCodePoint(std::string_view inText, size_t& ioPos);
std::u32string Utf8ToCodePoints(std::string_view inText);
void AppendUtf8(std::string& ioText, char32_t inCodePoint);
std::string CodePointsToUtf8(std::u32string_view inCodePoints);
// The length of the longest prefix of inText (at most inMax bytes) that does not
// end inside a character, so a cut text stays well-formed.
size_t Utf8PrefixLength(std::string_view inText, size_t inMax);
// The length of inText without a last character that is cut short (the bytes of
// a sequence whose end is missing); other bytes are left as they are.
size_t Utf8CompleteLength(std::string_view inText);
// "U+20AC (€)": how a message names a character.
std::string DescribeCodePoint(char32_t inCodePoint);

// Windows-1252. The five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the C1 controls of the same value, as the platform's own conversion
// does, so every byte reads back as it was.
char32_t Windows1252ToCodePoint(unsigned char inByte);
// False when the character has no byte in Windows-1252.
bool CodePointToWindows1252(char32_t inCodePoint, unsigned char& outByte);
std::string Windows1252ToUtf8(std::string_view inBytes);
// False (outBytes then unspecified) when a character has no byte.
bool Utf8ToWindows1252(std::string_view inText, std::string& outBytes);

// WinAnsiEncoding of the standard fonts: Windows-1252 without the five undefined
// bytes, which name no glyph. Control characters (line breaks, tabs) pass through
// as their bytes, since the layout reads them before any font does.
bool CodePointToWinAnsi(char32_t inCodePoint, unsigned char& outByte);
// False, with outFirstMissing the first character that has no WinAnsi byte, when
// the text does not fit; otherwise outBytes holds the WinAnsi bytes.
bool Utf8ToWinAnsi(std::string_view inText, std::string& outBytes, char32_t* outFirstMissing = nullptr);

// PDFDocEncoding (document information and other text strings without a mark).
char32_t PdfDocToCodePoint(unsigned char inByte);
// UTF-16 code units two bytes each; a lone surrogate gives kReplacementCharacter,
// an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view inBytes, bool inBigEndian);
// A PDF text string as UTF-8: UTF-16 after FE FF or FF FE, UTF-8 after EF BB BF,
// PDFDocEncoding otherwise.
std::string PdfTextToUtf8(std::string_view inBytes);
