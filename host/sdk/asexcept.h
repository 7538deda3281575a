// Host errors travel as one C++ exception type carrying the 32-bit code. ASRaise
// throws it; a guarded block is try/catch of this type. Its visibility is the
// default one so that plug-in and host agree on its type across the shared object.
#pragma once

#include "astypes.h"

class __attribute__((visibility("default"))) ASException {
public:
    explicit ASException(ASErrorCode inCode) : mCode(inCode) {}
    ASErrorCode GetCode() const { return mCode; }

private:
    ASErrorCode mCode;
};

// Guarded block:
//   DURING
//       ... calls that may raise ...
//   HANDLER
//       ... ERRORCODE holds the raised code ...
//   END_HANDLER
// Leaving the body early (return) needs no frame to be popped: C++ unwinding does it.
#define DURING try {
#define HANDLER                                         \
    }                                                   \
    catch (const ASException& theGuardedException__) {  \
        const ASErrorCode ERRORCODE = theGuardedException__.GetCode(); \
        (void)ERRORCODE;
#define END_HANDLER }
