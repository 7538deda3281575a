// Reading a stamp item from a stamp file and writing it back.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "comonpi/tfiles.h"
#include "comonsrc/tparamreader.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"

namespace {

// Decimal: white space, a sign, decimal digits; 0 without a digit. Prefixed: the
// same, but "0x" introduces hexadecimal digits and a leading "0" octal ones.
// Numbers beyond 32 bits are cut as the conversion to 32 bits cuts them.
int32_t DecimalValue(const TString& inValue)
{
    return static_cast<int32_t>(std::strtoll(inValue.GetText(), nullptr, 10));
}

int32_t PrefixedValue(const TString& inValue)
{
    return static_cast<int32_t>(std::strtoll(inValue.GetText(), nullptr, 0));
}

// Where the report of a failing read is filled: only the first reason counts.
void NoteStop(TReadReport* ioReport, TReadStop inReason, const TParamReader& inReader, const TString& inLine)
{
    if (ioReport == nullptr || ioReport->mReason != TReadStop::kNone)
        return;
    ioReport->mReason = inReason;
    ioReport->mOffset = inReader.GetPosition();
    ioReport->mLine = inLine;
}

[[noreturn]] void Fail(TReadReport* ioReport, TReadStop inReason, const TParamReader& inReader, const TString& inLine,
                       ASErrorCode inError)
{
    NoteStop(ioReport, inReason, inReader, inLine);
    ASRaise(inError);
}

bool IsKey(const TString& inKey, const char* inName)
{
    return TParamReader::CompareKeyword(inKey.GetText(), inName) == 0;
}

// The value of a keyword from its table; false when it is not in the list.
template <size_t N>
bool KeywordValue(const TKeywordEntry (&inTable)[N], const TString& inValue, int32_t& outValue)
{
    for (const TKeywordEntry& theEntry : inTable) {
        if (TParamReader::CompareKeyword(inValue.GetText(), theEntry.mKeyword) == 0) {
            outValue = theEntry.mValue;
            return true;
        }
    }
    return false;
}

// FindLine, through the index when there is one.
uint16_t Find(TParamReader& inReader, const char* inKeyword, int32_t inIndex, TKeywordLines* ioLines)
{
    return ioLines != nullptr ? FindLineIndexed(inReader, inKeyword, inIndex, *ioLines)
                              : inReader.FindLine(inKeyword, inIndex);
}

void ReadImageDataReporting(TStampItem& ioItem, TParamReader& inReader, int32_t inIndex, TReadReport* ioReport,
                            const TString& inImageDataLine, TReadIndex* ioIndex)
{
    const int64_t inImageDataOffset = inReader.GetPosition();
    if (!Find(inReader, "Begin_Data", inIndex, ioIndex != nullptr ? &ioIndex->mBeginData : nullptr)) {
        // The search has left the reader at the end: the item fails on its next line.
        NoteStop(ioReport, TReadStop::kMissingDataBlock, inReader, inImageDataLine);
        if (ioReport != nullptr)
            ioReport->mOffset = inImageDataOffset;
        return;
    }
    // Grown as the data comes: a block the size of the whole file for every image
    // item would hold many times the file.
    const int32_t theCapacity = std::min<int32_t>(inReader.GetSize(), 65535);
    TDataBlock* theBlock = new (std::nothrow) TDataBlock(theCapacity);
    TString theLine;
    if (theBlock == nullptr)
        Fail(ioReport, TReadStop::kNoMemory, inReader, theLine, kErrBadItem);
    std::shared_ptr<TDataBlock> theData(theBlock);
    theData->SetGrowBy(65535);
    const int64_t theStartOffset = inReader.GetPosition();
    for (;;) {
        inReader.ReadLine(theLine);
        if (theLine.IsEmpty()) {
            NoteStop(ioReport, TReadStop::kMissingEnd, inReader, TString("Begin_Data"));
            if (ioReport != nullptr)
                ioReport->mOffset = theStartOffset;
            ASRaise(kErrEndOfData);
        }
        if (TParamReader::CompareKeyword(theLine.GetText(), "End_Data") == 0)
            break;
        theData->Append(theLine);
    }
    ioItem.SetImageData(theData);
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
            while (*p == '\r' || *p == '\n' || *p == ' ' || *p == '\t')
                ++p;
            continue;
        }
        theOut += *p++;
    }
    return theOut;
}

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
        while (theEnd < inLength && theCannotStartLine(inData[theEnd]))
            ++theEnd;
        if (inLength - theEnd < kShortest)
            theEnd = inLength;
        inFile.WriteBytes(inData + theStart, theEnd - theStart);
        inFile.WriteBytes("\r\n", 2);
        theStart = theEnd;
    }
}

}  // namespace

