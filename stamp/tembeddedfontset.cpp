/*
 * Shapes lines of text with OpenType faces and sets them in a PDF document in embedded, subsetted
 * composite fonts. ShapeLine caches its results, finds or makes the document font of each face and
 * records the glyphs used with their texts; AppendShowLine turns a shaped line into page content
 * and lists its fonts in the page's resources. The font dictionaries are indirect objects made
 * before the glyphs are known, so pages can refer to them early, and Finish fills in names,
 * widths, texts and font programs afterwards. A line must be shown by the set that shaped it,
 * because its runs hold indexes into that set's fonts.
 */
#include "stamp/tembeddedfontset.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "comonpi/tmemorystream.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tatoms.h"
#include "stamp/tfontfinder.h"
#include "stamp/tlineshaper.h"
#include "stamp/tstampfont.h"
#include "stamp/ttextcontent.h"

namespace {

// Keys written once per font; the page's path uses the plug-in's atom table.
ASAtom Atom(const char* inName) { return ASAtomFromString(inName); }

bool ContainsText(const char* inText, const char* inPart) { return std::strstr(inText, inPart) != nullptr; }

// Only the ASCII letters of inText are folded, so inEnd must be given in lower case: "A.TTF"
// matches ".ttf".
bool EndsWithNoCase(const char* inText, const char* inEnd)
{
    const size_t theLength = std::strlen(inText);
    const size_t theEndLength = std::strlen(inEnd);
    if (theLength < theEndLength) return false;
    for (size_t i = 0; i < theEndLength; ++i) {
        char c = inText[theLength - theEndLength + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != inEnd[i]) return false;
    }
    return true;
}

std::string Deflate(const std::string& inBytes)
{
    // compressBound gives the worst case, so the buffer is large enough. theLength goes in as the
    // capacity and comes back as the bytes written, hence the resize below.
    uLongf theLength = compressBound(static_cast<uLong>(inBytes.size()));
    std::string theOut(theLength, '\0');
    if (compress2(reinterpret_cast<Bytef*>(theOut.data()), &theLength, reinterpret_cast<const Bytef*>(inBytes.data()),
                  static_cast<uLong>(inBytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        ASRaise(kErrNoMemory);
    theOut.resize(theLength);
    return theOut;
}

// A stream of the document holding inBytes compressed.
CosObj NewFlateStream(CosDoc inDoc, const std::string& inBytes, CosObj inAttributes)
{
    const std::string theCompressed = Deflate(inBytes);
    CosDictPut(inAttributes, Atom("Filter"), CosNewName(inDoc, false, Atom("FlateDecode")));
    TMemoryStream theStream(theCompressed.data(), theCompressed.size());
    return CosNewStream(inDoc, true, theStream.Get(), 0, true, inAttributes, CosNewNull(),
                        static_cast<ASInt32>(theCompressed.size()));
}

// Writes four digits from the low 16 bits, highest first: 0x2A gives 002A. Higher bits are
// dropped, so a larger value must be split beforehand.
void AppendHex4(uint32_t inValue, std::string& ioOut)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int theShift = 12; theShift >= 0; theShift -= 4) ioOut += kDigits[(inValue >> theShift) & 0xF];
}

void AppendUtf16Hex(std::u32string_view inText, std::string& ioOut)
{
    for (char32_t c : inText) {
        // Beyond the 16-bit range a character becomes a surrogate pair: U+1F600 leaves 0xF600,
        // whose upper bits give D83D and whose low ten bits give DE00.
        if (c >= 0x10000) {
            const char32_t theValue = c - 0x10000;
            AppendHex4(0xD800 + (theValue >> 10), ioOut);
            AppendHex4(0xDC00 + (theValue & 0x3FF), ioOut);
        } else {
            AppendHex4(c, ioOut);
        }
    }
}

void AppendNumber(double inValue, std::string& ioOut) { ioOut += TTextContent::FormatNumber(inValue); }

void AppendInteger(int32_t inValue, std::string& ioOut)
{
    char theBuffer[16];
    std::snprintf(theBuffer, sizeof theBuffer, "%d", inValue);
    ioOut += theBuffer;
}

// The six capital letters before a subset's name, the same for the same glyphs of the
// same font, so that a run repeated gives the same bytes.
std::string SubsetTag(const std::string& inName, const std::set<uint16_t>& inGlyphs)
{
    uint64_t theHash = 1469598103934665603ULL;
    auto theMix = [&theHash](uint32_t inValue) {
        theHash ^= inValue;
        theHash *= 1099511628211ULL;
    };
    for (char c : inName) theMix(static_cast<unsigned char>(c));
    // The set runs in ascending order, so the tag depends on which glyphs are used, not on the
    // order in which the text brought them up.
    for (uint16_t g : inGlyphs) theMix(g);
    std::string theTag;
    for (int i = 0; i < 6; ++i) {
        // Takes base 26 digits from the low end: a hash of 27 would give BBAAAA.
        theTag += static_cast<char>('A' + theHash % 26);
        theHash /= 26;
    }
    return theTag;
}

// The font resources a page draws with: its own, else the nearest inherited ones.
CosObj PageFontResources(PDPage inPage)
{
    CosObj theNode = PDPageGetCosObj(inPage);
    // The first node with a Resources dictionary decides, even if that has no Font entry, so
    // callers must test the type of the result. The depth limit ends the walk when Parent links
    // form a loop.
    for (int theDepth = 0; theDepth < 64 && CosObjGetType(theNode) == CosDict; ++theDepth) {
        CosObj theResources = CosDictGet(theNode, AtomResources());
        if (CosObjGetType(theResources) == CosDict) return CosDictGet(theResources, AtomFont());
        theNode = CosDictGet(theNode, AtomParent());
    }
    return CosNewNull();
}

}  // namespace

// Style words count anywhere in the name, so "Times-BoldItalic" asks for a bold italic serif font.
// A name with neither "Times" nor "Courier" keeps the request's default class, and a null name is
// taken as empty. A font file that is not OpenType by its extension is left out of the request.
TFontRequest FontRequestForStandardFont(const char* inPostScriptName, const char* inFontFile)
{
    TFontRequest theRequest;
    const char* theName = inPostScriptName != nullptr ? inPostScriptName : "";
    if (ContainsText(theName, "Times"))
        theRequest.mClass = kFontClassSerif;
    else if (ContainsText(theName, "Courier"))
        theRequest.mClass = kFontClassMono;
    theRequest.mBold = ContainsText(theName, "Bold");
    theRequest.mItalic = ContainsText(theName, "Italic") || ContainsText(theName, "Oblique");
    if (inFontFile != nullptr && IsOpenTypeFontPath(inFontFile)) theRequest.mFontFile = inFontFile;
    return theRequest;
}

bool IsOpenTypeFontPath(const char* inPath)
{
    return inPath != nullptr && (EndsWithNoCase(inPath, ".ttf") || EndsWithNoCase(inPath, ".otf") ||
                                 EndsWithNoCase(inPath, ".ttc"));
}

// Here the family must begin the name, and "Times-" includes the hyphen: "Courier-BoldOblique"
// looks for Liberation Mono in bold italic, while "TimesNewRoman" finds nothing. The result is
// empty for an unknown family, and also when the file found is not OpenType by its extension.
std::string FindStandardFontReplacement(const char* inPostScriptName)
{
    const std::string theName = inPostScriptName != nullptr ? inPostScriptName : "";
    const bool theBold = theName.find("Bold") != std::string::npos;
    const bool theItalic = theName.find("Italic") != std::string::npos || theName.find("Oblique") != std::string::npos;
    const char* theFamily = nullptr;
    if (theName.rfind("Helvetica", 0) == 0)
        theFamily = "Liberation Sans";
    else if (theName.rfind("Times-", 0) == 0)
        theFamily = "Liberation Serif";
    else if (theName.rfind("Courier", 0) == 0)
        theFamily = "Liberation Mono";
    else if (theName == "Symbol")
        theFamily = "Standard Symbols PS";  // the metric-compatible symbol font, when installed
    else if (theName == "ZapfDingbats")
        theFamily = "D050000L";
    if (theFamily == nullptr) return std::string();
    const std::string thePath = FindFontFileOfFamily(theFamily, theBold, theItalic);
    return IsOpenTypeFontPath(thePath.c_str()) ? thePath : std::string();
}

std::string DescribeCharacter(char32_t inCharacter)
{
    char theBuffer[16];
    std::snprintf(theBuffer, sizeof theBuffer, "U+%04X", static_cast<unsigned>(inCharacter));
    std::string theText = theBuffer;
    // Control characters and surrogates are named by number alone.
    if (inCharacter >= 0x20 && inCharacter != 0x7F && !(inCharacter >= 0x80 && inCharacter < 0xA0) &&
        !(inCharacter >= 0xD800 && inCharacter <= 0xDFFF) && inCharacter <= 0x10FFFF) {
        theText += " (";
        AppendUtf8(std::u32string_view(&inCharacter, 1), theText);
        theText += ")";
    }
    return theText;
}

// Fonts, shapers and lines are added but not removed while the set lives. An index into mFonts
// therefore stays good, but a reference into it does not survive the addition of another font.
struct TEmbeddedFontSet::TImpl {
    // One face as the document sees it: mType0 refers to mCIDFont, which refers to mDescriptor.
    // These three objects stay the same when the font is written again; just their entries are
    // replaced.
    struct TFont {
        std::shared_ptr<TOpenTypeFace> mFace;
        CosObj mType0{};
        CosObj mCIDFont{};
        CosObj mDescriptor{};
        std::string mResourceName;
        // The latest substitute for mResourceName, taken on a page where that name already meant
        // another font.
        std::string mAltName;
        // The plain PostScript name until WriteFont puts the subset tag before it.
        std::string mBaseFont;
        std::set<uint16_t> mUsed;
        // What each glyph reads back as; an empty text is a glyph that must read as
        // nothing (a later part of a cluster).
        std::map<uint16_t, std::u32string> mText;
        // Glyphs or texts were added since the font was last written.
        bool mChanged = true;
    };

