// The Stamp Using File command: the chooser it asks, the folder it remembers, and
// what it does with files that stamp nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/pchoosers.h"
#include "stamp/tsettings.h"
#include "stamp/tstampusingfile.h"
#include "stamp/tundo.h"
#include "tests/apply/applytesthelp.h"
#include "tests/support/testsupport.h"

using namespace applytest;

namespace {

// Each test gets its own four-page document, but the headless chooser and the default directory
// are shared by the whole process. Both are therefore reset before and after every test, so that
// queued answers, recorded requests or a folder from one test can't reach the next.
class StampUsingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        orvtest::TestHostInit();
        mView = orvtest::NewTestDocument(4);
        mDoc = AVDocGetPDDoc(mView);
        PGetHeadlessChooser().Clear();
        DefaultDirectory().Assign("");
        // The folder has to exist before the next statement, because std::filesystem::canonical
        // throws for a path that doesn't.
        std::filesystem::create_directories(mDir.File("stamps"));
        // Real paths: the folder the command remembers is the file's own.
        mFolder = std::filesystem::canonical(mDir.File("stamps")).string() + "/";
    }
    void TearDown() override
    {
        PGetHeadlessChooser().Clear();
        DefaultDirectory().Assign("");
        orvtest::CloseTestDocument(mView);
    }

    // Puts the options block in front of the given lines, writes the file into mFolder and returns
    // its full path, ready to be pushed as the chooser's answer.
    std::string WriteFile(const char* inName, const std::vector<std::string>& inLines)
    {
        // Version 2: pages count from 1.
        std::vector<std::string> theLines{"Begin_Options", "Version (2)", "End_Options"};
        theLines.insert(theLines.end(), inLines.begin(), inLines.end());
        const std::string thePath = mFolder + inName;
        WriteStampFile(thePath, theLines);
        return thePath;
    }

    // Builds the lines of one item for WriteFile. Pages are passed as text and count from 1, while
    // MarkedPages reports indices from 0; an end of -1 lets the range run on through the document.
    std::vector<std::string> TextItem(const char* inText, const char* inStart, const char* inEnd)
    {
        return {"Begin_Message",
                std::string("Text (") + inText + ")",
                std::string("StartPage (") + inStart + ")",
                std::string("EndPage (") + inEnd + ")",
                "End_Message"};
    }

    orvtest::TTempDir mDir;
    // Ends in a slash, so a file name can be appended directly and the string compares equal to
    // the folder the command stores.
    std::string mFolder;
    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
};

TEST_F(StampUsingFileTest, StampsWithTheChosenFileAndRemembersItsFolder)
{
    // Pages 2 to 3 in the file become indices 1 and 2 in the check below.
    const std::string thePath = WriteFile("two.txt", TextItem("Page %g of %G", "2", "3"));
    // A folder other than the file's own shows two things: the chooser opens in the old value, and
    // the run then replaces it.
    DefaultDirectory().Assign("/somewhere/else/");
    PGetHeadlessChooser().PushPath(thePath);
    orvtest::TAlertCapture theAlerts;
    StampUsingFile(nullptr);

    EXPECT_EQ(MarkedPages(mDoc), (std::vector<int>{1, 2}));
    EXPECT_TRUE(theAlerts.Alerts().empty());
    ASSERT_EQ(PGetHeadlessChooser().GetRequests().size(), 1u);
    // This reference is used only until the second command adds another request; after that the
    // list is indexed afresh.
    const PChooserRequest& theRequest = PGetHeadlessChooser().GetRequests()[0];
    EXPECT_EQ(theRequest.mKind, PChooserKind::kOpen);
    EXPECT_EQ(theRequest.mTitle, "Choose parameter file.");
    EXPECT_EQ(theRequest.mInitialFolder, "/somewhere/else/");
    ASSERT_EQ(theRequest.mFileTypes.size(), 1u);
    EXPECT_EQ(theRequest.mFileTypes[0].mDescription, "Text Files");
    EXPECT_EQ(theRequest.mFileTypes[0].mPattern, "*.txt");
    EXPECT_STREQ(DefaultDirectory().GetText(), mFolder.c_str());

    // The next command opens in that folder, and stamping again clears the first marks.
    PGetHeadlessChooser().PushPath(thePath);
    StampUsingFile(nullptr);
    ASSERT_EQ(PGetHeadlessChooser().GetRequests().size(), 2u);
    EXPECT_EQ(PGetHeadlessChooser().GetRequests()[1].mInitialFolder, mFolder);
    TPage thePage(mDoc, 1);
    // Both runs stamped this page, yet one mark is left: the second run removed the mark of T1 but
    // not its stream.
    EXPECT_EQ(MarkedCount(thePage), 1);
    // The first run turns the empty page into q Q T1. The second puts a q before these three and a
    // Q and T2 after them, which makes 1 + 3 + 2 = 6.
    EXPECT_EQ(ContentsElements(thePage).size(), 6u);  // q q Q T1 Q T2
}

TEST_F(StampUsingFileTest, CancelChangesNothing)
{
    // A first real run leaves marks behind, so a cancelled command that cleared them too early
    // would be noticed.
    const std::string thePath = WriteFile("one.txt", TextItem("x", "1", "1"));
    PGetHeadlessChooser().PushPath(thePath);
    StampUsingFile(nullptr);
    ASSERT_TRUE(CanUndo(mDoc));
    // Differs both from the empty start value and from mFolder, so either clearing or storing the
    // folder on cancel would fail the check.
    DefaultDirectory().Assign("/kept/");

    PGetHeadlessChooser().PushCancel();
    orvtest::TAlertCapture theAlerts;
    StampUsingFile(nullptr);
    EXPECT_TRUE(theAlerts.Alerts().empty());
    EXPECT_TRUE(CanUndo(mDoc));
    EXPECT_STREQ(DefaultDirectory().GetText(), "/kept/");
    EXPECT_EQ(MarkedPages(mDoc), (std::vector<int>{0}));
}