uint16_t TStampItem::ReadItem(TParamReader& inReader, int32_t inVersion, int32_t inIndex)
{
    return ReadItem(inReader, inVersion, inIndex, nullptr, nullptr);
}

uint16_t TStampItem::ReadItem(TParamReader& inReader, int32_t inVersion, int32_t inIndex, TReadReport* outReport,
                              TReadIndex* ioIndex)
{
    SetDefaults();
    if (outReport != nullptr)
        *outReport = TReadReport();
    if (!Find(inReader, "Begin_Message", inIndex, ioIndex != nullptr ? &ioIndex->mBeginMessage : nullptr))
        return false;
    const int64_t theStartOffset = inReader.GetPosition();
    if (outReport != nullptr) {
        outReport->mItemIndex = inIndex;
        outReport->mOffset = theStartOffset;
        outReport->mLine.Assign("Begin_Message");
    }
    TString theLine;
    TString theKey;
    TString theValue;
    bool theDataRead = false;
    DURING
        for (;;) {
            inReader.ReadLine(theLine);
            if (theLine.IsEmpty()) {
                NoteStop(outReport, TReadStop::kMissingEnd, inReader, TString("Begin_Message"));
                if (outReport != nullptr)
                    outReport->mOffset = theStartOffset;
                ASRaise(kErrEndOfData);
            }
            TParamReader::SplitKeyValue(theLine, theKey, theValue);
            int32_t theNumber = 0;
            if (IsKey(theKey, "End_Message")) {
                return true;
            } else if (IsKey(theKey, "StartPage") || IsKey(theKey, "EndPage")) {
                theNumber = PrefixedValue(theValue);
                // Files of version 1 and later count pages from 1.
                if (inVersion >= 1 && theNumber > 0)
                    theNumber -= 1;
                if (IsKey(theKey, "StartPage"))
                    SetStartPage(theNumber);
                else
                    SetEndPage(theNumber);
            } else if (IsKey(theKey, "PageIncrement")) {
                SetPageIncrement(static_cast<int16_t>(DecimalValue(theValue)));
            } else if (IsKey(theKey, "Type")) {
                if (!KeywordValue(kTypeKeywords, theValue, theNumber))
                    Fail(outReport, TReadStop::kBadKeyword, inReader, theLine, kErrBadItem);
                SetType(theNumber);
            } else if (IsKey(theKey, "Position")) {
                if (!KeywordValue(kPositionKeywords, theValue, theNumber))
                    Fail(outReport, TReadStop::kBadKeyword, inReader, theLine, kErrBadItem);
                SetPosition(theNumber);
            } else if (IsKey(theKey, "Justification")) {
                if (!KeywordValue(kJustificationKeywords, theValue, theNumber))
                    Fail(outReport, TReadStop::kBadKeyword, inReader, theLine, kErrBadItem);
                SetJustification(theNumber);
            } else if (IsKey(theKey, "Underlay")) {
                if (!KeywordValue(kUnderlayKeywords, theValue, theNumber))
                    Fail(outReport, TReadStop::kBadKeyword, inReader, theLine, kErrBadItem);
                SetUnderlay(static_cast<uint16_t>(theNumber));
            } else if (IsKey(theKey, "Size")) {
                SetSize(DecimalValue(theValue));
            } else if (IsKey(theKey, "Text")) {
                SetText(theValue);
            } else if (IsKey(theKey, "Name")) {
                SetName(theValue);
            } else if (IsKey(theKey, "Color")) {
                SetGray(DecimalValue(theValue));
            } else if (IsKey(theKey, "Red")) {
                SetRGB(static_cast<int16_t>(DecimalValue(theValue)), GetGreen(), GetBlue());
            } else if (IsKey(theKey, "Blue")) {
                SetRGB(GetRed(), GetGreen(), static_cast<int16_t>(DecimalValue(theValue)));
            } else if (IsKey(theKey, "Green")) {
                SetRGB(GetRed(), static_cast<int16_t>(DecimalValue(theValue)), GetBlue());
            } else if (IsKey(theKey, "Font")) {
                SetFont(theValue);
            } else if (IsKey(theKey, "FontFile")) {
                SetFontFile(theValue);
            } else if (IsKey(theKey, "TextMode")) {
                SetTextMode(DecimalValue(theValue));
            } else if (IsKey(theKey, "ImageData")) {
                // Reading the block moves the reader behind it; a second "ImageData"
                // line would name the same block and move the reader back there,
                // from where it would meet that line again, without end. The block
                // is read once.
                if (!theDataRead) {
                    theDataRead = true;
                    ReadImageDataReporting(*this, inReader, inIndex, outReport, theLine, ioIndex);
                }
            } else if (IsKey(theKey, "Width")) {
                SetWidth(PrefixedValue(theValue));
            } else if (IsKey(theKey, "Height")) {
                SetHeight(PrefixedValue(theValue));
            } else if (IsKey(theKey, "BitsPerComponent")) {
                SetBitsPerComponent(PrefixedValue(theValue));
            } else if (IsKey(theKey, "Scale")) {
                SetScale(PrefixedValue(theValue));
            } else if (IsKey(theKey, "ColorSpace")) {
                try {
                    SetColorSpaceByName(inReader, theValue.GetText());
                } catch (const ASException&) {
                    NoteStop(outReport, TReadStop::kBadKeyword, inReader, theLine);
                    throw;
                }
            } else if (IsKey(theKey, "Filter")) {
                try {
                    SetFilterByName(inReader, theValue.GetText());
                } catch (const ASException&) {
                    NoteStop(outReport, TReadStop::kBadKeyword, inReader, theLine);
                    throw;
                }
            } else {
                Fail(outReport, TReadStop::kUnknownKey, inReader, theLine, kErrBadItem);
            }
        }
    HANDLER
        // A bad item ends the list; the reader says nothing.
        return false;
    END_HANDLER
}

