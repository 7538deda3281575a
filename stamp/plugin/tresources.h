// The plug-in's resources: the dialog templates of the Stamp Parameters dialog
// (2000), the About box (3000) and the Parameter File dialog (4000), and the
// About box's picture (bitmap 3000).
#pragma once

#include <cstdint>

#include "platform/pdialog.h"

inline constexpr int16_t kStampParametersTemplate = 2000;
inline constexpr int16_t kAboutTemplate = 3000;
inline constexpr int16_t kParameterFileTemplate = 4000;
inline constexpr int16_t kAboutBitmap = 3000;

inline constexpr int32_t kAboutBitmapWidth = 191;
inline constexpr int32_t kAboutBitmapHeight = 223;

// The template with that number, or null.
const PDialogTemplate* FindDialogTemplate(int16_t inNumber);
// The bitmap with that number, or null.
const PBitmap* FindBitmap(int16_t inNumber);