    PDDoc mDoc = nullptr;
    CosDoc mCosDoc = nullptr;
    std::vector<TFont> mFonts;
    // Keyed by address; the shared pointer in TFont keeps the face alive, so the address cannot
    // pass to another face.
    std::map<const TOpenTypeFace*, int32_t> mFontOfFace;
    std::map<TFontRequest, std::unique_ptr<TLineShaper>> mShapers;
    std::map<std::pair<TFontRequest, std::string>, std::unique_ptr<TShapedLine>> mLines;

    // One shaper per distinct request, made when first needed. ShapeLine, GetMetrics and
    // GetFontFileProblem share it, so metrics and problems are those of the shaper that sets the
    // text.
    TLineShaper& ShaperFor(const TFontRequest& inRequest)
    {
        auto& theShaper = mShapers[inRequest];
        if (!theShaper) theShaper = std::make_unique<TLineShaper>(inRequest);
        return *theShaper;
    }
    int32_t FontFor(const std::shared_ptr<TOpenTypeFace>& inFace);
    void WriteFont(TFont& ioFont, bool& ioAllEmbedded);
};

// Gives a face its one font in the document. On first sight the dictionaries are built from the
// descriptor upwards, under the untagged name; what depends on the glyphs used, such as W and
// ToUnicode, waits for WriteFont.
int32_t TEmbeddedFontSet::TImpl::FontFor(const std::shared_ptr<TOpenTypeFace>& inFace)
{
    auto theFound = mFontOfFace.find(inFace.get());
    if (theFound != mFontOfFace.end()) return theFound->second;

    TFont theFont;
    theFont.mFace = inFace;
    theFont.mBaseFont = inFace->GetPostScriptName();
    theFont.mResourceName = MakeNewFontName().GetText();
    const ASAtom theName = Atom(theFont.mBaseFont.c_str());
    CosDoc d = mCosDoc;

    theFont.mDescriptor = CosNewDict(d, true, 12);
    CosDictPut(theFont.mDescriptor, Atom("Type"), CosNewName(d, false, Atom("FontDescriptor")));
    CosDictPut(theFont.mDescriptor, Atom("FontName"), CosNewName(d, false, theName));
    // Symbolic (its glyphs are not of the standard Latin set), fixed pitch, italic.
    int32_t theFlags = 4;
    // The flags add up: a fixed pitch italic face gets 4 + 1 + 64 = 69.
    if (inFace->IsFixedPitch()) theFlags |= 1;
    if (inFace->IsItalic()) theFlags |= 64;
    CosDictPut(theFont.mDescriptor, Atom("Flags"), CosNewInteger(d, false, theFlags));
    CosObj theBBox = CosNewArray(d, false, 4);
    for (int i = 0; i < 4; ++i) CosArrayInsert(theBBox, i, CosNewInteger(d, false, inFace->GetBBox1000()[i]));
    CosDictPut(theFont.mDescriptor, Atom("FontBBox"), theBBox);
    CosDictPut(theFont.mDescriptor, Atom("ItalicAngle"), CosNewInteger(d, false, inFace->GetItalicAngle()));
    const TFontMetrics theMetrics = inFace->GetMetrics();
    CosDictPut(theFont.mDescriptor, Atom("Ascent"), CosNewInteger(d, false, theMetrics.mAscent));
    CosDictPut(theFont.mDescriptor, Atom("Descent"), CosNewInteger(d, false, theMetrics.mDescent));
    CosDictPut(theFont.mDescriptor, Atom("CapHeight"), CosNewInteger(d, false, theMetrics.mCapHeight));
    CosDictPut(theFont.mDescriptor, Atom("StemV"), CosNewInteger(d, false, inFace->GetStemV()));

    theFont.mCIDFont = CosNewDict(d, true, 8);
    CosDictPut(theFont.mCIDFont, Atom("Type"), CosNewName(d, false, Atom("Font")));
    CosDictPut(theFont.mCIDFont, Atom("Subtype"),
               CosNewName(d, false, Atom(inFace->IsCFF() ? "CIDFontType0" : "CIDFontType2")));
    CosDictPut(theFont.mCIDFont, Atom("BaseFont"), CosNewName(d, false, theName));
    CosObj theSystem = CosNewDict(d, false, 3);
    CosDictPut(theSystem, Atom("Registry"), CosNewString(d, false, "Adobe", 5));
    CosDictPut(theSystem, Atom("Ordering"), CosNewString(d, false, "Identity", 8));
    CosDictPut(theSystem, Atom("Supplement"), CosNewInteger(d, false, 0));
    CosDictPut(theFont.mCIDFont, Atom("CIDSystemInfo"), theSystem);
    CosDictPut(theFont.mCIDFont, Atom("FontDescriptor"), theFont.mDescriptor);
    // The width of a CID that W does not list. WriteFont lists the used glyphs, so this applies to
    // others, such as glyph 0 when it was added just for the subset.
    CosDictPut(theFont.mCIDFont, Atom("DW"), CosNewInteger(d, false, 1000));
    if (!inFace->IsCFF()) CosDictPut(theFont.mCIDFont, Atom("CIDToGIDMap"), CosNewName(d, false, Atom("Identity")));

    theFont.mType0 = CosNewDict(d, true, 6);
    CosDictPut(theFont.mType0, Atom("Type"), CosNewName(d, false, Atom("Font")));
    CosDictPut(theFont.mType0, Atom("Subtype"), CosNewName(d, false, Atom("Type0")));
    CosDictPut(theFont.mType0, Atom("BaseFont"), CosNewName(d, false, theName));
    // Identity-H reads the page's strings as two-byte CIDs. Together with the Identity map of a
    // TrueType face, this is why AppendShowLine can write glyph ids directly as four hex digits.
    CosDictPut(theFont.mType0, Atom("Encoding"), CosNewName(d, false, Atom("Identity-H")));
    CosObj theDescendants = CosNewArray(d, false, 1);
    CosArrayInsert(theDescendants, 0, theFont.mCIDFont);
    CosDictPut(theFont.mType0, Atom("DescendantFonts"), theDescendants);

    const int32_t theIndex = static_cast<int32_t>(mFonts.size());
    mFonts.push_back(std::move(theFont));
    mFontOfFace.emplace(inFace.get(), theIndex);
    return theIndex;
}

TEmbeddedFontSet::TEmbeddedFontSet(PDDoc inDoc) : mImpl(std::make_unique<TImpl>())
{
    mImpl->mDoc = inDoc;
    mImpl->mCosDoc = PDDocGetCosDoc(inDoc);
}

// Writes the fonts if the caller has not done so, hence the document must still be usable when the
// set goes. The result of Finish is lost here, so a caller who wants to know whether the fonts
// were embedded must call it first. No exception may leave a destructor, which is why all are
// caught.
TEmbeddedFontSet::~TEmbeddedFontSet()
{
    try {
        Finish();
    } catch (...) {
        // The run has already failed or been reported; the fonts stay as far as written.
    }
}

// The key is the request together with the text, so a line repeated on many pages is shaped once.
// The returned reference stays valid as long as the set does.
const TShapedLine& TEmbeddedFontSet::ShapeLine(const TFontRequest& inRequest, std::string_view inUtf8)
{
    auto theKey = std::make_pair(inRequest, std::string(inUtf8));
    auto theFound = mImpl->mLines.find(theKey);
    if (theFound != mImpl->mLines.end()) return *theFound->second;

    TFaceLine theFaceLine;
    mImpl->ShaperFor(inRequest).Shape(inUtf8, theFaceLine);
    auto theLine = std::make_unique<TShapedLine>();
    theLine->mMissing = theFaceLine.mMissing;
    // A line with a missing character is cached without runs. It adds no font or glyph to the
    // document, and AppendShowLine writes nothing for it.
    if (theLine->mMissing == 0) {
        theLine->mAdvance = theFaceLine.mAdvance;
        // Each run read as an extractor reads it (the glyphs' texts left to right, a
        // right-to-left run turned around) must give the run's text back; when a glyph
        // already reads as something else, or the script reorders, ActualText carries it.
        bool theFirstMetrics = true;
        for (TFaceRun& theFaceRun : theFaceLine.mRuns) {
            const int32_t theIndex = mImpl->FontFor(theFaceRun.mFace);
            // Taken after FontFor, which may add a font and so move the elements of the vector.
            TImpl::TFont& theFont = mImpl->mFonts[static_cast<size_t>(theIndex)];
            TGlyphRun theRun;
            theRun.mFont = theIndex;
            theRun.mFontDict = theFont.mType0;
            theRun.mGlyphs = std::move(theFaceRun.mGlyphs);
            theRun.mText = std::move(theFaceRun.mText);
            theRun.mRightToLeft = theFaceRun.mRightToLeft;
            theRun.mAdvance = theFaceRun.mAdvance;
            std::u32string theRead;
            for (size_t g = 0; g < theRun.mGlyphs.size(); ++g) {
                const uint16_t theGlyph = theRun.mGlyphs[g].mGlyph;
                const std::u32string& theWanted = theFaceRun.mGlyphText[g];
                // The first text a glyph gets is kept, because ToUnicode has one entry per glyph
                // for the whole document. If a glyph was first used for a Latin A and later stands
                // for a Greek Alpha, it goes on reading as A, and the later run needs ActualText.
                auto [theMapped, theNew] = theFont.mText.emplace(theGlyph, theWanted);
                if (theNew) {
                    theFont.mUsed.insert(theGlyph);
                    theFont.mChanged = true;
                }
                if (theMapped->second != theWanted) theRun.mNeedsActualText = true;
                theRead += theMapped->second;
            }
            // Glyphs reading C, B, A from the left become ABC. The reversal goes by character, so
            // a glyph whose text holds several has those swapped too; if the outcome differs from
            // the run's text, the next test asks for ActualText.
            if (theRun.mRightToLeft) std::reverse(theRead.begin(), theRead.end());
            if (theRead != DecodeUtf8(theRun.mText)) theRun.mNeedsActualText = true;
            theLine->mNeedsActualText = theLine->mNeedsActualText || theRun.mNeedsActualText;
            const TFontMetrics theMetrics = theFont.mFace->GetMetrics();
            if (theFirstMetrics) {
                theLine->mMetrics = theMetrics;
                theFirstMetrics = false;
            } else {
                theLine->mMetrics.mAscent = std::max(theLine->mMetrics.mAscent, theMetrics.mAscent);
                // Descents are compared as signed numbers, lowest first: -200 and -250 give -250.
                // The line's metrics thus cover the faces of all its runs.
                theLine->mMetrics.mDescent = std::min(theLine->mMetrics.mDescent, theMetrics.mDescent);
                theLine->mMetrics.mCapHeight = std::max(theLine->mMetrics.mCapHeight, theMetrics.mCapHeight);
            }
            theLine->mRuns.push_back(std::move(theRun));
        }
    }
    // The move below hands over the pointer and leaves the object where it is, so this reference
    // remains good.
    const TShapedLine& theResult = *theLine;
    mImpl->mLines.emplace(std::move(theKey), std::move(theLine));
    return theResult;
}

std::string TEmbeddedFontSet::GetFontFileProblem(const TFontRequest& inRequest)
{
    // A request that names no file cannot have a problem with one, and no shaper is made just to
    // say so.
    if (inRequest.mFontFile.empty()) return std::string();
    return mImpl->ShaperFor(inRequest).GetFontFileProblem();
}

TFontMetrics TEmbeddedFontSet::GetMetrics(const TFontRequest& inRequest)
{
    std::shared_ptr<TOpenTypeFace> theFace = mImpl->ShaperFor(inRequest).GetPrimaryFace();
    // Without a primary face the result is a default-made TFontMetrics, not an error.
    return theFace ? theFace->GetMetrics() : TFontMetrics();
}

// Writes a font selection and a TJ array for each run. The caller must already have opened the
// text object and set the position, as neither is written here. The page's resources change at
// once, while the content is just appended to ioContent.
void TEmbeddedFontSet::AppendShowLine(PDPage inPage, const TShapedLine& inLine, double inSize, std::string& ioContent)
{
    if (inLine.mRuns.empty()) return;
    CosObj thePageFonts = PageFontResources(inPage);
    for (const TGlyphRun& theRun : inLine.mRuns) {
        TImpl::TFont& theFont = mImpl->mFonts[static_cast<size_t>(theRun.mFont)];
        // The font's own resource name, unless this page already uses it for another font.
        std::string theResource = theFont.mResourceName;
        CosObj theListed = CosObjGetType(thePageFonts) == CosDict
                               ? CosDictGet(thePageFonts, Atom(theResource.c_str()))
                               : CosNewNull();
        if (CosObjGetType(theListed) == CosNull) {
            PDPageAddCosResource(inPage, "Font", theResource.c_str(), theFont.mType0);
            // Looked up again because adding a resource may give the page a Font dictionary it did
            // not have before; the next run must be checked against the current one.
            thePageFonts = PageFontResources(inPage);
        } else if (!CosObjEqual(theListed, theFont.mType0)) {
            // The name this font took on a page where its own was taken, if this is such a page.
            const bool theAltListed =
                !theFont.mAltName.empty() &&
                CosObjEqual(CosDictGet(thePageFonts, Atom(theFont.mAltName.c_str())), theFont.mType0);
            if (theAltListed) {
                theResource = theFont.mAltName;
            } else {
                // Drawing names until one is free matters: putting this font under a listed name
                // would change the font of text already on the page.
                do {
                    theResource = MakeNewFontName().GetText();
                } while (CosObjGetType(CosDictGet(thePageFonts, Atom(theResource.c_str()))) != CosNull);
                theFont.mAltName = theResource;
                PDPageAddCosResource(inPage, "Font", theResource.c_str(), theFont.mType0);
                thePageFonts = PageFontResources(inPage);
            }
        }
        // Only the run that needs it: an extractor reorders right-to-left text around
        // it as it finds it on the page.
        if (theRun.mNeedsActualText) {
            // FEFF marks the string as UTF-16 with the high byte first. The BDC opened here is
            // closed by the EMC after the run, under the same flag, so the two stay paired.
            ioContent += "/Span <</ActualText <FEFF";
            AppendUtf16Hex(DecodeUtf8(theRun.mText), ioContent);
            ioContent += ">>> BDC\n";
        }
        ioContent += '/';
        ioContent += theResource;
        ioContent += ' ';
        AppendNumber(inSize, ioContent);
        ioContent += " Tf\n[";

        // Each glyph lands where shaping put it: before it, its own offset; after it,
        // what the font's width (which the viewer advances by) lacks of the shaped advance.
        int32_t thePending = 0;
        int32_t theRise = 0;
        bool theInString = false;
        auto theCloseString = [&]() {
            if (theInString) ioContent += '>';
            theInString = false;
        };
        auto theFlushPending = [&]() {
            if (thePending != 0) {
                theCloseString();
                ioContent += ' ';
                AppendInteger(thePending, ioContent);
                ioContent += ' ';
                thePending = 0;
            }
        };
        for (const TPlacedGlyph& theGlyph : theRun.mGlyphs) {
            if (theGlyph.mYOffset != theRise) {
                // A Ts operator cannot stand inside a TJ array, so the pending move and the open
                // string are finished before the array closes. The rise is in text space units: an
                // offset of 250 at size 12 gives 3.
                theFlushPending();
                theCloseString();
                ioContent += "] TJ ";
                theRise = theGlyph.mYOffset;
                AppendNumber(theRise * inSize / 1000.0, ioContent);
                ioContent += " Ts\n[";
            }
            thePending -= theGlyph.mXOffset;
            theFlushPending();
            // Glyphs that need no adjustment between them share one hex string; a new one starts
            // only after a number or a change of rise.
            if (!theInString) ioContent += '<';
            theInString = true;
            AppendHex4(theGlyph.mGlyph, ioContent);
            thePending = theGlyph.mXOffset + theFont.mFace->GetAdvance1000(theGlyph.mGlyph) - theGlyph.mAdvance;
        }
        // The adjustment after the last glyph is written as well, so the next run, perhaps in
        // another font, starts where shaping ended this one.
        theFlushPending();
        theCloseString();
        ioContent += "] TJ\n";
        // The rise would outlast the TJ, while the next run assumes that it begins at 0.
        if (theRise != 0) ioContent += "0 Ts\n";
        if (theRun.mNeedsActualText) ioContent += "EMC\n";
    }
}

// May run again for the same font once more glyphs are used: the new values replace the old under
// the same keys, and the pages' references to mType0 stay right.
void TEmbeddedFontSet::TImpl::WriteFont(TFont& ioFont, bool& ioAllEmbedded)
{
    CosDoc d = mCosDoc;
    std::set<uint16_t> theGlyphs = ioFont.mUsed;
    // Glyph 0, the glyph for undefined characters, belongs in the subset whether or not text uses
    // it. It goes into a copy, so mUsed still holds just the glyphs that were set.
    theGlyphs.insert(0);
    const std::string theBaseFont = SubsetTag(ioFont.mFace->GetPostScriptName(), theGlyphs) + "+" +
                                    ioFont.mFace->GetPostScriptName();
    ioFont.mBaseFont = theBaseFont;
    ioFont.mChanged = false;
    const ASAtom theName = Atom(theBaseFont.c_str());
    // The tagged name must be the same in all three dictionaries, so they are updated together.
    CosDictPut(ioFont.mType0, Atom("BaseFont"), CosNewName(d, false, theName));
    CosDictPut(ioFont.mCIDFont, Atom("BaseFont"), CosNewName(d, false, theName));
    CosDictPut(ioFont.mDescriptor, Atom("FontName"), CosNewName(d, false, theName));

    // Widths: runs of consecutive glyph ids, each "first [w w ...]".
    CosObj theWidths = CosNewArray(d, false, 16);
    ASTCount theWidthCount = 0;
    for (auto it = ioFont.mUsed.begin(); it != ioFont.mUsed.end();) {
        const uint16_t theFirst = *it;
        CosObj theRun = CosNewArray(d, false, 8);
        ASTCount theRunCount = 0;
        uint32_t theExpected = theFirst;
        // Glyphs 3, 4, 5 and 9 give two entries: 3 with an array of three widths, then 9 with an
        // array of one.
        while (it != ioFont.mUsed.end() && *it == theExpected) {
            CosArrayInsert(theRun, theRunCount++, CosNewInteger(d, false, ioFont.mFace->GetAdvance1000(*it)));
            ++it;
            ++theExpected;
        }
        CosArrayInsert(theWidths, theWidthCount++, CosNewInteger(d, false, theFirst));
        CosArrayInsert(theWidths, theWidthCount++, theRun);
    }
    CosDictPut(ioFont.mCIDFont, Atom("W"), theWidths);

    // ToUnicode from the texts shaping gave the glyphs.
    std::string theCMap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<uint16_t, const std::u32string*>> theMapped;
    for (const auto& [theGlyph, theText] : ioFont.mText)
        if (!theText.empty()) theMapped.emplace_back(theGlyph, &theText);
    // A CMap allows at most 100 entries in one bfchar block, so 250 texts are written as blocks of
    // 100, 100 and 50.
    for (size_t i = 0; i < theMapped.size(); i += 100) {
        const size_t theEnd = std::min(theMapped.size(), i + 100);
        AppendInteger(static_cast<int32_t>(theEnd - i), theCMap);
        theCMap += " beginbfchar\n";
        for (size_t j = i; j < theEnd; ++j) {
            theCMap += '<';
            AppendHex4(theMapped[j].first, theCMap);
            theCMap += "> <";
            AppendUtf16Hex(*theMapped[j].second, theCMap);
            theCMap += ">\n";
        }
        theCMap += "endbfchar\n";
    }
    theCMap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    CosDictPut(ioFont.mType0, Atom("ToUnicode"), NewFlateStream(d, theCMap, CosNewDict(d, false, 2)));

    // Which CIDs the subset holds, one bit each from CID 0.
    const uint16_t theLast = *theGlyphs.rbegin();
    std::string theBits(static_cast<size_t>(theLast / 8 + 1), '\0');
    for (uint16_t g : theGlyphs) theBits[g / 8] = static_cast<char>(theBits[g / 8] | (0x80 >> (g % 8)));
    CosDictPut(ioFont.mDescriptor, Atom("CIDSet"), NewFlateStream(d, theBits, CosNewDict(d, false, 2)));

    std::string theProgram;
    if (!ioFont.mFace->Subset(theGlyphs, theProgram)) {
        // The names, widths and texts are already written at this point, but no font program is;
        // Finish passes this on by returning false.
        ioAllEmbedded = false;
        return;
    }
    CosObj theAttributes = CosNewDict(d, false, 3);
    // A CFF program goes under FontFile3 and needs the Subtype to tell its format. A TrueType
    // program goes under FontFile2 with Length1, its size before compression, so theProgram is
    // measured and not the stream.
    if (ioFont.mFace->IsCFF())
        CosDictPut(theAttributes, Atom("Subtype"), CosNewName(d, false, Atom("CIDFontType0C")));
    else
        CosDictPut(theAttributes, Atom("Length1"), CosNewInteger(d, false, static_cast<ASInt32>(theProgram.size())));
    CosObj theStream = NewFlateStream(d, theProgram, theAttributes);
    CosDictPut(ioFont.mDescriptor, Atom(ioFont.mFace->IsCFF() ? "FontFile3" : "FontFile2"), theStream);
}

// Must follow the last line that brings in new glyphs, or be called again after it. Fonts
// unchanged since they were last written are skipped, so the result speaks for the fonts written
// in this call.
bool TEmbeddedFontSet::Finish()
{
    bool theAllEmbedded = true;
    for (TImpl::TFont& theFont : mImpl->mFonts)
        if (theFont.mChanged) mImpl->WriteFont(theFont, theAllEmbedded);
    return theAllEmbedded;
}

int32_t TEmbeddedFontSet::GetNumFonts() const { return static_cast<int32_t>(mImpl->mFonts.size()); }

// Before the font is written this is the plain PostScript name, afterwards the tagged one, and the
// tag can change when more glyphs are added. An index out of range gives an empty string.
std::string TEmbeddedFontSet::GetBaseFont(int32_t inFont) const
{
    if (inFont < 0 || inFont >= GetNumFonts()) return std::string();
    return mImpl->mFonts[static_cast<size_t>(inFont)].mBaseFont;
}
