// Reading a stamp item from a stamp file and writing it back.
#include "stamp/tstampitemio.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "comonpi/tfiles.h"
#include "comonsrc/tparamreader.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"
#include "stamp/tstampitemkeys.h"

namespace {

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

}  // namespace

bool ReadStampItem(TStampItem& ioItem, TParamReader& inReader, int32_t inVersion, int32_t inIndex,
                   TReadReport* outReport, TReadIndex* ioIndex)
{
    ioItem.SetDefaults();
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
            if (TParamReader::CompareKeyword(theKey.GetText(), "End_Message") == 0)
                return true;
            const TItemKey* theItemKey = FindItemKey(theKey);
            if (theItemKey == nullptr)
                Fail(outReport, TReadStop::kUnknownKey, inReader, theLine, kErrBadItem);
            if (theItemKey->mRead == nullptr) {
                // "ImageData": reading the block moves the reader behind it; a
                // second "ImageData" line would name the same block and move the
                // reader back there, from where it would meet that line again,
                // without end. The block is read once.
                if (!theDataRead) {
                    theDataRead = true;
                    ReadImageDataReporting(ioItem, inReader, inIndex, outReport, theLine, ioIndex);
                }
            } else if (!theItemKey->mRead(ioItem, theValue, inVersion)) {
                Fail(outReport, TReadStop::kBadKeyword, inReader, theLine, kErrBadItem);
            }
        }
    HANDLER
        // A bad item ends the list; the reader says nothing.
        return false;
    END_HANDLER
}

void WriteStampItem(const TStampItem& inItem, TTextFile& ioFile, int32_t inVersion)
{
    ioFile.WriteFormatted(1, "\n# -- Stamp Item --");
    ioFile.WriteFormatted(1, "\n%s\n", "Begin_Message");
    const TItemKeyGroup theGroup = inItem.GetType() == kStampTypeText    ? TItemKeyGroup::kText
                                   : inItem.GetType() == kStampTypeImage ? TItemKeyGroup::kImage
                                                                         : TItemKeyGroup::kEvery;
    for (size_t i = 0; i < kNumItemKeys; ++i) {
        const TItemKey& theKey = kItemKeys[i];
        if (theKey.mGroup == TItemKeyGroup::kEvery || theKey.mGroup == theGroup)
            theKey.mWrite(inItem, ioFile, theKey.mKeyword, inVersion);
    }
    ioFile.WriteFormatted(1, "\n%s\n", "End_Message");
}
