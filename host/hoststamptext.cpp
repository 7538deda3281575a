// The page's own text for a stamping run's report (hoststampinternal.h): poppler
// reads the file the document came from (the open document already has the
// stamps), on a thread of its own so that the run does not wait for it. poppler's
// boxes are in points on the page as shown, from the top left of its crop box: the
// space of the records' view outlines. poppler sits in a module of its own
// (host/pagetext), loaded here on first need.
#include "host/hoststampinternal.h"

#include "host/loader.h"
#include "host/pagetext/orvpagetext.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace orvhost {

namespace {

struct TChar {
    float mLeft, mTop, mRight, mBottom;
};

// Whether a point lies inside a convex outline given by its four corners in order.
bool InsideQuad(const double inQuad[8], double inX, double inY)
{
    int theSign = 0;
    for (int i = 0; i < 4; ++i) {
        const double x0 = inQuad[2 * i], y0 = inQuad[2 * i + 1];
        const double x1 = inQuad[(2 * i + 2) % 8], y1 = inQuad[(2 * i + 3) % 8];
        const double theCross = (x1 - x0) * (inY - y0) - (y1 - y0) * (inX - x0);
        const int theSide = theCross > 0 ? 1 : (theCross < 0 ? -1 : 0);
        if (theSide == 0) continue;
        if (theSign == 0)
            theSign = theSide;
        else if (theSide != theSign)
            return false;
    }
    return true;
}

// The page-text module, loaded once; null (said once on standard error) when it
// cannot be, and the overlays are then not compared with the pages' text.
const OrvPageTextApi* PageTextApi()
{
    static const OrvPageTextApi* sApi = [] () -> const OrvPageTextApi* {
        const std::string thePath = HostLibraryFolder() + "/" + kOrvPageTextModuleName;
        void* theModule = dlopen(thePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* theWhy = theModule ? nullptr : dlerror();
        using TEntry = const OrvPageTextApi* (*)();
        auto theEntry = theModule ? reinterpret_cast<TEntry>(dlsym(theModule, kOrvPageTextEntryName)) : nullptr;
        const OrvPageTextApi* theApi = theEntry ? theEntry() : nullptr;
        if (theApi == nullptr || theApi->mVersion != kOrvPageTextVersion) {
            std::fprintf(stderr, "orvelle: %s: the page-text reader cannot be loaded (%s); stamps are not compared with the pages' text\n",
                         thePath.c_str(), theWhy ? theWhy : "no usable entry");
            return nullptr;
        }
        // poppler's complaints about a damaged file are not the user's business here.
        theApi->mQuiet();
        return theApi;
    }();
    return sApi;
}

// Closes a module document under the lock (see gPopplerLife).
struct TPageTextDocClose {
    void operator()(OrvPageTextDoc* inDoc) const;
};
using TPageTextDocPtr = std::unique_ptr<OrvPageTextDoc, TPageTextDocClose>;

// Readers at most: each holds the file open and its pages' characters.
constexpr size_t kMaxReaders = 3;

// poppler keeps process-wide state that it sets up and counts without a lock: its
// global parameters (made with the first document, freed with the last) and its sRGB
// colour profile (made by the first page read). Readers on several threads raced on
// both (the sanitizer build saw a profile lost). So documents are opened and closed
// under this lock, and a one-page document is read and held before the readers start.
std::mutex gPopplerLife;

// One empty page, built with its true offsets so that poppler reads it as it is.
std::string OneEmptyPagePdf()
{
    const char* const theObjects[] = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>",
    };
    std::string thePdf = "%PDF-1.4\n";
    std::vector<size_t> theOffsets;
    for (size_t i = 0; i < 3; ++i) {
        theOffsets.push_back(thePdf.size());
        thePdf += std::to_string(i + 1) + " 0 obj\n" + theObjects[i] + "\nendobj\n";
    }
    const size_t theXref = thePdf.size();
    thePdf += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t theOffset : theOffsets) {
        char theLine[32];
        std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theOffset);
        thePdf += theLine;
    }
    thePdf += "trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n" + std::to_string(theXref) + "\n%%EOF\n";
    return thePdf;
}

void TPageTextDocClose::operator()(OrvPageTextDoc* inDoc) const
{
    std::lock_guard<std::mutex> theLock(gPopplerLife);
    PageTextApi()->mClose(inDoc);
}

void CollectChar(void* inChars, float inLeft, float inTop, float inRight, float inBottom)
{
    static_cast<std::vector<TChar>*>(inChars)->push_back(TChar{inLeft, inTop, inRight, inBottom});
}

}  // namespace

struct TPageTextReader::TWarm {
    TPageTextDocPtr mDocument;
};

