// The run-wide embedded font set (see ttextfontrun.h).
#include "stamp/ttextfontrun.h"

#include <algorithm>
#include <vector>

#include "host/sdk/piwrappers.h"
#include "stamp/tembeddedfontset.h"

namespace {

TTextFontRun* gInnermostRun = nullptr;
// Documents whose standard-font text is embedded; a handful at most.
std::vector<PDDoc> gEmbeddingDocs;

}  // namespace

TTextFontRun::TTextFontRun(PDDoc inDoc) : mDoc(inDoc), mOuter(gInnermostRun)
{
    gInnermostRun = this;
}

TTextFontRun::~TTextFontRun()
{
    gInnermostRun = mOuter;
    // The set's own destructor finishes what Finish did not, without raising.
    mFonts.reset();
    mFontLookup.reset();
}

TTextFontRun* TTextFontRun::OwnerFor(PDDoc inDoc)
{
    // The outermost open run of the document owns what the run shares, so a
    // file-level run and the item runs inside it share one.
    TTextFontRun* theOwner = nullptr;
    for (TTextFontRun* theRun = gInnermostRun; theRun != nullptr; theRun = theRun->mOuter) {
        if (theRun->mDoc == inDoc)
            theOwner = theRun;
    }
    return theOwner;
}

std::shared_ptr<void>* TTextFontRun::FontLookupFor(PDDoc inDoc)
{
    TTextFontRun* theOwner = OwnerFor(inDoc);
    return theOwner == nullptr ? nullptr : &theOwner->mFontLookup;
}

void TTextFontRun::Finish()
{
    if (mFonts != nullptr)
        mFonts->Finish();
}

bool TTextFontRun::IsOpen(PDDoc inDoc)
{
    for (TTextFontRun* theRun = gInnermostRun; theRun != nullptr; theRun = theRun->mOuter) {
        if (theRun->mDoc == inDoc)
            return true;
    }
    return false;
}

TEmbeddedFontSet* TTextFontRun::FontsFor(PDDoc inDoc)
{
    TTextFontRun* theOwner = OwnerFor(inDoc);
    if (theOwner == nullptr)
        return nullptr;
    if (theOwner->mFonts == nullptr)
        theOwner->mFonts = std::make_unique<TEmbeddedFontSet>(inDoc);
    return theOwner->mFonts.get();
}

TTextFontRun::TMeasures* TTextFontRun::MeasuresFor(PDDoc inDoc, CosObj inFontDict, bool& outIsNew)
{
    outIsNew = false;
    TTextFontRun* theOwner = OwnerFor(inDoc);
    if (theOwner == nullptr)
        return nullptr;
    for (auto& theEntry : theOwner->mMeasures) {
        if (CosObjEqual(theEntry.first, inFontDict))
            return theEntry.second.get();
    }
    outIsNew = true;
    theOwner->mMeasures.emplace_back(inFontDict, std::make_unique<TMeasures>());
    return theOwner->mMeasures.back().second.get();
}

void SetEmbedStandardFonts(PDDoc inDoc, bool inEmbed)
{
    const auto theAt = std::find(gEmbeddingDocs.begin(), gEmbeddingDocs.end(), inDoc);
    if (inEmbed && theAt == gEmbeddingDocs.end())
        gEmbeddingDocs.push_back(inDoc);
    else if (!inEmbed && theAt != gEmbeddingDocs.end())
        gEmbeddingDocs.erase(theAt);
}

bool EmbedsStandardFonts(PDDoc inDoc)
{
    return std::find(gEmbeddingDocs.begin(), gEmbeddingDocs.end(), inDoc) != gEmbeddingDocs.end();
}
