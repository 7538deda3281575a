// Page content insertion: the bracketing q/Q streams stored under "SaveStreams",
// the content array layouts, and the failures.
#include <gtest/gtest.h>

#include "stamp/tstampapply.h"
#include "stamp/tstampitem.h"
#include "tests/apply/applytesthelp.h"
#include "tests/support/testsupport.h"

using namespace applytest;

namespace {

// Gives each test a fresh document of two pages; the second page serves the tests that compare
// pages or need another starting state.
class InsertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        orvtest::TestHostInit();
        mView = orvtest::NewTestDocument(2);
        mDoc = AVDocGetPDDoc(mView);
    }
    void TearDown() override { orvtest::CloseTestDocument(mView); }

    // Brackets the page and puts inContent over or under it, as the run does.
    void Stamp(PDPage inPage, CosObj inContent, bool inUnderlay)
    {
        TStampItem theItem;
        theItem.SetUnderlay(inUnderlay ? 1 : 0);
        // The bracket has to stand before the insertion: an overlay goes behind the closing Q and
        // an underlay before the opening q, so neither is drawn under graphics state the old
        // content left behind.
        WrapPageContents(inPage);
        InsertContent(theItem, inPage, inContent);
    }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
};

TEST_F(InsertTest, PageWithoutContentGetsSaveStreamsAndArray)
{
    TPage thePage(mDoc, 0);
    ASSERT_EQ(ContentsType(thePage), CosNull);
    CosObj theT = NewStream(mDoc, "0 0 m 1 1 l S", true);
    Stamp(thePage, theT, false);

    // Even with no old content the pair goes in, so the stamp comes third.
    EXPECT_EQ(Layout(thePage, {{"T", theT}}), "q Q T");
    CosObj theContents = CosDictGet(PDPageGetCosObj(thePage), Atom("Contents"));
    // A direct array belongs to this page's dictionary alone, so later insertions cannot show up
    // on another page.
    EXPECT_FALSE(CosObjIsIndirect(theContents));
    CosObj theSaveStreams = CosDictGet(PDPageGetCosObj(thePage), Atom("SaveStreams"));
    ASSERT_EQ(CosObjGetType(theSaveStreams), CosDict);
    EXPECT_FALSE(CosObjIsIndirect(theSaveStreams));
    for (const char* theKey : {"q", "Q"}) {
        CosObj theStream = SaveStream(thePage, theKey);
        ASSERT_EQ(CosObjGetType(theStream), CosStream) << theKey;
        EXPECT_TRUE(CosObjIsIndirect(theStream)) << theKey;
        CosObj theDict = CosStreamDict(theStream);
        // The stored bytes are the operator with a blank on either side, " q " or " Q ", hence 3.
        // The blanks keep the operator apart from its neighbours when a reader joins the streams.
        EXPECT_EQ(CosIntegerValue(CosDictGet(theDict, Atom("Length"))), 3) << theKey;
        // The bracketing streams carry no mark, so UndoLastStamp takes out the stamp and leaves q
        // and Q balanced.
        EXPECT_EQ(CosObjGetType(CosDictGet(theDict, Atom("UndoLevel"))), CosNull) << theKey;
        EXPECT_EQ(CosObjGetType(CosDictGet(theDict, Atom("Filter"))), CosNull) << theKey;
    }
}

TEST_F(InsertTest, DirectArrayIsUsedInPlace)
{
    TPage thePage(mDoc, 0);
    CosObj theA = NewStream(mDoc, "%A", false);
    CosObj theB = NewStream(mDoc, "%B", false);
    CosObj theArray = CosNewArray(PDDocGetCosDoc(mDoc), false, 2);
    CosArrayInsert(theArray, 0, theA);
    CosArrayInsert(theArray, 1, theB);
    SetContents(thePage, theArray);

    CosObj theU = NewStream(mDoc, "%U", true);
    Stamp(thePage, theU, true);
    // Identity is compared, not content: the bracket and the underlay went into the array the page
    // already had, and no copy took its place.
    EXPECT_TRUE(CosObjEqual(CosDictGet(PDPageGetCosObj(thePage), Atom("Contents")), theArray));
    EXPECT_EQ(Layout(thePage, {{"U", theU}, {"A", theA}, {"B", theB}}), "U q A B Q");
}

