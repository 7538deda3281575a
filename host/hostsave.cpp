// Where a document is saved: the atomic save and the full writer on top of it
// (hostsave.h).
#include "host/hostsave.h"

#include "host/hostapp.h"

#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace orvhost {

namespace {

std::optional<TSaveFault> gFault;

// A failed system call inside a save; AtomicSave turns it into a THostSaveError.
struct TSystemFailure {
    int mErrno;
};

constexpr const char* kTempMark = ".orvsave-";

[[noreturn]] void Refuse(ASErrorCode inCode, THostSaveError::TKind inKind, const std::string& inText)
{
    throw THostSaveError(inCode, inKind, inText);
}

[[noreturn]] void FailSaving(const std::string& inShown, int inErrno)
{
    Refuse(ErrnoToCode(inErrno), THostSaveError::TKind::kFailed, inShown + ": cannot save: " + std::strerror(inErrno));
}

std::string FolderOf(const std::string& inPath)
{
    size_t theSlash = inPath.rfind('/');
    return theSlash == std::string::npos ? std::string("./") : inPath.substr(0, theSlash + 1);
}

std::string NameOf(const std::string& inPath)
{
    size_t theSlash = inPath.rfind('/');
    return theSlash == std::string::npos ? inPath : inPath.substr(theSlash + 1);
}

// The file a save replaces: symlinks followed, link by link, so that a link whose
// target does not exist yet still names where the file goes. A save never
// replaces the link itself.
std::string RealTarget(const std::string& inShown, const std::string& inAbsolute)
{
    std::string thePath = inAbsolute;
    for (int theHops = 0;; ++theHops) {
        struct stat theInfo;
        if (lstat(thePath.c_str(), &theInfo) != 0 || !S_ISLNK(theInfo.st_mode)) return thePath;
        if (theHops >= 40) FailSaving(inShown, ELOOP);
        std::vector<char> theLink(static_cast<size_t>(std::max<off_t>(theInfo.st_size, PATH_MAX)) + 1);
        ssize_t theLength = readlink(thePath.c_str(), theLink.data(), theLink.size() - 1);
        if (theLength < 0) FailSaving(inShown, errno);
        std::string theTarget(theLink.data(), static_cast<size_t>(theLength));
        thePath = theTarget.size() && theTarget[0] == '/' ? theTarget : FolderOf(thePath) + theTarget;
    }
}

bool InGroup(gid_t inGroup)
{
    if (getegid() == inGroup) return true;
    int theCount = getgroups(0, nullptr);
    if (theCount <= 0) return false;
    std::vector<gid_t> theGroups(static_cast<size_t>(theCount));
    theCount = getgroups(theCount, theGroups.data());
    return theCount > 0 && std::find(theGroups.begin(), theGroups.begin() + theCount, inGroup) != theGroups.begin() + theCount;
}

// Read-only by the file's write bits, not by access(): root may write anything, yet
// a file its owner made read-only should not be saved over by accident.
bool IsReadOnly(const struct stat& inInfo)
{
    if (geteuid() == 0) return (inInfo.st_mode & 0222) == 0;
    if (inInfo.st_uid == geteuid()) return (inInfo.st_mode & S_IWUSR) == 0;
    if (InGroup(inInfo.st_gid)) return (inInfo.st_mode & S_IWGRP) == 0;
    return (inInfo.st_mode & S_IWOTH) == 0;
}

// The checks on what the real target is now; answers whether it exists.
bool CheckExisting(const std::string& inShown, const std::string& inReal, const THostSaveOptions& inOptions,
                   struct stat& outInfo)
{
    if (stat(inReal.c_str(), &outInfo) != 0) {
        if (errno == ENOENT) return false;
        FailSaving(inShown, errno);
    }
    if (S_ISDIR(outInfo.st_mode))
        Refuse(kErrBadPath, THostSaveError::TKind::kNotRegular, inShown + " is a folder, not a file");
    if (!S_ISREG(outInfo.st_mode))
        Refuse(kErrBadPath, THostSaveError::TKind::kNotRegular,
               inShown + " is not a regular file (a device, FIFO or socket); it is not replaced");
    if (inOptions.mForce) return true;
    if (IsReadOnly(outInfo)) Refuse(kErrPermissionDenied, THostSaveError::TKind::kReadOnly, inShown + " is read-only");
    if (outInfo.st_nlink > 1)
        Refuse(kErrPermissionDenied, THostSaveError::TKind::kHardLinks,
               inShown + " has " + std::to_string(outInfo.st_nlink) +
                   " hard links; saving would split it from its other names, which would keep the old content");
    return true;
}

// Temporaries of the same target whose process no longer runs are what a killed
// save left behind. One of a live process (or of a process we may not signal) may
// be a save in progress and stays.
void RemoveStaleTemporaries(const std::string& inFolder, const std::string& inName)
{
    DIR* theDir = opendir(inFolder.c_str());
    if (!theDir) return;
    const std::string thePrefix = "." + inName + kTempMark;
    while (dirent* theEntry = readdir(theDir)) {
        const char* theText = theEntry->d_name;
        if (std::strncmp(theText, thePrefix.c_str(), thePrefix.size()) != 0) continue;
        const char* theDigits = theText + thePrefix.size();
        char* theEnd = nullptr;
        errno = 0;
        long thePid = std::strtol(theDigits, &theEnd, 10);
        if (errno != 0 || theEnd == theDigits || *theEnd != '-' || std::strlen(theEnd + 1) != 6 || thePid <= 0 ||
            thePid > INT_MAX)
            continue;
        if (thePid == getpid()) continue;
        if (kill(static_cast<pid_t>(thePid), 0) == 0 || errno != ESRCH) continue;
        struct stat theInfo;
        if (fstatat(dirfd(theDir), theText, &theInfo, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(theInfo.st_mode)) continue;
        (void)unlinkat(dirfd(theDir), theText, 0);
    }
    closedir(theDir);
}

// The new file takes the old one's owner, group and mode; a new file gets the
// usual mode. Owner first: a change of owner clears set-id bits.
void CopyAttributes(int inFd, bool inExists, const struct stat& inOld)
{
    mode_t theMode;
    if (inExists) {
        theMode = inOld.st_mode & 07777;
        if (geteuid() == 0) {
            // A file system that keeps one owner for all (vfat) may refuse even that owner.
            if (fchown(inFd, inOld.st_uid, inOld.st_gid) != 0) {
                const int theErrno = errno;
                struct stat theNew;
                if (fstat(inFd, &theNew) != 0 || theNew.st_uid != inOld.st_uid || theNew.st_gid != inOld.st_gid)
                    throw TSystemFailure{theErrno};
            }
        } else if (inOld.st_gid != getegid()) {
            // Not ours to give away; the group only when we belong to it.
            (void)fchown(inFd, static_cast<uid_t>(-1), inOld.st_gid);
        }
    } else {
        mode_t theMask = umask(0);
        umask(theMask);
        theMode = 0666 & ~theMask;
    }
    if (fchmod(inFd, theMode) != 0) throw TSystemFailure{errno};
}

// Writes all of inData to inFd (ioWritten counts the file's bytes so far, which the
// tests' injected fault is measured against); throws TSystemFailure.
void WriteAll(int inFd, const char* inData, size_t inSize, uint64_t& ioWritten)
{
    while (inSize > 0) {
        size_t theChunk = inSize;
        if (gFault) {
            if (ioWritten >= gFault->mAfterBytes) throw TSystemFailure{gFault->mErrno};
            theChunk = static_cast<size_t>(std::min<uint64_t>(theChunk, gFault->mAfterBytes - ioWritten));
        }
        const ssize_t theDone = ::write(inFd, inData, theChunk);
        if (theDone < 0) {
            if (errno == EINTR) continue;
            throw TSystemFailure{errno};
        }
        if (theDone == 0) throw TSystemFailure{EIO};
        inData += theDone;
        inSize -= static_cast<size_t>(theDone);
        ioWritten += static_cast<uint64_t>(theDone);
    }
}

}  // namespace

void SetSaveFaultForTesting(std::optional<TSaveFault> inFault) { gFault = inFault; }

// ---- the stream ----

TSaveStream::TSaveStream(int inFd) : mFd(inFd), mBuffer(std::make_unique<char[]>(kBufferSize)), mPipeline(*this) {}

void TSaveStream::Write(const void* inData, size_t inSize)
{
    if (mFailure) throw TSystemFailure{mFailure};
    const char* theData = static_cast<const char*>(inData);
    if (inSize > kBufferSize - mBuffered) Flush();
    if (inSize >= kBufferSize) {
        WriteOut(theData, inSize);
        return;
    }
    std::memcpy(mBuffer.get() + mBuffered, theData, inSize);
    mBuffered += inSize;
}

void TSaveStream::Flush()
{
    if (mFailure) throw TSystemFailure{mFailure};
    if (mBuffered == 0) return;
    WriteOut(mBuffer.get(), mBuffered);
    mBuffered = 0;
}

void TSaveStream::CopyFrom(int inFd, uint64_t inLength)
{
    Flush();
    // A test's fault counts every byte, so its copies go through the buffer.
    bool theBySystem = !gFault;
    struct stat theInfo;
    if (theBySystem && mWritten == 0 && fstat(inFd, &theInfo) == 0 && static_cast<uint64_t>(theInfo.st_size) == inLength &&
        ioctl(mFd, FICLONE, inFd) == 0) {
        if (lseek(mFd, 0, SEEK_END) < 0) throw TSystemFailure{errno};
        mWritten = inLength;
        return;
    }
    off_t theIn = 0;
    std::vector<char> theChunk;
    while (static_cast<uint64_t>(theIn) < inLength) {
        size_t theLeft = static_cast<size_t>(inLength - static_cast<uint64_t>(theIn));
        if (theBySystem) {
            ssize_t theCopied = copy_file_range(inFd, &theIn, mFd, nullptr, theLeft, 0);
            if (theCopied > 0) {
                mWritten += static_cast<uint64_t>(theCopied);
                continue;
            }
            if (theCopied < 0 && errno == EINTR) continue;
            if (theCopied < 0 && theIn == 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
                theBySystem = false;
                continue;
            }
            throw TSystemFailure{theCopied == 0 ? EIO : errno};  // 0: the file is shorter than it was
        }
        theChunk.resize(std::min(theLeft, kBufferSize));
        ssize_t theRead = pread(inFd, theChunk.data(), theChunk.size(), theIn);
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead <= 0) throw TSystemFailure{theRead == 0 ? EIO : errno};
        WriteOut(theChunk.data(), static_cast<size_t>(theRead));
        theIn += theRead;
    }
}

