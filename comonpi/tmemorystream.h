// A memory read stream handed to the host (CosNewStream reads it), closed on every path.
#pragma once

#include "comonpi/thosthandle.h"

class TMemoryStream : public THeldStream {
public:
    TMemoryStream(const char* inData, ASSize_t inLength) : THeldStream(ASMemStmRdOpen(inData, inLength)) {}
};
