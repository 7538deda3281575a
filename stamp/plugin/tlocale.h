// The process locale from the user's regional settings: the profile's language
// abbreviation and country name ("enu" and "United States" make
// "enu_United States"), mapped to a locale name the C library knows.
#pragma once

#include <string>
#include <vector>

#include "comonsrc/tstring.h"

// "sLanguage" (at most 253 characters) + "_" + "sCountry", within 255 characters.
TString RegionalLocaleName();

// The locale names to try for a regional name, best first: the mapped name in
// UTF-8 (en_US.UTF-8 for "enu_United States"), the language's usual country,
// then C.UTF-8 and C.
std::vector<std::string> LocaleCandidates(const char* inRegionalName);

// Sets the locale of every category from the regional settings, except that
// numbers keep the C form (the plug-in writes numbers into PDF content with the
// standard formatting functions, which must always use a full stop), then makes
// the C library re-read the time zone. Answers the locale name that was set.
std::string SetProcessLocale();
