// Font resources of a text stamp.
#include "stamp/tstampfont.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "comonpi/thosthandle.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tatoms.h"
#include "stamp/ttextfontrun.h"

namespace {

int32_t gNewFontNumber = 0;

// Font names are read into this much room, at most 127 bytes and the terminator.
constexpr ASTCount kFontNameRoom = 128;

// Pages are found through /Parent; a malformed tree must not make that endless.
constexpr int kMaxTreeDepth = 64;

bool IsNull(CosObj inObj)
{
    return CosObjGetType(inObj) == CosNull;
}

// A procedure handed to the host for one walk, destroyed on every path out.
class TWalkCallback : public THeldCallback {
public:
    template <typename TProc>
    explicit TWalkCallback(TProc inProc) : THeldCallback(ASCallbackCreateProto(gExtensionID, inProc))
    {
    }
};

void ReadFontName(PDFont inFont, char (&outName)[kFontNameRoom])
{
    outName[0] = '\0';
    ASTCount theLength = PDFontGetName(inFont, outName, kFontNameRoom);
    if (theLength < 0)
        theLength = 0;
    if (theLength > kFontNameRoom - 1)
        theLength = kFontNameRoom - 1;
    outName[theLength] = '\0';
}

// One walk over the page's font resources.
struct TPageFontSearch {
    const char* mWantedFontName = nullptr;      // search by font name
    const char* mWantedResourceName = nullptr;  // search by resource name
    char mMatchedFontName[kFontNameRoom] = {};  // by resource: the matched resource's font name
    // By font name, also: whether the page lists a font under this resource name.
    const char* mAskedResourceName = nullptr;
    bool mResourceNameTaken = false;
    bool mFound = false;
    TString mResourceName;
    CosObj mFontDict{0, 0};
};

ASBool SearchFontProc(PDFont inFont, const char* inResourceName, void* inClientData)
{
    TPageFontSearch& theSearch = *static_cast<TPageFontSearch*>(inClientData);
    char theFontName[kFontNameRoom];
    ReadFontName(inFont, theFontName);
    const char* theResourceName = inResourceName == nullptr ? "" : inResourceName;
    bool theMatch = false;
    if (theSearch.mWantedFontName != nullptr) {
        theMatch = std::strcmp(theFontName, theSearch.mWantedFontName) == 0;
        if (theSearch.mAskedResourceName != nullptr && std::strcmp(theResourceName, theSearch.mAskedResourceName) == 0)
            theSearch.mResourceNameTaken = true;
    } else if (std::strcmp(theResourceName, theSearch.mWantedResourceName) == 0) {
        theMatch = true;
        std::memcpy(theSearch.mMatchedFontName, theFontName, sizeof(theFontName));
    } else {
        theMatch = theSearch.mFound && std::strcmp(theFontName, theSearch.mMatchedFontName) == 0;
    }
    if (theMatch) {
        theSearch.mFound = true;
        theSearch.mResourceName.Assign(theResourceName);
        theSearch.mFontDict = PDFontGetCosObj(inFont);
    }
    return true;
}

ASBool IgnoreResourceProc(CosObj, const char*, void*)
{
    return true;
}

// The procedures of one walk over a page's resources.
struct TPageWalkProcs {
    TWalkCallback mFontProc{&SearchFontProc};
    TWalkCallback mXObjectProc{&IgnoreResourceProc};
    TWalkCallback mColorSpaceProc{&IgnoreResourceProc};
    TWalkCallback mProcSetProc{&IgnoreResourceProc};

    PDResourceEnumMonitorRec Monitor() const
    {
        PDResourceEnumMonitorRec theMonitor;
        theMonitor.size = sizeof(theMonitor);
        theMonitor.fontProc = mFontProc.Get();
        theMonitor.xobjectProc = mXObjectProc.Get();
        theMonitor.colorSpaceProc = mColorSpaceProc.Get();
        theMonitor.procSetProc = mProcSetProc.Get();
        return theMonitor;
    }
};

// What a stamping run learns of fonts, kept for the whole run (TTextFontRun): every
// page of a run asks for the same few fonts, and only the run changes the pages'
// fonts meanwhile, by adding to them.
struct TRunFontLookup {
    // Made once per run rather than around every walk.
    TPageWalkProcs mProcs;
    // The remembered fonts checked in this run, with their dictionaries' "Name".
    struct TChecked {
        TString mPostScriptName;
        CosObj mFont;
        TString mName;
    };
    std::vector<TChecked> mChecked;
    // By page number: the fonts GetPageFont answered there, with the resource name.
    // A later item of the run asking again would walk the page to the same answer:
    // the run added the font only where the page had none of that name.
    struct TPageFont {
        TString mPostScriptName;
        CosObj mFont;
        TString mResourceName;
    };
    std::vector<std::vector<TPageFont>> mPages;

