// The check of a page's own content (hostcontentcheck.h): one pass of the content
// lexer (hostcontentlexer.h) over each decoded content stream, looking only at what
// can leave a reader inside something when the stream ends.
#include "host/hostcontentcheck.h"

#include "host/hostcontentlexer.h"

#include "host/hostinternal.h"
#include "host/hostscratch.h"

#include <qpdf/Pl_String.hh>

#include <algorithm>

namespace orvhost {

const char* TContentBalance::Why(TContentEnd inEnd)
{
    switch (inEnd) {
    case TContentEnd::kClean: return nullptr;
    case TContentEnd::kComment: return "it ends inside a comment";
    case TContentEnd::kString: return "it ends inside a string";
    case TContentEnd::kHexString: return "it ends inside a hexadecimal string";
    case TContentEnd::kInlineImage: return "it ends inside an inline image";
    }
    return nullptr;
}

namespace {

THostContentCheck Finding(const char* inWhy, bool inBalanced)
{
    THostContentCheck theCheck;
    if (inWhy) {
        theCheck.mBroken = true;
        theCheck.mWhy = inWhy;
    }
    theCheck.mBalanced = !inWhy && inBalanced;
    return theCheck;
}

}  // namespace

THostContentCheck CheckContentStreams(const std::vector<std::string_view>& inStreams)
{
    TContentBalance theBalance;
    for (std::string_view theStream : inStreams) {
        if (const char* theWhy = TContentBalance::Why(LexContent(theStream, theBalance))) return Finding(theWhy, false);
    }
    return Finding(theBalance.End(), theBalance.Balanced());
}

namespace {

const std::string kContents = "/Contents";
const std::string kFilter = "/Filter";
const std::string kUndoLevel = "/UndoLevel";
const std::string kSaveStreams = "/SaveStreams";
const std::string kSave = "/q";
const std::string kRestore = "/Q";

}  // namespace

TPageContentCheck::TPageContentCheck(QPDFObjectHandle inPage)
{
    // The bracketing streams the stamper keeps in a page's SaveStreams.
    if (!inPage.isDictionary() || !inPage.hasKey(kSaveStreams)) return;
    QPDFObjectHandle theStreams = inPage.getKey(kSaveStreams);
    if (!theStreams.isDictionary()) return;
    if (theStreams.hasKey(kSave)) mSave = theStreams.getKey(kSave).getObjGen();
    if (theStreams.hasKey(kRestore)) mRestore = theStreams.getKey(kRestore).getObjGen();
}

bool TPageContentCheck::Brackets(const QPDFObjectHandle& inStream) const
{
    const QPDFObjGen theGen = inStream.getObjGen();
    return theGen.getObj() != 0 && (theGen == mSave || theGen == mRestore);
}

bool TPageContentCheck::Wants(const QPDFObjectHandle& inStream, bool inMarked) const
{
    return mWhy == nullptr && !inMarked && !Brackets(inStream);
}

bool TPageContentCheck::Marked(QPDFObjectHandle& inDict) { return inDict.hasKey(kUndoLevel); }

bool TPageContentCheck::Decoded(bool inAttempted, QPDFObjectHandle& inDict)
{
    if (!inAttempted && inDict.hasKey(kFilter) && !inDict.getKey(kFilter).isNull()) {
        mAllRead = false;
        return false;
    }
    return true;
}

THostContentCheck TPageContentCheck::Result() const
{
    if (mWhy != nullptr) return Finding(mWhy, false);
    return Finding(mBalance.End(), mAllRead && mBalance.Balanced());
}

THostContentCheck CheckPageContent(QPDFObjectHandle inPage)
{
    TPageContentCheck theCheck(inPage);
    // One buffer for every stream a thread checks: the decoded bytes are copied
    // once, into memory already there.
    thread_local std::string theData;
    Pl_String theSink("content check", nullptr, theData);
    auto theRead = [&](QPDFObjectHandle& inStream) {
        // A reader skips what is no stream; it cannot swallow anything.
        if (!inStream.isStream()) return;
        // (The brackets first: asking for the mark costs more.)
        if (!theCheck.Wants(inStream, false)) return;
        QPDFObjectHandle theDict = inStream.getDict();
        if (TPageContentCheck::Marked(theDict)) return;
        theData.clear();
        bool theAttempted = false;
        // A stream that fails to decode part-way is read by viewers as far as it
        // goes, so that part is what is checked.
        (void)inStream.pipeStreamData(&theSink, &theAttempted, 0, qpdf_dl_generalized, true, false);
        if (theCheck.Decoded(theAttempted, theDict)) theCheck.Ended(LexContent(theData, theCheck.Balance()));
    };
    QPDFObjectHandle theContents = inPage.hasKey(kContents) ? inPage.getKey(kContents) : QPDFObjectHandle();
    if (theContents.isStream()) {
        theRead(theContents);
    } else if (theContents.isArray()) {
        const int theCount = theContents.getArrayNItems();
        for (int i = 0; i < theCount; ++i) {
            QPDFObjectHandle theItem = theContents.getArrayItem(i);
            theRead(theItem);
        }
    }
    // A page with one very large stream does not keep its size for the rest of the run.
    if (theData.capacity() > (4u << 20)) std::string().swap(theData);
    return theCheck.Result();
}

namespace {

// The finding for a page (index from 0), read on the first ask and kept while the
// document is open. A reported run reads it in the pass that reads what the report
// needs of the page's content.
const THostContentCheck& PageContentCheck(THostDoc* inDoc, QPDFObjectHandle inPage, int inIndex)
{
    const int theId = inPage.getObjectID();
    if (const THostContentCheck* theFound = inDoc->mContentChecks.Find(theId)) return *theFound;
    THostContentCheck theCheck;
    if (!ReadReportedPageContent(inDoc, inIndex, inPage, theCheck)) theCheck = CheckPageContent(inPage);
    return inDoc->mContentChecks.Put(theId, std::move(theCheck));
}

}  // namespace

namespace {

// The mark the stamper puts on each stream of its last run; a page whose content
// carries none is being undone or changed otherwise, not stamped.
bool CarriesStamp(QPDFObjectHandle inPage)
{
    QPDFObjectHandle theContents = inPage.getKey("/Contents");
    if (!theContents.isArray()) return false;
    const int theCount = theContents.getArrayNItems();
    for (int i = 0; i < theCount; ++i) {
        QPDFObjectHandle theItem = theContents.getArrayItem(i);
        if (theItem.isStream() && theItem.getDict().hasKey("/UndoLevel")) return true;
    }
    return false;
}

// "1, 3-5, 9": the pages (indices from 0) as numbers from 1, runs joined.
std::string PageList(const std::vector<int>& inIndices, size_t& outShown)
{
    constexpr size_t kMostRuns = 20;
    std::string theText;
    size_t theRuns = 0;
    outShown = 0;
    for (size_t i = 0; i < inIndices.size() && theRuns < kMostRuns; ++theRuns) {
        size_t theLast = i;
        while (theLast + 1 < inIndices.size() && inIndices[theLast + 1] == inIndices[theLast] + 1) ++theLast;
        if (!theText.empty()) theText += ", ";
        theText += std::to_string(inIndices[i] + 1);
        if (theLast > i) theText += "-" + std::to_string(inIndices[theLast] + 1);
        outShown += theLast - i + 1;
        i = theLast + 1;
    }
    return theText;
}

std::string BrokenPagesNote(const THostDoc& inDoc)
{
    // The reasons in the order of the first page each holds.
    std::vector<std::pair<std::string, std::vector<int>>> theGroups;
    std::vector<int> theAll;
    for (const auto& theEntry : inDoc.mBrokenStamped) {
        const int theIndex = theEntry.first;
        const std::string& theWhy = theEntry.second;
        theAll.push_back(theIndex);
        auto theGroup = std::find_if(theGroups.begin(), theGroups.end(),
                                     [&](const auto& inGroup) { return inGroup.first == theWhy; });
        if (theGroup == theGroups.end()) {
            theGroups.push_back({theWhy, {}});
            theGroup = theGroups.end() - 1;
        }
        theGroup->second.push_back(theIndex);
    }
    const bool theOne = theAll.size() == 1;
    size_t theShown = 0;
    std::string theText = (theOne ? "the content of page " : "the content of pages ") + PageList(theAll, theShown);
    if (theShown < theAll.size()) theText += " and " + std::to_string(theAll.size() - theShown) + " more";
    theText += " is broken (";
    if (theGroups.size() == 1) {
        theText += theGroups.front().first;
    } else {
        for (size_t i = 0; i < theGroups.size(); ++i) {
            size_t theGroupShown = 0;
            std::string theList = PageList(theGroups[i].second, theGroupShown);
            if (theGroupShown < theGroups[i].second.size()) theList += " and more";
            if (i > 0) theText += "; ";
            theText += (theGroups[i].second.size() == 1 ? "page " : "pages ") + theList + ": " + theGroups[i].first;
        }
    }
    theText += theOne ? "): viewers that read a page's content as one stream will not show the stamp on it; "
                        "its content was left as it is."
                      : "): viewers that read a page's content as one stream will not show the stamp on them; "
                        "their content was left as it is.";
    const std::string& theName = inDoc.mOpenedAs.empty() ? inDoc.mPath : inDoc.mOpenedAs;
    return theName.empty() ? theText : theName + ": " + theText;
}

}  // namespace

void NoteStampedPage(THostPage* inPage)
{
    THostDoc* theDoc = inPage->mDoc;
    try {
        const THostContentCheck* theFound = theDoc->mContentChecks.Find(inPage->mObj.getObjectID());
        if (theFound && !theFound->mBroken) return;
        if (!CarriesStamp(inPage->mObj)) return;
        const THostContentCheck& theCheck = PageContentCheck(theDoc, inPage->mObj, inPage->mIndex);
        if (theCheck.mBroken) theDoc->mBrokenStamped[inPage->mIndex] = theCheck.mWhy;
    } catch (const std::exception&) {
        // The check only informs: a page it cannot read is stamped all the same.
    }
}

void SayBrokenStampedPages(bool inSay)
{
    for (THostDoc* theDoc : gDocs.All()) {
        if (theDoc->mBrokenStamped.empty()) continue;
        // A copy in memory (a preview) is never written: whoever stamped it reports.
        if (inSay && !HostIsScratchCopy(reinterpret_cast<PDDoc>(theDoc))) {
            const std::string theNote = BrokenPagesNote(*theDoc);
            theDoc->mBrokenStamped.clear();
            Impl_AVAlert(ALERT_NOTE, theNote.c_str(), "OK", nullptr, nullptr, false);
        }
        theDoc->mBrokenStamped.clear();
    }
}

}  // namespace orvhost

using namespace orvhost;

THostContentCheck HostCheckContentStreams(const std::vector<std::string_view>& inStreams)
{
    return CheckContentStreams(inStreams);
}

ASBool Impl_PDPageContentIsBalanced(PDPage inPage)
{
    THostPage* thePage = CheckPage(inPage);
    try {
        return PageContentCheck(thePage->mDoc, thePage->mObj, thePage->mIndex).mBalanced ? 1 : 0;
    } catch (const std::exception&) {
        // A page that cannot be read is not known to be balanced.
        return false;
    }
}

THostContentCheck HostCheckPageContent(PDDoc inDoc, ASInt32 inPageIndex)
{
    try {
        THostDoc* theDoc = CheckDoc(inDoc);
        const std::vector<QPDFObjectHandle>& thePages = theDoc->mQPDF->getAllPages();
        if (inPageIndex < 0 || static_cast<size_t>(inPageIndex) >= thePages.size()) Raise(kErrNoSuchPage);
        return PageContentCheck(theDoc, thePages[static_cast<size_t>(inPageIndex)], inPageIndex);
    } catch (...) {
        throw ASException(CodeOfCurrentException());
    }
}
