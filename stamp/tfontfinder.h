// Finding fonts on this machine with fontconfig, asked once per style for the whole
// process: the ordered list of fonts that may draw an item's text (best match of the
// style first, then fonts that add coverage), each with the characters it holds, so
// that choosing a font for a character never asks fontconfig again. Used by
// TLineShaper (tlineshaper.h); loading the files is TOpenTypeFace's (topentypeface.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _FcCharSet;

struct TFontCandidate {
    std::string mPath;
    uint32_t mIndex = 0;
    const _FcCharSet* mCharSet = nullptr;   // kept for the process

    bool HasCharacter(char32_t inCharacter) const;
};

// Fonts for a style class (kFontClassSans, ...) with bold and italic, best first;
// TrueType and CFF outline fonts only. Empty when fontconfig finds nothing.
const std::vector<TFontCandidate>& FontCandidatesFor(int32_t inClass, bool inBold, bool inItalic);

// The file of the font fontconfig gives for exactly this family and style, or empty
// when its best match is another family.
std::string FindFontFileOfFamily(const char* inFamily, bool inBold, bool inItalic);
