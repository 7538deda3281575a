// The stamps of one run, joined per page where the page allows it. A page whose own
// content saves and restores the graphics state in pairs (the host's content check
// says so, asked once per page and run) is bracketed once for the whole run, and
// all the run's overlays on it go into one stream after the bracket, all its
// underlays into one before it: one stamp stream per page and side instead of one
// per item, each still a stamp stream with the run's undo mark, so Undo takes the
// whole run off as before. Each item's operators stand in it unchanged, the earlier
// item's drawing first for overlays, the later item's first for underlays, as
// separate streams would draw them; every stamp saves and restores its own state,
// so the next one starts where a bracket of its own would have put it.
//
// A page with an unpaired q or Q keeps one bracket and one stream per item: there
// each item's bracket shields the later stamps from one more unpaired operator.
//
// The items are stamped one after the other, each over all its pages, so a page's
// stamps wait here until the last item that can visit it (known beforehand from the
// items' ranges), at the latest until the run ends, also when it ends with an error.
// Scopes nest; the outermost one of a document does the work. Siblings: tstampapply
// (the run's page step), tstampapplyutil (TWrapperScope, the run's shared q and Q).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/sdk/astypes.h"

class TStampItem;

class TRunStamps {
public:
    // inItems: the run's items in list order, from which the pages that more than one
    // item visits are known; empty for a run of one item, where nothing is joined.
    TRunStamps(PDDoc inDoc, const std::vector<const TStampItem*>& inItems);
    TRunStamps(const TRunStamps&) = delete;
    TRunStamps& operator=(const TRunStamps&) = delete;
    // Puts in what still waits; host errors are swallowed (the run is already
    // ending with an error, or Finish raised them).
    ~TRunStamps();

    // The normal end of the run: puts in what still waits; host errors are raised.
    void Finish();

    // The item of the run whose pages come next (its index in the items given).
    static void SetItemIndex(PDDoc inDoc, int32_t inIndex);

    // Whether this item's stamp on page inPageIndex is joined with the run's other
    // stamps on it. Asks the host about the page's content the first time a page
    // that more than one item visits is reached; false outside any scope.
    static bool JoinsOnPage(PDDoc inDoc, PDPage inPage, int32_t inPageIndex);

    // For a joined page: true the first time the run reaches it (the page is
    // bracketed then, and only then).
    static bool FirstOnPage(PDDoc inDoc, int32_t inPageIndex);

    // For a joined page: adds the item's stamp (its operators, not empty); when the
    // current item is the last that visits the page, the page's streams are made and
    // put in now.
    static void AddStamp(PDDoc inDoc, PDPage inPage, int32_t inPageIndex, const TStampItem& inItem,
                         std::string inBytes);

private:
    enum class TJoin : uint8_t { kUnknown, kAlone, kJoined, kApart };
    struct TPage {
        TJoin mJoin = TJoin::kUnknown;
        bool mBracketed = false;
        int32_t mVisits = 0;     // items that can visit the page
        int32_t mLastItem = -1;  // the last of them
        int32_t mUndoLevel = 0;
        std::string mOver;       // operators waiting, in drawing order
        std::string mUnder;
    };

    static TRunStamps* OwnerFor(PDDoc inDoc);
    static void Append(std::string& ioTo, const std::string& inBytes);
    void PutIn(PDPage inPage, TPage& ioPage);
    void PutInRest();

    PDDoc mDoc;
    TRunStamps* mOuter;
    std::vector<TPage> mPages;
    std::vector<int32_t> mWaiting;  // pages with operators not yet put in
    int32_t mItemIndex = 0;
    bool mFinished = false;
};
