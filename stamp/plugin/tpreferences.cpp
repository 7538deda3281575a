/*
 * Moves the stamp settings between the preferences file and the running plug-in. Loading and
 * saving each open their own TPrefsFile and go through the same atoms as keys, filling or reading
 * a TStampItem together with the shared directories and gCustomColors. Loading supplies a default
 * for each missing key and replaces item types and colour parts that are out of bounds. Saving
 * puts all values first and calls Save at the end. Host exceptions end in empty handlers, so
 * neither direction reports a failure to its caller.
 */
#include "stamp/plugin/tpreferences.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <new>

#include "host/sdk/piwrappers.h"
#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tprefsfile.h"
#include "stamp/tatoms.h"
#include "stamp/tsettings.h"
#include "stamp/tstampitem.h"

namespace {

// The custom colours' keys: "DefaultRed0" .. and so on, one of each per colour.
struct TCustomColorKeys {
    // The index is the colour's place in gCustomColors, so reordering that array would change
    // which stored colour goes where.
    ASAtom mRed[kNumCustomColors];
    ASAtom mGreen[kNumCustomColors];
    ASAtom mBlue[kNumCustomColors];
};

// Joins name and number, so "DefaultRed" and 3 give the atom for "DefaultRed3". The buffer holds
// 31 characters; a longer base name would lose its number and make different colours share a key.
ASAtom IndexedAtom(const char* inName, int inIndex)
{
    char theName[32];
    std::snprintf(theName, sizeof(theName), "%s%d", inName, inIndex);
    return ASAtomFromString(theName);
}

const TCustomColorKeys& CustomColorKeys()
{
    // Made on first use: atoms exist only once the host's tables are imported.
    static const TCustomColorKeys sKeys = [] {
        // Filled completely before the static is set; later calls return the same atoms without
        // building the names again.
        TCustomColorKeys theKeys;
        for (int i = 0; i < kNumCustomColors; ++i) {
            theKeys.mRed[i] = IndexedAtom("DefaultRed", i);
            theKeys.mGreen[i] = IndexedAtom("DefaultGreen", i);
            theKeys.mBlue[i] = IndexedAtom("DefaultBlue", i);
        }
        return theKeys;
    }();
    return sKeys;
}

// A stored code that is none of its setting's codes reads as the default: a value
// no dialog offers would otherwise stamp nothing, or something no page knows.
ASInt32 CodeOrDefault(ASInt32 inValue, std::initializer_list<ASInt32> inCodes, ASInt32 inDefault)
{
    for (const ASInt32 theCode : inCodes)
        if (inValue == theCode)
            return inValue;
    return inDefault;
}

// Both bounds are allowed values. Anything outside becomes the default and is not moved to the
// nearest bound: with 0 to 255 and default 0, a stored 300 reads as 0, not 255.
ASInt32 InRangeOrDefault(ASInt32 inValue, ASInt32 inMin, ASInt32 inMax, ASInt32 inDefault)
{
    return (inValue < inMin || inValue > inMax) ? inDefault : inValue;
}

// The caller owns the result and must test it, because a failed allocation gives null here instead
// of throwing.
std::unique_ptr<TPrefsFile> OpenPass()
{
    return std::unique_ptr<TPrefsFile>(new (std::nothrow) TPrefsFile(kPrefsFileName, kPlugInFileName));
}

}  // namespace

void LoadCustomColors(TPrefsFile& inPrefs)
{
    const TCustomColorKeys& theKeys = CustomColorKeys();
    for (int i = 0; i < kNumCustomColors; ++i) {
        const ASInt32 theRed = inPrefs.GetInteger(theKeys.mRed[i], 0);
        const ASInt32 theGreen = inPrefs.GetInteger(theKeys.mGreen[i], 0);
        const ASInt32 theBlue = inPrefs.GetInteger(theKeys.mBlue[i], 0);
        // Packs red into the lowest byte, green into the next and blue into the third: 255, 128
        // and 0 give 255 + 128 * 256 = 33023. The mask keeps a stray stored value from spilling
        // into its neighbours. Missing keys read as 0, which makes black.
        gCustomColors[i] = static_cast<uint32_t>(theRed & 255) + static_cast<uint32_t>(theGreen & 255) * 256u +
                           static_cast<uint32_t>(theBlue & 255) * 65536u;
    }
}

void SaveCustomColors(TPrefsFile& inPrefs)
{
    const TCustomColorKeys& theKeys = CustomColorKeys();
    for (int i = 0; i < kNumCustomColors; ++i) {
        // Undoes the packing in LoadCustomColors: 33023 gives red 255, green 128 and blue 0. Bits
        // above the third byte are not stored.
        const uint32_t theColor = gCustomColors[i];
        inPrefs.PutInteger(theKeys.mRed[i], static_cast<ASInt32>(theColor & 255u));
        inPrefs.PutInteger(theKeys.mGreen[i], static_cast<ASInt32>((theColor >> 8) & 255u));
        inPrefs.PutInteger(theKeys.mBlue[i], static_cast<ASInt32>((theColor >> 16) & 255u));
    }
}

