// The stamping run: which pages an item visits, the progress it shows, items with
// nothing to stamp, and a stamp file run with its notice and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "host/hostapp.h"
#include "stamp/tprogress.h"
#include "stamp/tstampapply.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"
#include "stamp/tundo.h"
#include "tests/apply/applytesthelp.h"
#include "tests/support/testsupport.h"

using namespace applytest;

namespace {

// What the host's progress monitor was told, in order.
struct TProgressLog {
    int mBegins = 0;
    int mEnds = 0;
    std::vector<ASInt32> mDurations;
    std::vector<ASInt32> mValues;
};

class StampRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        orvtest::TestHostInit();
        mView = orvtest::NewTestDocument(10);
        mDoc = AVDocGetPDDoc(mView);
        THostProgressSink theSink;
        theSink.mBegin = [this] { ++mLog.mBegins; };
        theSink.mEnd = [this] { ++mLog.mEnds; };
        theSink.mSetDuration = [this](ASInt32 inValue) { mLog.mDurations.push_back(inValue); };
        theSink.mSetValue = [this](ASInt32 inValue) { mLog.mValues.push_back(inValue); };
        HostSetProgressSink(theSink);
    }
    void TearDown() override
    {
        HostSetProgressSink(THostProgressSink());
        orvtest::CloseTestDocument(mView);
    }

    static void MakeTextItem(TStampItem& outItem, const char* inText)
    {
        outItem.SetType(kStampTypeText);
        outItem.SetText(inText);
    }

    // Stamps inItem with its own progress, as the callers do.
    void Run(TStampItem& ioItem)
    {
        TProgress theProgress(GetNumStampPages(ioItem, mDoc), 0, true);
        StampDocument(ioItem, mDoc, 12, 12, 8, 8, &theProgress);
    }

    // Pages that have been touched at all (bracketed).
    std::vector<int> BracketedPages()
    {
        std::vector<int> thePages;
        for (int i = 0; i < PDDocGetNumPages(mDoc); ++i) {
            TPage thePage(mDoc, i);
            if (CosObjGetType(SaveStream(thePage, "q")) == CosStream)
                thePages.push_back(i);
        }
        return thePages;
    }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
    TProgressLog mLog;
};

// Page selection on a 10-page document.
struct TSelectionCase {
    const char* mName;
    int32_t mStart;
    int32_t mEnd;
    int16_t mParity;
    int16_t mIncrement;
    int32_t mNumStampPages;
    std::vector<int> mPages;
};

void PrintTo(const TSelectionCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.mName;
}

class SelectionTest : public StampRunTest, public ::testing::WithParamInterface<TSelectionCase> {};

TEST_P(SelectionTest, VisitsTheChosenPages)
{
    const TSelectionCase& theCase = GetParam();
    TStampItem theItem;
    MakeTextItem(theItem, "Page %g");
    theItem.SetStartPage(theCase.mStart);
    theItem.SetEndPage(theCase.mEnd);
    theItem.SetPageParity(theCase.mParity);
    theItem.SetPageIncrement(theCase.mIncrement);
    EXPECT_EQ(GetNumStampPages(theItem, mDoc), theCase.mNumStampPages);
    Run(theItem);
    EXPECT_EQ(MarkedPages(mDoc), theCase.mPages);
    EXPECT_EQ(BracketedPages(), theCase.mPages);
    EXPECT_EQ(theItem.HadNoText(), 0);
    // One step per visited page, on a bar as long as GetNumStampPages.
    EXPECT_EQ(mLog.mBegins, 1);
    EXPECT_EQ(mLog.mEnds, 1);
    ASSERT_EQ(mLog.mDurations.size(), 1u);
    EXPECT_EQ(mLog.mDurations[0], theCase.mNumStampPages);
    std::vector<ASInt32> theSteps(theCase.mPages.size() + 1);
    std::iota(theSteps.begin(), theSteps.end(), 0);
    EXPECT_EQ(mLog.mValues, theSteps);
}

