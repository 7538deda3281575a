// Reading and embedding a Type 1 font.
#include "stamp/ttype1font.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "comonpi/tmemorystream.h"
#include "host/sdk/piwrappers.h"

namespace {

// The metrics file is small; one larger than this is no metrics file.
constexpr ASFilePos kMaxMetricsFile = 1024 * 1024;
// The highest fixed field that ReadPFM takes from the header is the four-byte value at offset 139,
// which ends at byte 142. A file of at least 143 bytes therefore has all of them, and one size
// test covers every fixed read.
constexpr int32_t kPFMHeaderSize = 143;
constexpr int32_t kPFMExtMetricsSize = 36;
constexpr int32_t kPFMDriverInfoSize = 256;
// The font name follows the header comment "%!PS-AdobeFont-1.0: ".
constexpr int32_t kFontNameOffset = 20;
// Counted without the terminating zero, and applied both to the font path and to the metrics path
// made from it.
constexpr size_t kMaxPathLength = 1023;

// A file opened for reading through the host, closed and released on every path.
class THostReadFile {
public:
    // mError starts as kErrBadPath so that a path the host cannot convert still leaves a reason
    // for GetError. Otherwise it takes the result of the open call, and mFile is set only when
    // that result is 0, which is what IsOpen relies on.
    explicit THostReadFile(const char* inPath) : mPath(nullptr), mFile(nullptr), mError(kErrBadPath)
    {
        mPath = ASPathFromPlatformPath(inPath);
        if (mPath == nullptr)
            return;
        ASFile theFile = nullptr;
        mError = ASFileSysOpenFile(ASGetDefaultFileSys(), mPath, ASFILE_READ, &theFile);
        if (mError == 0)
            mFile = theFile;
    }
    THostReadFile(const THostReadFile&) = delete;
    THostReadFile& operator=(const THostReadFile&) = delete;
    // Host calls can raise, and this may run while another error is already unwinding the stack,
    // so nothing may leave the destructor. The two releases have separate try blocks so that a
    // failed close does not keep the path from being released.
    ~THostReadFile()
    {
        try {
            if (mFile != nullptr)
                ASFileClose(mFile);
        } catch (...) {
        }
        try {
            if (mPath != nullptr)
                ASFileSysReleasePath(ASGetDefaultFileSys(), mPath);
        } catch (...) {
        }
    }
    bool IsOpen() const { return mFile != nullptr; }
    ASErrorCode GetError() const { return mError; }
    ASFile Get() const { return mFile; }

    // Reads up to inCount bytes at the current position; answers how many were read.
    ASTCount Read(void* outBytes, ASTCount inCount)
    {
        if (inCount <= 0)
            return 0;
        const ASTCount theRead = ASFileRead(mFile, static_cast<char*>(outBytes), inCount);
        return theRead < 0 ? 0 : theRead;
    }

private:
    ASPathName mPath;
    ASFile mFile;
    ASErrorCode mError;
};

// The host's text for why a file could not be opened.
std::string OpenFailure(const char* inPath, ASErrorCode inError)
{
    char theText[128];
    theText[0] = '\0';
    DURING
        ASGetErrorString(inError, theText, sizeof(theText));
    HANDLER
    END_HANDLER
    theText[sizeof(theText) - 1] = '\0';
    return std::string(inPath) + " cannot be opened: " + theText;
}

// Little-endian fields of a byte image, each checked against the image's end.
class TByteImage {
public:
    explicit TByteImage(const std::vector<unsigned char>& inBytes) : mBytes(inBytes) {}
    // The sum is made in 64 bits, so a 32-bit offset read from a file cannot wrap round to a small
    // number. In a 200-byte image, Has(198, 2) is true and Has(199, 2) is false.
    bool Has(int64_t inOffset, int64_t inCount) const
    {
        return inOffset >= 0 && inCount >= 0 && inOffset + inCount <= static_cast<int64_t>(mBytes.size());
    }
    uint8_t U8(int64_t inOffset) const { return mBytes[static_cast<size_t>(inOffset)]; }
    // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
    uint16_t U16(int64_t inOffset) const { return static_cast<uint16_t>(U8(inOffset) | (U8(inOffset + 1) << 8)); }
    int16_t S16(int64_t inOffset) const { return static_cast<int16_t>(U16(inOffset)); }
    // The upper half is cast to unsigned before the shift, because a 16-bit value would otherwise
    // be promoted to int and one of 0x8000 or more would overflow it.
    uint32_t U32(int64_t inOffset) const
    {
        return static_cast<uint32_t>(U16(inOffset)) | (static_cast<uint32_t>(U16(inOffset + 2)) << 16);
    }

private:
    const std::vector<unsigned char>& mBytes;
};

// Tells which bytes would not stand as themselves in a PDF name: controls and blanks, everything
// from 0x7F up, the PDF delimiters, and the number sign that starts an escape. The zero byte is
// caught by the first test, before strchr could match it with its own terminator.
bool IsNameDelimiterOrSpace(unsigned char inChar)
{
    return inChar <= 0x20 || inChar >= 0x7F || std::strchr("()<>[]{}/%#", inChar) != nullptr;
}

// Replaces byte for byte, so the segment lengths stay valid; a return and linefeed pair becomes
// two linefeeds. Use it on the text segments only, since in the binary one a byte of 13 is data.
void LinefeedsForReturns(char* ioBytes, int32_t inCount)
{
    for (int32_t i = 0; i < inCount; ++i)
        if (ioBytes[i] == '\r')
            ioBytes[i] = '\n';
}

ASAtom AtomOf(const char* inName)
{
    return ASAtomFromString(inName);
}


}  // namespace

