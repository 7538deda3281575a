#include "stamp/tstampfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "comonpi/talerts.h"
#include "comonpi/tfiles.h"
#include "comonpi/tfileutils.h"
#include "comonsrc/orvassert.h"
#include "comonsrc/ttextencoding.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tstampitem.h"
#include "stamp/tstampitemio.h"

const char* ReadStopText(TReadStop inReason)
{
    switch (inReason) {
    case TReadStop::kNone:
        return "";
    case TReadStop::kUnknownKey:
        return "unknown key";
    case TReadStop::kBadKeyword:
        return "bad keyword value";
    case TReadStop::kMissingEnd:
        return "missing end line";
    case TReadStop::kMissingDataBlock:
        return "missing data block";
    case TReadStop::kTooManyItems:
        return "more than 500 items";
    case TReadStop::kNoMemory:
        return "not enough memory for the image data";
    }
    return "";
}

int32_t LineNumberOfOffset(const char* inBytes, int64_t inSize, int64_t inOffset)
{
    if (inBytes == nullptr || inOffset <= 0)
        return 1;
    // The line end just before the offset belongs to the line itself.
    const int64_t theEnd = std::min(inOffset, inSize) - 1;
    int32_t theLine = 1;
    for (int64_t i = 0; i < theEnd; ++i) {
        if (inBytes[i] == '\n' || (inBytes[i] == '\r' && (i + 1 >= inSize || inBytes[i + 1] != '\n')))
            ++theLine;
    }
    return theLine;
}

void TStampFileReadReport::FillLineNumbers(const char* inBytes, int64_t inSize)
{
    for (TReadReport* theReport : {&mOptions, &mItems}) {
        if (theReport->mOffset >= 0)
            theReport->mLineNumber = LineNumberOfOffset(inBytes, inSize, theReport->mOffset);
    }
}

TStampFileEncoding DetectStampFileEncoding(const char* inBytes, int64_t inSize)
{
    if (inBytes == nullptr || inSize <= 0)
        return TStampFileEncoding::kWindows1252;
    const std::string_view theBytes(inBytes, static_cast<size_t>(inSize));
    return HasHighByte(theBytes) && IsValidUtf8(theBytes) ? TStampFileEncoding::kUtf8
                                                         : TStampFileEncoding::kWindows1252;
}

namespace {

// Passes each text of the item that a user typed (name, text, font, font file)
// through inConvert; false, with the item partly changed, when one does not convert.
template <typename TConvert>
bool ConvertItemTexts(TStampItem& ioItem, TConvert inConvert)
{
    TString theText;
    if (!inConvert(ioItem.GetName(), theText))
        return false;
    ioItem.SetName(theText);
    if (!inConvert(ioItem.GetText(), theText))
        return false;
    ioItem.SetText(theText);
    if (!inConvert(ioItem.GetFontFile(), theText))
        return false;
    ioItem.SetFontFile(theText);
    if (!inConvert(ioItem.GetFont(), theText))
        return false;
    if (!theText.IsEqual(ioItem.GetFont().GetText()))
        ioItem.SetFont(theText);
    return true;
}

}  // namespace

uint16_t FindLineIndexed(TParamReader& inReader, const char* inKeyword, int32_t inWhich, TKeywordLines& ioLines)
{
    if (!ioLines.mBuilt) {
        // The walk of FindLine, once: it ends at the end of the data or at an empty line.
        ioLines.mBuilt = true;
        ioLines.mPositions.clear();
        inReader.Rewind();
        TString theLine;
        for (;;) {
            if (!inReader.ReadLine(theLine) || theLine.IsEmpty())
                break;
            if (TParamReader::CompareKeyword(theLine.GetText(), inKeyword) == 0)
                ioLines.mPositions.push_back(inReader.GetPosition());
        }
        ioLines.mStopPosition = inReader.GetPosition();
    }
    if (inWhich >= 0 && static_cast<size_t>(inWhich) < ioLines.mPositions.size()) {
        inReader.SetPosition(ioLines.mPositions[static_cast<size_t>(inWhich)]);
        return true;
    }
    inReader.SetPosition(ioLines.mStopPosition);
    return false;
}

TStampFile::TStampFile()
    : mVersion(2), mParamFilePtr(nullptr), mASPathName(nullptr), mStampItems{}, mNumItems(0), mTopMargin(12),
      mBottomMargin(12), mLeftMargin(8), mRightMargin(8), mEncoding(TStampFileEncoding::kUtf8)
{
}

