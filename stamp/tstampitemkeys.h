// The keys of a stamp item in a stamp file, in the order they are written, with the
// keywords their values take: one table that reading and writing both go through,
// so a key cannot be read one way and written another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "comonsrc/tstring.h"

class TStampItem;
class TTextFile;

// A keyword of the stamp file format and the value it stands for.
struct TKeywordEntry {
    const char* mKeyword;
    int32_t mValue;
};
extern const TKeywordEntry kTypeKeywords[3];           // Text, Image, Postscript
extern const TKeywordEntry kPositionKeywords[4];       // top, bottom, diag-topleft, diag-bottomleft
extern const TKeywordEntry kJustificationKeywords[3];  // center, left, right
extern const TKeywordEntry kUnderlayKeywords[2];       // no, yes
extern const TKeywordEntry kTextModeKeywords[3];       // Solid, Outline, Invisible
extern const char* const kColorSpaceNames[3];          // DeviceGray, DeviceRGB, DeviceCMYK
extern const char* const kFilterNames[2];              // ASCIIHexDecode, ASCII85Decode

// The items a key is written for.
enum class TItemKeyGroup { kEvery, kText, kImage };

struct TItemKey {
    const char* mKeyword;
    TItemKeyGroup mGroup;
    // Sets the item from the key's value; false when the value is not one of the
    // key's keywords. Null for "ImageData", whose block the reader reads itself.
    bool (*mRead)(TStampItem& ioItem, const TString& inValue, int32_t inVersion);
    // Writes the key's line, or nothing when the item leaves the key out.
    void (*mWrite)(const TStampItem& inItem, TTextFile& ioFile, const char* inKeyword, int32_t inVersion);
};

extern const TItemKey kItemKeys[];
extern const size_t kNumItemKeys;

// The table's entry for a key of a stamp file (keywords compare as the reader
// compares them); null when the key is not an item's.
const TItemKey* FindItemKey(const TString& inKey);

// The value of a keyword of a list; false when it is not in the list.
bool KeywordValue(const TKeywordEntry* inTable, size_t inCount, const TString& inKeyword, int32_t& outValue);
template <size_t N>
bool KeywordValue(const TKeywordEntry (&inTable)[N], const TString& inKeyword, int32_t& outValue)
{
    return KeywordValue(inTable, N, inKeyword, outValue);
}

// The keyword of a value of a list; the list's first keyword for a value it lacks.
const char* KeywordOf(const TKeywordEntry* inTable, size_t inCount, int32_t inValue);
template <size_t N>
const char* KeywordOf(const TKeywordEntry (&inTable)[N], int32_t inValue)
{
    return KeywordOf(inTable, N, inValue);
}