// Swaps the extension for .pfm, or appends it when there is none. Only a dot after the last slash
// counts: "a.b/font" becomes "a.b/font.pfm", not "a.pfm". The length is tested again at the end
// because a path without an extension grows by four characters. On false, outMetricsPath is left
// as it was.
bool MetricsPathFor(const char* inFontPath, TString& outMetricsPath)
{
    const size_t theLength = std::strlen(inFontPath);
    if (theLength > kMaxPathLength)
        return false;
    std::string thePath(inFontPath, theLength);
    const size_t theSlash = thePath.find_last_of("/\\");
    const size_t theDot = thePath.find_last_of('.');
    if (theDot != std::string::npos && (theSlash == std::string::npos || theDot > theSlash))
        thePath.erase(theDot);
    thePath.append(".pfm");
    if (thePath.size() > kMaxPathLength)
        return false;
    outMetricsPath.Assign(thePath.c_str());
    return true;
}

// Opens no file; the metrics and the program stay empty until Load. The stem width of 80 is the
// exception: neither reader replaces it, so it is what BuildFontDict writes.
TType1Font::TType1Font(const TString& inDisplayName, const TString& inFontFile)
    : mDisplayName(inDisplayName), mFontFile(inFontFile), mIsPFB(FindNoCase(inFontFile.GetText(), ".pfb") != nullptr),
      mIsAFM(FindNoCase(inFontFile.GetText(), ".afm") != nullptr), mAscent(0), mCapHeight(0), mXHeight(0),
      mDescent(0), mItalicAngle(0), mStemV(80), mBBox{0, 0, 0, 0}, mFirstChar(0), mLastChar(0), mNumWidths(0),
      mWidths{}, mFontProgram(nullptr), mLength1(0), mLength2(0), mLength3(0), mTotalLength(0)
{
}

TType1Font::~TType1Font()
{
    FreeProgram();
}

// The pointer is cleared after the release, so a second call does nothing and ReadPFB sees null
// and begins with a fresh allocation.
void TType1Font::FreeProgram()
{
    if (mFontProgram != nullptr) {
        try {
            ASfree(mFontProgram);
        } catch (...) {
        }
        mFontProgram = nullptr;
    }
}

// Keeps the reason and hands the code back, so that a check can record and return in one
// statement. A success does not clear mFailure, so the text has meaning only beside a failing
// result.
int32_t TType1Font::Fail(int32_t inResult, const std::string& inWhy)
{
    mFailure.Assign(inWhy.c_str());
    return inResult;
}

