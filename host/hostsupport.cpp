// AcroSupport: the default file system over POSIX paths, files, memory read
// streams, memory blocks and the configuration values.
#include "host/hostapp.h"
#include "host/hostinternal.h"
#include "host/hostsave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace orvhost {

// Carries the plug-in's path, file, memory stream and memory block calls out on POSIX functions. A
// handle is the address of a heap record listed in one of three sets, and calls look it up there
// before using it, so a record is added when it is made and removed before it is deleted. Bad
// arguments raise, while opening and closing a file report system failures as a returned code. A
// file opened for replacement is written to a temporary held in gReplacing, and closing it decides
// whether the target changes.
THandleSet<THostPath> gPaths;
THandleSet<THostFile> gFiles;
THandleSet<THostStm> gStms;

// Works on the text alone: links and ".." stay as they are, and the file need not exist. In the
// folder /home/x, "a/b.pdf" becomes "/home/x/a/b.pdf".
std::string AbsolutePath(const std::string& inPath)
{
    if (!inPath.empty() && inPath[0] == '/') return inPath;
    char theCwd[PATH_MAX];
    if (!getcwd(theCwd, sizeof theCwd)) Raise(kErrBadPath);
    std::string theBase(theCwd);
    // In the root folder getcwd gives "/" itself, and a second slash would spoil the prefix
    // comparison in ASFileSysDIPathFromPath.
    if (theBase.empty() || theBase.back() != '/') theBase += '/';
    return theBase + inPath;
}

static THostPath* NewPath(std::string inPath)
{
    // A NUL inside the name would cut it short in system calls, which take c_str(), so another
    // file than the one named would be meant.
    if (inPath.empty() || inPath.find('\0') != std::string::npos) Raise(kErrBadPath);
    auto* thePath = new THostPath{std::move(inPath)};
    gPaths.Add(thePath);
    return thePath;
}

// The caller owns the copy. It comes from malloc because ASfree hands blocks to free.
static char* MallocCopy(const std::string& inText)
{
    char* theCopy = static_cast<char*>(std::malloc(inText.size() + 1));
    if (!theCopy) Raise(kErrNoMemory);
    std::memcpy(theCopy, inText.c_str(), inText.size() + 1);
    return theCopy;
}

// A record can outlive its descriptor, and a negative mFd marks that. Calls that need just the
// record, such as ASFileAcquirePathName, check the handle alone.
static THostFile* CheckOpenFile(ASFile inFile)
{
    THostFile* theFile = gFiles.Check(inFile);
    if (theFile->mFd < 0) Raise(kErrFileClosed);
    return theFile;
}

// A marker that is compared and never dereferenced; it just has to differ from null.
static void* gDefaultFileSys = reinterpret_cast<void*>(0x1);
static void CheckFileSys(ASFileSys inFileSys)
{
    // Null passes too and stands for the default file system, the one there is.
    if (inFileSys && inFileSys != static_cast<ASFileSys>(gDefaultFileSys)) Raise(kErrBadParameter);
}

static bool gCanEdit = true;

// The files opened with ASFILE_REPLACE: their descriptor is the temporary's, renamed
// over the target at close unless a write failed (mFailed, its code).
struct TReplacing {
    // Owns the descriptor; the file's record holds a borrowed copy of its number.
    std::unique_ptr<TAtomicFile> mFile;
    // The first write failure. It stays set, so later writes raise it again and the close does not
    // commit.
    ASErrorCode mFailed = 0;
};
// Keyed by the record's address, so an entry must go before its record is deleted: a new file at
// the same address would otherwise be taken for a replacement.
static std::map<const THostFile*, TReplacing> gReplacing;

}  // namespace orvhost

using namespace orvhost;

void HostSetCanEdit(bool inCanEdit) { gCanEdit = inCanEdit; }

static bool gDeterministicID = false;
void HostSetDeterministicID(bool inDeterministic) { gDeterministicID = inDeterministic; }
bool HostDeterministicID()
{
    // Read at each call, so a change of the environment counts at once. A variable that is set but
    // empty counts as not set.
    const char* theEpoch = std::getenv("SOURCE_DATE_EPOCH");
    return gDeterministicID || (theEpoch != nullptr && *theEpoch != '\0');
}

