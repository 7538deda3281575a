/*
 * Turns an enumerator into its atom by array index; table and enum expand the same name list, so
 * the positions agree without separate upkeep.
 */
#include "stamp/tatoms.h"

#include <array>

#include "host/sdk/piwrappers.h"

ASAtom AtomOf(TAtomId inId)
{
    static const std::array<ASAtom, static_cast<size_t>(TAtomId::kCount)> sAtoms = [] {
        std::array<ASAtom, static_cast<size_t>(TAtomId::kCount)> theAtoms{};
        size_t theIndex = 0;
#define ORV_ATOM_MAKE(name, text) theAtoms[theIndex++] = ASAtomFromString(text);
        ORV_PLUGIN_ATOMS(ORV_ATOM_MAKE)
#undef ORV_ATOM_MAKE
        return theAtoms;
    }();
    return sAtoms[static_cast<size_t>(inId)];
}
