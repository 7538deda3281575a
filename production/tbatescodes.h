// The Bates code of a stamp text resolved for one document of a production: every
// "%J", «%NJ» and «%N.DJ» becomes the production number of the page it is drawn
// on, prefix included: the prefix as literal text and «%N.DJ» with the plan's digit
// count and N the number the item's start page carries. "%%" stays a percent sign.
#pragma once

#include <cstdint>
#include <string>

std::string ResolveBatesCodes(const std::string& inText, const std::string& inPrefix, int inDigits,
                              int64_t inNumberOfStartPage);
// True when inText holds a Bates code.
bool HasBatesCode(const std::string& inText);
