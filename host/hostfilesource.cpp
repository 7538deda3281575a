// The file source qpdf reads documents through (hostfilesource.h).
#include "host/hostfilesource.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Large enough that reading a document object by object rarely leaves it, small
// enough to cost nothing beside the document.
constexpr size_t kWindowSize = 64 * 1024;

}  // namespace

THostFileSource::THostFileSource(std::string inName, int inFd)
    : mName(std::move(inName)), mFd(inFd), mWindow(std::make_unique<char[]>(kWindowSize))
{
}

THostFileSource::~THostFileSource() { close(mFd); }

qpdf_offset_t THostFileSource::Size() const
{
    struct stat theInfo;
    if (fstat(mFd, &theInfo) != 0) throw QPDFSystemError("size of " + mName, errno);
    return static_cast<qpdf_offset_t>(theInfo.st_size);
}

// A new window starts at mAt itself, so bytes before mAt leave memory. The length is set to 0
// before pread, so a failed read leaves no window that InWindow would accept.
bool THostFileSource::Load()
{
    if (InWindow()) return true;
    mWindowStart = mAt;
    mWindowLength = 0;
    for (;;) {
        const ssize_t theRead = pread(mFd, mWindow.get(), kWindowSize, static_cast<off_t>(mAt));
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead < 0)
            throw QPDFExc(qpdf_e_system, mName, "", mAt, "read " + std::to_string(kWindowSize) + " bytes");
        mWindowLength = static_cast<size_t>(theRead);
        return theRead > 0;
    }
}

// Fills the request piece by piece, from the window or directly from the file, moving mAt with
// each piece. It returns fewer bytes than asked only when the file ends first; a failed read
// throws.
size_t THostFileSource::read(char* outBuffer, size_t inLength)
{
    last_offset = mAt;
    size_t theDone = 0;
    while (theDone < inLength) {
        // The direct path waits until mAt has left the window, so bytes already in memory are used
        // first.
        if (inLength - theDone >= kWindowSize && !InWindow()) {
            const ssize_t theRead = pread(mFd, outBuffer + theDone, inLength - theDone, static_cast<off_t>(mAt));
            if (theRead < 0 && errno == EINTR) continue;
            if (theRead < 0)
                throw QPDFExc(qpdf_e_system, mName, "", last_offset, "read " + std::to_string(inLength) + " bytes");
            if (theRead == 0) break;
            theDone += static_cast<size_t>(theRead);
            mAt += theRead;
            continue;
        }
        if (!Load()) break;
        const size_t theFrom = static_cast<size_t>(mAt - mWindowStart);
        // With mAt 100 and a window from 40 of length 200, theFrom is 60 and at most 140 bytes are
        // copied.
        const size_t theCount = std::min(inLength - theDone, mWindowLength - theFrom);
        std::memcpy(outBuffer + theDone, mWindow.get() + theFrom, theCount);
        theDone += theCount;
        mAt += static_cast<qpdf_offset_t>(theCount);
    }
    // As a FILE* does: a read at or past the end leaves the position at the end.
    if (theDone == 0 && inLength > 0) {
        mAt = Size();
        last_offset = mAt;
    }
    return theDone;
}

void THostFileSource::seek(qpdf_offset_t inOffset, int inWhence)
{
    qpdf_offset_t theBase = 0;
    if (inWhence == SEEK_CUR) {
        theBase = mAt;
    } else if (inWhence == SEEK_END) {
        theBase = Size();
    }
    if ((inWhence != SEEK_SET && inWhence != SEEK_CUR && inWhence != SEEK_END) ||
        (inOffset < 0 && theBase < -inOffset) || (inOffset > 0 && theBase > INT64_MAX - inOffset))
        throw QPDFSystemError("seek to " + mName + ", offset " + std::to_string(inOffset) + " (" +
                                  std::to_string(inWhence) + ")",
                              EINVAL);
    // Set only after the checks, so a refused seek leaves the position alone. An offset of -10
    // from the end of a 500-byte file gives 490; a position past the end is accepted.
    mAt = theBase + inOffset;
}

void THostFileSource::unreadCh(char)
{
    // Only the character just read is ever given back.
    if (mAt > 0) --mAt;
}

qpdf_offset_t THostFileSource::findAndSkipNextEOL()
{
    // The offset of the next end of line, the position after every \r and \n there.
    qpdf_offset_t theFound = -1;
    for (;;) {
        // Without an end of line before the end of the file, the answer is the file's size.
        if (!Load()) {
            mAt = Size();
            if (theFound < 0) theFound = mAt;
            break;
        }
        const char* theStart = mWindow.get() + (mAt - mWindowStart);
        const char* theEnd = mWindow.get() + mWindowLength;
        const char* theChar = theStart;
        if (theFound < 0) {
            while (theChar < theEnd && *theChar != '\r' && *theChar != '\n') ++theChar;
            if (theChar == theEnd) {
                mAt += theEnd - theStart;
                continue;
            }
            // With the bytes a, b, \r, \n, \n, c read from offset 0 this is 2, and mAt ends at 5.
            theFound = mAt + (theChar - theStart);
        }
        while (theChar < theEnd && (*theChar == '\r' || *theChar == '\n')) ++theChar;
        mAt += theChar - theStart;
        // A run of line ends that reaches the window's end may go on in the next window, so the
        // loop continues with theFound kept.
        if (theChar < theEnd) break;
    }
    last_offset = mAt;
    return theFound;
}
