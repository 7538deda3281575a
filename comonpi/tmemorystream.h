// A memory read stream handed to the host (CosNewStream reads it), closed on every path.
#pragma once

#include "host/sdk/piwrappers.h"

class TMemoryStream {
public:
    TMemoryStream(const char* inData, ASSize_t inLength) : mStream(ASMemStmRdOpen(inData, inLength)) {}
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;
    ~TMemoryStream()
    {
        try {
            if (mStream != nullptr)
                ASStmClose(mStream);
        } catch (...) {
            // Closing a memory stream has nothing left to report.
        }
    }
    ASStm Get() const { return mStream; }

private:
    ASStm mStream;
};
