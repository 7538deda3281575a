// libFuzzer target for the stamp file reader: any bytes read as a stamp file, as
// TStampFile::Read reads them, must give no crash, hang, leak or undefined
// behaviour. Every file read is also written and read again: for the files
// whose image data is plain (no white space, no short blocks), the second reading
// must give the same options and items.
//
// The reader needs the host only to raise its error codes, and the writer a file
// to write into, its name and a way to show a notice: this target brings a small
// in-memory stand-in for them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comonpi/tfiles.h"
#include "comonsrc/tparamreader.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"

namespace {

// One in-memory file, reachable through every path name.
struct TMemoryFile {
    std::string mBytes;
    size_t mPos = 0;
};
TMemoryFile gFile;
int gOpenFiles = 0;
int gPaths = 0;

void FuzzRaise(ASErrorCode inError)
{
    throw ASException(inError);
}
ASFileSys FuzzDefaultFileSys()
{
    return reinterpret_cast<ASFileSys>(&gFile);
}
ASPathName FuzzCopyPath(ASFileSys, ASPathName)
{
    ++gPaths;
    return reinterpret_cast<ASPathName>(&gFile);
}
void FuzzReleasePath(ASFileSys, ASPathName)
{
    --gPaths;
}
ASErrorCode FuzzOpenFile(ASFileSys, ASPathName, ASUns16, ASFile* outFile)
{
    ++gOpenFiles;
    gFile.mPos = 0;
    *outFile = reinterpret_cast<ASFile>(&gFile);
    return 0;
}
ASTCount FuzzRead(ASFile, char* outBuffer, ASTCount inCount)
{
    const size_t theCount = std::min(static_cast<size_t>(inCount), gFile.mBytes.size() - gFile.mPos);
    std::memcpy(outBuffer, gFile.mBytes.data() + gFile.mPos, theCount);
    gFile.mPos += theCount;
    return static_cast<ASTCount>(theCount);
}
ASTCount FuzzWrite(ASFile, const char* inBuffer, ASTCount inCount)
{
    if (gFile.mBytes.size() < gFile.mPos)
        gFile.mBytes.resize(gFile.mPos);
    gFile.mBytes.replace(gFile.mPos, std::min(static_cast<size_t>(inCount), gFile.mBytes.size() - gFile.mPos),
                         inBuffer, static_cast<size_t>(inCount));
    gFile.mPos += static_cast<size_t>(inCount);
    return inCount;
}
void FuzzSetPos(ASFile, ASFilePos inPos)
{
    gFile.mPos = static_cast<size_t>(inPos);
}
ASFilePos FuzzGetEOF(ASFile)
{
    return static_cast<ASFilePos>(gFile.mBytes.size());
}
void FuzzSetEOF(ASFile, ASFilePos inPos)
{
    gFile.mBytes.resize(static_cast<size_t>(inPos));
}
void FuzzFlush(ASFile) {}
// The writer asks for the file's name (to keep the encoding it was read with).
char* FuzzDIPathFromPath(ASFileSys, ASPathName, ASPathName)
{
    static const char kName[] = "/fuzz/stamps.txt";
    char* theText = static_cast<char*>(std::malloc(sizeof kName));
    if (theText != nullptr)
        std::memcpy(theText, kName, sizeof kName);
    return theText;
}
void* FuzzMalloc(ASSize_t inSize)
{
    return std::malloc(inSize);
}
void FuzzFree(void* inBlock)
{
    std::free(inBlock);
}
ASErrorCode FuzzClose(ASFile)
{
    --gOpenFiles;
    return 0;
}

// A notice of the writer (a text Windows-1252 cannot hold) is only shown.
ASInt32 FuzzAlert(ASInt32, const char*, const char*, const char*, const char*, ASBool)
{
    return 1;
}

CoreHFTRec gCore{};
AcroSupportHFTRec gSupport{};
AcroViewHFTRec gView{};

void InstallStandIn()
{
    gCore.ASRaise = FuzzRaise;
    gSupport.ASGetDefaultFileSys = FuzzDefaultFileSys;
    gSupport.ASFileSysCopyPathName = FuzzCopyPath;
    gSupport.ASFileSysReleasePath = FuzzReleasePath;
    gSupport.ASFileSysOpenFile = FuzzOpenFile;
    gSupport.ASFileRead = FuzzRead;
    gSupport.ASFileWrite = FuzzWrite;
    gSupport.ASFileSetPos = FuzzSetPos;
    gSupport.ASFileGetEOF = FuzzGetEOF;
    gSupport.ASFileSetEOF = FuzzSetEOF;
    gSupport.ASFileFlush = FuzzFlush;
    gSupport.ASFileSysDIPathFromPath = FuzzDIPathFromPath;
    gSupport.ASmalloc = FuzzMalloc;
    gSupport.ASfree = FuzzFree;
    gSupport.ASFileClose = FuzzClose;
    gView.AVAlert = FuzzAlert;
    gCoreHFT = &gCore;
    gAcroSupportHFT = &gSupport;
    gAcroViewHFT = &gView;
}

void Check(bool inCondition, const char* inWhat)
{
    if (!inCondition) {
        std::fprintf(stderr, "stamp file fuzz: %s\n", inWhat);
        std::abort();
    }
}

std::string DataOf(const TStampItem& inItem)
{
    const auto& theData = inItem.GetImageData();
    return theData == nullptr ? std::string() : std::string(theData->GetData(), theData->GetLength());
}

// Data that the writer's line cutting gives back unchanged.
bool IsPlainData(const std::string& inData)
{
    if (!inData.empty() && inData.size() < 16)
        return false;
    for (char c : inData) {
        if (IsParamWhiteSpace(c))
            return false;
    }
    return true;
}

bool SameItem(const TStampItem& inA, const TStampItem& inB)
{
    bool theSame = inA.GetType() == inB.GetType() && inA.GetStartPage() == inB.GetStartPage() &&
                   inA.GetEndPage() == inB.GetEndPage() && inA.GetPageIncrement() == inB.GetPageIncrement() &&
                   inA.GetUnderlay() == inB.GetUnderlay() && inA.GetName().IsEqual(inB.GetName().GetText());
    if (inA.GetType() == kStampTypeText) {
        theSame = theSame && inA.GetPosition() == inB.GetPosition() &&
                  inA.GetJustification() == inB.GetJustification() && inA.GetSize() == inB.GetSize() &&
                  inA.GetGray() == inB.GetGray() && inA.GetRed() == inB.GetRed() &&
                  inA.GetGreen() == inB.GetGreen() && inA.GetBlue() == inB.GetBlue() &&
                  inA.GetFont().IsEqual(inB.GetFont().GetText()) &&
                  inA.GetFontFile().IsEqual(inB.GetFontFile().GetText()) &&
                  inA.GetTextMode() == inB.GetTextMode() && inA.GetText().IsEqual(inB.GetText().GetText()) &&
                  inA.GetColorSpace().IsEqual(inB.GetColorSpace().GetText());
    } else if (inA.GetType() == kStampTypeImage) {
        theSame = theSame && inA.GetWidth() == inB.GetWidth() && inA.GetHeight() == inB.GetHeight() &&
                  inA.GetBitsPerComponent() == inB.GetBitsPerComponent() && inA.GetScale() == inB.GetScale() &&
                  inA.GetColorSpace().IsEqual(inB.GetColorSpace().GetText()) &&
                  inA.GetFilter().IsEqual(inB.GetFilter().GetText()) && DataOf(inA) == DataOf(inB);
    }
    return theSame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    static const bool theInstalled = (InstallStandIn(), true);
    (void)theInstalled;
    if (inSize > (1u << 24))
        return 0;

    // The parsing part of Read, on the bytes themselves.
    char* theBytes = inSize == 0 ? nullptr : new char[inSize];
    if (theBytes != nullptr)
        std::memcpy(theBytes, inData, inSize);
    TParamReader theReader;
    theReader.SetBuffer(theBytes, static_cast<int32_t>(inSize));
    // The index answers every search as the reader's own search does.
    {
        TKeywordLines theLines;
        for (int32_t n = 0; n < 4; ++n) {
            const uint16_t theFound = theReader.FindLine("Begin_Data", n);
            const int64_t thePosition = theReader.GetPosition();
            Check(FindLineIndexed(theReader, "Begin_Data", n, theLines) == theFound &&
                      theReader.GetPosition() == thePosition,
                  "the line index answers otherwise than FindLine");
        }
    }
    TStampFile theFirst;
    theFirst.ReadFrom(theReader);
    Check(theFirst.GetNumItems() >= 0 && theFirst.GetNumItems() <= kMaxStampItems, "item count out of range");

    // Written and read again.
    gFile = TMemoryFile();
    ASPathName thePath = reinterpret_cast<ASPathName>(&gFile);
    theFirst.SaveAs(thePath, true);
    Check(gOpenFiles == 0, "a file was left open by writing");
    TStampFile theSecond(thePath);
    Check(theSecond.Read(), "a written file could not be read");
    theSecond.CloseParamFile();

    bool thePlain = true;
    TStampItem theItem;
    for (int32_t i = 0; i < theFirst.GetNumItems(); ++i) {
        theFirst.GetItem(i, theItem);
        thePlain = thePlain && IsPlainData(DataOf(theItem));
    }
    if (thePlain) {
        Check(theSecond.GetReadReport().mItems.mReason == TReadStop::kNone, "a written file reads with a stop");
        Check(theSecond.GetNumItems() == theFirst.GetNumItems(), "a written file reads with another item count");
        Check(theSecond.GetTopMargin() == theFirst.GetTopMargin() &&
                  theSecond.GetBottomMargin() == theFirst.GetBottomMargin() &&
                  theSecond.GetLeftMargin() == theFirst.GetLeftMargin() &&
                  theSecond.GetRightMargin() == theFirst.GetRightMargin(),
              "a written file reads with other margins");
        TStampItem theOther;
        for (int32_t i = 0; i < theFirst.GetNumItems(); ++i) {
            theFirst.GetItem(i, theItem);
            theSecond.GetItem(i, theOther);
            Check(SameItem(theItem, theOther), "a written item reads back different");
        }
    }
    return 0;
}
