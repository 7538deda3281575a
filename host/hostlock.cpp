// The advisory lock of a file saved over (hostlock.h).
#include "host/hostlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

THostFileLock::TResult THostFileLock::Acquire(const std::string& inPath, bool inWait,
                                              const std::function<void()>& inOnWait,
                                              std::unique_ptr<THostFileLock>& outLock)
{
    outLock.reset();
    bool theToldWaiting = false;
    for (;;) {
        // Non-blocking: a FIFO must not hang the open; it is no file to lock anyway.
        int theFd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (theFd < 0) return TResult::kNoFile;
        struct stat theLocked;
        if (fstat(theFd, &theLocked) != 0 || !S_ISREG(theLocked.st_mode)) {
            close(theFd);
            return TResult::kNoFile;
        }
        if (flock(theFd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                close(theFd);
                return TResult::kNoFile;
            }
            if (!inWait) {
                close(theFd);
                return TResult::kBusy;
            }
            if (!theToldWaiting && inOnWait) inOnWait();
            theToldWaiting = true;
            int theResult;
            do {
                theResult = flock(theFd, LOCK_EX);
            } while (theResult != 0 && errno == EINTR);
            if (theResult != 0) {
                close(theFd);
                return TResult::kNoFile;
            }
        }
        // The lock is on what was opened; the path must still name it. The run we
        // waited for renamed its saved file over the path: lock that one instead.
        struct stat theNamed;
        if (stat(inPath.c_str(), &theNamed) == 0 && theNamed.st_dev == theLocked.st_dev &&
            theNamed.st_ino == theLocked.st_ino) {
            outLock.reset(new THostFileLock(theFd));
            return TResult::kLocked;
        }
        close(theFd);
    }
}

THostFileLock::~THostFileLock()
{
    if (mFd >= 0) close(mFd);  // closing the last descriptor releases the lock
}
