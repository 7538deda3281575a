// Saving a file atomically: the one routine every writer of a document plugs into.
//
//   AtomicSave(path, options, writer)   the writer's bytes go to a temporary file beside
//                                       the real target; only a complete, synced file is
//                                       renamed into place
//   TSaveStream                         where a writer puts its bytes; every write checked
//   SaveDocumentInFull(doc, path, ...)  a document through qpdf's writer (PDDocSave)
//   SaveDocumentIncrementally(...)      the file as it was plus the changed objects
//   SetSaveFaultForTesting(fault)       make the next writes fail, to test the failure path
//
// Front ends save through HostSaveDocument (host/hostapp.h); failures raise
// THostSaveError, which names the file and the reason.
#pragma once

#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvhost {

// The bytes of one save on their way to its temporary file. Buffered; each write(2)
// is checked, a short write is continued, and the first failure raises (the save
// then removes the temporary and leaves the target as it was).
class TSaveStream {
public:
    explicit TSaveStream(int inFd);
    TSaveStream(const TSaveStream&) = delete;
    TSaveStream& operator=(const TSaveStream&) = delete;

    // Raise at the first failure; after one, every call raises it again.
    void Write(const void* inData, size_t inSize);
    void Write(const std::string& inBytes) { Write(inBytes.data(), inBytes.size()); }
    void Flush();
    // The first inLength bytes of the open file inFd, copied by the system where it
    // can (a reflink, else an in-kernel copy), else through the buffer.
    void CopyFrom(int inFd, uint64_t inLength);
    // Bytes handed to Write so far (buffered or written).
    uint64_t Offset() const { return mWritten + mBuffered; }
    // The stream as a qpdf pipeline, for QPDFWriter::setOutputPipeline. The pipeline
    // never throws (qpdf finishes pipelines from destructors): it keeps the first
    // failure and drops what follows; the next Flush raises it.
    Pipeline& AsPipeline() { return mPipeline; }

private:
    class TPipe : public Pipeline {
    public:
        explicit TPipe(TSaveStream& inStream) : Pipeline("orvelle save", nullptr), mStream(inStream) {}
        // qpdf writes a token at a time: what fits the buffer is only copied.
        void write(unsigned char const* inData, size_t inSize) override
        {
            if (mStream.mFailure == 0 && inSize <= kBufferSize - mStream.mBuffered) {
                std::memcpy(mStream.mBuffer.get() + mStream.mBuffered, inData, inSize);
                mStream.mBuffered += inSize;
                return;
            }
            mStream.WriteKeepingFailure(inData, inSize);
        }
        void finish() override { mStream.WriteKeepingFailure(nullptr, 0); }

    private:
        TSaveStream& mStream;
    };

    void WriteOut(const char* inData, size_t inSize);
    void WriteKeepingFailure(const void* inData, size_t inSize) noexcept;  // inData null: flush

    int mFd;
    int mFailure = 0;       // errno of the first failed write
    uint64_t mWritten = 0;  // bytes the system has taken
    static constexpr size_t kBufferSize = 64 * 1024;
    std::unique_ptr<char[]> mBuffer;
    size_t mBuffered = 0;  // bytes in mBuffer not yet written
    TPipe mPipeline;
};

using TSaveWriter = std::function<void(TSaveStream& ioStream)>;

// Writes what inWriter makes over the file inPath names, atomically:
// - a symlink is followed to the real file, which is the one replaced;
// - an existing target that is not a regular file is refused (kNotRegular); unless
//   inOptions.mForce, so are a read-only one (kReadOnly) and one with other hard
//   links (kHardLinks);
// - the temporary `.NAME.orvsave-PID-XXXXXX` lies beside the real file; those of
//   the same target left by a process that no longer runs are removed first;
// - the new file keeps the old one's owner (when run as root), group and mode.
// Raises THostSaveError, naming inPath; the target is then untouched and no
// temporary is left. Answers the real path written.
std::string AtomicSave(const std::string& inPath, const THostSaveOptions& inOptions, const TSaveWriter& inWriter);

// AtomicSave's steps for a writer that writes piecewise (the plug-in's files through
// ASFile calls): the constructor checks the target as AtomicSave does and makes the
// temporary with the target's owner, group and mode; Write checks every write (the
// test fault applies); Commit syncs it and renames it over the target. Uncommitted,
// the temporary goes and the target stays as it was. Failures raise THostSaveError.
class TAtomicFile {
public:
    TAtomicFile(const std::string& inPath, const THostSaveOptions& inOptions);
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    ~TAtomicFile();

    int Fd() const { return mFd; }
    void Write(const void* inData, size_t inSize);
    // Answers the real path written.
    std::string Commit();
    void Abandon() noexcept;

private:
    std::string mShown;   // the path as the caller gave it, for messages
    std::string mReal;    // the file replaced, symlinks followed
    std::string mFolder;
    std::string mTemp;    // empty once renamed or removed
    int mFd = -1;
    uint64_t mWritten = 0;
};

// The refusals AtomicSave would make for inPath, without writing anything.
void CheckSaveTarget(const std::string& inPath, const THostSaveOptions& inOptions);

// The full save of a document through qpdf's writer, with the progress monitor;
// on success the document takes inPath (its own path when empty) as its path.
void SaveDocumentInFull(THostDoc* inDoc, const std::string& inPath, const THostSaveOptions& inOptions,
                        ASProgressMonitor inMonitor = nullptr, void* inMonitorData = nullptr);

// The save as an incremental update of the file the document came from
// (hostincremental.cpp); a full save, with a note why, when it cannot take one.
void SaveDocumentIncrementally(THostDoc* inDoc, const std::string& inPath, const THostSaveOptions& inOptions,
                               ASProgressMonitor inMonitor = nullptr, void* inMonitorData = nullptr);

// A fault for tests: once inAfterBytes bytes of a save have been written, every
// further write of any save fails with inErrno. std::nullopt ends it.
struct TSaveFault {
    uint64_t mAfterBytes = 0;
    int mErrno = 0;
};
void SetSaveFaultForTesting(std::optional<TSaveFault> inFault);

}  // namespace orvhost
