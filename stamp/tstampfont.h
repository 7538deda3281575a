// The font a text stamp draws with: a font dictionary of the document, found on the
// page, found elsewhere in the document and reused, or made as a new non-embedded
// Type 1 font; and the font's widths and metrics for laying the text out.
#pragma once

#include <cstdint>

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

class TStampFont {
public:
    // A ready font dictionary of inDoc (an embedded font just built).
    TStampFont(CosObj inFontDict, PDDoc inDoc);
    // The font named inPostScriptName, made available on inPage (GetPageFont). When
    // that fails the font has no dictionary: IsValid answers false.
    TStampFont(PDPage inPage, const char* inPostScriptName);
    TStampFont(const TStampFont&) = delete;
    TStampFont& operator=(const TStampFont&) = delete;
    virtual ~TStampFont();

    bool IsValid() const;
    CosObj GetFontDict() const { return mFontDict; }

    // The text of the dictionary's "BaseFont" name; empty when there is none.
    TString GetBaseFont() const;
    // The name under which the page lists a font of this font name (the last one
    // when several do); empty when the page has none.
    void GetResourceName(PDPage inPage, TString& outName) const;

    // Measures in points at inSize; all 0 when the host has no metrics for the font.
    double StringWidth(const char* inBytes, int32_t inLength, int32_t inSize) const;
    double CapHeight(int32_t inSize) const;
    double Ascent(int32_t inSize) const;
    double Descent(int32_t inSize) const;
    double Leading(int32_t inSize) const;

private:
    void LoadMeasures() const;

    CosObj mFontDict;
    PDDoc mDoc;
    // The host's widths and metrics of the dictionary, asked once per font object:
    // the object lives for one page, and the dictionary does not change meanwhile.
    mutable bool mHaveMeasures;
    mutable int16_t mWidths[256];
    mutable int16_t mCapHeight;
    mutable int16_t mAscent;
    mutable int16_t mDescent;
    // The resource name found when the font was made available on a page: asking
    // again right after would walk the same resources to the same answer.
    PDPage mFoundOnPage;
    TString mFoundResourceName;
};

// The dictionary of the page's font resource whose font name is inFontName (the
// last such resource), or the null object.
CosObj FindPageFontByName(PDPage inPage, const char* inFontName);
// The dictionary of the page's font resource named inResourceName, or of a later
// resource of the same font name; the null object when there is none.
CosObj FindPageFontByResource(PDPage inPage, const char* inResourceName);
// Makes the font inPostScriptName available on the page and answers its dictionary
// (the null object when it cannot be found afterwards).
CosObj GetPageFont(PDPage inPage, const char* inPostScriptName);
// Makes sure the page's resources list the procedure set "Text".
void EnsureTextProcSet(PDPage inPage);

// The next resource name of a font made by the plug-in: "NewFont:0", "NewFont:1", ...
// counted for the whole process.
TString MakeNewFontName();
// The number the next new font name will carry (for tests).
int32_t PeekNewFontNumber();
