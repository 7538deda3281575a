/*
 * Turns the bytes of a font file into a face that can be measured, asked for characters and cut
 * down to a subset. Load looks in a per-process cache keyed by path and index, reads the file on a
 * miss and hands the bytes to Make, which FromBytes calls directly. Make lets FreeType check the
 * font and copies out its style values, closes FreeType, then builds the HarfBuzz face and font
 * that the query methods and Subset use. Those HarfBuzz objects point into the face's own bytes,
 * so the bytes must stay unchanged while the face lives. Refusals leave their reason in a string
 * kept per thread.
 */
#include "stamp/topentypeface.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "stamp/tfontlibs.h"

namespace {

// Larger files are not fonts anyone stamps with; the biggest CJK collections are
// about a third of this.
constexpr long long kMaxFontFileBytes = 128LL * 1024 * 1024;

thread_local std::string gLastRefusal;

// Every file asked for, with its face or why it was refused.
struct TCachedFace {
    // Null for a refused font, with the reason in mRefusal; for a loaded one mRefusal is empty,
    // because Load clears the reason before storing the entry.
    std::shared_ptr<TOpenTypeFace> mFace;
    std::string mRefusal;
};

// The map shares ownership of its faces, so a face stays loaded after its last outside user lets
// go. Two indexes of one collection file are two entries, each with its own copy of the bytes.
std::map<std::pair<std::string, uint32_t>, TCachedFace>& FaceCache()
{
    static std::map<std::pair<std::string, uint32_t>, TCachedFace> theCache;
    return theCache;
}

bool ReadWholeFile(const std::string& inPath, std::string& outBytes)
{
    struct stat theStat;
    // Only regular files: a FIFO or device named as a font file would block or never end.
    if (stat(inPath.c_str(), &theStat) != 0) {
        gLastRefusal = "the file cannot be opened";
        return false;
    }
    if (!S_ISREG(theStat.st_mode)) {
        gLastRefusal = "not a regular file";
        return false;
    }
    // Checked before opening, so an oversized file costs no reading. The loop below checks again,
    // since the file may grow after stat.
    if (theStat.st_size > kMaxFontFileBytes) {
        gLastRefusal = "the file is too large for a font";
        return false;
    }
    FILE* theFile = std::fopen(inPath.c_str(), "rb");
    if (theFile == nullptr) {
        gLastRefusal = "the file cannot be opened";
        return false;
    }
    outBytes.clear();
    char theBuffer[65536];
    size_t theRead;
    while ((theRead = std::fread(theBuffer, 1, sizeof theBuffer, theFile)) > 0) {
        outBytes.append(theBuffer, theRead);
        // Stops at most one buffer past the limit; the test after the loop then turns this into a
        // refusal.
        if (static_cast<long long>(outBytes.size()) > kMaxFontFileBytes) break;
    }
    const bool theFailed = std::ferror(theFile) != 0;
    std::fclose(theFile);
    if (theFailed || static_cast<long long>(outBytes.size()) > kMaxFontFileBytes) {
        gLastRefusal = theFailed ? "the file cannot be read" : "the file is too large for a font";
        return false;
    }
    return true;
}

// A PostScript name as a PDF name may carry it.
std::string CleanName(const char* inName)
{
    std::string theName;
    if (inName != nullptr) {
        // The limit of 63 counts kept characters only. "AB+My Font(1)" becomes "ABMyFont1": the
        // plus sign goes because PDF uses it to set a subset tag apart from the name. A null name,
        // or one with nothing left, becomes "Font".
        for (const char* p = inName; *p != 0 && theName.size() < 63; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c <= 0x20 || c >= 0x7F) continue;
            switch (c) {
            case '(': case ')': case '<': case '>': case '[': case ']':
            case '{': case '}': case '/': case '%': case '#': case '+':
                continue;
            default:
                theName += static_cast<char>(c);
            }
        }
    }
    return theName.empty() ? std::string("Font") : theName;
}

bool HasTable(hb_face_t* inFace, hb_tag_t inTag)
{
    // HarfBuzz answers with an empty blob for an absent table, so the length decides. The
    // reference is ours and has to be given back either way.
    hb_blob_t* theBlob = fontlib::hb_face_reference_table(inFace, inTag);
    const bool theHas = fontlib::hb_blob_get_length(theBlob) > 0;
    fontlib::hb_blob_destroy(theBlob);
    return theHas;
}

}  // namespace

// The reference is to the thread's live string, which the next load on this thread may overwrite;
// copy it to keep it.
const std::string& TOpenTypeFace::LastRefusal() { return gLastRefusal; }