void TStampItem::ReadImageData(TParamReader& inReader, int32_t /*inVersion*/, int32_t inIndex)
{
    ReadImageDataReporting(*this, inReader, inIndex, nullptr, TString(), nullptr);
}

void TStampItem::SetColorSpaceByName(TParamReader& inReader, const char* inName)
{
    for (const char* theName : kColorSpaceNames) {
        if (inReader.CompareKeyword(inName, theName) == 0) {
            SetColorSpace(TString(theName));
            return;
        }
    }
    ASRaise(kErrBadItem);
}

void TStampItem::SetFilterByName(TParamReader& inReader, const char* inName)
{
    for (const char* theName : kFilterNames) {
        if (inReader.CompareKeyword(inName, theName) == 0) {
            SetFilter(TString(theName));
            return;
        }
    }
    ASRaise(kErrBadItem);
}

void TStampItem::WriteItem(TTextFile& inFile, int32_t inVersion) const
{
    // Files of version 1 and later count pages from 1; -1 (the last page) stays.
    auto thePageInFile = [inVersion](int32_t inPage) {
        return static_cast<long>(inPage) + ((inVersion >= 1 && inPage >= 0) ? 1 : 0);
    };
    inFile.WriteFormatted(1, "\n# -- Stamp Item --");
    inFile.WriteFormatted(1, "\n%s\n", "Begin_Message");
    inFile.WriteFormatted(1, "%-40s(%s)", "Name", OneLine(mName).c_str());
    inFile.WriteFormatted(1, "%-40s(%ld)", "PageIncrement", static_cast<long>(mPageIncrement));
    inFile.WriteFormatted(1, "%-40s(%ld)", "StartPage", thePageInFile(mStartPage));
    inFile.WriteFormatted(1, "%-40s(%ld)", "EndPage", thePageInFile(mEndPage));
    if (mType == kStampTypeText) {
        inFile.WriteFormatted(1, "%-40s(%s)", "Type", "Text");
        WriteTextAttributes(inFile);
    } else if (mType == kStampTypeImage) {
        inFile.WriteFormatted(1, "%-40s(%s)", "Type", "Image");
        WriteImageAttributes(inFile);
    } else if (mType == kStampTypePostscript) {
        // Without its type line the item would read back as a text item.
        inFile.WriteFormatted(1, "%-40s(%s)", "Type", "Postscript");
    }
    inFile.WriteFormatted(1, "%-40s(%s)", "Underlay", mUnderlay == 1 ? "yes" : "no");
    inFile.WriteFormatted(1, "\n%s\n", "End_Message");
}