// Loads the whole font, metrics included, not just the name. outName is assigned even after a
// failure, so the result has to be looked at before the name is used.
int32_t TType1Font::GetFontName(TString& outName)
{
    int32_t theResult = kType1NotPFB;
    if (mIsPFB)
        theResult = Load(mFontFile.GetText());
    else
        Fail(theResult, "its name does not end in .pfb, so it is no Type 1 font program");
    outName = mFontName;
    return theResult;
}

// The metrics come first, so a font whose .pfm file is absent or damaged fails before its program
// is opened.
int32_t TType1Font::Load(const char* inPath)
{
    TString theMetricsPath;
    if (!MetricsPathFor(inPath, theMetricsPath))
        return Fail(kType1CannotOpen, "its path is too long");
    const int32_t theResult = ReadPFM(theMetricsPath.GetText());
    if (theResult != kType1Ok)
        return theResult;
    return ReadPFB(inPath);
}

// Every check comes before the first member is assigned, so a refused metrics file leaves the
// earlier metrics whole.
int32_t TType1Font::ReadPFM(const char* inMetricsPath)
{
    std::vector<unsigned char> theBytes;
    DURING
        THostReadFile theFile(inMetricsPath);
        if (!theFile.IsOpen())
            return Fail(kType1CannotOpen, "its metrics file " + OpenFailure(inMetricsPath, theFile.GetError()));
        const ASFilePos theSize = ASFileGetEOF(theFile.Get());
        // This runs before the buffer is sized, so the lower limit covers the fixed header reads
        // below and the upper one bounds the allocation and keeps the casts within range.
        if (theSize < kPFMHeaderSize || theSize > kMaxMetricsFile)
            return Fail(kType1CannotOpen, std::string("its metrics file ") + inMetricsPath + " has " +
                                              std::to_string(theSize) + " bytes, which no metrics file has");
        theBytes.resize(static_cast<size_t>(theSize));
        ASFileSetPos(theFile.Get(), 0);
        if (theFile.Read(theBytes.data(), static_cast<ASTCount>(theSize)) != static_cast<ASTCount>(theSize))
            return Fail(kType1CannotOpen, std::string("its metrics file ") + inMetricsPath + " cannot be read");
    HANDLER
        return Fail(kType1CannotOpen, OpenFailure(inMetricsPath, ERRORCODE));
    END_HANDLER
    const std::string theBadMetrics = std::string("its metrics file ") + inMetricsPath + " is damaged";

    const TByteImage theImage(theBytes);
    const int64_t theSize = static_cast<int64_t>(theBytes.size());
    const uint32_t theStatedSize = theImage.U32(2);
    const uint16_t theAscent = theImage.U16(74);
    const uint8_t thePitchAndFamily = theImage.U8(90);
    const uint16_t theAvgWidth = theImage.U16(91);
    const uint16_t theMaxWidth = theImage.U16(93);
    const uint8_t theFirstChar = theImage.U8(95);
    const uint8_t theLastChar = theImage.U8(96);
    const uint16_t theSizeFields = theImage.U16(117);
    const uint32_t theExtMetricsOffset = theImage.U32(119);
    const uint32_t theExtentTable = theImage.U32(123);
    const uint32_t theDriverInfo = theImage.U32(139);
    if (theStatedSize != static_cast<uint64_t>(theSize) || theSizeFields != 30 || theDriverInfo < 75 ||
        theDriverInfo > 512)
        return Fail(kType1CannotOpen, theBadMetrics);
    // The driver information (the font's name as the metrics file states it) is
    // not used; it only has to lie inside the file.
    if (!theImage.Has(theDriverInfo, 1))
        return Fail(kType1CannotOpen, theBadMetrics);
    (void)kPFMDriverInfoSize;

    if (theLastChar < theFirstChar)
        return Fail(kType1CannotOpen, theBadMetrics);
    // Both ends are included: characters 32 to 255 give 224 widths. The operands are promoted to
    // int, so the full range of 0 to 255 gives 256 rather than wrapping to 0. Each width takes two
    // bytes in the table.
    const int32_t theNumWidths = theLastChar - theFirstChar + 1;
    if (!theImage.Has(theExtentTable, static_cast<int64_t>(theNumWidths) * 2))
        return Fail(kType1CannotOpen, theBadMetrics);
    if (!theImage.Has(theExtMetricsOffset, kPFMExtMetricsSize))
        return Fail(kType1CannotOpen, theBadMetrics);

    mAscent = static_cast<int16_t>(theAscent);
    // The font box is estimated from the metrics rather than read. With a maximum width of 1000,
    // an ascent of 750 and a lower descent of 212, its right edge is 1010, its top 755 and its
    // bottom -217.
    mBBox[0] = ((thePitchAndFamily & 1) != 0 && theAvgWidth != theMaxWidth) ? -100 : -20;
    mBBox[2] = static_cast<int32_t>(theMaxWidth) + 10;
    mBBox[3] = static_cast<int32_t>(theAscent) + 5;
    mFirstChar = theFirstChar;
    mLastChar = theLastChar;
    mNumWidths = theNumWidths;
    for (int32_t i = 0; i < theNumWidths; ++i)
        mWidths[i] = theImage.U16(static_cast<int64_t>(theExtentTable) + 2 * i);

    const int64_t theExt = theExtMetricsOffset;
    mCapHeight = theImage.S16(theExt + 14);
    mXHeight = theImage.S16(theExt + 16);
    const int16_t theLowerDescent = theImage.S16(theExt + 20);
    // Kept as the file states it, a distance below the baseline; BuildFontDict changes the sign
    // when it writes the descriptor.
    mDescent = theLowerDescent;
    // The file holds tenths of a degree and the division drops the fraction towards zero, so -155
    // becomes -15.
    mItalicAngle = static_cast<int16_t>(theImage.S16(theExt + 22) / 10);
    mBBox[1] = -(static_cast<int32_t>(theLowerDescent) + 5);
    return kType1Ok;
}