std::shared_ptr<TOpenTypeFace> TOpenTypeFace::Load(const std::string& inPath, uint32_t inIndex)
{
    auto theKey = std::make_pair(inPath, inIndex);
    auto& theCache = FaceCache();
    auto theFound = theCache.find(theKey);
    if (theFound != theCache.end()) {
        // A hit restores the stored reason, so LastRefusal reads the same as after the first
        // attempt, even on another thread.
        gLastRefusal = theFound->second.mRefusal;
        return theFound->second.mFace;
    }
    std::shared_ptr<TOpenTypeFace> theFace;
    std::string theBytes;
    if (ReadWholeFile(inPath, theBytes)) theFace = Make(std::move(theBytes), inIndex, inPath);
    // Make puts "not a font" in the string before its checks and leaves it there on success, so it
    // must be cleared before the entry copies it.
    if (theFace) gLastRefusal.clear();
    theCache.emplace(theKey, TCachedFace{theFace, gLastRefusal});
    return theFace;
}

std::shared_ptr<TOpenTypeFace> TOpenTypeFace::FromBytes(std::string inBytes, uint32_t inIndex)
{
    return Make(std::move(inBytes), inIndex, std::string());
}

std::shared_ptr<TOpenTypeFace> TOpenTypeFace::Make(std::string inBytes, uint32_t inIndex, const std::string& inPath)
{
    // The constructor is private, which rules out make_shared. Each early return destroys this
    // object, and the destructor skips null handles, so a refusal before the libraries are loaded
    // calls nothing in them.
    std::shared_ptr<TOpenTypeFace> theFace(new TOpenTypeFace());
    theFace->mBytes = std::move(inBytes);
    theFace->mPath = inPath;
    // FreeType reads the bits above the low 16 of a face index as a named instance of a variable
    // font, so larger values must not get through.
    if (theFace->mBytes.empty() || inIndex > 0xFFFF) {
        gLastRefusal = "not a font";
        return nullptr;
    }

    if (!fontlib::Loaded()) {
        gLastRefusal = "the font libraries cannot be loaded (" + fontlib::Problem() + ")";
        return nullptr;
    }
    // FreeType reads the font first: what it refuses never reaches the shaper.
    FT_Library theLibrary = nullptr;
    if (fontlib::FT_Init_FreeType(&theLibrary) != 0) {
        gLastRefusal = "the font library cannot start";
        return nullptr;
    }
    FT_Face theFT = nullptr;
    const FT_Byte* theData = reinterpret_cast<const FT_Byte*>(theFace->mBytes.data());
    bool theOk = fontlib::FT_New_Memory_Face(theLibrary, theData, static_cast<FT_Long>(theFace->mBytes.size()),
                                    static_cast<FT_Long>(inIndex), &theFT) == 0;
    // Set in advance as the reason if FreeType could not open the bytes; the checks below replace
    // it with a closer one.
    gLastRefusal = "not a font";
    if (theOk) {
        const char* theFormat = fontlib::FT_Get_Font_Format(theFT);
        const std::string theFormatName = theFormat != nullptr ? theFormat : "";
        // The glyph limit makes every id fit the uint16_t that Subset takes, and the lower limit
        // on units_per_EM keeps ToThousandths from dividing by zero.
        theOk = FT_IS_SFNT(theFT) && FT_IS_SCALABLE(theFT) && (theFormatName == "TrueType" || theFormatName == "CFF") &&
                theFT->num_glyphs > 0 && theFT->num_glyphs <= 0xFFFF && theFT->units_per_EM >= 16 &&
                theFT->units_per_EM <= 16384 && fontlib::FT_Select_Charmap(theFT, FT_ENCODING_UNICODE) == 0;
        if (!theOk) gLastRefusal = "not an OpenType font with Unicode characters";
        theFace->mIsCFF = theFormatName == "CFF";
        if (theOk) {
            // The table belongs to theFT and is gone after FT_Done_Face, so values are copied out.
            // Version 0xFFFF is FreeType's mark for a missing table.
            const TT_OS2* theOS2 = static_cast<const TT_OS2*>(fontlib::FT_Get_Sfnt_Table(theFT, FT_SFNT_OS2));
            // A font whose licence allows no embedding, or only of bitmaps, stays out.
            if (theOS2 != nullptr && theOS2->version != 0xFFFF &&
                ((theOS2->fsType & 0x000F) == 0x0002 || (theOS2->fsType & 0x0200) != 0)) {
                theOk = false;
                gLastRefusal = "its licence does not allow embedding";
            }
            if (theOS2 != nullptr && theOS2->version != 0xFFFF) {
                const int32_t theWeight = theOS2->usWeightClass;
                // A straight line from weight to stem width, held within 10 to 230: weight 400
                // gives 10 + 77000 / 900 = 95, weight 700 gives 168, and weight 1000 would give
                // 242 and is cut to 230.
                theFace->mStemV = std::max(10, std::min(230, 10 + 220 * (theWeight - 50) / 900));
            }
            const TT_Postscript* thePost = static_cast<const TT_Postscript*>(fontlib::FT_Get_Sfnt_Table(theFT, FT_SFNT_POST));
            if (thePost != nullptr) {
                // The angle is 16.16 fixed point: a raw -819200 is -12.5 degrees, which lround
                // takes away from zero to -13.
                const double theAngle = static_cast<double>(thePost->italicAngle) / 65536.0;
                if (std::isfinite(theAngle) && theAngle > -90 && theAngle < 90)
                    theFace->mItalicAngle = static_cast<int32_t>(std::lround(theAngle));
            }
            theFace->mFixedPitch = FT_IS_FIXED_WIDTH(theFT);
            theFace->mItalicStyle = (theFT->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            theFace->mUnitsPerEm = theFT->units_per_EM;
            theFace->mNumGlyphs = static_cast<uint32_t>(theFT->num_glyphs);
            theFace->mPostScriptName = CleanName(fontlib::FT_Get_Postscript_Name(theFT));
            const FT_BBox& theBox = theFT->bbox;
            const long theValues[4] = {theBox.xMin, theBox.yMin, theBox.xMax, theBox.yMax};
            // Needs mUnitsPerEm set above. With 2048 units per em, a yMax of 1900 becomes 928.
            for (int i = 0; i < 4; ++i)
                theFace->mBBox[i] = static_cast<int32_t>(std::lround(theValues[i] * 1000.0 / theFace->mUnitsPerEm));
        }
        fontlib::FT_Done_Face(theFT);
    }
    fontlib::FT_Done_FreeType(theLibrary);
    if (!theOk) return nullptr;

    // The blob borrows mBytes without copying and has no destroy callback. The face takes its own
    // reference to the blob, so the one held here can be dropped at once.
    hb_blob_t* theBlob = fontlib::hb_blob_create(theFace->mBytes.data(), static_cast<unsigned>(theFace->mBytes.size()),
                                        HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    theFace->mFace = fontlib::hb_face_create(theBlob, inIndex);
    fontlib::hb_blob_destroy(theBlob);
    // The outlines must be ones a PDF can embed: glyf/loca, or CFF (not CFF2).
    const bool theOutlines = theFace->mIsCFF ? HasTable(theFace->mFace, HB_TAG('C', 'F', 'F', ' '))
                                             : HasTable(theFace->mFace, HB_TAG('g', 'l', 'y', 'f')) &&
                                                   HasTable(theFace->mFace, HB_TAG('l', 'o', 'c', 'a'));
    if (!theOutlines || fontlib::hb_face_get_glyph_count(theFace->mFace) == 0) {
        gLastRefusal = "its outlines cannot be embedded";
        return nullptr;
    }
    // The smaller count wins, so an id below mNumGlyphs is one both libraries accept.
    theFace->mNumGlyphs = std::min<uint32_t>(theFace->mNumGlyphs, fontlib::hb_face_get_glyph_count(theFace->mFace));
    theFace->mFont = fontlib::hb_font_create(theFace->mFace);
    // With the scale equal to the em, HarfBuzz reports positions in font units, which is what
    // ToThousandths expects.
    fontlib::hb_font_set_scale(theFace->mFont, theFace->mUnitsPerEm, theFace->mUnitsPerEm);

    hb_font_extents_t theExtents{};
    fontlib::hb_font_get_h_extents(theFace->mFont, &theExtents);
    theFace->mMetrics.mAscent = theFace->ToThousandths(theExtents.ascender);
    theFace->mMetrics.mDescent = theFace->ToThousandths(theExtents.descender);
    // Some fonts store the descent as a positive distance; TFontMetrics promises it below the
    // baseline.
    if (theFace->mMetrics.mDescent > 0) theFace->mMetrics.mDescent = -theFace->mMetrics.mDescent;
    hb_position_t theCap = 0;
    if (fontlib::hb_ot_metrics_get_position(theFace->mFont, HB_OT_METRICS_TAG_CAP_HEIGHT, &theCap) && theCap > 0) {
        theFace->mMetrics.mCapHeight = theFace->ToThousandths(theCap);
    } else {
        // Old fonts without the OS/2 field: the top of "H", else most of the ascent.
        hb_codepoint_t theH = 0;
        hb_glyph_extents_t theGlyph{};
        // An "H" reaching 1434 of 2048 units gives 700. Without a usable "H", an ascent of 905
        // gives 633 by integer division.
        if (fontlib::hb_font_get_nominal_glyph(theFace->mFont, 'H', &theH) &&
            fontlib::hb_font_get_glyph_extents(theFace->mFont, theH, &theGlyph) && theGlyph.y_bearing > 0)
            theFace->mMetrics.mCapHeight = theFace->ToThousandths(theGlyph.y_bearing);
        else
            theFace->mMetrics.mCapHeight = theFace->mMetrics.mAscent * 7 / 10;
    }
    return theFace;
}

TOpenTypeFace::~TOpenTypeFace()
{
    // The font is released before the face it was made from. mBytes, being a member, is freed only
    // after this body, so the data outlasts both.
    if (mFont != nullptr) fontlib::hb_font_destroy(mFont);
    if (mFace != nullptr) fontlib::hb_face_destroy(mFace);
}

bool TOpenTypeFace::HasCharacter(char32_t inCharacter) const
{
    hb_codepoint_t theGlyph = 0;
    // Glyph 0 is the font's missing-glyph shape, so a character mapped to it counts as absent.
    return fontlib::hb_font_get_nominal_glyph(mFont, inCharacter, &theGlyph) && theGlyph != 0;
}

int32_t TOpenTypeFace::ToThousandths(int32_t inFontUnits) const
{
    // Rounds to nearest, halves away from zero: -434 units of 2048 give -212.
    return static_cast<int32_t>(std::lround(inFontUnits * 1000.0 / mUnitsPerEm));
}

int32_t TOpenTypeFace::GetAdvance1000(uint32_t inGlyph) const
{
    return ToThousandths(fontlib::hb_font_get_glyph_h_advance(mFont, inGlyph));
}

bool TOpenTypeFace::Subset(const std::set<uint16_t>& inGlyphs, std::string& outProgram) const
{
    hb_subset_input_t* theInput = fontlib::hb_subset_input_create_or_fail();
    if (theInput == nullptr) return false;
    // The set is owned by theInput and goes with it, so it is not destroyed here.
    hb_set_t* theGlyphs = fontlib::hb_subset_input_glyph_set(theInput);
    fontlib::hb_set_add(theGlyphs, 0);
    // Ids past the end of the font are left out silently rather than failing the whole subset.
    for (uint16_t theGlyph : inGlyphs)
        if (theGlyph < mNumGlyphs) fontlib::hb_set_add(theGlyphs, theGlyph);
    // Glyph ids stay as they are: the pages show glyph ids as CIDs before the subset
    // exists, and CIDToGIDMap stays Identity.
    fontlib::hb_subset_input_set_flags(theInput, HB_SUBSET_FLAGS_RETAIN_GIDS);
    // A PDF viewer draws the glyphs it is told to; layout, colour and bitmap tables
    // would only add bytes and pull further glyphs into the subset.
    static const hb_tag_t kDropped[] = {
        HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'), HB_TAG('B', 'A', 'S', 'E'),
        HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'), HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x'),
        HB_TAG('m', 'o', 'r', 't'), HB_TAG('k', 'e', 'r', 'x'), HB_TAG('D', 'S', 'I', 'G'), HB_TAG('h', 'd', 'm', 'x'),
        HB_TAG('L', 'T', 'S', 'H'), HB_TAG('V', 'D', 'M', 'X'), HB_TAG('C', 'O', 'L', 'R'), HB_TAG('C', 'P', 'A', 'L'),
        HB_TAG('S', 'V', 'G', ' '), HB_TAG('s', 'b', 'i', 'x'), HB_TAG('C', 'B', 'D', 'T'), HB_TAG('C', 'B', 'L', 'C'),
        HB_TAG('E', 'B', 'D', 'T'), HB_TAG('E', 'B', 'L', 'C'), HB_TAG('E', 'B', 'S', 'C'), HB_TAG('v', 'h', 'e', 'a'),
        HB_TAG('v', 'm', 't', 'x'), HB_TAG('V', 'O', 'R', 'G'), HB_TAG('f', 'e', 'a', 't'), HB_TAG('m', 'e', 't', 'a')};
    // The tags are added to the set the input already holds, so HarfBuzz's own default drops stay
    // in force.
    hb_set_t* theDrop = fontlib::hb_subset_input_set(theInput, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t theTag : kDropped) fontlib::hb_set_add(theDrop, theTag);

    hb_face_t* theSubset = fontlib::hb_subset_or_fail(mFace, theInput);
    fontlib::hb_subset_input_destroy(theInput);
    if (theSubset == nullptr) return false;
    hb_blob_t* theBlob = mIsCFF ? fontlib::hb_face_reference_table(theSubset, HB_TAG('C', 'F', 'F', ' '))
                                : fontlib::hb_face_reference_blob(theSubset);
    unsigned theLength = 0;
    const char* theData = fontlib::hb_blob_get_data(theBlob, &theLength);
    // Copied before the blob is released, since theData points into it.
    outProgram.assign(theData != nullptr ? theData : "", theLength);
    fontlib::hb_blob_destroy(theBlob);
    fontlib::hb_face_destroy(theSubset);
    return !outProgram.empty();
}
