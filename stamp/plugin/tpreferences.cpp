#include "stamp/plugin/tpreferences.h"

#include <cstdio>
#include <memory>
#include <new>

#include "host/sdk/piwrappers.h"
#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tprefsfile.h"
#include "stamp/tsettings.h"
#include "stamp/tstampitem.h"

namespace {

// The keys, each an atom made once and reused.
struct TPrefKeys {
    ASAtom mDefaultDirectory;
    ASAtom mFontDirectory;
    ASAtom mMessage;
    ASAtom mFont;
    ASAtom mTextMode;
    ASAtom mSize;
    ASAtom mColorSpace;
    ASAtom mColor;
    ASAtom mRed;
    ASAtom mGreen;
    ASAtom mBlue;
    ASAtom mItemType;
    ASAtom mPosition;
    ASAtom mJustification;
    ASAtom mUnderlay;
    ASAtom mStartPage;
    ASAtom mEndPage;
    ASAtom mCustomRed[kNumCustomColors];
    ASAtom mCustomGreen[kNumCustomColors];
    ASAtom mCustomBlue[kNumCustomColors];
};

ASAtom IndexedAtom(const char* inName, int inIndex)
{
    char theName[32];
    std::snprintf(theName, sizeof(theName), "%s%d", inName, inIndex);
    return ASAtomFromString(theName);
}

const TPrefKeys& Keys()
{
    // Made on first use: atoms exist only once the host's tables are imported.
    static const TPrefKeys sKeys = [] {
        TPrefKeys theKeys;
        theKeys.mDefaultDirectory = ASAtomFromString("DefaultDirectory");
        theKeys.mFontDirectory = ASAtomFromString("FontDirectory");
        theKeys.mMessage = ASAtomFromString("DefaultMessage");
        theKeys.mFont = ASAtomFromString("DefaultFont");
        theKeys.mTextMode = ASAtomFromString("DefaultTextMode");
        theKeys.mSize = ASAtomFromString("DefaultSize");
        theKeys.mColorSpace = ASAtomFromString("DefaultColorSpace");
        theKeys.mColor = ASAtomFromString("DefaultColor");
        theKeys.mRed = ASAtomFromString("DefaultRed");
        theKeys.mGreen = ASAtomFromString("DefaultGreen");
        theKeys.mBlue = ASAtomFromString("DefaultBlue");
        theKeys.mItemType = ASAtomFromString("DefaultItemType");
        theKeys.mPosition = ASAtomFromString("DefaultPosition");
        theKeys.mJustification = ASAtomFromString("DefaultJustification");
        theKeys.mUnderlay = ASAtomFromString("DefaultUnderlay");
        theKeys.mStartPage = ASAtomFromString("DefaultStartPage");
        theKeys.mEndPage = ASAtomFromString("DefaultEndPage");
        for (int i = 0; i < kNumCustomColors; ++i) {
            theKeys.mCustomRed[i] = IndexedAtom("DefaultRed", i);
            theKeys.mCustomGreen[i] = IndexedAtom("DefaultGreen", i);
            theKeys.mCustomBlue[i] = IndexedAtom("DefaultBlue", i);
        }
        return theKeys;
    }();
    return sKeys;
}

std::unique_ptr<TPrefsFile> OpenPass()
{
    return std::unique_ptr<TPrefsFile>(new (std::nothrow) TPrefsFile(kPrefsFileName, kPlugInFileName));
}

}  // namespace

void LoadCustomColors(TPrefsFile& inPrefs)
{
    const TPrefKeys& theKeys = Keys();
    for (int i = 0; i < kNumCustomColors; ++i) {
        const ASInt32 theRed = inPrefs.GetInteger(theKeys.mCustomRed[i], 0);
        const ASInt32 theGreen = inPrefs.GetInteger(theKeys.mCustomGreen[i], 0);
        const ASInt32 theBlue = inPrefs.GetInteger(theKeys.mCustomBlue[i], 0);
        gCustomColors[i] = static_cast<uint32_t>(theRed & 255) + static_cast<uint32_t>(theGreen & 255) * 256u +
                           static_cast<uint32_t>(theBlue & 255) * 65536u;
    }
}

void SaveCustomColors(TPrefsFile& inPrefs)
{
    const TPrefKeys& theKeys = Keys();
    for (int i = 0; i < kNumCustomColors; ++i) {
        const uint32_t theColor = gCustomColors[i];
        inPrefs.PutInteger(theKeys.mCustomRed[i], static_cast<ASInt32>(theColor & 255u));
        inPrefs.PutInteger(theKeys.mCustomGreen[i], static_cast<ASInt32>((theColor >> 8) & 255u));
        inPrefs.PutInteger(theKeys.mCustomBlue[i], static_cast<ASInt32>((theColor >> 16) & 255u));
    }
}