    const TChecked* Checked(const char* inPostScriptName) const
    {
        for (const TChecked& theEntry : mChecked) {
            if (std::strcmp(theEntry.mPostScriptName.GetText(), inPostScriptName) == 0)
                return &theEntry;
        }
        return nullptr;
    }
    void Check(const char* inPostScriptName, CosObj inFont, const TString& inName)
    {
        for (TChecked& theEntry : mChecked) {
            if (std::strcmp(theEntry.mPostScriptName.GetText(), inPostScriptName) == 0) {
                theEntry.mFont = inFont;
                theEntry.mName = inName;
                return;
            }
        }
        mChecked.push_back(TChecked{TString(inPostScriptName), inFont, inName});
    }
    const TPageFont* Known(ASInt32 inPageNumber, const char* inPostScriptName) const
    {
        if (inPageNumber < 0 || static_cast<size_t>(inPageNumber) >= mPages.size())
            return nullptr;
        for (const TPageFont& theEntry : mPages[static_cast<size_t>(inPageNumber)]) {
            if (std::strcmp(theEntry.mPostScriptName.GetText(), inPostScriptName) == 0)
                return &theEntry;
        }
        return nullptr;
    }
    void Learn(ASInt32 inPageNumber, const char* inPostScriptName, CosObj inFont, const TString& inResourceName)
    {
        if (inPageNumber < 0)
            return;
        if (static_cast<size_t>(inPageNumber) >= mPages.size())
            mPages.resize(static_cast<size_t>(inPageNumber) + 1);
        mPages[static_cast<size_t>(inPageNumber)].push_back(TPageFont{TString(inPostScriptName), inFont, inResourceName});
    }
};

// The run's lookup record for inDoc, made on first use; null outside any run.
TRunFontLookup* RunFontLookup(PDDoc inDoc)
{
    std::shared_ptr<void>* theSlot = TTextFontRun::FontLookupFor(inDoc);
    if (theSlot == nullptr)
        return nullptr;
    if (*theSlot == nullptr)
        *theSlot = std::make_shared<TRunFontLookup>();
    return static_cast<TRunFontLookup*>(theSlot->get());
}

void SearchPageFonts(PDPage inPage, TPageFontSearch& ioSearch)
{
    PDResourceEnumMonitorRec theMonitor;
    std::optional<TPageWalkProcs> theOwnProcs;
    if (const TRunFontLookup* theRun = RunFontLookup(PDPageGetDoc(inPage))) {
        theMonitor = theRun->mProcs.Monitor();
    } else {
        theOwnProcs.emplace();
        theMonitor = theOwnProcs->Monitor();
    }
    PDPageEnumResources(inPage, &theMonitor, &ioSearch);
    if (!ioSearch.mFound)
        ioSearch.mFontDict = CosNewNull();
}

// The first font of the document with a given font name.
struct TDocFontSearch {
    const char* mWantedFontName = nullptr;
    bool mFound = false;
    CosObj mFontDict{0, 0};
};

ASBool SearchDocFontProc(PDFont inFont, void* inClientData)
{
    TDocFontSearch& theSearch = *static_cast<TDocFontSearch*>(inClientData);
    char theFontName[kFontNameRoom];
    ReadFontName(inFont, theFontName);
    if (std::strcmp(theFontName, theSearch.mWantedFontName) != 0)
        return true;
    theSearch.mFound = true;
    theSearch.mFontDict = PDFontGetCosObj(inFont);
    return false;
}

// The font dictionary GetPageFont last took from the document's fonts or made, by
// PostScript name, for one document. A run's first page makes or finds the font and
// every later page reuses it; asking the document each time would walk the fonts of
// every page before the one stamped, so a run over late pages would grow with the
// square of its length. The walk hands out the first such font in page order, and
// adding it to later pages keeps it first, so recalling it gives the walk's answer.
struct TFontMemory {
    PDDoc mDoc = nullptr;
    CosDoc mCosDoc = nullptr;
    std::vector<std::pair<TString, CosObj>> mFonts;
};

// A handful of fonts per document: a run uses one font per item.
constexpr size_t kMaxRememberedFonts = 16;

TFontMemory& FontMemory()
{
    static TFontMemory sMemory;
    return sMemory;
}

void ForgetFonts(PDDoc inDoc, CosDoc inCosDoc)
{
    TFontMemory& theMemory = FontMemory();
    theMemory.mDoc = inDoc;
    theMemory.mCosDoc = inCosDoc;
    theMemory.mFonts.clear();
}

// Whether inFontDict is, now, a font dictionary of inCosDoc whose font name is
// inPostScriptName. Document handles can be reused once a document closes: a
// dictionary remembered from a closed document then belongs to none (the host may
// refuse it outright) or is not that font any more.
bool IsFontOf(CosObj inFontDict, CosDoc inCosDoc, const char* inPostScriptName)
{
    bool theMatch = false;
    DURING
        if (CosObjGetType(inFontDict) == CosDict && CosObjGetDoc(inFontDict) == inCosDoc) {
            PDFont theFont = PDFontFromCosObj(inFontDict);
            if (theFont != nullptr) {
                char theFontName[kFontNameRoom];
                ReadFontName(theFont, theFontName);
                theMatch = std::strcmp(theFontName, inPostScriptName) == 0;
            }
        }
    HANDLER
        theMatch = false;
    END_HANDLER
    return theMatch;
}

// The text of a name object, or empty for anything else.
TString NameText(CosObj inObj)
{
    if (CosObjGetType(inObj) != CosName)
        return TString();
    const char* theText = ASAtomGetString(CosNameValue(inObj));
    return TString(theText == nullptr ? "" : theText);
}

// The remembered font of the document, or the null object, with its dictionary's
// "Name" (outName). Anything that does not match forgets the whole memory: it is
// stale. Inside a run a font is checked once (inRun): the document stays open and
// nothing but the run touches its fonts.
CosObj RecallFont(PDDoc inDoc, const char* inPostScriptName, TRunFontLookup* inRun, TString& outName)
{
    if (inRun != nullptr) {
        if (const TRunFontLookup::TChecked* theChecked = inRun->Checked(inPostScriptName)) {
            outName = theChecked->mName;
            return theChecked->mFont;
        }
    }
    TFontMemory& theMemory = FontMemory();
    CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
    if (theMemory.mDoc != inDoc || theMemory.mCosDoc != theCosDoc) {
        ForgetFonts(inDoc, theCosDoc);
        return CosNewNull();
    }
    for (const auto& theEntry : theMemory.mFonts) {
        if (std::strcmp(theEntry.first.GetText(), inPostScriptName) != 0)
            continue;
        if (IsFontOf(theEntry.second, theCosDoc, inPostScriptName)) {
            outName = NameText(CosDictGet(theEntry.second, AtomName()));
            if (inRun != nullptr)
                inRun->Check(inPostScriptName, theEntry.second, outName);
            return theEntry.second;
        }
        ForgetFonts(inDoc, theCosDoc);
        return CosNewNull();
    }
    return CosNewNull();
}

void RememberFont(PDDoc inDoc, const char* inPostScriptName, CosObj inFontDict, TRunFontLookup* inRun)
{
    if (inRun != nullptr)
        inRun->Check(inPostScriptName, inFontDict, NameText(CosDictGet(inFontDict, AtomName())));
    TFontMemory& theMemory = FontMemory();
    CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
    if (theMemory.mDoc != inDoc || theMemory.mCosDoc != theCosDoc)
        ForgetFonts(inDoc, theCosDoc);
    for (auto& theEntry : theMemory.mFonts) {
        if (std::strcmp(theEntry.first.GetText(), inPostScriptName) == 0) {
            theEntry.second = inFontDict;
            return;
        }
    }
    if (theMemory.mFonts.size() >= kMaxRememberedFonts)
        theMemory.mFonts.erase(theMemory.mFonts.begin());
    theMemory.mFonts.emplace_back(TString(inPostScriptName), inFontDict);
}

CosObj NewName(CosDoc inDoc, const char* inText)
{
    return CosNewName(inDoc, false, ASAtomFromString(inText));
}

// A new resource name for a font on the page. A document stamped by an earlier
// process may already use the next number on this page: replacing that resource
// would change the font of the earlier stamp, so such numbers are passed over.
TString MakeNewFontNameFor(PDPage inPage)
{
    TString theName = MakeNewFontName();
    while (!IsNull(FindPageFontByResource(inPage, theName.GetText())))
        theName = MakeNewFontName();
    return theName;
}

// A new non-embedded Type 1 font of the standard kind, added to the page under a new name.
CosObj AddNewStandardFont(PDPage inPage, const char* inPostScriptName, TString* outResourceName)
{
    const TString theResourceName = MakeNewFontNameFor(inPage);
    CosDoc theCosDoc = PDDocGetCosDoc(PDPageGetDoc(inPage));
    CosObj theFont = CosNewDict(theCosDoc, true, 5);
    CosDictPut(theFont, AtomType(), CosNewName(theCosDoc, false, AtomFont()));
    CosDictPut(theFont, AtomSubtype(), CosNewName(theCosDoc, false, AtomType1()));
    CosDictPut(theFont, AtomName(), NewName(theCosDoc, theResourceName.GetText()));
    CosDictPut(theFont, AtomBaseFont(), NewName(theCosDoc, inPostScriptName));
    CosDictPut(theFont, AtomEncoding(), CosNewName(theCosDoc, false, AtomWinAnsiEncoding()));
    EnsureTextProcSet(inPage);
    PDPageAddCosResource(inPage, "Font", theResourceName.GetText(), theFont);
    if (outResourceName != nullptr)
        *outResourceName = theResourceName;
    return theFont;
}

}  // namespace

