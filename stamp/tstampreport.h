// What a stamping run tells a host that asked to see it before anything is written
// (a dry run, a preview): for each item and page, the text with its codes expanded,
// where the stamp lands, the font it is drawn in, the characters that font cannot
// show, and why a page would be refused. The host asks once per item run
// (PDDocWantsStampReport); while it has not asked, a run costs one question per
// item and one pointer test per page. Siblings: tstampapply (the run that sends a
// record per page), tstamprender and ttextcontent (the builders that fill it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/sdk/astypes.h"

class TStampItem;

// The font of the run's last page and what kind it is (see TPageStampReport::FontKindOf).
struct TStampFontKindMemo {
    CosObj mFont{};
    int32_t mKind = PDStampFontNone;
    bool mKnown = false;
};

// The record of the page being stamped, filled by the builders.
struct TPageStampReport {
    uint32_t mFlags = 0;           // PDStamp... bits
    std::string mText;
    int32_t mFontKind = PDStampFontNone;
    std::string mFontName;
    double mQuad[8] = {};
    std::vector<uint32_t> mMissing;
    std::string mRefusal;
    TStampFontKindMemo* mFontKinds = nullptr;  // the run's, while a run reports

    void SetBox(double inLeft, double inBottom, double inRight, double inTop);
    void SetQuad(const double inQuad[8]);
    void AddMissing(char32_t inCharacter);
    // A text's font dictionary of the document as the report names its kind: the
    // item's embedded Type 1 font when it carries its program, else a standard font.
    // A run draws every page in the same font: its dictionary is looked at once.
    int32_t FontKindOf(CosObj inFontDict);
};

// The record of the page being stamped; null while no host asked for a report.
TPageStampReport* CurrentStampReport();

// Whether the host asked for the runs on inDoc to be reported (a dry run): such a
// run is never saved, so nothing about it was stamped for good.
bool IsReportedRun(PDDoc inDoc);

// One item's run over its pages. Made once per run of the item; a page of the run
// opens a TPage while its stamp is built.
class TStampRunReport {
public:
    TStampRunReport(PDDoc inDoc, const TStampItem& inItem);
    bool IsActive() const { return mActive; }

    // The item's place in its stamp file for the records of runs that start while
    // it is set (the file's run sets it per item; a single stamp is item 0).
    static void SetItemIndex(int32_t inIndex);

    class TPage {
    public:
        TPage(TStampRunReport& ioRun, PDPage inPage);
        TPage(const TPage&) = delete;
        TPage& operator=(const TPage&) = delete;
        ~TPage();
        // Sends the page's record to the host.
        void Send();

    private:
        TStampRunReport& mRun;
        int32_t mPageIndex = 0;
        TPageStampReport mReport;
        TPageStampReport* mOuter = nullptr;
    };

private:
    PDDoc mDoc;
    TStampFontKindMemo mFontKinds;
    bool mActive;
    int32_t mItemIndex;
    std::string mItemName;
    bool mImage;
    bool mUnderlay;
};
