// Small helpers of the stamp file tests.
#pragma once

#include <memory>
#include <string>

#include "comonsrc/tparamreader.h"

#include "host/sdk/piwrappers.h"

namespace sftest {

// A host path name released at the end of its scope.
class TPath {
public:
    explicit TPath(const std::string& inPath);
    ~TPath();
    TPath(const TPath&) = delete;
    TPath& operator=(const TPath&) = delete;
    ASPathName Get() const { return mPath; }
    operator ASPathName() const { return mPath; }

private:
    ASPathName mPath;
};

void WriteBytes(const std::string& inPath, const std::string& inBytes);
// A reader over a copy of the bytes.
std::unique_ptr<TParamReader> NewReader(const std::string& inBytes);

}  // namespace sftest
