// The check of a page's own content (hostcontentcheck.h): one pass of a small lexer
// over each decoded content stream, looking only at what can leave a reader inside
// something when the stream ends.
#include "host/hostcontentcheck.h"

#include "host/hostinternal.h"
#include "host/hostscratch.h"

#include <qpdf/Pl_String.hh>

#include <algorithm>

namespace orvhost {

namespace {

bool IsWhite(unsigned char inChar)
{
    return inChar == ' ' || inChar == '\n' || inChar == '\r' || inChar == '\t' || inChar == '\f' || inChar == '\0';
}

bool IsDelimiter(unsigned char inChar)
{
    switch (inChar) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

bool IsRegular(unsigned char inChar) { return !IsWhite(inChar) && !IsDelimiter(inChar); }

// What a stream leaves open. Strings, comments and inline images cannot go on into
// the next stream (a page's content may be split between streams only between
// tokens), so each stream must close them itself; arrays and dictionaries are
// counted over the streams in order.
class TContentLexer {
public:
    // The reason the stream is broken, or nullptr.
    const char* Stream(std::string_view inBytes);
    const char* End() const
    {
        if (mOpen.empty()) return nullptr;
        return mOpen.back() == '[' ? "it ends inside an array" : "it ends inside a dictionary";
    }
    bool Balanced() const { return !mRestoredUnsaved && mSaved == 0; }

private:
    void Close(char inOpener)
    {
        // A stray closer is an error a reader reports and passes by: it hides nothing.
        if (!mOpen.empty() && mOpen.back() == inOpener) mOpen.pop_back();
    }
    void Operator(const unsigned char* inWord, size_t inLength)
    {
        if (inLength != 1) return;
        if (inWord[0] == 'q') {
            ++mSaved;
        } else if (inWord[0] == 'Q') {
            if (mSaved == 0)
                mRestoredUnsaved = true;
            else
                --mSaved;
        }
    }
    std::string mOpen;  // the arrays ('[') and dictionaries ('<') open, innermost last
    long mSaved = 0;    // graphics states saved and not yet restored
    bool mRestoredUnsaved = false;
};

const char* TContentLexer::Stream(std::string_view inBytes)
{
    const size_t theSize = inBytes.size();
    const unsigned char* theBytes = reinterpret_cast<const unsigned char*>(inBytes.data());
    size_t i = 0;
    while (i < theSize) {
        const unsigned char theChar = theBytes[i];
        if (IsWhite(theChar)) {
            ++i;
            continue;
        }
        switch (theChar) {
        case '%':
            while (i < theSize && theBytes[i] != '\n' && theBytes[i] != '\r') ++i;
            // The next stream's first line would be read as the rest of the comment.
            if (i == theSize) return "it ends inside a comment";
            break;
        case '(': {
            int theDepth = 0;
            for (; i < theSize; ++i) {
                if (theBytes[i] == '\\') {
                    ++i;
                } else if (theBytes[i] == '(') {
                    ++theDepth;
                } else if (theBytes[i] == ')' && --theDepth == 0) {
                    break;
                }
            }
            if (i >= theSize) return "it ends inside a string";
            ++i;
            break;
        }
        case '<':
            if (i + 1 < theSize && theBytes[i + 1] == '<') {
                mOpen.push_back('<');
                i += 2;
            } else {
                while (i < theSize && theBytes[i] != '>') ++i;
                if (i == theSize) return "it ends inside a hexadecimal string";
                ++i;
            }
            break;
        case '>':
            if (i + 1 < theSize && theBytes[i + 1] == '>') {
                Close('<');
                i += 2;
            } else {
                ++i;
            }
            break;
        case '[':
            mOpen.push_back('[');
            ++i;
            break;
        case ']':
            Close('[');
            ++i;
            break;
        case '/':
            ++i;
            while (i < theSize && IsRegular(theBytes[i])) ++i;
            break;
        default: {
            const size_t theStart = i;
            while (i < theSize && IsRegular(theBytes[i])) ++i;
            if (i == theStart) {
                ++i;  // ')', '{' or '}' on its own
                break;
            }
            // Operators inside arrays and dictionaries are not operators.
            if (mOpen.empty()) Operator(theBytes + theStart, i - theStart);
            if (i - theStart != 2 || theBytes[theStart] != 'I' || theBytes[theStart + 1] != 'D') break;
            // Inline image data: one white-space byte, then bytes up to "EI" standing
            // as a word of its own, or right after the end marker of ASCII data
            // ("...>EI", as the stamper writes its image stamps).
            ++i;
            for (;; ++i) {
                if (i + 2 > theSize) return "it ends inside an inline image";
                if (theBytes[i] == 'E' && theBytes[i + 1] == 'I' && (IsWhite(theBytes[i - 1]) || theBytes[i - 1] == '>') &&
                    (i + 2 == theSize || !IsRegular(theBytes[i + 2]))) {
                    i += 2;
                    break;
                }
            }
            break;
        }
        }
    }
    return nullptr;
}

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
    TContentLexer theLexer;
    for (std::string_view theStream : inStreams) {
        if (const char* theWhy = theLexer.Stream(theStream)) return Finding(theWhy, false);
    }
    return Finding(theLexer.End(), theLexer.Balanced());
}

namespace {

const std::string kContents = "/Contents";
const std::string kFilter = "/Filter";
const std::string kUndoLevel = "/UndoLevel";
const std::string kSaveStreams = "/SaveStreams";
const std::string kSave = "/q";
const std::string kRestore = "/Q";

// The bracketing streams the stamper keeps in a page's SaveStreams.
void StampersBrackets(QPDFObjectHandle inPage, QPDFObjGen& outSave, QPDFObjGen& outRestore)
{
    if (!inPage.hasKey(kSaveStreams)) return;
    QPDFObjectHandle theStreams = inPage.getKey(kSaveStreams);
    if (!theStreams.isDictionary()) return;
    if (theStreams.hasKey(kSave)) outSave = theStreams.getKey(kSave).getObjGen();
    if (theStreams.hasKey(kRestore)) outRestore = theStreams.getKey(kRestore).getObjGen();
}

}  // namespace

THostContentCheck CheckPageContent(QPDFObjectHandle inPage)
{
    QPDFObjGen theSave;
    QPDFObjGen theRestore;
    StampersBrackets(inPage, theSave, theRestore);
    // One buffer for every stream a thread checks: the decoded bytes are copied
    // once, into memory already there.
    thread_local std::string theData;
    Pl_String theSink("content check", nullptr, theData);
    TContentLexer theLexer;
    bool theAllRead = true;
    const char* theWhy = nullptr;
    auto theCheck = [&](QPDFObjectHandle& inStream) {
        // A reader skips what is no stream; it cannot swallow anything.
        if (!inStream.isStream()) return;
        const QPDFObjGen theGen = inStream.getObjGen();
        if (theGen.getObj() != 0 && (theGen == theSave || theGen == theRestore)) return;
        QPDFObjectHandle theDict = inStream.getDict();
        if (theDict.hasKey(kUndoLevel)) return;
        theData.clear();
        bool theAttempted = false;
        // A stream that fails to decode part-way is read by viewers as far as it
        // goes, so that part is what is checked.
        (void)inStream.pipeStreamData(&theSink, &theAttempted, 0, qpdf_dl_generalized, true, false);
        // Bytes still under a filter that cannot be undone here say nothing of the
        // content, nor of its saves and restores.
        if (!theAttempted && theDict.hasKey(kFilter) && !theDict.getKey(kFilter).isNull()) {
            theAllRead = false;
            return;
        }
        theWhy = theLexer.Stream(theData);
    };
    QPDFObjectHandle theContents = inPage.hasKey(kContents) ? inPage.getKey(kContents) : QPDFObjectHandle();
    if (theContents.isStream()) {
        theCheck(theContents);
    } else if (theContents.isArray()) {
        const int theCount = theContents.getArrayNItems();
        for (int i = 0; i < theCount && !theWhy; ++i) {
            QPDFObjectHandle theItem = theContents.getArrayItem(i);
            theCheck(theItem);
        }
    }
    // A page with one very large stream does not keep its size for the rest of the run.
    if (theData.capacity() > (4u << 20)) std::string().swap(theData);
    if (theWhy) return Finding(theWhy, false);
    return Finding(theLexer.End(), theAllRead && theLexer.Balanced());
}

namespace {

// The finding for a page, read on the first ask and kept while the document is open.
const THostContentCheck& PageContentCheck(THostDoc* inDoc, QPDFObjectHandle inPage)
{
    const int theId = inPage.getObjectID();
    auto theFound = inDoc->mContentChecks.find(theId);
    if (theFound != inDoc->mContentChecks.end()) return theFound->second;
    return inDoc->mContentChecks.emplace(theId, CheckPageContent(inPage)).first->second;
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
        auto theFound = theDoc->mContentChecks.find(inPage->mObj.getObjectID());
        if (theFound != theDoc->mContentChecks.end() && !theFound->second.mBroken) return;
        if (!CarriesStamp(inPage->mObj)) return;
        const THostContentCheck& theCheck = PageContentCheck(theDoc, inPage->mObj);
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
        return PageContentCheck(thePage->mDoc, thePage->mObj).mBalanced ? 1 : 0;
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
        return PageContentCheck(theDoc, thePages[static_cast<size_t>(inPageIndex)]);
    } catch (...) {
        throw ASException(CodeOfCurrentException());
    }
}