void TStampItem::WriteTextAttributes(TTextFile& inFile) const
{
    static const char* const kPositionNames[4] = {"top", "bottom", "diag-topleft", "diag-bottomleft"};
    static const char* const kJustificationNames[3] = {"center", "left", "right"};
    inFile.WriteFormatted(1, "%-40s(%ld)", "Size", static_cast<long>(mSize));
    inFile.WriteFormatted(1, "%-40s(%s)", "ColorSpace", mColorSpace.GetText());
    inFile.WriteFormatted(1, "%-40s(%ld)", "Color", static_cast<long>(mGray));
    inFile.WriteFormatted(1, "%-40s(%d)", "Red", static_cast<int>(mRed));
    inFile.WriteFormatted(1, "%-40s(%d)", "Blue", static_cast<int>(mBlue));
    inFile.WriteFormatted(1, "%-40s(%d)", "Green", static_cast<int>(mGreen));
    inFile.WriteFormatted(1, "%-40s(%s)", "Font", OneLine(mFont).c_str());
    // The embedded font only when there is one, so that files without stay as they were.
    if (!mFontFile.IsEmpty())
        inFile.WriteFormatted(1, "%-40s(%s)", "FontFile", OneLine(mFontFile).c_str());
    inFile.WriteFormatted(1, "%-40s(%ld)", "TextMode", static_cast<long>(mTextMode));
    inFile.WriteFormatted(1, "%-40s(%s)", "Text", TextForFile(mText).c_str());
    inFile.WriteFormatted(1, "%-40s(%s)", "Position",
                          kPositionNames[(mPosition >= 1 && mPosition <= 3) ? mPosition : 0]);
    inFile.WriteFormatted(1, "%-40s(%s)", "Justification",
                          kJustificationNames[(mJustification >= 1 && mJustification <= 2) ? mJustification : 0]);
}

void TStampItem::WriteImageAttributes(TTextFile& inFile) const
{
    inFile.WriteFormatted(1, "%-40s(%ld)", "Width", static_cast<long>(mWidth));
    inFile.WriteFormatted(1, "%-40s(%ld)", "Height", static_cast<long>(mHeight));
    inFile.WriteFormatted(1, "%-40s(%ld)", "BitsPerComponent", static_cast<long>(mBitsPerComponent));
    if (mScale != 1)
        inFile.WriteFormatted(1, "%-40s(%ld)", "Scale", static_cast<long>(mScale));
    inFile.WriteFormatted(1, "%-40s(%s)", "ColorSpace", mColorSpace.GetText());
    // An empty filter cannot be read back (it is no keyword of the list).
    if (!mFilter.IsEmpty())
        inFile.WriteFormatted(1, "%-40s(%s)", "Filter", mFilter.GetText());
    if (mImageData == nullptr)
        return;
    // The reader takes a data block only for an "ImageData" line, and needs
    // "End_Data" on a line of its own.
    inFile.WriteFormatted(1, "%-40s", "ImageData");
    inFile.WriteFormatted(1, "%-40s", "Begin_Data");
    WriteImageDataLines(inFile, mImageData->GetData(), mImageData->GetLength());
    inFile.WriteFormatted(1, "%-40s", "End_Data");
}