TStampFile::TStampFile(ASPathName inPath) : TStampFile()
{
    if (inPath != nullptr)
        mASPathName = ASFileSysCopyPathName(ASGetDefaultFileSys(), inPath);
}

TStampFile::~TStampFile()
{
    DeleteItems();
    ReleaseOwnedPath(mASPathName);
    delete mParamFilePtr;
    mParamFilePtr = nullptr;
}

uint16_t TStampFile::Open(int16_t inMode)
{
    if (mASPathName == nullptr)
        return false;
    if (mParamFilePtr != nullptr)
        return mParamFilePtr->IsOpen();
    mParamFilePtr = new TParamFile(mASPathName);
    return mParamFilePtr->Load(inMode);
}

void TStampFile::CloseParamFile()
{
    ORV_ASSERT(NULL != mParamFilePtr);
    delete mParamFilePtr;
    mParamFilePtr = nullptr;
}

uint16_t TStampFile::Read()
{
    if (mASPathName == nullptr)
        return false;
    if (mParamFilePtr == nullptr) {
        // Stamping with a file needs no write access to it: a file that cannot be
        // opened for writing is read read-only (a later Write opens it again).
        mParamFilePtr = new TParamFile(mASPathName);
        if (!mParamFilePtr->LoadForReading())
            return false;
    } else if (!mParamFilePtr->IsOpen()) {
        return false;
    }
    ReadFrom(*mParamFilePtr);
    mReadReport.FillLineNumbers(mParamFilePtr->GetBytes(), mParamFilePtr->GetSize());
    return true;
}

void TStampFile::ReadOptions()
{
    if (mParamFilePtr != nullptr)
        ReadOptions(*mParamFilePtr);
}

void TStampFile::ReadOptions(TParamReader& inReader)
{
    TReadReport& theReport = mReadReport.mOptions;
    theReport = TReadReport();
    mVersion = 0;
    if (!inReader.FindLine("Begin_Options", 0))
        return;
    const int64_t theStartOffset = inReader.GetPosition();
    TString theLine;
    TString theKey;
    TString theValue;
    DURING
        for (;;) {
            inReader.ReadLine(theLine);
            if (theLine.IsEmpty()) {
                theReport.mReason = TReadStop::kMissingEnd;
                theReport.mOffset = theStartOffset;
                theReport.mLine.Assign("Begin_Options");
                ASRaise(kErrEndOfData);
            }
            TParamReader::SplitKeyValue(theLine, theKey, theValue);
            auto theIs = [&theKey](const char* inName) {
                return TParamReader::CompareKeyword(theKey.GetText(), inName) == 0;
            };
            const long long theWide = std::strtoll(theValue.GetText(), nullptr, 10);
            const int32_t theNumber = static_cast<int32_t>(theWide);
            if (theIs("End_Options"))
                return;
            if (theIs("Version"))
                mVersion = theNumber;
            else if (theIs("TopMargin"))
                SetTopMargin(theWide);
            else if (theIs("BottomMargin"))
                SetBottomMargin(theWide);
            else if (theIs("LeftMargin"))
                SetLeftMargin(theWide);
            else if (theIs("RightMargin"))
                SetRightMargin(theWide);
            else {
                theReport.mReason = TReadStop::kUnknownKey;
                theReport.mOffset = inReader.GetPosition();
                theReport.mLine = theLine;
                ASRaise(kErrBadOptionKey);
            }
        }
    HANDLER
        // The options read so far stay; the items are read all the same.
    END_HANDLER
}

