// Printing a dry run's report (dryrunreport.h).
#include "apps/orvelle/dryrunreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/clirun.h"

namespace {

// ---- the runs of pages with the same outcome ----

// What makes two pages of an item the same outcome. Made for every record, so it
// points at the record's font name and keeps the findings' kinds as numbers.
struct TOutcomeKey {
    // Borrowed from the record, so the report must outlive each key. operator== dereferences it
    // without a check, so a key has to be filled before it is compared.
    const std::string* mFontName = nullptr;
    THostStampFont mFont = THostStampFont::kNone;
    // Left, bottom, right and top in tenths of a unit, as Tenths() rounds them. They stay zero
    // when nothing was drawn, so two pages without a box do not differ here.
    long long mBox[4] = {};
    long long mViewBox[4] = {};
    int32_t mRotation = 0;
    // Kept apart from the numbers because a page with nothing drawn also has zeros in mBox;
    // without this flag it would equal a page whose box rounds to zero.
    bool mHasBox = false;
    std::vector<int> mFindings;  // kind, and for an outside box whether wholly: sorted, unique
    bool operator==(const TOutcomeKey& inOther) const
    {
        return *mFontName == *inOther.mFontName && mFont == inOther.mFont && std::equal(mBox, mBox + 4, inOther.mBox) &&
               std::equal(mViewBox, mViewBox + 4, inOther.mViewBox) && mRotation == inOther.mRotation &&
               mHasBox == inOther.mHasBox && mFindings == inOther.mFindings;
    }
};

// Doubling the kind leaves the lowest bit free for the wholly flag, so no two kinds share a code.
// A kind numbered 3 gives 6, or 7 when it is kOutsideBox and wholly outside. For other kinds
// mWholly is ignored and does not split a run.
int FindingCode(const THostFinding& inFinding)
{
    return static_cast<int>(inFinding.mKind) * 2 + (inFinding.mKind == THostFindingKind::kOutsideBox && inFinding.mWholly);
}

// One run of an item's records with equal keys. The pointers lead into the report, which must stay
// unchanged while groups are in use. Item and page numbers count from 0 here; the printing code
// adds 1.
struct TGroup {
    int32_t mItem = 0;
    std::string mName;
    int32_t mFirstPage = 0;
    int32_t mLastPage = 0;
    // Counts records, not the span from mFirstPage to mLastPage: a run over pages 0, 2 and 4 with
    // the same outcome has a span of 5 and a count of 3.
    int64_t mCount = 0;
    const THostStampRecord* mFirst = nullptr;
    // Equal to mFirst while the group holds a single record, which Text() uses to print one text
    // instead of two.
    const THostStampRecord* mLast = nullptr;
    TOutcomeKey mKey;
    // The findings of its pages, by kind: the first one's text, their pages, the sum of counts.
    struct TSum {
        const THostFinding* mFirst = nullptr;
        int64_t mPages = 0;
        int64_t mCount = 0;
    };
    // Keyed by FindingKey(), so the findings of a group come out in the alphabetical order of
    // their kind names, not in the order they were found.
    std::map<std::string, TSum> mFindings;
};

// Rounding keeps tiny differences in placement from splitting a run: 72.01 and 72.04 both become
// 720, while 72.06 becomes 721. Halves round away from zero.
long long Tenths(double inValue)
{
    return std::llround(inValue * 10.0);
}

// The readable counterpart of FindingCode(): it separates wholly from partly outside boxes in the
// same way. The two have to draw the same distinctions, or a group's sums would no longer match
// what made its pages equal.
std::string FindingKey(const THostFinding& inFinding)
{
    std::string theKey = HostFindingKindName(inFinding.mKind);
    if (inFinding.mKind == THostFindingKind::kOutsideBox)
        theKey += inFinding.mWholly ? " (wholly)" : " (partly)";
    return theKey;
}

// The findings of a document by item and page; a page finding of no item (broken
// content) belongs to every item on that page.
using TFindingIndex = std::map<std::pair<int32_t, int32_t>, std::vector<const THostFinding*>>;

// Splits the records by item, puts each item's records in page order and extends the last group
// while the key stays the same. Only neighbours are compared, so outcomes A, A, B, A on four pages
// give three groups, not two. The result points into inReport, both for records and for findings.
std::vector<TGroup> GroupStamps(const THostStampReport& inReport, const TFindingIndex& inIndex)
{
    // An ordered map, so the groups come out by ascending item whatever the order of the records
    // in the report.
    std::map<int32_t, std::vector<const THostStampRecord*>> theByItem;
    for (const THostStampRecord& theRecord : inReport.mStamps)
        theByItem[theRecord.mItem].push_back(&theRecord);
    std::vector<TGroup> theGroups;
    for (auto& [theItem, theRecords] : theByItem) {
        const auto theByPage = [](const THostStampRecord* inA, const THostStampRecord* inB) { return inA->mPage < inB->mPage; };
        // A run goes through an item's pages in order: most lists are sorted already.
        if (!std::is_sorted(theRecords.begin(), theRecords.end(), theByPage))
            std::stable_sort(theRecords.begin(), theRecords.end(), theByPage);
        // Kept across the loop so that several records on one page need one lookup. The end
        // iterator means no page has been found yet.
        auto thePage = inReport.mPages.end();
        const THostStampRecord* thePrevious = nullptr;
        // The unrounded box of the record before, compared exactly; its rounded form is in
        // thePreviousKey, of which only the two box arrays are ever filled.
        double thePreviousBox[4] = {}, thePreviousView[4] = {};
        TOutcomeKey thePreviousKey;
        for (const THostStampRecord* theRecord : theRecords) {
            std::vector<const THostFinding*> theFindings;
            // The item's own findings on this page come first, then those filed under item -1, so
            // the first text kept for a kind prefers the item's own.
            for (std::pair<int32_t, int32_t> theWhere : {std::make_pair(theItem, theRecord->mPage),
                                                         std::make_pair(-1, theRecord->mPage)}) {
                auto theIt = inIndex.find(theWhere);
                if (theIt != inIndex.end())
                    theFindings.insert(theFindings.end(), theIt->second.begin(), theIt->second.end());
            }
            TOutcomeKey theKey;
            theKey.mFontName = &theRecord->mFontName;
            theKey.mFont = theRecord->mFont;
            theKey.mHasBox = theRecord->mHasBox;
            const double theBox[4] = {theRecord->mBox.mLeft, theRecord->mBox.mBottom, theRecord->mBox.mRight,
                                      theRecord->mBox.mTop};
            const double theView[4] = {theRecord->mViewBox.mLeft, theRecord->mViewBox.mBottom,
                                       theRecord->mViewBox.mRight, theRecord->mViewBox.mTop};
            // Both records need a box, since the one before may have had nothing drawn and left
            // zeros. Exact equality is enough: a miss merely means the tenths are computed again.
            if (theRecord->mHasBox && thePrevious != nullptr && thePrevious->mHasBox &&
                std::equal(theBox, theBox + 4, thePreviousBox) && std::equal(theView, theView + 4, thePreviousView)) {
                // The same box as the page before (most pages of a run): the same tenths.
                std::copy(thePreviousKey.mBox, thePreviousKey.mBox + 4, theKey.mBox);
                std::copy(thePreviousKey.mViewBox, thePreviousKey.mViewBox + 4, theKey.mViewBox);
            } else {
                // The test of mHasBox sits in the loop condition, so without a box no element is
                // written and the zeros remain.
                for (int i = 0; i < 4 && theRecord->mHasBox; ++i) {
                    theKey.mBox[i] = Tenths(theBox[i]);
                    theKey.mViewBox[i] = Tenths(theView[i]);
                }
            }
            // The state for the next record is updated on both branches, so a record without a box
            // also replaces the one before it and the shortcut is not taken across the gap.
            thePrevious = theRecord;
            std::copy(theBox, theBox + 4, thePreviousBox);
            std::copy(theView, theView + 4, thePreviousView);
            std::copy(theKey.mBox, theKey.mBox + 4, thePreviousKey.mBox);
            std::copy(theKey.mViewBox, theKey.mViewBox + 4, thePreviousKey.mViewBox);
            // Searches again when the page changes or the last search failed. A page without
            // geometry leaves the rotation at 0.
            if (thePage == inReport.mPages.end() || thePage->first != theRecord->mPage)
                thePage = inReport.mPages.find(theRecord->mPage);
            if (thePage != inReport.mPages.end())
                theKey.mRotation = thePage->second.mRotation;
            for (const THostFinding* theFinding : theFindings)
                theKey.mFindings.push_back(FindingCode(*theFinding));
            // Sorting and dropping repeats makes the comparison depend on which findings occur,
            // not on their order or number: codes 7, 2, 7 and codes 2, 7 are the same outcome.
            std::sort(theKey.mFindings.begin(), theKey.mFindings.end());
            theKey.mFindings.erase(std::unique(theKey.mFindings.begin(), theKey.mFindings.end()), theKey.mFindings.end());
            // The item has to be tested besides the key, because the last group may belong to the
            // item before, and two items can have identical outcomes on their pages.
            if (theGroups.empty() || theGroups.back().mItem != theItem || !(theGroups.back().mKey == theKey)) {
                TGroup theGroup;
                theGroup.mItem = theItem;
                theGroup.mName = theRecord->mItemName;
                theGroup.mFirstPage = theRecord->mPage;
                theGroup.mFirst = theRecord;
                theGroup.mKey = theKey;
                theGroups.push_back(std::move(theGroup));
            }
            // Taken after the possible push_back, which may move the groups in memory; a reference
            // taken earlier could dangle. A new group also passes through here, which sets its
            // last page and raises its count from 0 to 1.
            TGroup& theGroup = theGroups.back();
            theGroup.mLastPage = theRecord->mPage;
            theGroup.mLast = theRecord;
            ++theGroup.mCount;
            for (const THostFinding* theFinding : theFindings) {
                TGroup::TSum& theSum = theGroup.mFindings[FindingKey(*theFinding)];
                // A new map entry starts with a null mFirst, so the first finding met in page
                // order supplies the text and later ones add to the sums.
                if (theSum.mFirst == nullptr)
                    theSum.mFirst = theFinding;
                ++theSum.mPages;
                theSum.mCount += theFinding->mCount;
            }
        }
    }
    return theGroups;
}

// Holds pointers to the elements of inReport.mFindings, so adding to that vector while the index
// is in use would leave them dangling. Within one item and page the report's order is kept.
TFindingIndex IndexFindings(const THostStampReport& inReport)
{
    TFindingIndex theIndex;
    for (const THostFinding& theFinding : inReport.mFindings)
        theIndex[{theFinding.mItem, theFinding.mPage}].push_back(&theFinding);
    return theIndex;
}

// ---- text ----

// 4000 -> "4,000": pages as the user counts them.
std::string Thousands(long long inValue)
{
    std::string theDigits = std::to_string(inValue < 0 ? -inValue : inValue);
    std::string theOut;
    for (size_t i = 0; i < theDigits.size(); ++i) {
        // A comma goes in where the number of digits still to come is a multiple of three. For
        // 4000 that is at i = 1, with three digits left; i > 0 keeps 100000 from starting with a
        // comma.
        if (i > 0 && (theDigits.size() - i) % 3 == 0)
            theOut += ',';
        theOut += theDigits[i];
    }
    return (inValue < 0 ? "-" : "") + theOut;
}

// Takes indexes from 0 and prints pages from 1: 0 to 3999 with a count of 4000 gives "pages
// 1–4,000". With a count of 3990 it adds "(3,990 of them)", telling the reader that the run has
// gaps. Adding 1LL does the sum in a wider type than the index.
std::string PagesText(int32_t inFirst, int32_t inLast, int64_t inCount)
{
    if (inFirst == inLast)
        return "page " + Thousands(inFirst + 1LL);
    std::string theText = "pages " + Thousands(inFirst + 1LL) + "\u2013" + Thousands(inLast + 1LL);
    if (inCount != static_cast<int64_t>(inLast) - inFirst + 1)
        theText += " (" + Thousands(inCount) + " of them)";
    return theText;
}

// Two decimals with trailing zeros removed: 72.50 gives "72.5" and 72.00 gives "72". The zeros of
// 100.00 are stripped no further than the point, so the whole part stays intact. A value such as
// -0.001 prints as "-0.00", shrinks to "-0" and is returned as "0".
std::string Number(double inValue)
{
    char theText[32];
    std::snprintf(theText, sizeof theText, "%.2f", inValue);
    std::string theOut = theText;
    while (!theOut.empty() && theOut.back() == '0')
        theOut.pop_back();
    if (!theOut.empty() && theOut.back() == '.')
        theOut.pop_back();
    return theOut == "-0" ? "0" : theOut;
}

std::string BoxText(const THostRect& inBox)
{
    return "[" + Number(inBox.mLeft) + " " + Number(inBox.mBottom) + " " + Number(inBox.mRight) + " " +
           Number(inBox.mTop) + "]";
}

std::string ItemTitle(int32_t inItem, const std::string& inName)
{
    return "item " + std::to_string(inItem + 1) + (inName.empty() ? std::string() : " \"" + inName + "\"");
}

// A line with nothing to fill in; the hardened package build refuses a format
// without arguments.
void Append(std::string& ioOut, const char* inText) { ioOut += inText; }

// printf into a string.
template <typename... TArgs>
void Append(std::string& ioOut, const char* inFormat, TArgs... inArgs)
{
    // The first call only measures, the second writes. The buffer has one byte more for the
    // terminating null, which is then popped so that it does not end up inside the output. An
    // empty result or a formatting error appends nothing.
    const int theLength = std::snprintf(nullptr, 0, inFormat, inArgs...);
    if (theLength <= 0) return;
    std::string theText(static_cast<size_t>(theLength) + 1, '\0');
    std::snprintf(theText.data(), theText.size(), inFormat, inArgs...);
    theText.pop_back();
    ioOut += theText;
}

// Builds one document's readable report: a heading with counts, a block for each group, then the
// findings that belong to no page. It only returns the string; printing is left to PrintDryRun().
std::string Text(const TDryRunDocument& inDoc)
{
    std::string theOut;
    const THostStampReport& theReport = inDoc.mReport;
    const TFindingIndex theIndex = IndexFindings(theReport);
    const std::vector<TGroup> theGroups = GroupStamps(theReport, theIndex);
    // The pages stamped: marked by index (a set for any outside the document).
    std::vector<char> theMarked(static_cast<size_t>(std::max(theReport.mNumPages, 0)));
    std::set<int32_t> theOthers;
    long long theStampedPages = 0;
    for (const THostStampRecord& theRecord : theReport.mStamps) {
        if (theRecord.mPage < 0 || theRecord.mPage >= theReport.mNumPages) {
            theOthers.insert(theRecord.mPage);
            continue;
        }
        char& theSeen = theMarked[static_cast<size_t>(theRecord.mPage)];
        // Adds 1 only the first time a page is seen, so three stamps on one page count as three
        // stamps but one stamped page.
        theStampedPages += theSeen == 0;
        theSeen = 1;
    }
    theStampedPages += static_cast<long long>(theOthers.size());
    Append(theOut, "%s: %s pages; %s stamps on %s pages\n", inDoc.mPath.c_str(), Thousands(theReport.mNumPages).c_str(),
                Thousands(static_cast<long long>(theReport.mStamps.size())).c_str(), Thousands(theStampedPages).c_str());
    for (const TGroup& theGroup : theGroups) {
        Append(theOut, "%s, %s:\n", ItemTitle(theGroup.mItem, theGroup.mName).c_str(),
                    PagesText(theGroup.mFirstPage, theGroup.mLastPage, theGroup.mCount).c_str());
        // Text, box and font are taken from the group's first record. The box may differ by
        // rounding on later pages; the key guarantees equality in tenths only.
        if (!theGroup.mFirst->mImage) {
            if (theGroup.mFirst == theGroup.mLast)
                Append(theOut, "  text: \"%s\"\n", theGroup.mFirst->mText.c_str());
            else
                Append(theOut, "  text: \"%s\" \u2026 \"%s\"\n", theGroup.mFirst->mText.c_str(),
                            theGroup.mLast->mText.c_str());
        } else {
            Append(theOut, "  image\n");
        }
        if (theGroup.mFirst->mHasBox) {
            Append(theOut, "  box: %s in default user space; %s on the page as shown (turned %d\u00b0, from its top left)\n",
                        BoxText(theGroup.mFirst->mBox).c_str(), BoxText(theGroup.mFirst->mViewBox).c_str(),
                        static_cast<int>(theGroup.mKey.mRotation));
        } else {
            Append(theOut, "  box: nothing drawn\n");
        }
        if (theGroup.mFirst->mFont != THostStampFont::kNone)
            Append(theOut, "  font: %s (%s)\n", theGroup.mFirst->mFontName.c_str(),
                        HostStampFontName(theGroup.mFirst->mFont));
        for (const auto& [theKey, theSum] : theGroup.mFindings) {
            std::string theText = theSum.mFirst->mText;
            // One page's text gives that page's number of characters, which would mislead for a
            // run. With 12 characters hidden on one page and 30 on the next, the line says 42
            // characters on 2 pages.
            if (theSum.mFirst->mKind == THostFindingKind::kHidesText && theSum.mPages > 1)
                theText = "the stamp covers " + Thousands(theSum.mCount) + " characters of the pages' own text on these " +
                          Thousands(theSum.mPages) + " pages";
            Append(theOut, "  %s: %s\n", HostFindingKindName(theSum.mFirst->mKind), theText.c_str());
        }
    }
    // Findings about a whole item, and about the document.
    std::map<int32_t, std::vector<const THostFinding*>> theItemFindings;
    std::vector<const THostFinding*> theDocumentFindings;
    // Findings with a page index are skipped here because the groups above print them through the
    // index.
    for (const THostFinding& theFinding : theReport.mFindings) {
        if (theFinding.mPage >= 0)
            continue;
        if (theFinding.mItem >= 0)
            theItemFindings[theFinding.mItem].push_back(&theFinding);
        else
            theDocumentFindings.push_back(&theFinding);
    }
    for (const auto& [theItem, theFindings] : theItemFindings) {
        Append(theOut, "%s:\n", ItemTitle(theItem, std::string()).c_str());
        for (const THostFinding* theFinding : theFindings)
            Append(theOut, "  %s: %s\n", HostFindingKindName(theFinding->mKind), theFinding->mText.c_str());
    }
    if (!theDocumentFindings.empty()) {
        Append(theOut, "document:\n");
        for (const THostFinding* theFinding : theDocumentFindings)
            Append(theOut, "  %s: %s\n", HostFindingKindName(theFinding->mKind), theFinding->mText.c_str());
    }
    return theOut;
}

// ---- JSON ----

std::string JsonString(const std::string& inText)
{
    std::string theOut = "\"";
    for (const char c : inText) {
        // Without the unsigned cast a byte of 0x80 or more could be negative where char is signed
        // and would be escaped as a control character. Such bytes pass through unchanged, so the
        // text has to be UTF-8 for the JSON to be valid.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            theOut += '\\';
            theOut += c;
        } else if (u < 0x20) {
            char theEscape[8];
            std::snprintf(theEscape, sizeof theEscape, "\\u%04x", u);
            theOut += theEscape;
        } else {
            theOut += c;
        }
    }
    return theOut + "\"";
}

