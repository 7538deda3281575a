// Process-wide settings that live beside the default stamp item from start-up to
// unload: the folder first offered when a stamp file is chosen, the font folder and
// the 16 custom colours of the colour chooser. The preferences load and save them.
#pragma once

#include <cstdint>

#include "comonsrc/tstring.h"

inline constexpr int kNumCustomColors = 16;

// The folder the stamp file chooser opens in; empty until a folder is known.
TString& DefaultDirectory();

// A folder name kept with the preferences; no operation reads it otherwise.
TString& FontDirectory();

// Custom colours in the Windows layout: red in bits 0-7, green 8-15, blue 16-23.
extern uint32_t gCustomColors[kNumCustomColors];