TString MakeNewFontName()
{
    char theName[32];
    std::snprintf(theName, sizeof(theName), "NewFont:%" PRId32, gNewFontNumber);
    gNewFontNumber = gNewFontNumber == INT32_MAX ? 0 : gNewFontNumber + 1;
    return TString(theName);
}

int32_t PeekNewFontNumber()
{
    return gNewFontNumber;
}

namespace {

CosObj FindPageFontByName(PDPage inPage, const char* inFontName, TString* outResourceName)
{
    TPageFontSearch theSearch;
    theSearch.mWantedFontName = inFontName == nullptr ? "" : inFontName;
    SearchPageFonts(inPage, theSearch);
    if (outResourceName != nullptr)
        *outResourceName = theSearch.mResourceName;
    return theSearch.mFontDict;
}

// GetPageFont, also answering the resource name the page lists the font under.
CosObj GetPageFont(PDPage inPage, const char* inPostScriptName, TString* outResourceName)
{
    PDDoc theDoc = PDPageGetDoc(inPage);
    TRunFontLookup* const theRun = RunFontLookup(theDoc);
    const ASInt32 thePageNumber = theRun != nullptr ? PDPageGetNumber(inPage) : -1;
    if (theRun != nullptr) {
        if (const TRunFontLookup::TPageFont* theKnown = theRun->Known(thePageNumber, inPostScriptName)) {
            if (outResourceName != nullptr)
                *outResourceName = theKnown->mResourceName;
            return theKnown->mFont;
        }
    }
    TString theResourceName;
    auto theAnswer = [&](CosObj inFont) {
        if (theRun != nullptr && !IsNull(inFont))
            theRun->Learn(thePageNumber, inPostScriptName, inFont, theResourceName);
        if (outResourceName != nullptr)
            *outResourceName = theResourceName;
        return inFont;
    };

    // The font a page of this run already took from the document, and the name it
    // goes by, are known before the page is looked at: one walk over the page's
    // fonts then answers both whether the page has the font and whether that name
    // is free on it.
    TDocFontSearch theSearch;
    theSearch.mWantedFontName = inPostScriptName;
    TString theRecalledName;
    theSearch.mFontDict = RecallFont(theDoc, inPostScriptName, theRun, theRecalledName);
    theSearch.mFound = !IsNull(theSearch.mFontDict);

    TPageFontSearch thePageSearch;
    thePageSearch.mWantedFontName = inPostScriptName == nullptr ? "" : inPostScriptName;
    if (theSearch.mFound && !theRecalledName.IsEmpty())
        thePageSearch.mAskedResourceName = theRecalledName.GetText();
    SearchPageFonts(inPage, thePageSearch);
    theResourceName = thePageSearch.mResourceName;
    CosObj theFont = thePageSearch.mFontDict;
    if (!IsNull(theFont))
        return theAnswer(theFont);

    bool theNameTaken = thePageSearch.mResourceNameTaken;
    if (!theSearch.mFound) {
        TWalkCallback theProc(&SearchDocFontProc);
        PDDocEnumFonts(theDoc, 0, PDDocGetNumPages(theDoc) - 1, theProc.Get(), &theSearch, nullptr, nullptr);
        if (theSearch.mFound) {
            theRecalledName = NameText(CosDictGet(theSearch.mFontDict, AtomName()));
            theNameTaken = !theRecalledName.IsEmpty() && !IsNull(FindPageFontByResource(inPage, theRecalledName.GetText()));
        }
    }
    if (theSearch.mFound) {
        // The font is used elsewhere: the page shares its dictionary, under the font's
        // own name unless the page already uses that name for another font.
        theResourceName = theRecalledName;
        if (theResourceName.IsEmpty() || theNameTaken)
            theResourceName = MakeNewFontNameFor(inPage);
        PDPageAddCosResource(inPage, "Font", theResourceName.GetText(), theSearch.mFontDict);
        theFont = theSearch.mFontDict;
    } else {
        theFont = AddNewStandardFont(inPage, inPostScriptName, &theResourceName);
    }
    RememberFont(theDoc, inPostScriptName, theFont, theRun);
    // The page had no font of this name and now has exactly the one just added, so
    // looking again would find that one; only a name longer than the font names the
    // host reports could fail to be found, and for it the page is asked again.
    if (std::strlen(inPostScriptName) < static_cast<size_t>(kFontNameRoom))
        return theAnswer(theFont);
    theFont = FindPageFontByName(inPage, inPostScriptName, &theResourceName);
    return theAnswer(theFont);
}

}  // namespace