std::string JsonBox(const THostRect& inBox)
{
    return "[" + Number(inBox.mLeft) + "," + Number(inBox.mBottom) + "," + Number(inBox.mRight) + "," +
           Number(inBox.mTop) + "]";
}

// Page indexes (sorted) as [[first,last],...] counted from 1.
std::string JsonPageRanges(std::vector<int32_t> inPages)
{
    // Works on its own copy, so the caller's list keeps its order. Indexes 4, 0, 1, 2, 1 become 0,
    // 1, 2, 4 and are written as [[1,3],[5,5]]. An empty list gives [].
    std::sort(inPages.begin(), inPages.end());
    inPages.erase(std::unique(inPages.begin(), inPages.end()), inPages.end());
    std::string theOut = "[";
    for (size_t i = 0; i < inPages.size();) {
        size_t j = i;
        while (j + 1 < inPages.size() && inPages[j + 1] == inPages[j] + 1)
            ++j;
        if (i > 0)
            theOut += ",";
        theOut += "[" + std::to_string(inPages[i] + 1) + "," + std::to_string(inPages[j] + 1) + "]";
        i = j + 1;
    }
    return theOut + "]";
}

// Any status other than kExitOk and kExitFindings is named "fails".
const char* ResultName(int inExit)
{
    return inExit == kExitOk ? "clean" : (inExit == kExitFindings ? "findings" : "fails");
}

