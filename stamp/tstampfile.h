// A stamp file in memory: the format version, four page margins and at most 500
// stamp items, read from and written to a plain text file of named items.
#pragma once

#include <cstdint>
#include <vector>

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

class TParamFile;
class TParamReader;
class TProgress;
class TStampItem;
class TTextFile;

inline constexpr int32_t kMaxStampItems = 500;

// Why reading stopped, for whoever wants to tell the user; the reader itself stays
// silent.
enum class TReadStop : int32_t {
    kNone = 0,            // every item was read (or the options section ended well)
    kUnknownKey,          // a key the section does not know
    kBadKeyword,          // a keyword value outside its list
    kMissingEnd,          // the data ended inside the section ("End_Message", "End_Options" or "End_Data" missing)
    kMissingDataBlock,    // an "ImageData" line with no data block of the item's number
    kTooManyItems,        // an item after the 500th
    kNoMemory,            // the image data could not be held
};

struct TReadReport {
    TReadStop mReason = TReadStop::kNone;
    int32_t mItemIndex = -1;  // the item reading stopped at, counted from 0 (-1: none)
    int64_t mOffset = -1;     // the reader's position just behind the offending line (-1: none)
    int32_t mLineNumber = 0;  // line of the offending line, counted from 1 (0: not known yet)
    TString mLine;            // the offending line, as read
};

struct TStampFileReadReport {
    TReadReport mOptions;  // how the options section ended
    TReadReport mItems;    // how the item list ended
    // Items the file holds ("Begin_Message" lines) and items that were read: when
    // reading stopped early, saving over the file would lose the difference.
    int32_t mItemsInFile = 0;
    int32_t mItemsRead = 0;
    // Turns the offsets into line numbers, given the bytes that were read.
    void FillLineNumbers(const char* inBytes, int64_t inSize);
};

// The line, counted from 1, of the line that ends just before inOffset; a CR LF
// pair is one line end.
int32_t LineNumberOfOffset(const char* inBytes, int64_t inSize, int64_t inOffset);

const char* ReadStopText(TReadStop inReason);

// Where the lines equal to one keyword stand in a reader's bytes: the answers of
// TParamReader::FindLine for every n, found in one pass instead of one pass each.
struct TKeywordLines {
    bool mBuilt = false;
    std::vector<int64_t> mPositions;  // the position just behind each such line
    int64_t mStopPosition = 0;        // where a search that finds no more leaves the reader
};

// The searches that reading a whole stamp file repeats, for one reader's bytes.
struct TReadIndex {
    TKeywordLines mBeginMessage;
    TKeywordLines mBeginData;
};

// TParamReader::FindLine (inKeyword, inWhich), answered from ioLines (built on
// first use for this reader and keyword): the same result and the same position.
uint16_t FindLineIndexed(TParamReader& inReader, const char* inKeyword, int32_t inWhich, TKeywordLines& ioLines);

// How a stamp file's bytes hold its texts. Files older than UTF-8 support are
// Windows-1252; a file is UTF-8 when it is valid UTF-8 and holds a byte above 0x7F.
enum class TStampFileEncoding : int32_t { kUtf8 = 0, kWindows1252 = 1 };

// The encoding a stamp file's bytes are read in.
TStampFileEncoding DetectStampFileEncoding(const char* inBytes, int64_t inSize);

class TStampFile {
public:
    TStampFile();
    explicit TStampFile(ASPathName inPath);
    TStampFile(const TStampFile&) = delete;
    TStampFile& operator=(const TStampFile&) = delete;
    virtual ~TStampFile();

    uint16_t Open(int16_t inMode);
    void CloseParamFile();
    uint16_t Read();
    void ReadOptions();
    // The parsing part of Read, on any reader: options, then the items.
    void ReadFrom(TParamReader& inReader);
    void ReadOptions(TParamReader& inReader);
    const TStampFileReadReport& GetReadReport() const { return mReadReport; }

    void Write(bool inCreate);
    void Save(bool inCreate);
    void SaveAs(ASPathName inPath, bool inCreate);
    void WriteOptions(TTextFile& inFile) const;

    int32_t GetNumItems() const { return mNumItems; }
    void GetItem(int32_t inIndex, TStampItem& outItem) const;
    void SetItem(int32_t inIndex, const TStampItem& inItem);
    // False (and nothing added) when the list already holds 500 items.
    bool AddItem(const TStampItem& inItem);
    void DeleteItem(int32_t inIndex);
    void DeleteItems();
    void GetFileName(TString& outName) const;

    int32_t GetVersion() const { return mVersion; }
    // The encoding the file was read in and is written back in; UTF-8 for a new file.
    TStampFileEncoding GetEncoding() const { return mEncoding; }
    void SetEncoding(TStampFileEncoding inEncoding) { mEncoding = inEncoding; }
    ASPathName GetPathName() const { return mASPathName; }
    int32_t GetTopMargin() const { return mTopMargin; }
    int32_t GetBottomMargin() const { return mBottomMargin; }
    int32_t GetLeftMargin() const { return mLeftMargin; }
    int32_t GetRightMargin() const { return mRightMargin; }
    // A margin beyond the largest page (14400 points either way) would only push the
    // stamps off every page: it is the default margin instead.
    static constexpr int64_t kMaxMargin = 14400;
    static constexpr int32_t kDefaultTopMargin = 12, kDefaultBottomMargin = 12, kDefaultSideMargin = 8;
    static int32_t MarginOrDefault(int64_t inMargin, int32_t inDefault)
    {
        return (inMargin < -kMaxMargin || inMargin > kMaxMargin) ? inDefault : static_cast<int32_t>(inMargin);
    }
    void SetTopMargin(int64_t inMargin) { mTopMargin = MarginOrDefault(inMargin, kDefaultTopMargin); }
    void SetBottomMargin(int64_t inMargin) { mBottomMargin = MarginOrDefault(inMargin, kDefaultBottomMargin); }
    void SetLeftMargin(int64_t inMargin) { mLeftMargin = MarginOrDefault(inMargin, kDefaultSideMargin); }
    void SetRightMargin(int64_t inMargin) { mRightMargin = MarginOrDefault(inMargin, kDefaultSideMargin); }

    // Stamping (tstampfileapply.cpp).
    int32_t GetNumStampPages(PDDoc inDoc) const;
    void StampDocument(PDDoc inDoc, TProgress* inProgress);

private:
    // Whether the items, converted by inToWindows1252, can be written in Windows-1252
    // and read back the same.
    template <typename TConvert>
    bool WritesBackAsWindows1252(TConvert inToWindows1252) const;

    int32_t mVersion;
    TParamFile* mParamFilePtr;
    ASPathName mASPathName;
    TStampItem* mStampItems[kMaxStampItems];
    int32_t mNumItems;
    int32_t mTopMargin;
    int32_t mBottomMargin;
    int32_t mLeftMargin;
    int32_t mRightMargin;
    TStampFileReadReport mReadReport;
    TStampFileEncoding mEncoding;
};