CosObj FindPageFontByName(PDPage inPage, const char* inFontName)
{
    return FindPageFontByName(inPage, inFontName, nullptr);
}

CosObj FindPageFontByResource(PDPage inPage, const char* inResourceName)
{
    TPageFontSearch theSearch;
    theSearch.mWantedResourceName = inResourceName == nullptr ? "" : inResourceName;
    SearchPageFonts(inPage, theSearch);
    return theSearch.mFontDict;
}

CosObj GetPageFont(PDPage inPage, const char* inPostScriptName)
{
    return GetPageFont(inPage, inPostScriptName, nullptr);
}

void EnsureTextProcSet(PDPage inPage)
{
    CosObj thePageDict = PDPageGetCosObj(inPage);
    CosDoc theCosDoc = PDDocGetCosDoc(PDPageGetDoc(inPage));
    CosObj theResources = CosDictGet(thePageDict, AtomResources());
    if (CosObjGetType(theResources) != CosDict) {
        // A page without resources of its own may inherit them from the page tree: a
        // new empty dictionary would hide every font and image its content uses.
        CosObj theNode = CosDictGet(thePageDict, AtomParent());
        for (int theDepth = 0; theDepth < kMaxTreeDepth && CosObjGetType(theNode) == CosDict; ++theDepth) {
            CosObj theInherited = CosDictGet(theNode, AtomResources());
            if (CosObjGetType(theInherited) == CosDict) {
                theResources = theInherited;
                break;
            }
            theNode = CosDictGet(theNode, AtomParent());
        }
    }
    if (CosObjGetType(theResources) != CosDict) {
        theResources = CosNewDict(theCosDoc, false, 4);
        CosDictPut(thePageDict, AtomResources(), theResources);
    }
    CosObj theProcSet = CosDictGet(theResources, AtomProcSet());
    if (CosObjGetType(theProcSet) != CosArray) {
        theProcSet = CosNewArray(theCosDoc, false, 4);
        CosDictPut(theResources, AtomProcSet(), theProcSet);
    }
    const ASTCount theCount = CosArrayLength(theProcSet);
    for (ASTCount i = 0; i < theCount; ++i) {
        CosObj theEntry = CosArrayGet(theProcSet, i);
        if (CosObjGetType(theEntry) == CosName && CosNameValue(theEntry) == AtomText())
            return;
    }
    CosArrayInsert(theProcSet, 0, CosNewName(theCosDoc, false, AtomText()));
}