void TSaveStream::WriteKeepingFailure(const void* inData, size_t inSize) noexcept
{
    if (mFailure) return;
    try {
        if (inData) {
            Write(inData, inSize);
        } else {
            Flush();
        }
    } catch (const TSystemFailure& theFailure) {
        mFailure = theFailure.mErrno;
    } catch (...) {
        mFailure = ENOMEM;  // the buffer could not grow
    }
}

void TSaveStream::WriteOut(const char* inData, size_t inSize)
{
    try {
        WriteAll(mFd, inData, inSize, mWritten);
    } catch (const TSystemFailure& theFailure) {
        mFailure = theFailure.mErrno;
        throw;
    }
}

// ---- the atomic save ----

void CheckSaveTarget(const std::string& inPath, const THostSaveOptions& inOptions)
{
    if (inPath.empty() || inPath.find('\0') != std::string::npos) Raise(kErrBadPath);
    struct stat theInfo;
    (void)CheckExisting(inPath, RealTarget(inPath, AbsolutePath(inPath)), inOptions, theInfo);
}

TAtomicFile::TAtomicFile(const std::string& inPath, const THostSaveOptions& inOptions) : mShown(inPath)
{
    if (inPath.empty() || inPath.find('\0') != std::string::npos) Raise(kErrBadPath);
    mReal = RealTarget(inPath, AbsolutePath(inPath));
    struct stat theOld;
    const bool theExists = CheckExisting(inPath, mReal, inOptions, theOld);
    mFolder = FolderOf(mReal);
    const std::string theName = NameOf(mReal);
    RemoveStaleTemporaries(mFolder, theName);

    std::string theTemp = mFolder + "." + theName + kTempMark + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> theTempName(theTemp.begin(), theTemp.end());
    theTempName.push_back('\0');
    mFd = mkostemp(theTempName.data(), O_CLOEXEC);
    if (mFd < 0) FailSaving(inPath, errno);
    mTemp = theTempName.data();
    try {
        CopyAttributes(mFd, theExists, theOld);
    } catch (const TSystemFailure& theFailure) {
        Abandon();
        FailSaving(inPath, theFailure.mErrno);
    }
}

