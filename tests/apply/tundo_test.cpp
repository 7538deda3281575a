// Undo Last Stamp: the marks of the last run only, the layouts it leaves, the menu
// item's procedures.
#include <gtest/gtest.h>

#include "stamp/tstampapply.h"
#include "stamp/tstampitem.h"
#include "stamp/tundo.h"
#include "tests/apply/applytesthelp.h"
#include "tests/support/testsupport.h"

using namespace applytest;

namespace {

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        orvtest::TestHostInit();
        mView = orvtest::NewTestDocument(3);
        mDoc = AVDocGetPDDoc(mView);
    }
    void TearDown() override
    {
        if (mView != nullptr)
            orvtest::CloseTestDocument(mView);
    }

    CosObj StampWith(PDPage inPage, const char* inBytes, bool inUnderlay)
    {
        TStampItem theItem;
        theItem.SetUnderlay(inUnderlay ? 1 : 0);
        CosObj theStream = NewStream(mDoc, inBytes, true);
        WrapPageContents(inPage);
        InsertContent(theItem, inPage, theStream);
        return theStream;
    }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
};

TEST_F(UndoTest, UnderlayAndOverlayOfOneRunGoTogether)
{
    TPage thePage(mDoc, 0);
    CosObj theS = NewStream(mDoc, "%S", false);
    SetContents(thePage, theS);
    CosObj theU = StampWith(thePage, "%U", true);
    // One run: the second stamp brackets again, as the run does for each stamp.
    CosObj theT = StampWith(thePage, "%T", false);
    std::map<std::string, CosObj> theNames{{"S", theS}, {"U", theU}, {"T", theT}};
    ASSERT_EQ(Layout(thePage, theNames), "q U q S Q Q T");
    ASSERT_TRUE(CanUndo(mDoc));
    UndoLastStamp(mDoc);
    EXPECT_EQ(Layout(thePage, theNames), "q q S Q Q");
    EXPECT_FALSE(CanUndo(mDoc));
    // The stored streams stay for the next stamp.
    EXPECT_EQ(CosObjGetType(SaveStream(thePage, "q")), CosStream);
}

TEST_F(UndoTest, UnderlayAndOverlayInsideOneBracket)
{
    // A page stamped with U under and T over one bracketing: U q S Q T gives q S Q.
    TPage thePage(mDoc, 0);
    CosObj theS = NewStream(mDoc, "%S", false);
    SetContents(thePage, theS);
    TStampItem theOver;
    TStampItem theUnder;
    theUnder.SetUnderlay(1);
    CosObj theU = NewStream(mDoc, "%U", true);
    CosObj theT = NewStream(mDoc, "%T", true);
    WrapPageContents(thePage);
    InsertContent(theUnder, thePage, theU);
    InsertContent(theOver, thePage, theT);
    std::map<std::string, CosObj> theNames{{"S", theS}, {"U", theU}, {"T", theT}};
    ASSERT_EQ(Layout(thePage, theNames), "U q S Q T");
    UndoLastStamp(mDoc);
    EXPECT_EQ(Layout(thePage, theNames), "q S Q");
}

TEST_F(UndoTest, OnlyTheLastRunIsUndone)
{
    TPage theFirst(mDoc, 0);
    TPage theLast(mDoc, 2);
    CosObj theA = StampWith(theFirst, "%A", false);
    ClearUndoMarks(mDoc);  // the start of the next run
    EXPECT_FALSE(CanUndo(mDoc));
    CosObj theB1 = StampWith(theFirst, "%B1", false);
    CosObj theB2 = StampWith(theLast, "%B2", true);
    ASSERT_TRUE(CanUndo(mDoc));

    UndoLastStamp(mDoc);
    EXPECT_EQ(Layout(theFirst, {{"A", theA}, {"B1", theB1}}), "q q Q A Q");
    EXPECT_EQ(Layout(theLast, {{"B2", theB2}}), "q Q");
    EXPECT_FALSE(CanUndo(mDoc));
    // A's stamp stays, without its mark, through a second undo.
    UndoLastStamp(mDoc);
    EXPECT_EQ(Layout(theFirst, {{"A", theA}}), "q q Q A Q");
}

TEST_F(UndoTest, MarksAreFoundOnTheLastPageAndAfterSaving)
{
    {
        TPage thePage(mDoc, 2);
        StampWith(thePage, "%T", false);
    }
    EXPECT_TRUE(CanUndo(mDoc));
    orvtest::TTempDir theDir;
    HostSaveDocument(mView, theDir.File("marked.pdf").c_str());
    orvtest::CloseTestDocument(mView);
    mView = orvtest::OpenTestDocument(theDir.File("marked.pdf"));
    mDoc = AVDocGetPDDoc(mView);
    EXPECT_TRUE(CanUndo(mDoc));
    UndoLastStamp(mDoc);
    EXPECT_FALSE(CanUndo(mDoc));
    TPage thePage(mDoc, 2);
    EXPECT_EQ(Layout(thePage, {}), "q Q");
}