TStampFont::TStampFont(CosObj inFontDict, PDDoc inDoc)
    : mFontDict(inFontDict), mDoc(inDoc), mHaveMeasures(false), mWidths{}, mCapHeight(0), mAscent(0), mDescent(0),
      mFoundOnPage(nullptr)
{
}

TStampFont::TStampFont(PDPage inPage, const char* inPostScriptName)
    : mFontDict(CosNewNull()), mDoc(PDPageGetDoc(inPage)), mHaveMeasures(false), mWidths{}, mCapHeight(0), mAscent(0),
      mDescent(0), mFoundOnPage(nullptr)
{
    mFontDict = GetPageFont(inPage, inPostScriptName, &mFoundResourceName);
    if (IsValid())
        mFoundOnPage = inPage;
}

TStampFont::~TStampFont() = default;

bool TStampFont::IsValid() const
{
    return CosObjGetType(mFontDict) == CosDict;
}

TString TStampFont::GetBaseFont() const
{
    if (!IsValid())
        return TString();
    return NameText(CosDictGet(mFontDict, AtomBaseFont()));
}

void TStampFont::GetResourceName(PDPage inPage, TString& outName) const
{
    outName.Assign("");
    if (inPage != nullptr && inPage == mFoundOnPage) {
        outName = mFoundResourceName;
        return;
    }
    const TString theBaseFont = GetBaseFont();
    TPageFontSearch theSearch;
    theSearch.mWantedFontName = theBaseFont.GetText();
    SearchPageFonts(inPage, theSearch);
    if (theSearch.mFound)
        outName = theSearch.mResourceName;
}

