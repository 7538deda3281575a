// libFuzzer target for the Type 1 font reader: any bytes read as a metrics file
// (PFM) and a font program (PFB), as TType1Font::GetFontName reads them, must give
// no crash, hang, leak or undefined behaviour, and what the reader keeps must hold
// together: a font it accepts has a usable name, segment lengths that add up to its
// program, and widths inside its table; a font it refuses says why.
//
// The input is split in two: its first two bytes (little-endian) give the length of
// the metrics file, the rest is the font program. The reader reaches both through
// the host's file calls, which this target answers from memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/sdk/piwrappers.h"
#include "stamp/ttype1font.h"

namespace {

struct TMemoryFile {
    std::string mBytes;
    size_t mPos = 0;
};
TMemoryFile gMetrics;
TMemoryFile gProgram;
int gOpenFiles = 0;
int gPaths = 0;

TMemoryFile* FileOf(const void* inHandle)
{
    return static_cast<TMemoryFile*>(const_cast<void*>(inHandle));
}

void FuzzRaise(ASErrorCode inError)
{
    throw ASException(inError);
}
ASFileSys FuzzDefaultFileSys()
{
    return reinterpret_cast<ASFileSys>(&gMetrics);
}
ASPathName FuzzPathFromPlatformPath(const void* inPath)
{
    ++gPaths;
    const std::string thePath = static_cast<const char*>(inPath);
    const bool theMetrics = thePath.size() >= 4 && thePath.compare(thePath.size() - 4, 4, ".pfm") == 0;
    return reinterpret_cast<ASPathName>(theMetrics ? &gMetrics : &gProgram);
}
void FuzzReleasePath(ASFileSys, ASPathName)
{
    --gPaths;
}
ASErrorCode FuzzOpenFile(ASFileSys, ASPathName inPath, ASUns16, ASFile* outFile)
{
    ++gOpenFiles;
    FileOf(inPath)->mPos = 0;
    *outFile = reinterpret_cast<ASFile>(inPath);
    return 0;
}
ASTCount FuzzRead(ASFile inFile, char* outBuffer, ASTCount inCount)
{
    TMemoryFile* theFile = FileOf(inFile);
    const size_t theLeft = theFile->mPos < theFile->mBytes.size() ? theFile->mBytes.size() - theFile->mPos : 0;
    const size_t theCount = std::min(static_cast<size_t>(inCount), theLeft);
    if (theCount > 0)
        std::memcpy(outBuffer, theFile->mBytes.data() + theFile->mPos, theCount);
    theFile->mPos += theCount;
    return static_cast<ASTCount>(theCount);
}
void FuzzSetPos(ASFile inFile, ASFilePos inPos)
{
    FileOf(inFile)->mPos = static_cast<size_t>(inPos);
}
ASFilePos FuzzGetEOF(ASFile inFile)
{
    return static_cast<ASFilePos>(FileOf(inFile)->mBytes.size());
}
ASErrorCode FuzzClose(ASFile)
{
    --gOpenFiles;
    return 0;
}
void* FuzzMalloc(ASSize_t inSize)
{
    return std::malloc(inSize);
}
void* FuzzRealloc(void* inBlock, ASSize_t inSize)
{
    return std::realloc(inBlock, inSize);
}
void FuzzFree(void* inBlock)
{
    std::free(inBlock);
}
char* FuzzErrorString(ASErrorCode inError, char* outBuffer, ASSize_t inSize)
{
    std::snprintf(outBuffer, inSize, "error 0x%08x", static_cast<unsigned>(inError));
    return outBuffer;
}

CoreHFTRec gCore{};
AcroSupportHFTRec gSupport{};

void InstallStandIn()
{
    gCore.ASRaise = FuzzRaise;
    gSupport.ASGetDefaultFileSys = FuzzDefaultFileSys;
    gSupport.ASPathFromPlatformPath = FuzzPathFromPlatformPath;
    gSupport.ASFileSysReleasePath = FuzzReleasePath;
    gSupport.ASFileSysOpenFile = FuzzOpenFile;
    gSupport.ASFileRead = FuzzRead;
    gSupport.ASFileSetPos = FuzzSetPos;
    gSupport.ASFileGetEOF = FuzzGetEOF;
    gSupport.ASFileClose = FuzzClose;
    gSupport.ASmalloc = FuzzMalloc;
    gSupport.ASrealloc = FuzzRealloc;
    gSupport.ASfree = FuzzFree;
    gSupport.ASGetErrorString = FuzzErrorString;
    gCoreHFT = &gCore;
    gAcroSupportHFT = &gSupport;
}

void Check(bool inCondition, const char* inWhat)
{
    if (!inCondition) {
        std::fprintf(stderr, "type 1 fuzz: %s\n", inWhat);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    static const bool theInstalled = (InstallStandIn(), true);
    (void)theInstalled;
    if (inSize < 2)
        return 0;
    const size_t theMetricsSize = std::min<size_t>(inData[0] | (inData[1] << 8), inSize - 2);
    gMetrics = TMemoryFile{std::string(reinterpret_cast<const char*>(inData) + 2, theMetricsSize), 0};
    gProgram = TMemoryFile{std::string(reinterpret_cast<const char*>(inData) + 2 + theMetricsSize,
                                       inSize - 2 - theMetricsSize),
                           0};

    {
        TType1Font theFont(TString("Fuzzed"), TString("fuzzed.pfb"));
        TString theName;
        const int32_t theResult = theFont.GetFontName(theName);
        Check(gOpenFiles == 0, "a file was left open");
        if (theResult == kType1Ok) {
            Check(!theName.IsEmpty() && theName.GetLength() <= kType1MaxFontName, "an accepted font has a bad name");
            Check(theFont.GetLength1() >= 0 && theFont.GetLength2() >= 0 && theFont.GetLength3() >= 0 &&
                      static_cast<int64_t>(theFont.GetLength1()) + theFont.GetLength2() + theFont.GetLength3() ==
                          theFont.GetTotalLength(),
                  "the segment lengths do not add up to the program");
            Check(theFont.GetTotalLength() <= kType1MaxProgram, "a program over the limit was kept");
            Check(theFont.GetNumWidths() >= 1 && theFont.GetNumWidths() <= 256 &&
                      theFont.GetFirstChar() + theFont.GetNumWidths() - 1 == theFont.GetLastChar(),
                  "the widths do not fit the character range");
            // Every byte of the program kept is readable.
            uint32_t theSum = 0;
            for (int32_t i = 0; i < theFont.GetTotalLength(); ++i)
                theSum += static_cast<unsigned char>(theFont.GetFontProgram()[i]);
            (void)theSum;
        } else {
            Check(!theFont.GetFailure().IsEmpty(), "a refused font does not say why");
        }
    }
    Check(gPaths == 0, "a path was not released");
    return 0;
}
