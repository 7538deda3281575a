/*
 * Turns a style or a family name into font file paths by filling a fontconfig pattern and asking
 * either for a sorted list or for one best match. Both lookups start fontconfig first, once for
 * the process, and give an empty answer when that fails. The sorted list is made on the first ask
 * for a style and stays in a static cache together with each font's character set, which later
 * tells whether a font holds a character without a new query. The single match is not cached and
 * counts only when style, format and family all agree.
 */
#include "stamp/tfontfinder.h"

#include <cstring>
#include <map>
#include <tuple>

#include "stamp/tembeddedfontset.h"
#include "stamp/tfontlibs.h"

namespace {

// The static is set on the first call and kept. FcInit is not reached when loading failed, since
// its table entry may then be null.
bool StartFontconfig()
{
    // Without the libraries fontconfig finds nothing, as on a machine without fonts.
    static const bool theStarted = fontlib::Loaded() && fontlib::FcInit() == FcTrue;
    return theStarted;
}

// The standard family first, so fontconfig's metric aliases (Helvetica to a font of
// the same widths) win, then the generic family.
const char* const kFamilies[3][2] = {{"Helvetica", "sans-serif"}, {"Times", "serif"}, {"Courier", "monospace"}};

// The caller owns the pattern and must destroy it. Families added first are preferred, so inSecond
// is a fallback; null leaves it out.
FcPattern* MakePattern(const char* inFirst, const char* inSecond, bool inBold, bool inItalic)
{
    FcPattern* thePattern = fontlib::FcPatternCreate();
    fontlib::FcPatternAddString(thePattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(inFirst));
    if (inSecond != nullptr) fontlib::FcPatternAddString(thePattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(inSecond));
    fontlib::FcPatternAddInteger(thePattern, FC_WEIGHT, inBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fontlib::FcPatternAddInteger(thePattern, FC_SLANT, inItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // This is a wish that matching weighs, not a filter, so the results still go through
    // IsOutlineFont.
    fontlib::FcPatternAddBool(thePattern, FC_SCALABLE, FcTrue);
    // Matching needs both steps, in this order: the configured rules, such as family aliases, then
    // defaults for what is still unset.
    fontlib::FcConfigSubstitute(nullptr, thePattern, FcMatchPattern);
    fontlib::FcDefaultSubstitute(thePattern);
    return thePattern;
}

// The format name must match exactly, so Type 1 and bitmap fonts are refused, as is a font that
// names no format.
bool IsOutlineFont(FcPattern* inFont)
{
    FcChar8* theFormat = nullptr;
    if (fontlib::FcPatternGetString(inFont, FC_FONTFORMAT, 0, &theFormat) != FcResultMatch) return false;
    const char* theName = reinterpret_cast<const char*>(theFormat);
    return std::strcmp(theName, "TrueType") == 0 || std::strcmp(theName, "CFF") == 0;
}

}  // namespace

bool TFontCandidate::HasCharacter(char32_t inCharacter) const
{
    return mCharSet != nullptr && fontlib::FcCharSetHasChar(const_cast<FcCharSet*>(mCharSet), inCharacter) == FcTrue;
}

// The lists of the process; the character sets they hold go back to fontconfig at exit.
struct TCandidateCache {
    // A map keeps its entries in place, so a list handed out earlier stays valid when another
    // style is added.
    std::map<std::tuple<int32_t, bool, bool>, std::vector<TFontCandidate>> mLists;
    // Gives back the one reference FcCharSetCopy took for each entry. TFontCandidate does not
    // release its set itself, so copies of it own nothing.
    ~TCandidateCache()
    {
        for (auto& [theKey, theList] : mLists)
            for (TFontCandidate& theCandidate : theList)
                fontlib::FcCharSetDestroy(const_cast<FcCharSet*>(theCandidate.mCharSet));
    }
};

const std::vector<TFontCandidate>& FontCandidatesFor(int32_t inClass, bool inBold, bool inItalic)
{
    static TCandidateCache theCandidates;
    auto& theCache = theCandidates.mLists;
    // Done before the key is made: an unknown class shares the sans list and cannot index past
    // kFamilies.
    if (inClass < kFontClassSans || inClass > kFontClassMono) inClass = kFontClassSans;
    auto theKey = std::make_tuple(inClass, inBold, inItalic);
    auto theFound = theCache.find(theKey);
    if (theFound != theCache.end()) return theFound->second;

    // The empty list is stored at once, so a style that finds nothing is not asked for again.
    std::vector<TFontCandidate>& theList = theCache[theKey];
    if (!StartFontconfig()) return theList;
    FcPattern* thePattern = MakePattern(kFamilies[inClass][0], kFamilies[inClass][1], inBold, inItalic);
    FcResult theResult = FcResultNoMatch;
    // Trimmed: a font that adds no character to those before it is never needed.
    FcFontSet* theSet = fontlib::FcFontSort(nullptr, thePattern, FcTrue, nullptr, &theResult);
    if (theSet != nullptr) {
        for (int i = 0; i < theSet->nfont; ++i) {
            FcPattern* theFont = theSet->fonts[i];
            FcChar8* theFile = nullptr;
            FcCharSet* theCharSet = nullptr;
            int theIndex = 0;
            if (!IsOutlineFont(theFont) || fontlib::FcPatternGetString(theFont, FC_FILE, 0, &theFile) != FcResultMatch ||
                fontlib::FcPatternGetCharSet(theFont, FC_CHARSET, 0, &theCharSet) != FcResultMatch)
                continue;
            // The result is not tested: a font without an index entry keeps face 0.
            fontlib::FcPatternGetInteger(theFont, FC_INDEX, 0, &theIndex);
            TFontCandidate theCandidate;
            theCandidate.mPath = reinterpret_cast<const char*>(theFile);
            // fontconfig keeps a variable font's named instance in the high 16 bits and the face
            // number in the low ones: 0x00020001 gives face 1.
            theCandidate.mIndex = static_cast<uint32_t>(theIndex & 0xFFFF);
            // The set belongs to the pattern, which goes with theSet below, so the candidate needs
            // its own reference.
            theCandidate.mCharSet = fontlib::FcCharSetCopy(theCharSet);
            theList.push_back(std::move(theCandidate));
        }
        fontlib::FcFontSetDestroy(theSet);
    }
    fontlib::FcPatternDestroy(thePattern);
    return theList;
}

std::string FindFontFileOfFamily(const char* inFamily, bool inBold, bool inItalic)
{
    if (!StartFontconfig()) return std::string();
    FcPattern* thePattern = MakePattern(inFamily, nullptr, inBold, inItalic);
    FcResult theResult = FcResultNoMatch;
    // The closest font comes back even when the family is not installed, so the checks below
    // decide whether it is the one asked for.
    FcPattern* theFont = fontlib::FcFontMatch(nullptr, thePattern, &theResult);
    fontlib::FcPatternDestroy(thePattern);
    std::string thePath;
    if (theFont != nullptr) {
        FcChar8* theFamily = nullptr;
        FcChar8* theFile = nullptr;
        int theWeight = 0;
        int theSlant = 0;
        fontlib::FcPatternGetInteger(theFont, FC_WEIGHT, 0, &theWeight);
        fontlib::FcPatternGetInteger(theFont, FC_SLANT, 0, &theSlant);
        // Demibold and heavier count as bold, and oblique counts as italic. Both must equal the
        // request, so a bold face is refused for a regular request too.
        const bool theStyleFits = (theWeight >= FC_WEIGHT_DEMIBOLD) == inBold && (theSlant != FC_SLANT_ROMAN) == inItalic;
        if (theStyleFits && IsOutlineFont(theFont) &&
            fontlib::FcPatternGetString(theFont, FC_FAMILY, 0, &theFamily) == FcResultMatch &&
            fontlib::FcStrCmpIgnoreCase(theFamily, reinterpret_cast<const FcChar8*>(inFamily)) == 0 &&
            fontlib::FcPatternGetString(theFont, FC_FILE, 0, &theFile) == FcResultMatch)
            thePath = reinterpret_cast<const char*>(theFile);
        fontlib::FcPatternDestroy(theFont);
    }
    return thePath;
}