void TStampFile::ReadFrom(TParamReader& inReader)
{
    mEncoding = DetectStampFileEncoding(inReader.GetBuffer(), inReader.GetSize());
    ReadOptions(inReader);
    DeleteItems();
    TReadReport& theReport = mReadReport.mItems;
    TStampItem theItem;
    // Every item searches the file from its start for its own lines; the index
    // answers those searches from one pass over the file.
    TReadIndex theIndex;
    // However reading ends, the report says how many items were read of how many.
    struct TCounter {
        TStampFileReadReport& mReport;
        const TReadIndex& mIndex;
        const int32_t& mRead;
        ~TCounter()
        {
            mReport.mItemsRead = mRead;
            mReport.mItemsInFile = static_cast<int32_t>(mIndex.mBeginMessage.mPositions.size());
            if (mReport.mItemsInFile < mRead)
                mReport.mItemsInFile = mRead;
        }
    } theCounter{mReadReport, theIndex, mNumItems};
    for (int32_t n = 0;; ++n) {
        if (!ReadStampItem(theItem, inReader, mVersion, n, &theReport, &theIndex)) {
            // The end of the list is no stop worth telling.
            if (theReport.mReason == TReadStop::kNone)
                theReport = TReadReport();
            return;
        }
        // The working item keeps what the next item does not set again: the
        // conversion works on a fresh copy, so no text is converted twice.
        TStampItem theConverted;
        theItem.CopyTo(theConverted);
        if (mEncoding == TStampFileEncoding::kWindows1252)
            ConvertItemTexts(theConverted, [](const TString& inText, TString& outText) {
                outText.Assign(Windows1252ToUtf8(inText.GetText()).c_str());
                return true;
            });
        if (!AddItem(theConverted)) {
            // The table is full: the list ends before this item.
            theReport.mReason = TReadStop::kTooManyItems;
            return;
        }
    }
}

void TStampFile::Write(bool inCreate)
{
    // A file read read-only is opened again for writing; when that fails the
    // host's alert tells why and nothing is written.
    if (mParamFilePtr != nullptr && mParamFilePtr->IsOpen() && !mParamFilePtr->GetTextFile()->IsWritable())
        CloseParamFile();
    if (mParamFilePtr == nullptr)
        Open(inCreate ? kTextFileCreate : kTextFileReadWrite);
    if (mParamFilePtr == nullptr || !mParamFilePtr->IsOpen())
        return;
    const auto theToWindows1252 = [](const TString& inText, TString& outText) {
        std::string theBytes;
        if (!Utf8ToWindows1252(inText.GetText(), theBytes))
            return false;
        outText.Assign(theBytes.c_str());
        return true;
    };
    // The file must read back as written: in Windows-1252 when every character has a
    // byte there and the bytes do not happen to read as UTF-8; otherwise it becomes a
    // UTF-8 file, and a notice says so. Nothing is lost either way.
    if (mEncoding == TStampFileEncoding::kWindows1252 && !WritesBackAsWindows1252(theToWindows1252)) {
        mEncoding = TStampFileEncoding::kUtf8;
        TString theName;
        GetFileName(theName);
        const std::string theNotice = "The stamp file " + std::string(theName.GetText()) +
                                      " now holds characters that Windows-1252 cannot; it was written as UTF-8.";
        AlertNotice(theNotice.c_str());
    }
    // Written beside the file and put in its place once whole: a write that fails
    // midway (a full disk) leaves the file as it was.
    CloseParamFile();
    TTextFile theFile(kTextFileReplace, mASPathName);
    if (!theFile.IsOpen())
        return;
    mVersion = 2;
    WriteOptions(theFile);

    // The reader takes item n's image data from the (n+1)-th data block of the
    // file, so every item before the last image item that has none is followed,
    // outside the item, by an empty block that keeps the count.
    int32_t theLastImage = -1;
    for (int32_t i = 0; i < mNumItems; ++i) {
        if (mStampItems[i]->GetType() == kStampTypeImage && mStampItems[i]->GetImageData() != nullptr)
            theLastImage = i;
    }
    for (int32_t i = 0; i < mNumItems; ++i) {
        TStampItem theItem;
        GetItem(i, theItem);
        if (mEncoding == TStampFileEncoding::kWindows1252)
            ConvertItemTexts(theItem, theToWindows1252);
        WriteStampItem(theItem, theFile, mVersion);
        const bool theHasBlock = theItem.GetType() == kStampTypeImage && theItem.GetImageData() != nullptr;
        if (i < theLastImage && !theHasBlock) {
            theFile.WriteFormatted(1, "# no image data for the item above: keeps the data blocks numbered by item");
            theFile.WriteFormatted(1, "%s", "Begin_Data");
            theFile.WriteFormatted(1, "%s", "End_Data");
        }
    }
    theFile.Close();
}

