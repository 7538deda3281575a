#include "stamp/tsettings.h"

uint32_t gCustomColors[kNumCustomColors] = {};

// Function-local objects: they are made on first use, so no other static
// initialiser can see them before they exist.
TString& DefaultDirectory()
{
    static TString sDefaultDirectory;
    return sDefaultDirectory;
}

TString& FontDirectory()
{
    static TString sFontDirectory;
    return sFontDirectory;
}