TPageTextReader::TPageTextReader(std::string inPath) : mPath(std::move(inPath))
{
    // The run itself keeps one core busy; poppler reads a page about as fast as the
    // run stamps one, so a few readers keep up without taking the machine.
    const unsigned theCores = std::max(2u, std::thread::hardware_concurrency());
    const size_t theCount = std::min<size_t>(kMaxReaders, theCores - 1);
    const OrvPageTextApi* theApi = PageTextApi();
    if (theApi != nullptr) {
        std::lock_guard<std::mutex> theLock(gPopplerLife);
        const std::string thePdf = OneEmptyPagePdf();
        mWarm = std::make_unique<TWarm>();
        mWarm->mDocument.reset(theApi->mOpenData(thePdf.data(), thePdf.size()));
        std::vector<TChar> theChars;
        if (mWarm->mDocument) theApi->mPageChars(mWarm->mDocument.get(), 0, &CollectChar, &theChars);
    }
    for (size_t i = 0; i < theCount; ++i) {
        mReaders.push_back(std::make_unique<TReader>());
        TReader& theReader = *mReaders.back();
        theReader.mThread = std::thread([this, &theReader] { Work(theReader); });
    }
}

TPageTextReader::~TPageTextReader()
{
    Stop();
    mWarm.reset();  // closes under the lock
}

void TPageTextReader::Stop()
{
    for (auto& theReader : mReaders) {
        {
            std::lock_guard<std::mutex> theLock(theReader->mMutex);
            theReader->mDone = true;
        }
        theReader->mWake.notify_all();
    }
    for (auto& theReader : mReaders)
        if (theReader->mThread.joinable()) theReader->mThread.join();
}

void TPageTextReader::Ask(const TTextQuery& inQuery)
{
    TReader& theReader = *mReaders[static_cast<size_t>(inQuery.mPage) % mReaders.size()];
    {
        std::lock_guard<std::mutex> theLock(theReader.mMutex);
        theReader.mQueries.push_back(inQuery);
    }
    theReader.mWake.notify_one();
}

bool TPageTextReader::Finish(std::vector<TTextHit>& outHits)
{
    Stop();
    bool theReadable = true;
    outHits.clear();
    for (auto& theReader : mReaders) {
        outHits.insert(outHits.end(), theReader->mHits.begin(), theReader->mHits.end());
        theReader->mHits.clear();
        theReadable = theReadable && theReader->mReadable;
    }
    std::sort(outHits.begin(), outHits.end(),
              [](const TTextHit& inA, const TTextHit& inB) { return inA.mRecord < inB.mRecord; });
    return theReadable;
}

void TPageTextReader::Work(TReader& ioReader)
{
    const OrvPageTextApi* const theApi = PageTextApi();
    TPageTextDocPtr theDocument;
    bool theOpened = false;
    // Each page's characters, read on first need: items of one file come one after
    // the other over the same pages.
    std::unordered_map<int32_t, std::vector<TChar>> thePages;
    for (;;) {
        TTextQuery theQuery;
        {
            std::unique_lock<std::mutex> theLock(ioReader.mMutex);
            ioReader.mWake.wait(theLock, [&ioReader] { return ioReader.mDone || !ioReader.mQueries.empty(); });
            if (ioReader.mQueries.empty()) return;
            theQuery = ioReader.mQueries.front();
            ioReader.mQueries.pop_front();
        }
        if (!theOpened) {
            theOpened = true;
            if (theApi != nullptr) {
                std::lock_guard<std::mutex> theLock(gPopplerLife);
                theDocument.reset(theApi->mOpenFile(mPath.c_str()));
            }
            if (!theDocument) {
                std::lock_guard<std::mutex> theLock(ioReader.mMutex);
                ioReader.mReadable = false;
            }
        }
        if (!theDocument || theQuery.mPage >= theApi->mPageCount(theDocument.get())) continue;
        auto thePage = thePages.find(theQuery.mPage);
        if (thePage == thePages.end()) {
            std::vector<TChar> theChars;
            theApi->mPageChars(theDocument.get(), theQuery.mPage, &CollectChar, &theChars);
            thePage = thePages.emplace(theQuery.mPage, std::move(theChars)).first;
        }
        TTextHit theHit;
        theHit.mRecord = theQuery.mRecord;
        for (const TChar& theChar : thePage->second) {
            const double x = (theChar.mLeft + theChar.mRight) / 2.0;
            const double y = (theChar.mTop + theChar.mBottom) / 2.0;
            if (!InsideQuad(theQuery.mViewQuad, x, y)) continue;
            // The area in view space: y down, so the upper edge is the smaller value.
            if (theHit.mCount == 0) {
                theHit.mViewArea = THostRect{theChar.mLeft, theChar.mTop, theChar.mRight, theChar.mBottom};
            } else {
                theHit.mViewArea.mLeft = std::min<double>(theHit.mViewArea.mLeft, theChar.mLeft);
                theHit.mViewArea.mBottom = std::min<double>(theHit.mViewArea.mBottom, theChar.mTop);
                theHit.mViewArea.mRight = std::max<double>(theHit.mViewArea.mRight, theChar.mRight);
                theHit.mViewArea.mTop = std::max<double>(theHit.mViewArea.mTop, theChar.mBottom);
            }
            ++theHit.mCount;
        }
        if (theHit.mCount > 0) {
            std::lock_guard<std::mutex> theLock(ioReader.mMutex);
            ioReader.mHits.push_back(theHit);
        }
    }
}

}  // namespace orvhost