// Joins the three segments into one block without their six-byte headers. The lengths are cleared
// first and set only after the third segment, so after a failure mTotalLength is 0 even if
// mFontProgram already holds some segments.
int32_t TType1Font::ReadPFB(const char* inPath)
{
    FreeProgram();
    mFontName.Assign("");
    mLength1 = mLength2 = mLength3 = mTotalLength = 0;
    int32_t theResult = kType1Ok;
    DURING
        THostReadFile theFile(inPath);
        if (!theFile.IsOpen())
            return Fail(kType1CannotOpen, OpenFailure(inPath, theFile.GetError()));
        const ASFilePos theFileSize = ASFileGetEOF(theFile.Get());
        ASFileSetPos(theFile.Get(), 0);
        ASFilePos thePosition = 0;
        int32_t theLengths[3] = {0, 0, 0};
        // The types expected in order: text, binary, text. Any other order is refused, and nothing
        // after the third segment is read.
        const uint8_t theTypes[3] = {1, 2, 1};
        int64_t theTotal = 0;
        for (int theSegment = 0; theSegment < 3; ++theSegment) {
            unsigned char theHeader[6];
            const std::string theSegmentName = "segment " + std::to_string(theSegment + 1);
            if (theFile.Read(theHeader, 6) != 6)
                return Fail(kType1NoSegmentMarker, "it ends before font program " + theSegmentName);
            thePosition += 6;
            if (theHeader[0] != 0x80)
                return Fail(kType1NoSegmentMarker, "font program " + theSegmentName + " does not start with 0x80");
            if (theHeader[1] != theTypes[theSegment])
                return Fail(kType1WrongSegmentType, "font program " + theSegmentName + " is of the wrong type");
            // The length is little-endian: bytes 0x88 0x13 0x00 0x00 mean 5000. The casts keep a
            // high top byte from being shifted into the sign of an int.
            const uint32_t theLength = static_cast<uint32_t>(theHeader[2]) | (static_cast<uint32_t>(theHeader[3]) << 8) |
                                       (static_cast<uint32_t>(theHeader[4]) << 16) |
                                       (static_cast<uint32_t>(theHeader[5]) << 24);
            // Tested before any memory is asked for, and in 64 bits, so a huge stated length
            // cannot wrap past the limit.
            if (theTotal + theLength > kType1MaxProgram)
                return Fail(kType1ProgramTooLarge, "its font program is over 16 MB");
            // Compares with what is left after the header: in a 900-byte file, a first segment of
            // 1000 bytes fails because only 894 remain. The result code is the first segment's
            // plus the index, so the three short-segment codes must stay consecutive.
            if (static_cast<ASFilePos>(theLength) > theFileSize - thePosition)
                return Fail(kType1ShortSegment1 + theSegment, "font program " + theSegmentName + " is cut short");
            const int64_t theNewTotal = theTotal + theLength;
            // Room for a terminator after the first segment, so the name can be read safely.
            void* theBlock = mFontProgram == nullptr ? ASmalloc(static_cast<ASSize_t>(theNewTotal + 1))
                                                     : ASrealloc(mFontProgram, static_cast<ASSize_t>(theNewTotal + 1));
            // The result is tested before it replaces mFontProgram, so the earlier block is still
            // there for FreeProgram.
            if (theBlock == nullptr)
                return Fail(kType1ProgramTooLarge, "there is not enough memory for its font program");
            mFontProgram = static_cast<char*>(theBlock);
            // Worked out anew in each round, because growing the block may have moved it.
            char* theData = mFontProgram + theTotal;
            if (theFile.Read(theData, static_cast<ASTCount>(theLength)) != static_cast<ASTCount>(theLength))
                return Fail(kType1ShortSegment1 + theSegment, "font program " + theSegmentName + " is cut short");
            thePosition += theLength;
            // The next segment starts at this very byte and overwrites the terminator, so the
            // joined program has no zero between its parts.
            mFontProgram[theNewTotal] = '\0';
            theLengths[theSegment] = static_cast<int32_t>(theLength);
            theTotal = theNewTotal;
            if (theSegment == 0) {
                // The name is the first word after the header comment.
                int32_t theEnd = kFontNameOffset;
                while (theEnd < static_cast<int32_t>(theLength) && theData[theEnd] != ' ' && theData[theEnd] != '\t' &&
                       theData[theEnd] != '\r' && theData[theEnd] != '\n')
                    ++theEnd;
                // For a name "Abc" and a blank after the 20-byte prefix, theEnd stops at 23 and
                // the length is 3. A segment of 20 bytes or fewer never enters the loop and gives
                // 0, which is refused.
                const int32_t theNameLength = theEnd - kFontNameOffset;
                if (theNameLength <= 0 || theNameLength > kType1MaxFontName)
                    return Fail(kType1BadFontName, "its font name is missing or too long");
                for (int32_t i = kFontNameOffset; i < theEnd; ++i)
                    if (IsNameDelimiterOrSpace(static_cast<unsigned char>(theData[i])))
                        return Fail(kType1BadFontName, "its font name holds characters a name cannot hold");
                mFontName.Assign(theData + kFontNameOffset, static_cast<size_t>(theNameLength));
            }
            if (theTypes[theSegment] == 1)
                LinefeedsForReturns(theData, static_cast<int32_t>(theLength));
        }
        mLength1 = theLengths[0];
        mLength2 = theLengths[1];
        mLength3 = theLengths[2];
        mTotalLength = static_cast<int32_t>(theTotal);
    HANDLER
        theResult = Fail(kType1CannotOpen, OpenFailure(inPath, ERRORCODE));
    END_HANDLER
    return theResult;
}