TEST_F(StampUsingFileTest, FileWithoutItemsOnlyClearsTheMarks)
{
    PGetHeadlessChooser().PushPath(WriteFile("one.txt", TextItem("x", "1", "1")));
    StampUsingFile(nullptr);
    ASSERT_TRUE(CanUndo(mDoc));

    // The Text line stands outside Begin_Message and End_Message, so the file yields no item. The
    // run still starts by dropping the old marks, which is why undo is gone although the first
    // stamp remains on the page.
    PGetHeadlessChooser().PushPath(WriteFile("none.txt", {"# nothing here", "Text (not an item)"}));
    orvtest::TAlertCapture theAlerts;
    StampUsingFile(nullptr);
    EXPECT_TRUE(theAlerts.Alerts().empty());
    EXPECT_FALSE(CanUndo(mDoc));
    TPage thePage(mDoc, 0);
    EXPECT_EQ(ContentsElements(thePage).size(), 3u);  // the first stamp stays: q Q T
}

TEST_F(StampUsingFileTest, EmptyTextGivesTheNoticeOnce)
{
    // The two items overlap on page 2 and the first covers several pages, so a notice given per
    // item or per page would show up as more than one alert.
    std::vector<std::string> theLines = TextItem("", "1", "-1");
    for (const std::string& theLine : TextItem("", "2", "2"))
        theLines.push_back(theLine);
    PGetHeadlessChooser().PushPath(WriteFile("empty.txt", theLines));
    orvtest::TAlertCapture theAlerts;
    StampUsingFile(nullptr);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_NOTE);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, "At least one stamp had no text.");
    EXPECT_TRUE(MarkedPages(mDoc).empty());
}

TEST_F(StampUsingFileTest, MissingFileIsReportedAndStampsNothing)
{
    PGetHeadlessChooser().PushPath(WriteFile("one.txt", TextItem("x", "1", "1")));
    StampUsingFile(nullptr);
    // Makes sure there are marks to lose: the failed run below clears them even though it can't
    // read its file.
    ASSERT_TRUE(CanUndo(mDoc));

    PGetHeadlessChooser().PushPath(mFolder + "missing.txt");
    orvtest::TAlertCapture theAlerts;
    StampUsingFile(nullptr);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_ERROR);
    EXPECT_FALSE(CanUndo(mDoc));
    // Both paths lie in mFolder, so the value is still the one the first run stored.
    EXPECT_STREQ(DefaultDirectory().GetText(), mFolder.c_str());
}

TEST_F(StampUsingFileTest, HostErrorGoesToTheHostAfterTheProgressEnded)
{
    {
        TPage thePage(mDoc, 2);
        // An integer is no valid page contents, so the run raises when it reaches index 2, after
        // indices 0 and 1 have been stamped.
        SetContents(thePage, CosNewInteger(PDDocGetCosDoc(mDoc), false, 3));
    }
    int theEnds = 0;
    THostProgressSink theSink;
    // The lambda holds a reference to the local counter, so the sink must be replaced before this
    // test returns.
    theSink.mEnd = [&] { ++theEnds; };
    HostSetProgressSink(theSink);
    const ASInt32 theCursor = HostCurrentCursorId();
    DefaultDirectory().Assign("/before/");
    PGetHeadlessChooser().PushPath(WriteFile("all.txt", TextItem("x", "1", "-1")));

    // RaisedCode catches the error here, and EXPECT rather than ASSERT lets the test go on to the
    // sink reset even if the code is wrong.
    EXPECT_EQ(RaisedCode([] { StampUsingFile(nullptr); }), kErrBadContents);
    HostSetProgressSink(THostProgressSink());
    // The progress must be ended exactly once and the cursor restored although the run was left by
    // an error.
    EXPECT_EQ(theEnds, 1);
    EXPECT_EQ(HostCurrentCursorId(), theCursor);
    // A run that raises doesn't store the folder of its file.
    EXPECT_STREQ(DefaultDirectory().GetText(), "/before/");
    // The pages stamped before the error keep their stamps and marks, so they can still be undone.
    EXPECT_EQ(MarkedPages(mDoc), (std::vector<int>{0, 1}));
}

TEST(FolderOfPathTest, KeepsTheTrailingSeparator)
{
    orvtest::TestHostInit();
    struct TCase {
        const char* mPath;
        const char* mFolder;
    };
    // The result is everything up to and including the last separator: a file in the root gives
    // "/", and a path that already ends in a separator comes back whole.
    for (const TCase& theCase : {TCase{"/a/b/c.txt", "/a/b/"}, TCase{"/c.txt", "/"}, TCase{"/a/b/", "/a/b/"}}) {
        ASPathName thePath = ASFileSysCreatePathName(ASGetDefaultFileSys(), ASAtomFromString("Cstring"),
                                                     theCase.mPath, nullptr);
        EXPECT_STREQ(FolderOfPath(thePath).GetText(), theCase.mFolder) << theCase.mPath;
        // Each path is created by this loop and must be released by it; a failed EXPECT doesn't
        // skip this line.
        ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    }
}

}  // namespace