TAtomicFile::~TAtomicFile() { Abandon(); }

void TAtomicFile::Abandon() noexcept
{
    if (mFd >= 0) close(mFd);
    mFd = -1;
    if (!mTemp.empty()) unlink(mTemp.c_str());
    mTemp.clear();
}

void TAtomicFile::Write(const void* inData, size_t inSize)
{
    try {
        WriteAll(mFd, static_cast<const char*>(inData), inSize, mWritten);
    } catch (const TSystemFailure& theFailure) {
        FailSaving(mShown, theFailure.mErrno);
    }
}

std::string TAtomicFile::Commit()
{
    try {
        if (mFd < 0) throw TSystemFailure{EBADF};
        if (fsync(mFd) != 0) throw TSystemFailure{errno};
        int theClosing = mFd;
        mFd = -1;
        // A close may report a write the system deferred (NFS, quotas).
        if (close(theClosing) != 0) throw TSystemFailure{errno};
        if (rename(mTemp.c_str(), mReal.c_str()) != 0) throw TSystemFailure{errno};
        mTemp.clear();
    } catch (const TSystemFailure& theFailure) {
        Abandon();
        FailSaving(mShown, theFailure.mErrno);
    }
    // Make the rename itself durable.
    int theFolderFd = open(mFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (theFolderFd >= 0) {
        (void)fsync(theFolderFd);
        close(theFolderFd);
    }
    return mReal;
}

std::string AtomicSave(const std::string& inPath, const THostSaveOptions& inOptions, const TSaveWriter& inWriter)
{
    TAtomicFile theFile(inPath, inOptions);
    try {
        TSaveStream theStream(theFile.Fd());
        inWriter(theStream);
        theStream.Flush();
        // An object qpdf could not hold was written as null: not a copy to keep.
        if (AllocationFailed()) Raise(kErrNoMemory);
    } catch (const TSystemFailure& theFailure) {
        FailSaving(inPath, theFailure.mErrno);
    } catch (const QPDFSystemError& theError) {
        FailSaving(inPath, theError.getErrno());
    } catch (const THostSaveError&) {
        throw;
    } catch (...) {
        ASErrorCode theCode = CodeOfCurrentException();
        if (theCode == kErrBadParameter || theCode == kErrGeneral || theCode == kErrWrongType ||
            theCode == kErrPDFDamaged)
            theCode = kErrPDFSaveFailed;
        Refuse(theCode, THostSaveError::TKind::kFailed, inPath + ": cannot save: " + HostErrorText(theCode));
    }
    return theFile.Commit();
}

// ---- the full writer ----

void SaveDocumentInFull(THostDoc* inDoc, const std::string& inPath, const THostSaveOptions& inOptions,
                        ASProgressMonitor inMonitor, void* inMonitorData)
{
    const std::string theShown = inPath.empty() ? inDoc->mPath : inPath;
    if (theShown.empty() || IsScratchCopy(inDoc)) Raise(kErrBadParameter);
    CallMonitor(inMonitor, inMonitorData, 0);
    CallMonitor(inMonitor, inMonitorData, 1, 1);
    try {
        AtomicSave(theShown, inOptions, [&](TSaveStream& ioStream) {
            QPDFWriter theWriter(*inDoc->mQPDF);
            theWriter.setOutputPipeline(&ioStream.AsPipeline());
            // The fast path: objects, object streams and stream data as they are.
            theWriter.setObjectStreamMode(qpdf_o_preserve);
            theWriter.setCompressStreams(false);
            theWriter.setDecodeLevel(qpdf_dl_none);
            theWriter.setLinearization(false);
            if (HostDeterministicID() && !inDoc->mQPDF->isEncrypted()) theWriter.setDeterministicID(true);
            // qpdf's writer gives the trailer its /Size only where the trailer has one:
            // a damaged file's trailer without it was written without, and the file
            // read back by a scan for objects, which may take them from stream data.
            QPDFObjectHandle theTrailer = inDoc->mQPDF->getTrailer();
            if (!theTrailer.hasKey("/Size")) theTrailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
            theWriter.write();
        });
    } catch (...) {
        CallMonitor(inMonitor, inMonitorData, 3);
        throw;
    }
    // qpdf keeps reading the old file through its open descriptor, which outlives
    // the rename, so the document stays whole after saving over its own path. The
    // document keeps the name it was saved under (a link stays the name shown).
    inDoc->mPath = AbsolutePath(theShown);
    if (inDoc->mFile) inDoc->mFile->mPath = inDoc->mPath;
    inDoc->mFlags &= ~PDDocNeedsSave;
    // qpdf's writer numbers the objects afresh: the file written no longer matches
    // the document's objects, so no incremental update can follow it.
    ClearChanges(inDoc);
    if (inDoc->mNoIncrementReason.empty()) inDoc->mNoIncrementReason = "it was saved in full since it was opened";
    CallMonitor(inMonitor, inMonitorData, 2, 1);
    CallMonitor(inMonitor, inMonitorData, 3);
}

}  // namespace orvhost

using namespace orvhost;

// The plug-in's own saves (its preferences document) are not a user's choice to
// replace a file, so they are not refused for a read-only file or hard links.
void Impl_PDDocSave(PDDoc inDoc, ASUns32 inSaveFlags, ASPathName inPath, ASFileSys inFileSys,
                    ASProgressMonitor inMonitor, void* inMonitorData)
{
    (void)inFileSys;
    THostDoc* theDoc = CheckDoc(inDoc);
    std::string theTarget = inPath ? gPaths.Check(inPath)->mPath : theDoc->mPath;
    if (theTarget.empty()) Raise(kErrBadParameter);
    THostSaveOptions theOptions;
    theOptions.mForce = true;
    if ((inSaveFlags & PDSaveFull) == 0) {
        SaveDocumentIncrementally(theDoc, theTarget, theOptions, inMonitor, inMonitorData);
    } else {
        SaveDocumentInFull(theDoc, theTarget, theOptions, inMonitor, inMonitorData);
    }
}

void HostCheckSaveTarget(const char* inPath, const THostSaveOptions& inOptions)
{
    if (!inPath) Raise(kErrBadPath);
    CheckSaveTarget(inPath, inOptions);
}
