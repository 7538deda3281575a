// Consistency checks: a failed check is a programming error, never a condition
// shown to the user. The text is printed and the process stops, in every build.
#pragma once

[[noreturn]] void OrvAssertFailed(const char* inText, const char* inFile, int inLine);

#define ORV_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : OrvAssertFailed(#condition, __FILE__, __LINE__))
