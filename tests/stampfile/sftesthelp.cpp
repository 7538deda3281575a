/*
 * Supplies the stamp file tests with host path names, files of exact bytes and readers over text
 * held in memory.
 */
#include "sftesthelp.h"

#include <cstring>
#include <fstream>

#include "comonsrc/tparamreader.h"

namespace sftest {

TPath::TPath(const std::string& inPath) : mPath(ASPathFromPlatformPath(inPath.c_str())) {}

TPath::~TPath()
{
    if (mPath != nullptr)
        ASFileSysReleasePath(ASGetDefaultFileSys(), mPath);
}

void WriteBytes(const std::string& inPath, const std::string& inBytes)
{
    // Binary mode keeps LF and CR LF just as the test wrote them.
    std::ofstream theFile(inPath, std::ios::binary | std::ios::trunc);
    theFile.write(inBytes.data(), static_cast<std::streamsize>(inBytes.size()));
}

std::unique_ptr<TParamReader> NewReader(const std::string& inBytes)
{
    auto theReader = std::make_unique<TParamReader>();
    // Empty input gives the reader a null buffer of length 0.
    char* theBytes = inBytes.empty() ? nullptr : new char[inBytes.size()];
    if (theBytes != nullptr)
        std::memcpy(theBytes, inBytes.data(), inBytes.size());
    theReader->SetBuffer(theBytes, static_cast<int32_t>(inBytes.size()));
    return theReader;
}

}  // namespace sftest