// Builds one object for the "documents" list, without a line break or comma after it;
// PrintDryRun() puts those around it. Groups go under "stamps", and every finding of the report,
// with or without a page, goes into the merged list at the end.
std::string Json(const TDryRunDocument& inDoc)
{
    const THostStampReport& theReport = inDoc.mReport;
    const TFindingIndex theIndex = IndexFindings(theReport);
    const std::vector<TGroup> theGroups = GroupStamps(theReport, theIndex);
    const int theExit = DryRunExitStatus({inDoc});
    std::string theOut = "{\"path\":" + JsonString(inDoc.mPath) + ",\"pages\":" + std::to_string(theReport.mNumPages) +
                         ",\"result\":\"" + ResultName(theExit) + "\"";
    if (!inDoc.mFirstNumber.empty()) theOut += ",\"first_number\":" + JsonString(inDoc.mFirstNumber);
    theOut += ",\"stamps\":[";
    bool theFirst = true;
    for (const TGroup& theGroup : theGroups) {
        if (!theFirst)
            theOut += ",";
        theFirst = false;
        theOut += "{\"item\":" + std::to_string(theGroup.mItem + 1) + ",\"name\":" + JsonString(theGroup.mName) +
                  ",\"first_page\":" + std::to_string(theGroup.mFirstPage + 1) + ",\"last_page\":" +
                  std::to_string(theGroup.mLastPage + 1) + ",\"count\":" + std::to_string(theGroup.mCount) +
                  ",\"kind\":\"" + (theGroup.mFirst->mImage ? "image" : "text") + "\"" +
                  ",\"layer\":\"" + (theGroup.mFirst->mUnderlay ? "underlay" : "overlay") + "\"" +
                  ",\"first_text\":" + JsonString(theGroup.mFirst->mText) +
                  ",\"last_text\":" + JsonString(theGroup.mLast->mText);
        if (theGroup.mFirst->mHasBox)
            theOut += ",\"box\":" + JsonBox(theGroup.mFirst->mBox) + ",\"view_box\":" +
                      JsonBox(theGroup.mFirst->mViewBox);
        else
            theOut += ",\"box\":null,\"view_box\":null";
        // The geometry is that of the group's first page. If the report has none for it, the
        // rotation and the two page boxes are left out altogether, whereas a missing stamp box is
        // written as null.
        auto thePage = theReport.mPages.find(theGroup.mFirstPage);
        if (thePage != theReport.mPages.end()) {
            const THostPageGeometry& theGeometry = thePage->second;
            theOut += ",\"rotation\":" + std::to_string(theGeometry.mRotation) + ",\"crop_box\":" +
                      JsonBox(theGeometry.mCropBox) + ",\"trim_box\":" +
                      (theGeometry.mHasTrimBox ? JsonBox(theGeometry.mTrimBox) : std::string("null"));
        }
        theOut += ",\"font\":{\"kind\":\"" + std::string(HostStampFontName(theGroup.mFirst->mFont)) +
                  "\",\"name\":" + JsonString(theGroup.mFirst->mFontName) + "},\"findings\":[";
        bool theFirstKind = true;
        for (const auto& [theKey, theSum] : theGroup.mFindings) {
            // Only the kind's name is given here; texts, counts and areas are in the document's
            // own findings list below.
            theOut += std::string(theFirstKind ? "" : ",") + "\"" + HostFindingKindName(theSum.mFirst->mKind) + "\"";
            theFirstKind = false;
        }
        theOut += "]}";
    }
    theOut += "],\"findings\":[";
    // One entry per kind, item and text, with its pages, the sum of its counts and its areas.
    struct TEntry {
        const THostFinding* mFirst = nullptr;
        std::vector<int32_t> mPages;
        int64_t mCount = 0;
        bool mFails = false;
        std::string mAreas;
    };
    std::vector<TEntry> theEntries;
    // Maps a key to an index rather than a pointer, because theEntries may move its elements as it
    // grows. The entries themselves stay in the order in which their keys first occur.
    std::map<std::tuple<int, int32_t, std::string>, size_t> theWhere;
    for (const THostFinding& theFinding : theReport.mFindings) {
        // The pages of one overlay hiding text are one finding, whatever each page's count.
        const bool theHides = theFinding.mKind == THostFindingKind::kHidesText;
        // For hidden text the wording stays out of the key, so "12 characters" on one page and "30
        // characters" on another meet in one entry. Findings of other kinds merge only when their
        // texts are identical.
        const auto theKey =
            std::make_tuple(static_cast<int>(theFinding.mKind), theFinding.mItem, theHides ? std::string() : theFinding.mText);
        auto theIt = theWhere.find(theKey);
        if (theIt == theWhere.end()) {
            theIt = theWhere.emplace(theKey, theEntries.size()).first;
            theEntries.push_back(TEntry{&theFinding, {}, 0, false, std::string()});
        }
        TEntry& theEntry = theEntries[theIt->second];
        if (theFinding.mPage >= 0)
            theEntry.mPages.push_back(theFinding.mPage);
        theEntry.mCount += theFinding.mCount;
        // One failing finding makes the whole entry failing, whatever the order of the others.
        theEntry.mFails = theEntry.mFails || theFinding.mFails;
        // Areas are tied to a page, so a finding without a page or with an empty area adds none,
        // though its count is still summed.
        if (theFinding.mPage >= 0 && !theFinding.mArea.IsEmpty())
            theEntry.mAreas += std::string(theEntry.mAreas.empty() ? "" : ",") + "{\"page\":" +
                               std::to_string(theFinding.mPage + 1) + ",\"box\":" + JsonBox(theFinding.mArea) + "}";
    }
    for (size_t i = 0; i < theEntries.size(); ++i) {
        const TEntry& theEntry = theEntries[i];
        theOut += std::string(i > 0 ? "," : "") + "{\"kind\":\"" + HostFindingKindName(theEntry.mFirst->mKind) +
                  "\",\"item\":" + (theEntry.mFirst->mItem >= 0 ? std::to_string(theEntry.mFirst->mItem + 1) : "null") +
                  ",\"pages\":" + JsonPageRanges(theEntry.mPages) + ",\"fails\":" + (theEntry.mFails ? "true" : "false") +
                  ",\"count\":" + std::to_string(theEntry.mCount) + ",\"text\":" +
                  JsonString(theEntry.mFirst->mKind == THostFindingKind::kHidesText && theEntry.mPages.size() > 1
                                 ? "the stamp covers " + std::to_string(theEntry.mCount) +
                                       " characters of the pages' own text"
                                 : theEntry.mFirst->mText) +
                  ",\"areas\":[" + theEntry.mAreas + "]}";
    }
    return theOut + "]}";
}

}  // namespace