void LoadPreferences(TStampItem& ioItem)
{
    DURING
        const TPrefKeys& theKeys = Keys();
        std::unique_ptr<TPrefsFile> thePrefs = OpenPass();
        if (!thePrefs)
            return;
        TString theText;
        thePrefs->GetString(theKeys.mDefaultDirectory, theText, "");
        DefaultDirectory() = theText;
        thePrefs->GetString(theKeys.mFontDirectory, theText, ".");
        FontDirectory() = theText;
        thePrefs->GetString(theKeys.mMessage, theText, "");
        ioItem.SetText(theText);
        thePrefs->GetString(theKeys.mFont, theText, "Helvetica Bold");
        ioItem.SetFont(theText);
        ioItem.SetTextMode(thePrefs->GetInteger(theKeys.mTextMode, 0));
        ioItem.SetSize(thePrefs->GetInteger(theKeys.mSize, 12));
        ioItem.SetGrayColorSpace(thePrefs->GetBoolean(theKeys.mColorSpace, true) != 0);
        ioItem.SetGray(thePrefs->GetInteger(theKeys.mColor, 0));
        const ASInt32 theRed = thePrefs->GetInteger(theKeys.mRed, 0);
        const ASInt32 theGreen = thePrefs->GetInteger(theKeys.mGreen, 0);
        const ASInt32 theBlue = thePrefs->GetInteger(theKeys.mBlue, 0);
        ioItem.SetRGB(static_cast<int16_t>(theRed), static_cast<int16_t>(theGreen), static_cast<int16_t>(theBlue));
        ioItem.SetType(thePrefs->GetInteger(theKeys.mItemType, 0));
        ioItem.SetPosition(thePrefs->GetInteger(theKeys.mPosition, 0));
        ioItem.SetJustification(thePrefs->GetInteger(theKeys.mJustification, 0));
        ioItem.SetUnderlay(thePrefs->GetBoolean(theKeys.mUnderlay, true));
        ioItem.SetStartPage(thePrefs->GetInteger(theKeys.mStartPage, 0));
        ioItem.SetEndPage(thePrefs->GetInteger(theKeys.mEndPage, -1));
        LoadCustomColors(*thePrefs);
    HANDLER
    END_HANDLER
}

void SavePreferencesFrom(const TStampItem& inItem)
{
    DURING
        const TPrefKeys& theKeys = Keys();
        std::unique_ptr<TPrefsFile> thePrefs = OpenPass();
        if (!thePrefs)
            return;
        thePrefs->PutString(theKeys.mDefaultDirectory, DefaultDirectory());
        thePrefs->PutString(theKeys.mFontDirectory, FontDirectory());
        thePrefs->PutString(theKeys.mMessage, inItem.GetText());
        thePrefs->PutInteger(theKeys.mItemType, inItem.GetType());
        thePrefs->PutString(theKeys.mFont, inItem.GetFont());
        thePrefs->PutInteger(theKeys.mSize, inItem.GetSize());
        thePrefs->PutInteger(theKeys.mTextMode, inItem.GetTextMode());
        thePrefs->PutBoolean(theKeys.mColorSpace, inItem.IsGrayColorSpace() ? 1 : 0);
        thePrefs->PutInteger(theKeys.mColor, inItem.GetGray());
        thePrefs->PutInteger(theKeys.mRed, inItem.GetRed());
        thePrefs->PutInteger(theKeys.mBlue, inItem.GetBlue());
        thePrefs->PutInteger(theKeys.mGreen, inItem.GetGreen());
        thePrefs->PutInteger(theKeys.mPosition, inItem.GetPosition());
        thePrefs->PutInteger(theKeys.mJustification, inItem.GetJustification());
        thePrefs->PutBoolean(theKeys.mUnderlay, inItem.GetUnderlay());
        thePrefs->PutInteger(theKeys.mStartPage, inItem.GetStartPage());
        thePrefs->PutInteger(theKeys.mEndPage, inItem.GetEndPage());
        SaveCustomColors(*thePrefs);
    HANDLER
    END_HANDLER
}

void SavePreferences()
{
    if (gDefaultStampItem != nullptr)
        SavePreferencesFrom(*gDefaultStampItem);
}