// The layouts for a page whose content is one stream S, stamp after stamp.
struct TLayoutCase {
    // Becomes part of the test's name through the generator below, so it has to be unique and made
    // of letters and digits.
    const char* mName;
    std::vector<std::pair<const char*, bool>> mStamps;  // name, underlay
    const char* mLayout;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const TLayoutCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.mName;
}

class LayoutTest : public InsertTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(LayoutTest, ContentArrayAfterStamps)
{
    const TLayoutCase& theCase = GetParam();
    TPage thePage(mDoc, 0);
    CosObj theS = NewStream(mDoc, "%S", false);
    SetContents(thePage, theS);
    std::map<std::string, CosObj> theNames{{"S", theS}};
    // Each stamp is registered under its name before the layout is read, so a "?" in the result
    // means an element the test did not put there.
    for (const auto& [theName, theUnderlay] : theCase.mStamps) {
        CosObj theStamp = NewStream(mDoc, std::string("%") + theName, true);
        theNames[theName] = theStamp;
        Stamp(thePage, theStamp, theUnderlay);
    }
    EXPECT_EQ(Layout(thePage, theNames), theCase.mLayout);
}

// Every stamp first brackets all that is there, older stamps and brackets included. ThreeMixed
// grows from S to "U1 q S Q", then to "q U1 q S Q Q T2", and last to "U3 q q U1 q S Q Q T2 Q".
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    ::testing::Values(TLayoutCase{"OneOverlay", {{"T1", false}}, "q S Q T1"},
                      TLayoutCase{"OneUnderlay", {{"U1", true}}, "U1 q S Q"},
                      TLayoutCase{"TwoOverlays", {{"T1", false}, {"T2", false}}, "q q S Q T1 Q T2"},
                      TLayoutCase{"OverlayThenUnderlay", {{"T1", false}, {"U2", true}}, "U2 q q S Q T1 Q"},
                      TLayoutCase{"ThreeMixed", {{"U1", true}, {"T2", false}, {"U3", true}},
                                  "U3 q q U1 q S Q Q T2 Q"}),
    [](const ::testing::TestParamInfo<TLayoutCase>& inInfo) { return std::string(inInfo.param.mName); });

TEST_F(InsertTest, SecondStampReusesTheStoredStreams)
{
    TPage thePage(mDoc, 0);
    Stamp(thePage, NewStream(mDoc, "%T1", true), false);
    // Both handles are taken between the two stamps, so that the comparison below would notice a
    // pair made anew by the second one.
    CosObj theSave = SaveStream(thePage, "q");
    CosObj theRestore = SaveStream(thePage, "Q");
    Stamp(thePage, NewStream(mDoc, "%T2", true), false);
    EXPECT_TRUE(CosObjEqual(SaveStream(thePage, "q"), theSave));
    EXPECT_TRUE(CosObjEqual(SaveStream(thePage, "Q"), theRestore));
    std::vector<CosObj> theElements = ContentsElements(thePage);
    ASSERT_EQ(theElements.size(), 6u);  // q q Q T1 Q T2
    // The two opening elements are one and the same stream listed twice: the outer q of the second
    // stamp and the inner q of the first.
    EXPECT_TRUE(CosObjEqual(theElements[0], theSave));
    EXPECT_TRUE(CosObjEqual(theElements[1], theSave));
}