// Turns failures alone into findings; other alerts are passed over. It has to run before
// PrintedDryRun(), which fixes the text, the number of findings and the exit status from the
// report as it then stands.
void AddRunFailures(const TCliRun& inRun, THostStampReport& ioReport)
{
    for (const TRunAlert& theAlert : inRun.Alerts()) {
        if (theAlert.mKind != TRunAlertKind::kFailure)
            continue;
        THostFinding theFinding;
        theFinding.mKind = THostFindingKind::kRunFails;
        theFinding.mFails = true;
        theFinding.mText = theAlert.mText;
        ioReport.mFindings.push_back(std::move(theFinding));
    }
}

// A failing report outranks everything, so the loop can stop at the first one; findings in the
// others only matter if none fails. An empty list answers kExitOk.
int DryRunExitStatus(const std::vector<TDryRunDocument>& inDocuments)
{
    bool theFindings = false;
    for (const TDryRunDocument& theDoc : inDocuments) {
        if (theDoc.mReport.WouldFail())
            return kExitFailed;
        theFindings = theFindings || !theDoc.mReport.mFindings.empty();
    }
    return theFindings ? kExitFindings : kExitOk;
}

// Reduces a report to what PrintDryRun() needs, so the report itself is not required afterwards.
// The format is fixed here: the same inJson must be given when printing.
TDryRunPrinted PrintedDryRun(const TDryRunDocument& inDocument, bool inJson)
{
    TDryRunPrinted thePrinted;
    // The exit status of this one report (not of a copy of it in a list).
    const THostStampReport& theReport = inDocument.mReport;
    thePrinted.mExit = theReport.WouldFail() ? kExitFailed : !theReport.mFindings.empty() ? kExitFindings : kExitOk;
    thePrinted.mFindings = inDocument.mReport.mFindings.size();
    thePrinted.mText = inJson ? Json(inDocument) : Text(inDocument);
    return thePrinted;
}

