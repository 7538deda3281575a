/*
 * Reports a failed check on the error stream, flushes it, then aborts the process.
 */
#include "comonsrc/orvassert.h"

#include <cstdio>
#include <cstdlib>

void OrvAssertFailed(const char* inText, const char* inFile, int inLine)
{
    std::fprintf(stderr, "consistency check failed: %s (%s:%d)\n", inText, inFile, inLine);
    std::fflush(stderr);
    std::abort();
}