// Writes what Load left in the members, so a successful load has to come first. outFontDict is set
// before the dictionary is filled and may be incomplete when an error code is returned; use it
// only when the result is 0. Host errors come back as the code and are not raised.
ASErrorCode TType1Font::BuildFontDict(PDDoc inDoc, CosObj& outFontDict)
{
    DURING
        CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
        const ASAtom theNameAtom = ASAtomFromString(mFontName.GetText());

        CosObj theFont = CosNewDict(theCosDoc, true, 5);
        outFontDict = theFont;
        CosDictPut(theFont, AtomOf("Type"), CosNewName(theCosDoc, false, AtomOf("Font")));
        CosDictPut(theFont, AtomOf("Subtype"), CosNewName(theCosDoc, false, AtomOf("Type1")));
        CosDictPut(theFont, AtomOf("Name"), CosNewName(theCosDoc, false, theNameAtom));
        // The same atom serves here and as the descriptor's FontName, since PDF expects the two to
        // agree.
        CosDictPut(theFont, AtomOf("BaseFont"), CosNewName(theCosDoc, false, theNameAtom));
        CosDictPut(theFont, AtomOf("FirstChar"), CosNewInteger(theCosDoc, false, mFirstChar));
        CosDictPut(theFont, AtomOf("LastChar"), CosNewInteger(theCosDoc, false, mLastChar));
        // Entry i is the width of character mFirstChar + i: with a first character of 32,
        // character 65 is at index 33. The array must hold as many entries as FirstChar to
        // LastChar spans.
        CosObj theWidths = CosNewArray(theCosDoc, false, mNumWidths);
        for (int32_t i = 0; i < mNumWidths; ++i)
            CosArrayInsert(theWidths, i, CosNewInteger(theCosDoc, false, mWidths[i]));
        CosDictPut(theFont, AtomOf("Widths"), theWidths);

        // The descriptor is an indirect object, as PDF requires, and so is the font program stream
        // below.
        CosObj theDescriptor = CosNewDict(theCosDoc, true, 5);
        CosDictPut(theFont, AtomOf("FontDescriptor"), theDescriptor);
        CosDictPut(theDescriptor, AtomOf("Ascent"), CosNewInteger(theCosDoc, false, mAscent));
        CosDictPut(theDescriptor, AtomOf("CapHeight"), CosNewInteger(theCosDoc, false, mCapHeight));
        CosDictPut(theDescriptor, AtomOf("Descent"), CosNewInteger(theCosDoc, false, -static_cast<int32_t>(mDescent)));
        // The flags are the same for every font and are not derived from the metrics.
        CosDictPut(theDescriptor, AtomOf("Flags"), CosNewInteger(theCosDoc, false, 6));
        CosObj theBBox = CosNewArray(theCosDoc, false, 4);
        for (int32_t i = 0; i < 4; ++i)
            CosArrayInsert(theBBox, i, CosNewInteger(theCosDoc, false, mBBox[i]));
        CosDictPut(theDescriptor, AtomOf("FontBBox"), theBBox);
        CosDictPut(theDescriptor, AtomOf("FontName"), CosNewName(theCosDoc, false, theNameAtom));
        CosDictPut(theDescriptor, AtomOf("ItalicAngle"), CosNewInteger(theCosDoc, false, mItalicAngle));
        CosDictPut(theDescriptor, AtomOf("StemV"), CosNewInteger(theCosDoc, false, mStemV));
        CosDictPut(theDescriptor, AtomOf("XHeight"), CosNewInteger(theCosDoc, false, mXHeight));

        CosObj theProgramDict = CosNewDict(theCosDoc, false, 5);
        CosDictPut(theProgramDict, AtomOf("Length"), CosNewInteger(theCosDoc, false, mTotalLength));
        static const char kNoBytes[1] = {0};
        // With no program loaded, the stream gets a valid pointer and a length of zero instead of
        // null.
        TMemoryStream theStream(mFontProgram == nullptr ? kNoBytes : mFontProgram,
                                    static_cast<ASSize_t>(mTotalLength));
        CosObj theProgram =
            CosNewStream(theCosDoc, true, theStream.Get(), 0, false, theProgramDict, CosNewNull(), mTotalLength);
        CosDictPut(theDescriptor, AtomOf("FontFile"), theProgram);
        CosObj theStreamDict = CosStreamDict(theProgram);
        // These three tell a reader where the joined program divides: with Length1 5000 and
        // Length2 30000, the binary part starts at byte 5000 and the closing text at byte 35000.
        // Together they add up to mTotalLength.
        CosDictPut(theStreamDict, AtomOf("Length1"), CosNewInteger(theCosDoc, false, mLength1));
        CosDictPut(theStreamDict, AtomOf("Length2"), CosNewInteger(theCosDoc, false, mLength2));
        CosDictPut(theStreamDict, AtomOf("Length3"), CosNewInteger(theCosDoc, false, mLength3));
    HANDLER
        return ERRORCODE;
    END_HANDLER
    return 0;
}
