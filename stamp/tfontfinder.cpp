#include "stamp/tfontfinder.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <tuple>

#include "stamp/tembeddedfontset.h"

namespace {

bool StartFontconfig()
{
    static const bool theStarted = FcInit() == FcTrue;
    return theStarted;
}

// The standard family first, so fontconfig's metric aliases (Helvetica to a font of
// the same widths) win, then the generic family.
const char* const kFamilies[3][2] = {{"Helvetica", "sans-serif"}, {"Times", "serif"}, {"Courier", "monospace"}};

FcPattern* MakePattern(const char* inFirst, const char* inSecond, bool inBold, bool inItalic)
{
    FcPattern* thePattern = FcPatternCreate();
    FcPatternAddString(thePattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(inFirst));
    if (inSecond != nullptr) FcPatternAddString(thePattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(inSecond));
    FcPatternAddInteger(thePattern, FC_WEIGHT, inBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(thePattern, FC_SLANT, inItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(thePattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, thePattern, FcMatchPattern);
    FcDefaultSubstitute(thePattern);
    return thePattern;
}

bool IsOutlineFont(FcPattern* inFont)
{
    FcChar8* theFormat = nullptr;
    if (FcPatternGetString(inFont, FC_FONTFORMAT, 0, &theFormat) != FcResultMatch) return false;
    const char* theName = reinterpret_cast<const char*>(theFormat);
    return std::strcmp(theName, "TrueType") == 0 || std::strcmp(theName, "CFF") == 0;
}

}  // namespace

bool TFontCandidate::HasCharacter(char32_t inCharacter) const
{
    return mCharSet != nullptr && FcCharSetHasChar(const_cast<FcCharSet*>(mCharSet), inCharacter) == FcTrue;
}

// The lists of the process; the character sets they hold go back to fontconfig at exit.
struct TCandidateCache {
    std::map<std::tuple<int32_t, bool, bool>, std::vector<TFontCandidate>> mLists;
    ~TCandidateCache()
    {
        for (auto& [theKey, theList] : mLists)
            for (TFontCandidate& theCandidate : theList)
                FcCharSetDestroy(const_cast<FcCharSet*>(theCandidate.mCharSet));
    }
};

const std::vector<TFontCandidate>& FontCandidatesFor(int32_t inClass, bool inBold, bool inItalic)
{
    static TCandidateCache theCandidates;
    auto& theCache = theCandidates.mLists;
    if (inClass < kFontClassSans || inClass > kFontClassMono) inClass = kFontClassSans;
    auto theKey = std::make_tuple(inClass, inBold, inItalic);
    auto theFound = theCache.find(theKey);
    if (theFound != theCache.end()) return theFound->second;

    std::vector<TFontCandidate>& theList = theCache[theKey];
    if (!StartFontconfig()) return theList;
    FcPattern* thePattern = MakePattern(kFamilies[inClass][0], kFamilies[inClass][1], inBold, inItalic);
    FcResult theResult = FcResultNoMatch;
    // Trimmed: a font that adds no character to those before it is never needed.
    FcFontSet* theSet = FcFontSort(nullptr, thePattern, FcTrue, nullptr, &theResult);
    if (theSet != nullptr) {
        for (int i = 0; i < theSet->nfont; ++i) {
            FcPattern* theFont = theSet->fonts[i];
            FcChar8* theFile = nullptr;
            FcCharSet* theCharSet = nullptr;
            int theIndex = 0;
            if (!IsOutlineFont(theFont) || FcPatternGetString(theFont, FC_FILE, 0, &theFile) != FcResultMatch ||
                FcPatternGetCharSet(theFont, FC_CHARSET, 0, &theCharSet) != FcResultMatch)
                continue;
            FcPatternGetInteger(theFont, FC_INDEX, 0, &theIndex);
            TFontCandidate theCandidate;
            theCandidate.mPath = reinterpret_cast<const char*>(theFile);
            theCandidate.mIndex = static_cast<uint32_t>(theIndex & 0xFFFF);
            theCandidate.mCharSet = FcCharSetCopy(theCharSet);
            theList.push_back(std::move(theCandidate));
        }
        FcFontSetDestroy(theSet);
    }
    FcPatternDestroy(thePattern);
    return theList;
}

std::string FindFontFileOfFamily(const char* inFamily, bool inBold, bool inItalic)
{
    if (!StartFontconfig()) return std::string();
    FcPattern* thePattern = MakePattern(inFamily, nullptr, inBold, inItalic);
    FcResult theResult = FcResultNoMatch;
    FcPattern* theFont = FcFontMatch(nullptr, thePattern, &theResult);
    FcPatternDestroy(thePattern);
    std::string thePath;
    if (theFont != nullptr) {
        FcChar8* theFamily = nullptr;
        FcChar8* theFile = nullptr;
        int theWeight = 0;
        int theSlant = 0;
        FcPatternGetInteger(theFont, FC_WEIGHT, 0, &theWeight);
        FcPatternGetInteger(theFont, FC_SLANT, 0, &theSlant);
        const bool theStyleFits = (theWeight >= FC_WEIGHT_DEMIBOLD) == inBold && (theSlant != FC_SLANT_ROMAN) == inItalic;
        if (theStyleFits && IsOutlineFont(theFont) &&
            FcPatternGetString(theFont, FC_FAMILY, 0, &theFamily) == FcResultMatch &&
            FcStrCmpIgnoreCase(theFamily, reinterpret_cast<const FcChar8*>(inFamily)) == 0 &&
            FcPatternGetString(theFont, FC_FILE, 0, &theFile) == FcResultMatch)
            thePath = reinterpret_cast<const char*>(theFile);
        FcPatternDestroy(theFont);
    }
    return thePath;
}