INSTANTIATE_TEST_SUITE_P(
    TenPages, SelectionTest,
    ::testing::Values(
        TSelectionCase{"AllPages", 0, -1, 0, 1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        TSelectionCase{"EvenNumbersByTwo", 0, -1, 1, 2, 10, {1, 3, 5, 7, 9}},
        TSelectionCase{"OddNumbersByTwo", 0, -1, 2, 2, 10, {0, 2, 4, 6, 8}},
        TSelectionCase{"EvenStartThenEveryPage", 0, -1, 1, 1, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        TSelectionCase{"OddParityFromOddIndex", 3, 8, 2, 3, 6, {4, 7}},
        TSelectionCase{"EvenParityKeepsOddIndex", 5, 5, 1, 1, 1, {5}},
        TSelectionCase{"LastPageOnly", -1, -1, 0, 1, 1, {9}},
        TSelectionCase{"StartAfterEnd", 3, 1, 0, 1, 0, {}},
        TSelectionCase{"EndPastTheDocument", 0, 99, 0, 1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        TSelectionCase{"StartPastTheDocument", 20, -1, 0, 1, 0, {}},
        TSelectionCase{"IncrementThree", 1, 8, 0, 3, 8, {1, 4, 7}},
        TSelectionCase{"ZeroIncrementStampsFirstPageOnly", 2, -1, 0, 0, 8, {2}},
        TSelectionCase{"NegativeIncrementStampsFirstPageOnly", 2, 6, 0, -3, 5, {2}},
        TSelectionCase{"ParityMovesPastTheEnd", 9, 9, 2, 1, 1, {}}),
    [](const ::testing::TestParamInfo<TSelectionCase>& inInfo) { return std::string(inInfo.param.mName); });

// -1 stands for the last page: a document without pages has none, so nothing is visited.
TEST(EmptyDocumentTest, NothingToVisit)
{
    orvtest::TestHostInit();
    AVDoc theView = orvtest::NewTestDocument(0);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    ASSERT_EQ(PDDocGetNumPages(theDoc), 0);
    TStampItem theItem;
    theItem.SetText("x");
    theItem.SetStartPage(-1);
    EXPECT_EQ(GetNumStampPages(theItem, theDoc), 0);
    EXPECT_EQ(RaisedCode([&] { StampDocument(theItem, theDoc, 12, 12, 8, 8, nullptr); }), 0);
    EXPECT_FALSE(CanUndo(theDoc));
    orvtest::CloseTestDocument(theView);
}

TEST_F(StampRunTest, EmptyTextLeavesPagesAloneAndStillSteps)
{
    TStampItem theItem;
    MakeTextItem(theItem, "");
    Run(theItem);
    EXPECT_TRUE(BracketedPages().empty());
    EXPECT_EQ(theItem.HadNoText(), 1);
    EXPECT_EQ(mLog.mValues.back(), 10);
    EXPECT_EQ(PDDocGetFlags(mDoc) & PDDocNeedsSave, 0);

    // The flag tells about the last run only.
    MakeTextItem(theItem, "x");
    Run(theItem);
    EXPECT_EQ(theItem.HadNoText(), 0);
}

TEST_F(StampRunTest, PostscriptItemInsertsNothingButSteps)
{
    TStampItem theItem;
    theItem.SetType(kStampTypePostscript);
    theItem.SetText("left over from a text item");
    Run(theItem);
    EXPECT_TRUE(BracketedPages().empty());
    EXPECT_EQ(theItem.HadNoText(), 0);
    EXPECT_EQ(mLog.mValues.back(), 10);
}

TEST_F(StampRunTest, ImageItemNeedsDataAndFilterButNoText)
{
    TStampItem theItem;
    theItem.SetType(kStampTypeImage);
    theItem.SetEndPage(1);
    theItem.SetWidth(2);
    theItem.SetHeight(2);
    theItem.SetBitsPerComponent(8);
    theItem.SetColorSpace("DeviceGray");

    // Without data or filter there is nothing sound to draw: skipped like an empty text.
    Run(theItem);
    EXPECT_TRUE(BracketedPages().empty());
    EXPECT_EQ(theItem.HadNoText(), 1);

    auto theData = std::make_shared<TDataBlock>(16);
    theData->Append("00FFFF00>", 9);
    theItem.SetImageData(theData);
    Run(theItem);
    EXPECT_TRUE(BracketedPages().empty()) << "no filter yet";
    EXPECT_EQ(theItem.HadNoText(), 1);

    theItem.SetFilter("ASCIIHexDecode");
    theItem.SetText("");
    Run(theItem);
    EXPECT_EQ(MarkedPages(mDoc), (std::vector<int>{0, 1}));
    EXPECT_EQ(theItem.HadNoText(), 0);
}

TEST_F(StampRunTest, RunStopsAtABadPageAndReleasesIt)
{
    {
        TPage thePage(mDoc, 4);
        SetContents(thePage, CosNewInteger(PDDocGetCosDoc(mDoc), false, 1));
    }
    TStampItem theItem;
    MakeTextItem(theItem, "Page %g");
    EXPECT_EQ(RaisedCode([&] { Run(theItem); }), kErrBadContents);
    EXPECT_EQ(MarkedPages(mDoc), (std::vector<int>{0, 1, 2, 3}));
    // The progress ended with the error, and the failed page was released: it can
    // be acquired and changed again.
    EXPECT_EQ(mLog.mEnds, 1);
    TPage thePage(mDoc, 4);
    SetContents(thePage, CosNewNull());
    EXPECT_EQ(RaisedCode([&] { Run(theItem); }), 0);
}

TEST_F(StampRunTest, FailingStepIsShownAndTheRunGoesOn)
{
    THostProgressSink theSink;
    theSink.mSetValue = [](ASInt32 inValue) {
        if (inValue == 2)
            throw ASException(kErrGeneral);
    };
    HostSetProgressSink(theSink);
    orvtest::TAlertCapture theAlerts;
    TStampItem theItem;
    MakeTextItem(theItem, "x");
    theItem.SetEndPage(3);
    Run(theItem);
    EXPECT_EQ(MarkedPages(mDoc), (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_ERROR);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, HostErrorText(kErrGeneral));
}

TEST_F(StampRunTest, ProgressSetsAndRestoresTheWaitCursor)
{
    std::vector<ASInt32> theCursors;
    HostSetCursorSink([&](ASInt32 inCursor) { theCursors.push_back(inCursor); });
    const ASInt32 theBefore = HostCurrentCursorId();
    {
        TProgress theProgress(3, 0, true);
        EXPECT_EQ(HostCurrentCursorId(), kAVCursorWait);
    }
    EXPECT_EQ(HostCurrentCursorId(), theBefore);
    {
        TProgress theProgress(3, 0, false);
        EXPECT_EQ(HostCurrentCursorId(), theBefore);
    }
    HostSetCursorSink(THostCursorSink());
    EXPECT_EQ(theCursors, (std::vector<ASInt32>{kAVCursorWait, theBefore}));
    EXPECT_EQ(mLog.mBegins, 2);
    EXPECT_EQ(mLog.mEnds, 2);
}

// A stamp file run: items in list order, margins from the file, the notice.
class StampFileRunTest : public StampRunTest {
protected:
    static void AddText(TStampFile& ioFile, const char* inText, int32_t inStart, int32_t inEnd)
    {
        TStampItem theItem;
        MakeTextItem(theItem, inText);
        theItem.SetStartPage(inStart);
        theItem.SetEndPage(inEnd);
        ASSERT_TRUE(ioFile.AddItem(theItem));
    }
    void Run(TStampFile& ioFile)
    {
        TProgress theProgress(ioFile.GetNumStampPages(mDoc), 0, true);
        ioFile.StampDocument(mDoc, &theProgress);
    }
};

TEST_F(StampFileRunTest, ItemsInOrderWithOneNoticeForEmptyTexts)
{
    TStampFile theFile;
    AddText(theFile, "first", 0, 4);
    AddText(theFile, "", 0, -1);
    AddText(theFile, "second", 3, 5);
    AddText(theFile, "", 8, 9);
    EXPECT_EQ(theFile.GetNumStampPages(mDoc), 5 + 10 + 3 + 2);
    orvtest::TAlertCapture theAlerts;
    Run(theFile);

    std::vector<int> theCounts;
    for (int i = 0; i < 10; ++i) {
        TPage thePage(mDoc, i);
        theCounts.push_back(MarkedCount(thePage));
    }
    // Pages 3 and 4 get both stamps, in one marked stream inside one bracket (their
    // content is balanced), the first item's drawing before the second's.
    EXPECT_EQ(theCounts, (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
    for (int i : {2, 3, 5}) {
        TPage thePage(mDoc, i);
        EXPECT_EQ(Layout(thePage, {}), "q Q ?") << "page " << i;
    }
    orvtest::TTempDir theDir;
    HostSaveDocument(mView, theDir.File("run.pdf").c_str());
    const std::string theBoth = orvtest::DecodedPageContents(theDir.File("run.pdf"), 3);
    const size_t theFirst = theBoth.find("(first) Tj");
    ASSERT_NE(theFirst, std::string::npos);
    EXPECT_NE(theBoth.find("(second) Tj", theFirst), std::string::npos);
    EXPECT_EQ(orvtest::DecodedPageContents(theDir.File("run.pdf"), 2).find("(second)"), std::string::npos);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_NOTE);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, "At least one stamp had no text.");
    EXPECT_EQ(mLog.mValues.back(), 20);
}

// Within a run the pages share one pair of bracketing streams, and in memory the one
// dictionary holding it; saved, each page has that dictionary as its own, direct. A
// page that has its own pair from before keeps using it.
TEST_F(StampFileRunTest, RunSharesOneWrapperPairAcrossPages)
{
    CosObj theOwnSave;
    {
        TPage thePage(mDoc, 9);
        TStampItem theItem;
        WrapPageContents(thePage);
        theOwnSave = SaveStream(thePage, "q");
    }
    TStampFile theFile;
    AddText(theFile, "first", 0, 4);
    AddText(theFile, "second", 3, 9);
    Run(theFile);

    TPage theFirst(mDoc, 0);
    const CosObj theSave = SaveStream(theFirst, "q");
    const CosObj theRestore = SaveStream(theFirst, "Q");
    ASSERT_EQ(CosObjGetType(theSave), CosStream);
    for (int i = 1; i < 9; ++i) {
        TPage thePage(mDoc, i);
        EXPECT_TRUE(CosObjEqual(SaveStream(thePage, "q"), theSave)) << "page " << i;
        EXPECT_TRUE(CosObjEqual(SaveStream(thePage, "Q"), theRestore)) << "page " << i;
        EXPECT_TRUE(CosObjEqual(CosDictGet(PDPageGetCosObj(thePage), Atom("SaveStreams")),
                                CosDictGet(PDPageGetCosObj(theFirst), Atom("SaveStreams"))));
    }
    TPage theLast(mDoc, 9);
    EXPECT_TRUE(CosObjEqual(SaveStream(theLast, "q"), theOwnSave));
    EXPECT_EQ(Layout(theLast, {}), "q q Q Q ?");  // its own pair twice: the older bracket and this run's

    orvtest::TTempDir theDir;
    HostSaveDocument(mView, theDir.File("shared.pdf").c_str());
    AVDoc theSavedView = orvtest::OpenTestDocument(theDir.File("shared.pdf"));
    {
        PDDoc theSaved = AVDocGetPDDoc(theSavedView);
        TPage theSavedFirst(theSaved, 0);
        const CosObj theSavedSave = SaveStream(theSavedFirst, "q");
        ASSERT_EQ(CosObjGetType(theSavedSave), CosStream);
        for (int i = 0; i < 9; ++i) {
            TPage thePage(theSaved, i);
            CosObj theSaveStreams = CosDictGet(PDPageGetCosObj(thePage), Atom("SaveStreams"));
            ASSERT_EQ(CosObjGetType(theSaveStreams), CosDict) << "page " << i;
            EXPECT_FALSE(CosObjIsIndirect(theSaveStreams)) << "page " << i;
            EXPECT_TRUE(CosObjEqual(SaveStream(thePage, "q"), theSavedSave)) << "page " << i;
            if (i > 0) {
                EXPECT_FALSE(CosObjEqual(theSaveStreams, CosDictGet(PDPageGetCosObj(theSavedFirst), Atom("SaveStreams"))))
                    << "page " << i;
            }
        }
    }
    orvtest::CloseTestDocument(theSavedView);

    // Undo keeps the shared streams; the pages draw what they drew before.
    UndoLastStamp(mDoc);
    EXPECT_EQ(Layout(theFirst, {}), "q Q");
}

TEST_F(StampFileRunTest, ErrorStopsTheRunAndUndoRemovesWhatWasDone)
{
    {
        TPage thePage(mDoc, 5);
        SetContents(thePage, CosNewInteger(PDDocGetCosDoc(mDoc), false, 1));
    }
    TStampFile theFile;
    AddText(theFile, "first", 0, 2);
    AddText(theFile, "second", 4, 6);  // fails on page 5
    AddText(theFile, "third", 7, 9);
    AddText(theFile, "", 0, 0);        // never reached: no notice
    orvtest::TAlertCapture theAlerts;
    EXPECT_EQ(RaisedCode([&] { Run(theFile); }), kErrBadContents);
    EXPECT_TRUE(theAlerts.Alerts().empty());
    EXPECT_EQ(MarkedPages(mDoc), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(mLog.mEnds, 1);

    ASSERT_TRUE(CanUndo(mDoc));
    UndoLastStamp(mDoc);
    EXPECT_TRUE(MarkedPages(mDoc).empty());
    EXPECT_FALSE(CanUndo(mDoc));
}

// Where the items' stamps wait to be joined, an error in a later item still leaves
// the earlier items' stamps on their pages, marked for Undo.
TEST_F(StampFileRunTest, ErrorInALaterItemPutsInTheStampsWaiting)
{
    TStampFile theFile;
    AddText(theFile, "first", 0, -1);
    AddText(theFile, "\xF0\x93\x80\x80", 0, -1);  // no font has it: refused on its first page
    AddText(theFile, "third", 0, -1);
    orvtest::TAlertCapture theAlerts;
    EXPECT_EQ(RaisedCode([&] { Run(theFile); }), kErrTextNotDrawable);
    EXPECT_EQ(MarkedPages(mDoc).size(), 10u);
    for (int i = 0; i < 10; ++i) {
        TPage thePage(mDoc, i);
        EXPECT_EQ(Layout(thePage, {}), "q Q ?") << "page " << i;
    }
    orvtest::TTempDir theDir;
    HostSaveDocument(mView, theDir.File("run.pdf").c_str());
    const std::string theDrawn = orvtest::DecodedPageContents(theDir.File("run.pdf"), 9);
    EXPECT_NE(theDrawn.find("(first) Tj"), std::string::npos);
    EXPECT_EQ(theDrawn.find("(third)"), std::string::npos);

    UndoLastStamp(mDoc);
    EXPECT_TRUE(MarkedPages(mDoc).empty());
    TPage theFirst(mDoc, 0);
    EXPECT_EQ(Layout(theFirst, {}), "q Q");
}

// A run takes away the marks of the run before it on every page, those it stamps
// and those it never reaches (out of its ranges, after its error, an item with no
// text), so Undo then removes this run's stamps and nothing of the one before.
struct TSecondRunCase {
    const char* mName;
    std::vector<std::pair<int32_t, int32_t>> mRanges;  // one text item per range; {-2, -2}: an empty text
    int mBadPage;                                      // a page whose contents are broken, or -1
    std::vector<int> mMarked;                          // pages with marks after the second run
};

void PrintTo(const TSecondRunCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.mName;
}

class SecondRunTest : public StampFileRunTest, public ::testing::WithParamInterface<TSecondRunCase> {};

TEST_P(SecondRunTest, LeavesOnlyItsOwnMarks)
{
    TStampFile theFirst;
    AddText(theFirst, "first", 0, -1);
    Run(theFirst);
    ASSERT_EQ(MarkedPages(mDoc).size(), 10u);
    if (GetParam().mBadPage >= 0) {
        TPage thePage(mDoc, GetParam().mBadPage);
        SetContents(thePage, CosNewInteger(PDDocGetCosDoc(mDoc), false, 1));
    }

    TStampFile theSecond;
    for (const auto& [theStart, theEnd] : GetParam().mRanges) {
        if (theStart == -2)
            AddText(theSecond, "", 0, -1);
        else
            AddText(theSecond, "second", theStart, theEnd);
    }
    orvtest::TAlertCapture theAlerts;
    if (GetParam().mBadPage >= 0)
        EXPECT_EQ(RaisedCode([&] { Run(theSecond); }), kErrBadContents);
    else
        Run(theSecond);
    EXPECT_EQ(MarkedPages(mDoc), GetParam().mMarked);

    UndoLastStamp(mDoc);
    EXPECT_TRUE(MarkedPages(mDoc).empty());
    // The first run's stamps stay: each page still draws its "first" stamp.
    for (int i = 0; i < 10; ++i) {
        if (i == GetParam().mBadPage)
            continue;
        TPage thePage(mDoc, i);
        const std::string theLayout = Layout(thePage, {});
        EXPECT_EQ(std::count(theLayout.begin(), theLayout.end(), '?'), 1) << "page " << i << ": " << theLayout;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SecondRunTest,
    ::testing::Values(TSecondRunCase{"part of the pages", {{2, 4}}, -1, {2, 3, 4}},
                      TSecondRunCase{"two items, one page twice", {{0, 1}, {1, 2}}, -1, {0, 1, 2}},
                      TSecondRunCase{"an empty text only", {{-2, -2}}, -1, {}},
                      TSecondRunCase{"stopped by an error", {{3, 9}}, 6, {3, 4, 5}}));

}  // namespace