TEST_F(InsertTest, StoredStreamsAreReusedAfterSaveAndReopen)
{
    orvtest::TTempDir theDir;
    const std::string thePath = theDir.File("once.pdf");
    {
        // The block releases the page before the document is saved.
        TPage thePage(mDoc, 0);
        SetContents(thePage, NewStream(mDoc, "%S", false));
        Stamp(thePage, NewStream(mDoc, "%T1", true), false);
    }
    HostSaveDocument(mView, thePath.c_str());

    AVDoc theView = orvtest::OpenTestDocument(thePath);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    {
        TPage thePage(theDoc, 0);
        CosObj theSave = SaveStream(thePage, "q");
        ASSERT_EQ(CosObjGetType(theSave), CosStream);
        // Handles from the first document mean nothing in the reopened one, so the old streams are
        // named by position: in "q S Q T1", S is at index 1 and T1 at index 3. The size check
        // before the insertion guards these indices.
        std::vector<CosObj> theBefore = ContentsElements(thePage);
        ASSERT_EQ(theBefore.size(), 4u);
        CosObj theT2 = NewStream(theDoc, "%T2", true);
        Stamp(thePage, theT2, false);
        EXPECT_TRUE(CosObjEqual(SaveStream(thePage, "q"), theSave));
        EXPECT_EQ(Layout(thePage, {{"S", theBefore[1]}, {"T1", theBefore[3]}, {"T2", theT2}}), "q q S Q T1 Q T2");
    }
    orvtest::CloseTestDocument(theView);
}

TEST_F(InsertTest, NullContentRaisesAfterBracketing)
{
    TPage thePage(mDoc, 0);
    CosObj theS = NewStream(mDoc, "%S", false);
    SetContents(thePage, theS);
    TStampItem theItem;
    // Wrapping is called apart from the insertion here, so that the error is known to come from
    // InsertContent and the state between the two steps can be checked.
    WrapPageContents(thePage);
    EXPECT_EQ(RaisedCode([&] { InsertContent(theItem, thePage, CosNewNull()); }), kErrCannotCreateObject);
    // The failed insertion leaves the finished bracket in place, balanced and without a null
    // element in the array.
    EXPECT_EQ(Layout(thePage, {{"S", theS}}), "q S Q");
    // A direct dictionary is no stream either.
    EXPECT_EQ(RaisedCode([&] { InsertContent(theItem, thePage, CosNewDict(PDDocGetCosDoc(mDoc), false, 1)); }),
              kErrCannotCreateObject);
}

TEST_F(InsertTest, ContentsOfAWrongTypeRaiseAndStayAsTheyWere)
{
    TPage thePage(mDoc, 0);
    SetContents(thePage, CosNewInteger(PDDocGetCosDoc(mDoc), false, 7));
    TStampItem theItem;
    EXPECT_EQ(RaisedCode([&] { WrapPageContents(thePage); }), kErrBadContents);
    // The insertion checks the type for itself and does not rely on the wrapping having refused
    // the page first.
    EXPECT_EQ(RaisedCode([&] { InsertContent(theItem, thePage, NewStream(mDoc, "%T", true)); }), kErrBadContents);
    EXPECT_EQ(CosIntegerValue(CosDictGet(PDPageGetCosObj(thePage), Atom("Contents"))), 7);
}

// An array kept as an object of its own may be shared by several pages: a stamp on
// one page must not appear on the others.
TEST_F(InsertTest, SharedContentArrayIsNotChangedForOtherPages)
{
    CosObj theS = NewStream(mDoc, "%S", false);
    // Created as indirect, the array is one object that both page dictionaries refer to; changing
    // it in place would change both pages.
    CosObj theShared = CosNewArray(PDDocGetCosDoc(mDoc), true, 1);
    CosArrayInsert(theShared, 0, theS);
    TPage theFirst(mDoc, 0);
    TPage theSecond(mDoc, 1);
    SetContents(theFirst, theShared);
    SetContents(theSecond, theShared);

    CosObj theT = NewStream(mDoc, "%T", true);
    Stamp(theFirst, theT, false);
    EXPECT_EQ(Layout(theFirst, {{"S", theS}, {"T", theT}}), "q S Q T");
    // The stamped page now has a direct array of its own, while the other page still refers to the
    // shared one, which holds just S.
    EXPECT_FALSE(CosObjIsIndirect(CosDictGet(PDPageGetCosObj(theFirst), Atom("Contents"))));
    EXPECT_TRUE(CosObjEqual(CosDictGet(PDPageGetCosObj(theSecond), Atom("Contents")), theShared));
    EXPECT_EQ(CosArrayLength(theShared), 1);
}

