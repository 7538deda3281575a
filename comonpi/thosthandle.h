// A handle of the host released on every way out of its scope: a page, a path name,
// a stream, a callback, text the host allocated. The release runs while a host error
// unwinds too, so a failing release is dropped rather than ending the process.
#pragma once

#include "host/sdk/piwrappers.h"

template <typename THandle, void (*Release)(THandle)>
class THostHandle {
public:
    explicit THostHandle(THandle inHandle) : mHandle(inHandle) {}
    THostHandle(const THostHandle&) = delete;
    THostHandle& operator=(const THostHandle&) = delete;
    ~THostHandle()
    {
        try {
            if (mHandle != nullptr)
                Release(mHandle);
        } catch (...) {
        }
    }
    THandle Get() const { return mHandle; }

private:
    THandle mHandle;
};

inline void ReleaseDefaultPath(ASPathName inPath) { ASFileSysReleasePath(ASGetDefaultFileSys(), inPath); }
inline void ReleaseHostText(char* inText) { ASfree(inText); }

using THeldPage = THostHandle<PDPage, &PDPageRelease>;
using THeldPath = THostHandle<ASPathName, &ReleaseDefaultPath>;
using THeldText = THostHandle<char*, &ReleaseHostText>;
using THeldCallback = THostHandle<ASCallback, &ASCallbackDestroy>;
using THeldStream = THostHandle<ASStm, &ASStmClose>;