TEST_F(UndoTest, OnlyIntegerMarksCount)
{
    TPage thePage(mDoc, 0);
    CosObj theNamed = NewStream(mDoc, "%N", false);
    CosDictPut(CosStreamDict(theNamed), Atom("UndoLevel"), CosNewName(PDDocGetCosDoc(mDoc), false, Atom("One")));
    CosObj theArray = CosNewArray(PDDocGetCosDoc(mDoc), false, 1);
    CosArrayInsert(theArray, 0, theNamed);
    SetContents(thePage, theArray);
    EXPECT_FALSE(CanUndo(mDoc));
    UndoLastStamp(mDoc);
    EXPECT_EQ(Layout(thePage, {{"N", theNamed}}), "N");
}

// A content array with an element that is not a stream is broken, but the walks
// leave that element alone and go on, so the marked streams still go.
TEST_F(UndoTest, ElementsThatAreNotStreamsAreLeftAlone)
{
    TPage thePage(mDoc, 0);
    CosObj theS = NewStream(mDoc, "%S", false);
    SetContents(thePage, theS);
    CosObj theT = StampWith(thePage, "%T", false);
    CosObj theContents = CosDictGet(PDPageGetCosObj(thePage), Atom("Contents"));
    CosArrayInsert(theContents, 0, CosNewInteger(PDDocGetCosDoc(mDoc), false, 5));
    {
        TPage theSecond(mDoc, 1);
        StampWith(theSecond, "%T2", false);
    }
    EXPECT_TRUE(CanUndo(mDoc));
    UndoLastStamp(mDoc);
    EXPECT_EQ(Layout(thePage, {{"S", theS}, {"T", theT}}), "? q S Q");
    EXPECT_EQ(CosIntegerValue(CosArrayGet(theContents, 0)), 5);
    EXPECT_TRUE(MarkedPages(mDoc).empty());
    EXPECT_NO_THROW(ClearUndoMarks(mDoc));
}

// The run's status counts the pages with a mark, wherever in the array it stands
// and however many the page has; a mark that is no integer, or an element that is
// no stream, counts for nothing.
TEST_F(UndoTest, MarkedPagesAreCountedOnceEach)
{
    orvtest::CloseTestDocument(mView);
    mView = orvtest::NewTestDocument(6);
    mDoc = AVDocGetPDDoc(mView);
    {
        TPage thePage(mDoc, 0);
        StampWith(thePage, "%U", true);  // its mark first in the array
    }
    {
        TPage thePage(mDoc, 1);
        StampWith(thePage, "%U", true);
        StampWith(thePage, "%T", false);
    }
    {
        TPage thePage(mDoc, 2);
        CosObj theNamed = NewStream(mDoc, "%N", false);
        CosDictPut(CosStreamDict(theNamed), Atom("UndoLevel"), CosNewName(PDDocGetCosDoc(mDoc), false, Atom("One")));
        CosObj theArray = CosNewArray(PDDocGetCosDoc(mDoc), false, 2);
        CosArrayInsert(theArray, 0, theNamed);
        CosArrayInsert(theArray, 1, CosNewInteger(PDDocGetCosDoc(mDoc), false, 5));
        SetContents(thePage, theArray);
    }
    {
        TPage thePage(mDoc, 4);
        StampWith(thePage, "%T", false);
        CosObj theContents = CosDictGet(PDPageGetCosObj(thePage), Atom("Contents"));
        CosArrayInsert(theContents, CosArrayLength(theContents), CosNewInteger(PDDocGetCosDoc(mDoc), false, 5));
    }
    EXPECT_EQ(CountMarkedPages(mDoc), 3);
    EXPECT_EQ(MarkedPages(mDoc), (std::vector<int>{0, 1, 4}));
    UndoLastStamp(mDoc);
    EXPECT_EQ(CountMarkedPages(mDoc), 0);
}

TEST_F(UndoTest, SameStreamTwiceInOneArrayGoesEntirely)
{
    TPage thePage(mDoc, 0);
    CosObj theS = NewStream(mDoc, "%S", false);
    CosObj theT = NewStream(mDoc, "%T", true);
    CosObj theArray = CosNewArray(PDDocGetCosDoc(mDoc), false, 4);
    CosArrayInsert(theArray, 0, theT);
    CosArrayInsert(theArray, 1, theS);
    CosArrayInsert(theArray, 2, theT);
    SetContents(thePage, theArray);
    UndoLastStamp(mDoc);
    EXPECT_EQ(Layout(thePage, {{"S", theS}, {"T", theT}}), "S");
}

TEST_F(UndoTest, MenuProceduresFollowTheActiveDocument)
{
    EXPECT_FALSE(CanUndoLastStamp(nullptr));
    {
        TPage thePage(mDoc, 1);
        StampWith(thePage, "%T", false);
    }
    EXPECT_TRUE(CanUndoLastStamp(nullptr));
    DoUndoLastStamp(nullptr);
    EXPECT_FALSE(CanUndoLastStamp(nullptr));
    EXPECT_FALSE(CanUndo(mDoc));

    orvtest::CloseTestDocument(mView);
    mView = nullptr;
    ASSERT_EQ(AVAppGetActiveDoc(), nullptr);
    EXPECT_FALSE(CanUndoLastStamp(nullptr));
    EXPECT_NO_THROW(DoUndoLastStamp(nullptr));
}

}  // namespace