void LoadPreferences(TStampItem& ioItem)
{
    // An exception part way leaves the settings already assigned in place; the remaining ones keep
    // the values they had before the call.
    DURING
        std::unique_ptr<TPrefsFile> thePrefs = OpenPass();
        if (!thePrefs)
            return;
        // Serves all four string settings in turn, so each value is handed on before the next read
        // overwrites it.
        TString theText;
        thePrefs->GetString(AtomDefaultDirectory(), theText, "");
        DefaultDirectory() = theText;
        thePrefs->GetString(AtomFontDirectory(), theText, ".");
        FontDirectory() = theText;
        thePrefs->GetString(AtomDefaultMessage(), theText, "");
        ioItem.SetText(theText);
        thePrefs->GetString(AtomDefaultFont(), theText, "Helvetica Bold");
        ioItem.SetFont(theText);
        ioItem.SetTextMode(thePrefs->GetInteger(AtomDefaultTextMode(), 0));
        ioItem.SetSize(thePrefs->GetInteger(AtomDefaultSize(), 12));
        ioItem.SetGrayColorSpace(thePrefs->GetBoolean(AtomDefaultColorSpace(), true) != 0);
        ioItem.SetGray(thePrefs->GetInteger(AtomDefaultColor(), 0));
        // Checked before the casts below, because narrowing a large stored number to 16 bits could
        // turn it into a different, plausible colour.
        const ASInt32 theRed = InRangeOrDefault(thePrefs->GetInteger(AtomDefaultRed(), 0), 0, 255, 0);
        const ASInt32 theGreen = InRangeOrDefault(thePrefs->GetInteger(AtomDefaultGreen(), 0), 0, 255, 0);
        const ASInt32 theBlue = InRangeOrDefault(thePrefs->GetInteger(AtomDefaultBlue(), 0), 0, 255, 0);
        ioItem.SetRGB(static_cast<int16_t>(theRed), static_cast<int16_t>(theGreen), static_cast<int16_t>(theBlue));
        // The item type must be one of three known codes; any other stored number turns into a
        // text stamp.
        ioItem.SetType(CodeOrDefault(thePrefs->GetInteger(AtomDefaultItemType(), 0),
                                     {kStampTypeText, kStampTypeImage, kStampTypePostscript}, kStampTypeText));
        ioItem.SetPosition(thePrefs->GetInteger(AtomDefaultPosition(), 0));
        ioItem.SetJustification(thePrefs->GetInteger(AtomDefaultJustification(), 0));
        ioItem.SetUnderlay(thePrefs->GetBoolean(AtomDefaultUnderlay(), true));
        ioItem.SetStartPage(thePrefs->GetInteger(AtomDefaultStartPage(), 0));
        ioItem.SetEndPage(thePrefs->GetInteger(AtomDefaultEndPage(), -1));
        LoadCustomColors(*thePrefs);
    HANDLER
    END_HANDLER
}

// The counterpart of LoadPreferences: a setting added to one needs the same atom in the other, or
// it will not survive a restart.
void SavePreferencesFrom(const TStampItem& inItem)
{
    DURING
        std::unique_ptr<TPrefsFile> thePrefs = OpenPass();
        if (!thePrefs)
            return;
        // The two directories come from shared settings, not from inItem, so they are written as
        // they stand whichever item is passed.
        thePrefs->PutString(AtomDefaultDirectory(), DefaultDirectory());
        thePrefs->PutString(AtomFontDirectory(), FontDirectory());
        thePrefs->PutString(AtomDefaultMessage(), inItem.GetText());
        thePrefs->PutInteger(AtomDefaultItemType(), inItem.GetType());
        thePrefs->PutString(AtomDefaultFont(), inItem.GetFont());
        thePrefs->PutInteger(AtomDefaultSize(), inItem.GetSize());
        thePrefs->PutInteger(AtomDefaultTextMode(), inItem.GetTextMode());
        thePrefs->PutBoolean(AtomDefaultColorSpace(), inItem.IsGrayColorSpace() ? 1 : 0);
        thePrefs->PutInteger(AtomDefaultColor(), inItem.GetGray());
        thePrefs->PutInteger(AtomDefaultRed(), inItem.GetRed());
        thePrefs->PutInteger(AtomDefaultBlue(), inItem.GetBlue());
        thePrefs->PutInteger(AtomDefaultGreen(), inItem.GetGreen());
        thePrefs->PutInteger(AtomDefaultPosition(), inItem.GetPosition());
        thePrefs->PutInteger(AtomDefaultJustification(), inItem.GetJustification());
        thePrefs->PutBoolean(AtomDefaultUnderlay(), inItem.GetUnderlay());
        thePrefs->PutInteger(AtomDefaultStartPage(), inItem.GetStartPage());
        thePrefs->PutInteger(AtomDefaultEndPage(), inItem.GetEndPage());
        SaveCustomColors(*thePrefs);
        // Comes after every Put call, the custom colours included. An exception in any of them
        // skips this step.
        thePrefs->Save();
    HANDLER
    END_HANDLER
}

void SavePreferences()
{
    // Without a default item nothing is written at all, not even the directories and custom
    // colours, which do not depend on it.
    if (gDefaultStampItem != nullptr)
        SavePreferencesFrom(*gDefaultStampItem);
}
