/*
 * Translates between the keyword lines of a stamp file and the settings of an item, through one
 * table that pairs each key with a read function, a write function and the kind of item it is
 * written for. ReadStampItem looks up the key of a line with FindItemKey and calls its read
 * function, which converts the value and hands it to a setter; an answer of false makes the whole
 * item bad. WriteStampItem walks the table from top to bottom and calls the write functions whose
 * group fits the item.
 */
#include "stamp/tstampitemkeys.h"

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <string>

#include "comonpi/tfiles.h"
#include "comonsrc/tdatablock.h"
#include "comonsrc/tparamreader.h"
#include "stamp/tstampitem.h"

const TKeywordEntry kTypeKeywords[3] = {{"Text", kStampTypeText}, {"Image", kStampTypeImage},
                                        {"Postscript", kStampTypePostscript}};
// KeywordOf falls back on the first entry of a list, so the default value 0 stands first.
// SetPosition turns anything outside 0..3 into 0: a further position needs a wider clamp there
// too.
const TKeywordEntry kPositionKeywords[4] = {{"top", 0}, {"bottom", 1}, {"diag-topleft", 2}, {"diag-bottomleft", 3}};
const TKeywordEntry kJustificationKeywords[3] = {{"center", 0}, {"left", 1}, {"right", 2}};
const TKeywordEntry kUnderlayKeywords[2] = {{"no", 0}, {"yes", 1}};
// These words serve TStampItem::SetTextModeByName; the "TextMode" line of a file holds the number
// instead.
const TKeywordEntry kTextModeKeywords[3] = {{"Solid", 0}, {"Outline", 1}, {"Invisible", 3}};
// The spelling matters beyond the file: IsGrayColorSpace compares the stored name with
// "DeviceGray".
const char* const kColorSpaceNames[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
const char* const kFilterNames[2] = {"ASCIIHexDecode", "ASCII85Decode"};

// outValue is written only on a match; on false it keeps what the caller put there.
bool KeywordValue(const TKeywordEntry* inTable, size_t inCount, const TString& inKeyword, int32_t& outValue)
{
    for (size_t i = 0; i < inCount; ++i) {
        if (TParamReader::CompareKeyword(inKeyword.GetText(), inTable[i].mKeyword) == 0) {
            outValue = inTable[i].mValue;
            return true;
        }
    }
    return false;
}

// Never answers null, but needs a table of at least one entry. In kPositionKeywords 3 gives
// "diag-bottomleft", while 7, which is not listed, gives "top".
const char* KeywordOf(const TKeywordEntry* inTable, size_t inCount, int32_t inValue)
{
    for (size_t i = 0; i < inCount; ++i) {
        if (inTable[i].mValue == inValue)
            return inTable[i].mKeyword;
    }
    return inTable[0].mKeyword;
}

namespace {

// Decimal: white space, a sign, decimal digits; 0 without a digit. Prefixed: the
// same, but "0x" introduces hexadecimal digits and a leading "0" octal ones.
// Numbers beyond 32 bits are cut as the conversion to 32 bits cuts them.
int32_t DecimalValue(const TString& inValue)
{
    // Base 10 keeps leading zeros harmless: "010" is 10 here but 8 in PrefixedValue. 4294967297 is
    // cut to 1; a positive number beyond 64 bits stops at the largest 64-bit value, whose low 32
    // bits make -1.
    return static_cast<int32_t>(std::strtoll(inValue.GetText(), nullptr, 10));
}

int32_t PrefixedValue(const TString& inValue)
{
    // Base 0 lets strtoll choose by the prefix: "0x10" is 16, "010" is 8 and "10" is 10.
    // WriteNumber writes no leading zeros, so written numbers read back as decimal.
    return static_cast<int32_t>(std::strtoll(inValue.GetText(), nullptr, 0));
}

// A colour component outside 0..255 is the default 0: the page would take it for
// more than full intensity.
int16_t ColorComponent(const TString& inValue)
{
    // The range is checked on the 32-bit value, before the cast: cut to 16 bits first, 65537 would
    // pass as 1. A value of 300 gives 0, not 255.
    const int32_t theValue = DecimalValue(inValue);
    return static_cast<int16_t>((theValue < 0 || theValue > 255) ? 0 : theValue);
}

// Files of version 1 and later count pages from 1; -1 (the last page) stays.
int32_t PageFromFile(int32_t inPage, int32_t inVersion)
{
    // In a version 1 file "5" is page 4 of the item, and both "1" and "0" are page 0. A version 0
    // file already counts as the item does, so its numbers pass unchanged.
    return (inVersion >= 1 && inPage > 0) ? inPage - 1 : inPage;
}

long PageInFile(int32_t inPage, int32_t inVersion)
{
    // The way back from PageFromFile. Page 0 has to be raised as well, hence >= 0 here against > 0
    // there: 0 is written as 1 and read as 0 again, while -1 is written as it is.
    return static_cast<long>(inPage) + ((inVersion >= 1 && inPage >= 0) ? 1 : 0);
}

// Stores the spelling of the list, not that of the file, so later comparisons meet one fixed form.
// N comes from the array itself, so the length cannot disagree with the list. outName is untouched
// on false.
template <size_t N>
bool NameOfList(const char* const (&inNames)[N], const TString& inValue, TString& outName)
{
    for (const char* theName : inNames) {
        if (TParamReader::CompareKeyword(inValue.GetText(), theName) == 0) {
            outName.Assign(theName);
            return true;
        }
    }
    return false;
}

// Line breaks cannot stand inside a value. In a stamp text they become the
// two characters backslash and n, which the text stamp breaks at just as at a
// real line end (it also skips the blanks that follow a break, so a run of breaks
// and blanks is one break); elsewhere they become blanks.
std::string TextForFile(const TString& inText)
{
    const char* p = inText.GetText();
    std::string theOut;
    while (*p != '\0') {
        if (*p == '\r' || *p == '\n') {
            theOut += "\\n";
            // Takes the whole run at once, so a carriage return with its line feed gives one
            // break, not two. "A", both of these, two blanks and "B" become the four characters
            // A\nB. Blanks before a break are kept, because the run starts only at a break
            // character.
            while (*p == '\r' || *p == '\n' || *p == ' ' || *p == '\t')
                ++p;
            // The run may have ended at the terminating zero, so the loop condition must look
            // again before a character is copied; otherwise p would step past the end.
            continue;
        }
        theOut += *p++;
    }
    return theOut;
}

// Replaces one for one, so the length stays the same and a carriage return with its line feed
// becomes two blanks.
std::string OneLine(const TString& inText)
{
    std::string theOut = inText.GetText();
    std::replace_if(theOut.begin(), theOut.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return theOut;
}

// Image data lines: about 64 characters each. A line never begins with "#" or
// white space (the reader would take it for a comment or drop it), and the last
// one is not short, so that no data line can read as a keyword line.
void WriteImageDataLines(TTextFile& inFile, const char* inData, int32_t inLength)
{
    constexpr int32_t kLineLength = 64;
    constexpr int32_t kShortest = 16;
    auto theCannotStartLine = [](char c) { return c == '#' || IsParamWhiteSpace(c); };
    int32_t theStart = 0;
    while (theStart < inLength) {
        int32_t theEnd = std::min(theStart + kLineLength, inLength);
        // Moves the cut forward past characters that may not open the next line, so a line can
        // grow beyond 64: with "#" at offset 64 and a letter at 65, the first line takes 65
        // characters.
        while (theEnd < inLength && theCannotStartLine(inData[theEnd]))
            ++theEnd;
        // A rest of fewer than 16 characters joins the current line. 140 characters give lines of
        // 64 and 76, because the cut at 128 would leave 12; 150 give 64, 64 and 22.
        if (inLength - theEnd < kShortest)
            theEnd = inLength;
        // A piece has no terminating zero of its own, so it is written by its length.
        inFile.WriteBytes(inData + theStart, theEnd - theStart);
        inFile.WriteBytes("\r\n", 2);
        theStart = theEnd;
    }
}

void WriteText(TTextFile& ioFile, const char* inKeyword, const char* inValue)
{
    // The value is an argument and not part of the format, so percent codes in a stamp text reach
    // the file unchanged. The keyword is padded to 40 columns: "Size" is followed by 36 blanks.
    ioFile.WriteFormatted(1, "%-40s(%s)", inKeyword, inValue);
}

void WriteNumber(TTextFile& ioFile, const char* inKeyword, long inValue)
{
    // The parameter is long to match %ld; the 16-bit and 32-bit settings widen when they are
    // passed.
    ioFile.WriteFormatted(1, "%-40s(%ld)", inKeyword, inValue);
}

}  // namespace

// The keys. Their order is the order of the lines in a written item.
const TItemKey kItemKeys[] = {
    {"Name", TItemKeyGroup::kEvery,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         ioItem.SetName(inValue);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteText(ioFile, inKey, OneLine(inItem.GetName()).c_str());
     }},
    {"PageIncrement", TItemKeyGroup::kEvery,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         // The cast keeps the low 16 bits, so "65538" becomes 2; the setter takes the result
         // without a clamp.
         ioItem.SetPageIncrement(static_cast<int16_t>(DecimalValue(inValue)));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetPageIncrement());
     }},
    {"StartPage", TItemKeyGroup::kEvery,
     [](TStampItem& ioItem, const TString& inValue, int32_t inVersion) {
         // The version shift comes before the setter, which turns every negative page into -1.
         ioItem.SetStartPage(PageFromFile(PrefixedValue(inValue), inVersion));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t inVersion) {
         WriteNumber(ioFile, inKey, PageInFile(inItem.GetStartPage(), inVersion));
     }},
    {"EndPage", TItemKeyGroup::kEvery,
     [](TStampItem& ioItem, const TString& inValue, int32_t inVersion) {
         ioItem.SetEndPage(PageFromFile(PrefixedValue(inValue), inVersion));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t inVersion) {
         // The last page is written as -1 and not as a number, so the item still reaches the end
         // in a document of another length.
         WriteNumber(ioFile, inKey, PageInFile(inItem.GetEndPage(), inVersion));
     }},
    {"Type", TItemKeyGroup::kEvery,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         int32_t theType = 0;
         // An unknown type word refuses the item instead of leaving it a text item by default.
         if (!KeywordValue(kTypeKeywords, inValue, theType))
             return false;
         // The type does not limit which keys are read: ReadStampItem never looks at the group, so
         // a text key in an image item is still applied. Only writing selects by group.
         ioItem.SetType(theType);
         return true;
     },
     // Every type it knows, Postscript too: without its type line the item would
     // read back as a text item.
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         for (const TKeywordEntry& theType : kTypeKeywords) {
             if (theType.mValue == inItem.GetType())
                 WriteText(ioFile, inKey, theType.mKeyword);
         }
     }},
    {"Size", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         // No number makes the item bad: "0", "20000" and a value without digits all end as 12 in
         // SetSize.
         ioItem.SetSize(DecimalValue(inValue));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetSize());
     }},
    {"ColorSpace", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         TString theName;
         if (!NameOfList(kColorSpaceNames, inValue, theName))
             return false;
         ioItem.SetColorSpace(theName);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteText(ioFile, inKey, inItem.GetColorSpace().GetText());
     }},
    {"Color", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         // Out of range, gray goes to the nearer end, unlike the colour components: "150" becomes
         // 100 and "-5" becomes 0.
         ioItem.SetGray(DecimalValue(inValue));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetGray());
     }},
    {"Red", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         // SetRGB takes all three components at once, so the other two are passed back as they
         // stand. The three lines can therefore come in any order, and a missing one leaves its
         // default 0.
         ioItem.SetRGB(ColorComponent(inValue), ioItem.GetGreen(), ioItem.GetBlue());
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetRed());
     }},
    {"Blue", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         ioItem.SetRGB(ioItem.GetRed(), ioItem.GetGreen(), ColorComponent(inValue));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetBlue());
     }},
    {"Green", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         ioItem.SetRGB(ioItem.GetRed(), ColorComponent(inValue), ioItem.GetBlue());
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetGreen());
     }},
    {"Font", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         ioItem.SetFont(inValue);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         // Only the display name is written; SetFont derives the PostScript name again on reading.
         WriteText(ioFile, inKey, OneLine(inItem.GetFont()).c_str());
     }},
    // The embedded font only when there is one, so that files without stay as they were.
    {"FontFile", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         ioItem.SetFontFile(inValue);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         if (!inItem.GetFontFile().IsEmpty())
             WriteText(ioFile, inKey, OneLine(inItem.GetFontFile()).c_str());
     }},
    {"TextMode", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         // A number is expected: a word such as "Outline" has no digits and gives 0, and so does a
         // mode above 7.
         ioItem.SetTextMode(DecimalValue(inValue));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetTextMode());
     }},
    {"Text", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         // The value is stored as it comes: a backslash and n written by TextForFile are not
         // turned back into a line end here.
         ioItem.SetText(inValue);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteText(ioFile, inKey, TextForFile(inItem.GetText()).c_str());
     }},
    {"Position", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         int32_t thePosition = 0;
         if (!KeywordValue(kPositionKeywords, inValue, thePosition))
             return false;
         ioItem.SetPosition(thePosition);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         // SetPosition keeps the value within 0..3, which the list covers, so the fallback of
         // KeywordOf is not needed here.
         WriteText(ioFile, inKey, KeywordOf(kPositionKeywords, inItem.GetPosition()));
     }},
    {"Justification", TItemKeyGroup::kText,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         int32_t theJustification = 0;
         if (!KeywordValue(kJustificationKeywords, inValue, theJustification))
             return false;
         ioItem.SetJustification(theJustification);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteText(ioFile, inKey, KeywordOf(kJustificationKeywords, inItem.GetJustification()));
     }},
    {"Width", TItemKeyGroup::kImage,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         // Sizes accept hexadecimal and octal too: "0x100" is a width of 256. Unlike the font
         // size, the value is not clamped by its setter.
         ioItem.SetWidth(PrefixedValue(inValue));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetWidth());
     }},
    {"Height", TItemKeyGroup::kImage,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         ioItem.SetHeight(PrefixedValue(inValue));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetHeight());
     }},
    {"BitsPerComponent", TItemKeyGroup::kImage,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         ioItem.SetBitsPerComponent(PrefixedValue(inValue));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteNumber(ioFile, inKey, inItem.GetBitsPerComponent());
     }},
    {"Scale", TItemKeyGroup::kImage,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         ioItem.SetScale(PrefixedValue(inValue));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         // 1 is what SetDefaults puts in before an item is read, so a missing line reads back as
         // the same scale.
         if (inItem.GetScale() != 1)
             WriteNumber(ioFile, inKey, inItem.GetScale());
     }},
    {"ColorSpace", TItemKeyGroup::kImage,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         // "ColorSpace" stands in the table twice so that each group writes it at its own place.
         // FindItemKey finds the text entry first, for image items too, so both read functions
         // must go on doing the same.
         TString theName;
         if (!NameOfList(kColorSpaceNames, inValue, theName))
             return false;
         ioItem.SetColorSpace(theName);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         WriteText(ioFile, inKey, inItem.GetColorSpace().GetText());
     }},
    // An empty filter cannot be read back (it is no keyword of the list).
    {"Filter", TItemKeyGroup::kImage,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         TString theName;
         // A filter outside the list makes the item bad, so supporting another one starts with
         // kFilterNames.
         if (!NameOfList(kFilterNames, inValue, theName))
             return false;
         ioItem.SetFilter(theName);
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         if (!inItem.GetFilter().IsEmpty())
             WriteText(ioFile, inKey, inItem.GetFilter().GetText());
     }},
    // The reader takes a data block only for an "ImageData" line, and needs
    // "End_Data" on a line of its own.
    {"ImageData", TItemKeyGroup::kImage, nullptr,
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         // The null read function of this entry tells ReadStampItem to fetch a data block instead
         // of converting a value.
         const std::shared_ptr<TDataBlock>& theData = inItem.GetImageData();
         // Without data the key is left out too: an "ImageData" line sends the reader looking for
         // a "Begin_Data" line, and when there is none the item fails.
         if (theData == nullptr)
             return;
         ioFile.WriteFormatted(1, "%-40s", inKey);
         ioFile.WriteFormatted(1, "%-40s", "Begin_Data");
         WriteImageDataLines(ioFile, theData->GetData(), theData->GetLength());
         ioFile.WriteFormatted(1, "%-40s", "End_Data");
     }},
    {"Underlay", TItemKeyGroup::kEvery,
     [](TStampItem& ioItem, const TString& inValue, int32_t) {
         int32_t theUnderlay = 0;
         if (!KeywordValue(kUnderlayKeywords, inValue, theUnderlay))
             return false;
         ioItem.SetUnderlay(static_cast<uint16_t>(theUnderlay));
         return true;
     },
     [](const TStampItem& inItem, TTextFile& ioFile, const char* inKey, int32_t) {
         // Only 1 counts as "yes"; any other value, such as 2, is written as "no".
         WriteText(ioFile, inKey, KeywordOf(kUnderlayKeywords, inItem.GetUnderlay() == 1 ? 1 : 0));
     }},
};

// Follows the table by itself when an entry is added; WriteStampItem uses it as the limit of its
// loop.
const size_t kNumItemKeys = sizeof(kItemKeys) / sizeof(kItemKeys[0]);

// Answers the first match, as a pointer into the constant table that stays valid and is not to be
// freed. Null means an unknown key, for which ReadStampItem gives up the item.
const TItemKey* FindItemKey(const TString& inKey)
{
    for (const TItemKey& theKey : kItemKeys) {
        if (TParamReader::CompareKeyword(inKey.GetText(), theKey.mKeyword) == 0)
            return &theKey;
    }
    return nullptr;
}