ASFileSys Impl_ASGetDefaultFileSys(void) { return static_cast<ASFileSys>(gDefaultFileSys); }

ASPathName Impl_ASFileSysCreatePathName(ASFileSys inFileSys, ASAtom inPathSpecType, const void* inPathSpec,
                                        const void* inMustBeZero)
{
    (void)inMustBeZero;
    CheckFileSys(inFileSys);
    if (!inPathSpec) Raise(kErrBadParameter);
    const std::string& theType = AtomString(inPathSpecType);
    // Both types are read the same way, as a NUL-terminated POSIX path.
    if (theType != "Cstring" && theType != "DIPath") Raise(kErrBadParameter);
    return reinterpret_cast<ASPathName>(NewPath(static_cast<const char*>(inPathSpec)));
}

ASPathName Impl_ASFileSysCopyPathName(ASFileSys inFileSys, ASPathName inPath)
{
    CheckFileSys(inFileSys);
    return reinterpret_cast<ASPathName>(NewPath(gPaths.Check(inPath)->mPath));
}

void Impl_ASFileSysReleasePath(ASFileSys inFileSys, ASPathName inPath)
{
    CheckFileSys(inFileSys);
    if (!inPath) return;
    THostPath* thePath = gPaths.Check(inPath);
    gPaths.Remove(thePath);
    delete thePath;
}

// The result is a malloc block the caller frees with ASfree.
char* Impl_ASFileSysDIPathFromPath(ASFileSys inFileSys, ASPathName inPath, ASPathName inRelativeTo)
{
    CheckFileSys(inFileSys);
    std::string thePath = AbsolutePath(gPaths.Check(inPath)->mPath);
    if (inRelativeTo) {
        // Relative to a folder: the part below it, when the path lies below it.
        std::string theBase = AbsolutePath(gPaths.Check(inRelativeTo)->mPath);
        // The slash keeps a folder from matching a longer name: with base /data/in,
        // "/data/in/a.pdf" gives "a.pdf", but "/data/input/a.pdf" comes back whole. So does the
        // folder itself.
        if (!theBase.empty() && theBase.back() != '/') theBase += '/';
        if (thePath.compare(0, theBase.size(), theBase) == 0) return MallocCopy(thePath.substr(theBase.size()));
    }
    return MallocCopy(thePath);
}

// Gives the path as it was made, so a relative one stays relative.
char* Impl_ASFileSysDisplayStringFromPath(ASFileSys inFileSys, ASPathName inPath)
{
    CheckFileSys(inFileSys);
    return MallocCopy(gPaths.Check(inPath)->mPath);
}

ASPathName Impl_ASPathFromPlatformPath(const void* inPlatformPath)
{
    if (!inPlatformPath) Raise(kErrBadParameter);
    return reinterpret_cast<ASPathName>(NewPath(static_cast<const char*>(inPlatformPath)));
}