// A "SaveStreams" entry that does not hold both streams is replaced, so that no
// missing object ever stands in the content.
TEST_F(InsertTest, IncompleteSaveStreamsAreReplaced)
{
    TPage thePage(mDoc, 0);
    CosObj theS = NewStream(mDoc, "%S", false);
    SetContents(thePage, theS);
    CosObj theBroken = CosNewDict(PDDocGetCosDoc(mDoc), false, 1);
    // Only q is present. Using this dictionary as it stands would bracket the page with a null
    // object in place of Q.
    CosDictPut(theBroken, Atom("q"), NewStream(mDoc, " q ", false));
    CosDictPut(PDPageGetCosObj(thePage), Atom("SaveStreams"), theBroken);

    CosObj theT = NewStream(mDoc, "%T", true);
    Stamp(thePage, theT, false);
    EXPECT_EQ(CosObjGetType(SaveStream(thePage, "Q")), CosStream);
    // Layout looks up q and Q after the stamp, so the names also prove that the streams in the
    // content are the ones now stored.
    EXPECT_EQ(Layout(thePage, {{"S", theS}, {"T", theT}}), "q S Q T");

    TPage theOther(mDoc, 1);
    // Here the entry is not even a dictionary; it is replaced in the same way, and the page
    // without content gets its bracket.
    CosDictPut(PDPageGetCosObj(theOther), Atom("SaveStreams"), CosNewInteger(PDDocGetCosDoc(mDoc), false, 1));
    Stamp(theOther, theT, false);
    EXPECT_EQ(Layout(theOther, {{"T", theT}}), "q Q T");
}

// What a viewer draws: the bracketing bytes around the old content, the stamp last.
TEST_F(InsertTest, SavedPageDrawsOldContentBracketedThenStamp)
{
    orvtest::TTempDir theDir;
    const std::string thePath = theDir.File("drawn.pdf");
    {
        TPage thePage(mDoc, 0);
        SetContents(thePage, NewStream(mDoc, "1 0 0 RG", false));
        Stamp(thePage, NewStream(mDoc, "0 0 10 10 re f", true), false);
    }
    HostSaveDocument(mView, thePath.c_str());
    const std::string theDecoded = orvtest::DecodedPageContents(thePath, 0);
    // The blanks belong to the search text, so that a letter inside other content is not taken for
    // the operator.
    const size_t theSave = theDecoded.find(" q ");
    const size_t theOld = theDecoded.find("1 0 0 RG");
    const size_t theRestore = theDecoded.find(" Q ");
    const size_t theStamp = theDecoded.find("0 0 10 10 re f");
    ASSERT_NE(theSave, std::string::npos) << theDecoded;
    // A failed search gives npos, the largest size_t, so a missing stamp would pass the last
    // comparison below; it has to be ruled out first. A missing old content or Q makes one of the
    // comparisons fail by itself.
    ASSERT_NE(theStamp, std::string::npos) << theDecoded;
    EXPECT_LT(theSave, theOld);
    EXPECT_LT(theOld, theRestore);
    EXPECT_LT(theRestore, theStamp);
    // Exit code 0 from qpdf means that it found neither errors nor warnings in the file's
    // structure.
    orvtest::TCommandResult theCheck = orvtest::RunCommand({"qpdf", "--check", thePath});
    EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStdout << theCheck.mStderr;
}

}  // namespace