template <typename TConvert>
bool TStampFile::WritesBackAsWindows1252(TConvert inToWindows1252) const
{
    bool theAllValidUtf8 = true;
    bool theAnyHighByte = false;
    const auto theLookAt = [&](std::string_view inBytes) {
        theAllValidUtf8 = theAllValidUtf8 && IsValidUtf8(inBytes);
        theAnyHighByte = theAnyHighByte || HasHighByte(inBytes);
    };
    for (int32_t i = 0; i < mNumItems; ++i) {
        TStampItem theCopy;
        mStampItems[i]->CopyTo(theCopy);
        if (!ConvertItemTexts(theCopy, inToWindows1252))
            return false;
        for (const TString* theText : {&theCopy.GetName(), &theCopy.GetText(), &theCopy.GetFont(), &theCopy.GetFontFile()})
            theLookAt(theText->GetText());
        if (const auto& theData = theCopy.GetImageData())
            theLookAt(std::string_view(theData->GetData(), static_cast<size_t>(std::max(0, theData->GetLength()))));
    }
    return !(theAllValidUtf8 && theAnyHighByte);
}

void TStampFile::Save(bool inCreate)
{
    ORV_ASSERT(NULL != mASPathName);
    Write(inCreate);
}

void TStampFile::SaveAs(ASPathName inPath, bool inCreate)
{
    // A file held open from reading belongs to the old name.
    if (mParamFilePtr != nullptr)
        CloseParamFile();
    ASFileSys theFileSys = ASGetDefaultFileSys();
    ASPathName theCopy = ASFileSysCopyPathName(theFileSys, inPath);
    if (mASPathName != nullptr)
        ASFileSysReleasePath(theFileSys, mASPathName);
    mASPathName = theCopy;
    Save(inCreate);
    // The new file holds every item there is.
    mReadReport.mItemsInFile = mReadReport.mItemsRead = 0;
}

void TStampFile::WriteOptions(TTextFile& inFile) const
{
    inFile.WriteFormatted(1, "\n# Options");
    inFile.WriteFormatted(1, "\n%s\n", "Begin_Options");
    inFile.WriteFormatted(1, "%-40s( %ld )", "Version", static_cast<long>(mVersion));
    inFile.WriteFormatted(1, "%-40s( %ld )", "TopMargin", static_cast<long>(mTopMargin));
    inFile.WriteFormatted(1, "%-40s( %ld )", "BottomMargin", static_cast<long>(mBottomMargin));
    inFile.WriteFormatted(1, "%-40s( %ld )", "LeftMargin", static_cast<long>(mLeftMargin));
    inFile.WriteFormatted(1, "%-40s( %ld )", "RightMargin", static_cast<long>(mRightMargin));
    inFile.WriteFormatted(1, "\n%s\n", "End_Options");
}

void TStampFile::GetItem(int32_t inIndex, TStampItem& outItem) const
{
    ORV_ASSERT(inIndex >= 0 && inIndex < mNumItems);
    mStampItems[inIndex]->CopyTo(outItem);
}

void TStampFile::SetItem(int32_t inIndex, const TStampItem& inItem)
{
    if (inIndex >= 0 && inIndex < mNumItems)
        inItem.CopyTo(*mStampItems[inIndex]);
}

bool TStampFile::AddItem(const TStampItem& inItem)
{
    if (mNumItems >= kMaxStampItems)
        return false;
    TStampItem* theItem = new TStampItem;
    inItem.CopyTo(*theItem);
    mStampItems[mNumItems++] = theItem;
    return true;
}

void TStampFile::DeleteItem(int32_t inIndex)
{
    ORV_ASSERT(inIndex >= 0 && inIndex < mNumItems);
    delete mStampItems[inIndex];
    for (int32_t i = inIndex; i + 1 < mNumItems; ++i)
        mStampItems[i] = mStampItems[i + 1];
    mStampItems[--mNumItems] = nullptr;
}

void TStampFile::DeleteItems()
{
    for (int32_t i = 0; i < mNumItems; ++i) {
        delete mStampItems[i];
        mStampItems[i] = nullptr;
    }
    mNumItems = 0;
}

void TStampFile::GetFileName(TString& outName) const
{
    outName.Assign("");
    if (mASPathName == nullptr)
        return;
    char theBuffer[256];
    theBuffer[0] = '\0';
    if (FileNameFromPath(mASPathName, theBuffer, sizeof(theBuffer)) == 0)
        outName.Assign(theBuffer);
}