ASErrorCode Impl_ASFileSysOpenFile(ASFileSys inFileSys, ASPathName inPath, ASUns16 inMode, ASFile* outFile)
{
    CheckFileSys(inFileSys);
    if (!outFile) Raise(kErrBadParameter);
    *outFile = nullptr;
    THostPath* thePath = gPaths.Check(inPath);
    // Creating implies writing. The file is opened for reading as well, so ASFileRead works on a
    // file opened to write.
    bool theWrite = (inMode & (ASFILE_WRITE | ASFILE_CREATE)) != 0;
    int theFlags = theWrite ? O_RDWR : O_RDONLY;
    // Neither O_EXCL nor O_TRUNC: an existing file is opened with its content, and a caller who
    // writes less than before has to shorten it with ASFileSetEOF.
    if (inMode & ASFILE_CREATE) theFlags |= O_CREAT;
    struct stat theInfo;
    const bool theExists = stat(thePath->mPath.c_str(), &theInfo) == 0;
    if (theExists) {
        if (S_ISDIR(theInfo.st_mode)) return kErrBadPath;
        // The superuser may write anything; a read-only file still refuses writing.
        if (theWrite && (theInfo.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return kErrPermissionDenied;
    }
    // Replacement without write access has no meaning here and falls through to the plain open.
    if ((inMode & ASFILE_REPLACE) && theWrite) {
        if (!theExists && !(inMode & ASFILE_CREATE)) return ErrnoToCode(ENOENT);
        // Other hard links keep the old content: the rewrite must not be able to
        // leave a half-written file, which writing in place could.
        THostSaveOptions theOptions;
        theOptions.mForce = true;
        try {
            auto theAtomic = std::make_unique<TAtomicFile>(thePath->mPath, theOptions);
            // The descriptor is the temporary's but the path is the target's, so
            // ASFileAcquirePathName names the file the caller asked for.
            auto* theFile = new THostFile{theAtomic->Fd(), thePath->mPath, false};
            gFiles.Add(theFile);
            gReplacing[theFile] = TReplacing{std::move(theAtomic), 0};
            *outFile = reinterpret_cast<ASFile>(theFile);
            return 0;
        } catch (const ASException& theError) {
            return theError.GetCode();
        }
    }
    // Opened without waiting, then checked: a FIFO or device would block or never end.
    int theFd = open(thePath->mPath.c_str(), theFlags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (theFd < 0) return ErrnoToCode(errno);
    // Asked of the descriptor, so the answer is about what was really opened, even if the name has
    // come to mean something else since the stat.
    if (fstat(theFd, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) {
        close(theFd);
        return S_ISDIR(theInfo.st_mode) ? kErrBadPath : kErrNotRegularFile;
    }
    // The flag served the open alone; reads and writes are to block as usual.
    fcntl(theFd, F_SETFL, fcntl(theFd, F_GETFL) & ~O_NONBLOCK);
    auto* theFile = new THostFile{theFd, thePath->mPath, false};
    gFiles.Add(theFile);
    *outFile = reinterpret_cast<ASFile>(theFile);
    return 0;
}

// Loops over short reads, so fewer bytes than asked for means the end of the file. With 60 bytes
// left, a request for 100 returns 60 and the next returns 0.
ASTCount Impl_ASFileRead(ASFile inFile, char* outBuffer, ASTCount inCount)
{
    THostFile* theFile = CheckOpenFile(inFile);
    if (inCount < 0 || (inCount > 0 && !outBuffer)) Raise(kErrBadParameter);
    ASTCount theDone = 0;
    while (theDone < inCount) {
        ssize_t theRead = read(theFile->mFd, outBuffer + theDone, static_cast<size_t>(inCount - theDone));
        if (theRead < 0) {
            if (errno == EINTR) continue;
            Raise(kErrFileIO);
        }
        if (theRead == 0) break;
        theDone += static_cast<ASTCount>(theRead);
    }
    return theDone;
}

// Writes the whole count or raises. After a raise part of the data may already be in the file.
ASTCount Impl_ASFileWrite(ASFile inFile, const char* inBuffer, ASTCount inCount)
{
    THostFile* theFile = CheckOpenFile(inFile);
    if (inCount < 0 || (inCount > 0 && !inBuffer)) Raise(kErrBadParameter);
    if (auto theReplacing = gReplacing.find(theFile); theReplacing != gReplacing.end()) {
        // After a failed write the temporary has a gap, so nothing more is accepted for it.
        if (theReplacing->second.mFailed) Raise(theReplacing->second.mFailed);
        try {
            theReplacing->second.mFile->Write(inBuffer, static_cast<size_t>(inCount));
        } catch (const ASException& theError) {
            theReplacing->second.mFailed = theError.GetCode();
            throw;
        }
        return inCount;
    }
    ASTCount theDone = 0;
    while (theDone < inCount) {
        ssize_t theWritten = write(theFile->mFd, inBuffer + theDone, static_cast<size_t>(inCount - theDone));
        if (theWritten < 0) {
            if (errno == EINTR) continue;
            Raise(errno == ENOSPC || errno == EDQUOT ? kErrDiskFull : kErrFileIO);
        }
        theDone += static_cast<ASTCount>(theWritten);
    }
    return theDone;
}

void Impl_ASFileSetPos(ASFile inFile, ASFilePos inPos)
{
    THostFile* theFile = CheckOpenFile(inFile);
    if (inPos < 0 || lseek(theFile->mFd, static_cast<off_t>(inPos), SEEK_SET) < 0) Raise(kErrFileIO);
}

ASFilePos Impl_ASFileGetPos(ASFile inFile)
{
    // A move by 0 from the current place reports the position without changing it.
    off_t thePos = lseek(CheckOpenFile(inFile)->mFd, 0, SEEK_CUR);
    if (thePos < 0) Raise(kErrFileIO);
    return thePos;
}

ASFilePos Impl_ASFileGetEOF(ASFile inFile)
{
    struct stat theInfo;
    if (fstat(CheckOpenFile(inFile)->mFd, &theInfo) != 0) Raise(kErrFileIO);
    return theInfo.st_size;
}

// Cuts the file or lengthens it with zero bytes; the read and write position stays where it was,
// even past the new end.
void Impl_ASFileSetEOF(ASFile inFile, ASFilePos inPos)
{
    THostFile* theFile = CheckOpenFile(inFile);
    if (inPos < 0 || ftruncate(theFile->mFd, static_cast<off_t>(inPos)) != 0) Raise(ErrnoToCode(errno));
}

void Impl_ASFileFlush(ASFile inFile)
{
    // fsync gives EINVAL for files that cannot be synchronised; there is nothing to flush then, so
    // it is no error.
    if (fsync(CheckOpenFile(inFile)->mFd) != 0 && errno != EINVAL) Raise(kErrFileIO);
}

ASErrorCode Impl_ASFileClose(ASFile inFile)
{
    THostFile* theFile = gFiles.Check(inFile);
    if (theFile->mDocFile) return 0;  // the document's file handle lives with the document
    ASErrorCode theResult = 0;
    if (auto theReplacing = gReplacing.find(theFile); theReplacing != gReplacing.end()) {
        // A write that failed earlier is reported here again, and the target keeps its old
        // content.
        theResult = theReplacing->second.mFailed;
        try {
            if (theResult == 0) theReplacing->second.mFile->Commit();
        } catch (const ASException& theError) {
            theResult = theError.GetCode();
        }
        gReplacing.erase(theReplacing);  // an uncommitted temporary goes with it
    } else if (theFile->mFd >= 0 && close(theFile->mFd) != 0) {
        theResult = kErrFileIO;
    }
    // The record goes even when an error is returned, so the handle is dead after this and must
    // not be closed again.
    gFiles.Remove(theFile);
    delete theFile;
    return theResult;
}

ASPathName Impl_ASFileAcquirePathName(ASFile inFile)
{
    return reinterpret_cast<ASPathName>(NewPath(gFiles.Check(inFile)->mPath));
}

ASStm Impl_ASMemStmRdOpen(const char* inData, ASSize_t inLength)
{
    if (!inData && inLength) Raise(kErrBadParameter);
    // The stream holds its own copy, so the caller may free the data at once. Null is accepted
    // with length 0.
    auto* theStm = new THostStm{std::string(inData ? inData : "", inLength)};
    gStms.Add(theStm);
    return reinterpret_cast<ASStm>(theStm);
}

void Impl_ASStmClose(ASStm inStream)
{
    if (!inStream) return;
    THostStm* theStm = gStms.Check(inStream);
    gStms.Remove(theStm);
    delete theStm;
}

void* Impl_ASmalloc(ASSize_t inSize)
{
    // malloc(0) may return null, which would look like a lack of memory; one byte avoids that.
    void* theBlock = std::malloc(inSize ? inSize : 1);
    if (!theBlock) Raise(kErrNoMemory);
    return theBlock;
}

void* Impl_ASrealloc(void* inBlock, ASSize_t inSize)
{
    // Size 0 could make realloc free the block, so one byte is asked for. If this raises, the old
    // block is still valid and still the caller's.
    void* theBlock = std::realloc(inBlock, inSize ? inSize : 1);
    if (!theBlock) Raise(kErrNoMemory);
    return theBlock;
}

void Impl_ASfree(void* inBlock) { std::free(inBlock); }

// The answer is a number carried in the pointer, not an address. An unknown key gives null, which
// reads the same as a "CanEdit" of 0.
void* Impl_ASGetConfiguration(ASAtom inKey)
{
    if (AtomString(inKey) == "CanEdit") return reinterpret_cast<void*>(static_cast<uintptr_t>(gCanEdit ? 1 : 0));
    return nullptr;
}