int PrintDryRun(const std::vector<TDryRunPrinted>& inDocuments, bool inJson)
{
    int theExit = kExitOk;
    size_t theCount = 0;
    for (const TDryRunPrinted& theDoc : inDocuments) {
        // Keeps the gravest status: findings replace only kExitOk, and a failure replaces either.
        // Findings, failed, findings in that order gives failed.
        if (theDoc.mExit == kExitFailed || (theDoc.mExit == kExitFindings && theExit == kExitOk))
            theExit = theDoc.mExit;
        theCount += theDoc.mFindings;
    }
    if (inJson) {
        std::string theOut = "{\"version\":1,\"dry_run\":true,\"result\":\"" + std::string(ResultName(theExit)) +
                             "\",\"exit\":" + std::to_string(theExit) + ",\"documents\":[";
        // The documents' texts are inserted as they are, so each has to be a complete JSON object
        // already.
        for (size_t i = 0; i < inDocuments.size(); ++i)
            theOut += (i > 0 ? "," : "") + inDocuments[i].mText;
        theOut += "]}\n";
        std::fputs(theOut.c_str(), stdout);
    } else {
        for (const TDryRunPrinted& theDoc : inDocuments)
            std::fputs(theDoc.mText.c_str(), stdout);
        // The closing line sums up all the documents together, with findings counted over the
        // whole list.
        if (theExit == kExitOk)
            std::printf("dry run: no findings; nothing was written\n");
        else
            std::printf("dry run: %zu finding(s); a real run would %s; nothing was written\n", theCount,
                        theExit == kExitFailed ? "fail" : "succeed");
    }
    // Pushes the output out of the buffer before the status is returned.
    std::fflush(stdout);
    return theExit;
}

// Formats every document before printing the first, and passes the same inJson to both stages so
// that texts and frame agree.
int PrintDryRun(const std::vector<TDryRunDocument>& inDocuments, bool inJson)
{
    std::vector<TDryRunPrinted> thePrinted;
    for (const TDryRunDocument& theDoc : inDocuments)
        thePrinted.push_back(PrintedDryRun(theDoc, inJson));
    return PrintDryRun(thePrinted, inJson);
}
