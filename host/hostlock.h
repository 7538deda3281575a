// The advisory lock a run takes on a file it will save over (flock on the file,
// exclusive), held from opening the document to the rename of its save, so that two
// runs on one file take turns instead of one losing the other's change. The CLI's
// --in-place and the Qt viewer's open document both take it.
#pragma once

#include <functional>
#include <memory>
#include <string>

class THostFileLock {
public:
    enum class TResult {
        kLocked,  // the lock is held
        kBusy,    // another run holds it and waiting was not wanted
        kNoFile,  // no regular file to lock (opening the document will say why)
    };

    // Locks the file inPath names (a symlink is followed). When another run holds
    // the lock: with inWait, calls inOnWait once and waits; else answers kBusy. A
    // file replaced while waiting (the other run's save renames a new file into
    // place) is locked again under its new identity.
    static TResult Acquire(const std::string& inPath, bool inWait, const std::function<void()>& inOnWait,
                           std::unique_ptr<THostFileLock>& outLock);
    ~THostFileLock();
    THostFileLock(const THostFileLock&) = delete;
    THostFileLock& operator=(const THostFileLock&) = delete;

private:
    explicit THostFileLock(int inFd) : mFd(inFd) {}
    int mFd;
};