void TStampFont::LoadMeasures() const
{
    if (mHaveMeasures)
        return;
    mHaveMeasures = true;
    std::memset(mWidths, 0, sizeof(mWidths));
    mCapHeight = mAscent = mDescent = 0;
    // The host answers for the dictionary itself, so a measure does not walk the
    // document's fonts; a dictionary of another document has no measures here.
    if (!IsValid())
        return;
    bool theIsNew = false;
    TTextFontRun::TMeasures* theKept = TTextFontRun::MeasuresFor(mDoc, mFontDict, theIsNew);
    if (theKept != nullptr && !theIsNew) {
        std::memcpy(mWidths, theKept->mWidths, sizeof(mWidths));
        mCapHeight = theKept->mCapHeight;
        mAscent = theKept->mAscent;
        mDescent = theKept->mDescent;
        return;
    }
    if (CosObjGetDoc(mFontDict) == PDDocGetCosDoc(mDoc)) {
        if (PDFont theFont = PDFontFromCosObj(mFontDict)) {
            PDFontGetWidths(theFont, mWidths);
            PDFontMetrics theMetrics;
            std::memset(&theMetrics, 0, sizeof(theMetrics));
            PDFontGetMetrics(theFont, &theMetrics, sizeof(theMetrics));
            mCapHeight = theMetrics.capHeight;
            mAscent = theMetrics.ascent;
            mDescent = theMetrics.descent;
        }
    }
    if (theKept != nullptr) {
        std::memcpy(theKept->mWidths, mWidths, sizeof(mWidths));
        theKept->mCapHeight = mCapHeight;
        theKept->mAscent = mAscent;
        theKept->mDescent = mDescent;
    }
}

double TStampFont::StringWidth(const char* inBytes, int32_t inLength, int32_t inSize) const
{
    LoadMeasures();
    double theWidth = 0.0;
    for (int32_t i = 0; i < inLength && inBytes[i] != '\0'; ++i)
        theWidth += static_cast<double>(inSize) * mWidths[static_cast<unsigned char>(inBytes[i])] / 1000.0;
    return theWidth;
}

double TStampFont::CapHeight(int32_t inSize) const
{
    LoadMeasures();
    return static_cast<double>(inSize) * mCapHeight / 1000.0;
}

double TStampFont::Ascent(int32_t inSize) const
{
    LoadMeasures();
    return static_cast<double>(inSize) * mAscent / 1000.0;
}

double TStampFont::Descent(int32_t inSize) const
{
    LoadMeasures();
    return static_cast<double>(inSize) * mDescent / 1000.0;
}

double TStampFont::Leading(int32_t inSize) const
{
    LoadMeasures();
    // A font that states no cap height would divide by zero: the em is used instead.
    const double theDivisor = mCapHeight != 0 ? mCapHeight : 1000.0;
    return static_cast<double>(inSize) * (static_cast<double>(mAscent) - mDescent) / theDivisor;
}
