// The system profile of the operating-system stand-in: named values in sections,
// as a user's regional settings are kept. Only section "intl" has values of its
// own ("sLanguage", default "enu"; "sCountry", default "United States"); any key
// can be set by a program, and the environment can set the two regional values
// (ORVELLE_LANGUAGE, ORVELLE_COUNTRY), so a user or a test chooses the locale
// without touching the system.
#pragma once

#include <cstddef>
#include <string>

// Copies the value of inKey in inSection, or inDefault when there is none, into
// outBuffer, cut to inSize - 1 characters and zero-terminated. Answers the number
// of characters copied. A null or empty buffer receives nothing.
size_t PProfileGetString(const char* inSection, const char* inKey, const char* inDefault, char* outBuffer,
                         size_t inSize);

// Sets a value for the life of the process; it wins over the environment. A null
// value forgets what was set (the environment's or the built-in answer returns).
void PProfileSetString(const char* inSection, const char* inKey, const char* inValue);
