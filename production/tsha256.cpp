// SHA-256 through qpdf's crypto provider (tsha256.h).
#include "production/tsha256.h"

#include <qpdf/QPDFCryptoProvider.hh>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
// Two digits a byte, high half first: 0xAF gives 10 and 15, so "af". The loop variable is unsigned
// because a negative char would index outside kHex.
std::string Hex(const std::string& inDigest)
{
    static const char kHex[] = "0123456789abcdef";
    std::string theOut;
    for (unsigned char c : inDigest) {
        theOut += kHex[c >> 4];
        theOut += kHex[c & 15];
    }
    return theOut;
}
}  // namespace

std::string Sha256OfFile(const std::string& inPath)
{
    const int theFd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (theFd < 0) throw std::runtime_error(inPath + ": " + std::strerror(errno));
    auto theHash = QPDFCryptoProvider::getImpl();
    theHash->SHA2_init(256);
    // Read in pieces of 64 KiB, so memory use does not grow with the file.
    std::vector<unsigned char> theBuffer(1 << 16);
    for (;;) {
        const ssize_t theRead = read(theFd, theBuffer.data(), theBuffer.size());
        if (theRead < 0) {
            // A signal interrupted the read before any data came; trying again loses nothing.
            if (errno == EINTR) continue;
            // Kept aside because close may overwrite errno before the message is built.
            const int theErrno = errno;
            close(theFd);
            throw std::runtime_error(inPath + ": " + std::strerror(theErrno));
        }
        // Zero means the end of the file; an empty file gets the digest of no bytes.
        if (theRead == 0) break;
        theHash->SHA2_update(theBuffer.data(), static_cast<size_t>(theRead));
    }
    close(theFd);
    theHash->SHA2_finalize();
    return Hex(theHash->SHA2_digest());
}

std::string Sha256OfBytes(const std::string& inBytes)
{
    auto theHash = QPDFCryptoProvider::getImpl();
    theHash->SHA2_init(256);
    theHash->SHA2_update(reinterpret_cast<const unsigned char*>(inBytes.data()), inBytes.size());
    theHash->SHA2_finalize();
    return Hex(theHash->SHA2_digest());
}
