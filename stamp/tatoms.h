// The names the plug-in uses as keys and values of document objects and of its
// preferences, each an atom made once. Atoms are stable for the process but exist
// only once the host's tables are imported: the table is made on first use.
#pragma once

#include "host/sdk/astypes.h"

// Function name (after "Atom") and the name's text.
#define ORV_PLUGIN_ATOMS(X)                          \
    X(Contents, "Contents")                          \
    X(SaveStreams, "SaveStreams")                    \
    X(UndoLevel, "UndoLevel")                        \
    X(Length, "Length")                              \
    X(Save, "q")                                     \
    X(Restore, "Q")                                  \
    X(Type, "Type")                                  \
    X(Subtype, "Subtype")                            \
    X(Name, "Name")                                  \
    X(BaseFont, "BaseFont")                          \
    X(FontDescriptor, "FontDescriptor")              \
    X(FontFile, "FontFile")                          \
    X(Encoding, "Encoding")                          \
    X(Font, "Font")                                  \
    X(Type1, "Type1")                                \
    X(WinAnsiEncoding, "WinAnsiEncoding")            \
    X(Resources, "Resources")                        \
    X(ProcSet, "ProcSet")                            \
    X(Text, "Text")                                  \
    X(Parent, "Parent")                              \
    X(DefaultDirectory, "DefaultDirectory")          \
    X(FontDirectory, "FontDirectory")                \
    X(DefaultMessage, "DefaultMessage")              \
    X(DefaultFont, "DefaultFont")                    \
    X(DefaultTextMode, "DefaultTextMode")            \
    X(DefaultSize, "DefaultSize")                    \
    X(DefaultColorSpace, "DefaultColorSpace")        \
    X(DefaultColor, "DefaultColor")                  \
    X(DefaultRed, "DefaultRed")                      \
    X(DefaultGreen, "DefaultGreen")                  \
    X(DefaultBlue, "DefaultBlue")                    \
    X(DefaultItemType, "DefaultItemType")            \
    X(DefaultPosition, "DefaultPosition")            \
    X(DefaultJustification, "DefaultJustification")  \
    X(DefaultUnderlay, "DefaultUnderlay")            \
    X(DefaultStartPage, "DefaultStartPage")          \
    X(DefaultEndPage, "DefaultEndPage")

enum class TAtomId : int {
#define ORV_ATOM_ID(name, text) k##name,
    ORV_PLUGIN_ATOMS(ORV_ATOM_ID)
#undef ORV_ATOM_ID
        kCount
};

ASAtom AtomOf(TAtomId inId);

#define ORV_ATOM_FUNCTION(name, text) \
    inline ASAtom Atom##name() { return AtomOf(TAtomId::k##name); }
ORV_PLUGIN_ATOMS(ORV_ATOM_FUNCTION)
#undef ORV_ATOM_FUNCTION
