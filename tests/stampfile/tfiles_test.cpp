// The text file and the parameter file: open modes, formatted lines, whole-file
// reading, and what a missing or read-only file gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "comonpi/tfiles.h"
#include "sftesthelp.h"
#include "tests/support/testsupport.h"

using namespace orvtest;
using sftest::TPath;

class TextFileTest : public ::testing::Test {
protected:
    // The host must be up before a test makes a TPath, whose constructor asks it for a path name.
    void SetUp() override { TestHostInit(); }
    TTempDir mDir;
};

TEST_F(TextFileTest, FormattedLinesEndWithCarriageReturnAndLineFeed)
{
    const std::string thePath = mDir.File("out.txt");
    {
        TPath thePathName(thePath);
        TTextFile theFile(kTextFileCreate, thePathName);
        ASSERT_TRUE(theFile.IsOpen());
        // The number in front is the count of CR LF pairs added behind the text. "%-40s" fills
        // "Name" with 36 blanks to 40 columns, so the bracket opens in the same column whatever
        // the key.
        theFile.WriteFormatted(1, "%-40s(%s)", "Name", "New Item");
        theFile.WriteFormatted(1, "\n%s\n", "End_Message");
        theFile.WriteFormatted(2, "%s", "x");
        theFile.WriteBytes("raw", 3);
    }
    // The file object is gone by now, since its scope has ended. Line ends inside the format stay
    // bare LF: "\nEnd_Message\n" gets its one CR LF behind it. "x" gets two pairs, and WriteBytes
    // adds none.
    EXPECT_EQ(ReadFileBytes(thePath),
              "Name" + std::string(36, ' ') + "(New Item)\r\n" + "\nEnd_Message\n\r\n" + "x\r\n\r\n" + "raw");
}

TEST_F(TextFileTest, LineLongerThanTheFormattingBufferIsWrittenWhole)
{
    const std::string thePath = mDir.File("long.txt");
    const std::string theText(5000, 'a');
    {
        TPath thePathName(thePath);
        TTextFile theFile(kTextFileCreate, thePathName);
        // The result is 40 columns of key, 5,000 characters in brackets and one CR LF, so a long
        // value is neither cut nor robbed of its line end.
        theFile.WriteFormatted(1, "%-40s(%s)", "Text", theText.c_str());
    }
    EXPECT_EQ(ReadFileBytes(thePath), "Text" + std::string(36, ' ') + "(" + theText + ")\r\n");
}

TEST_F(TextFileTest, MissingFileInModeTwoShowsTheHostAlertAndStaysClosed)
{
    TAlertCapture theAlerts;
    TPath thePathName(mDir.File("missing.txt"));
    // Read-write mode does not create a missing file. The constructor reports the failure itself,
    // with one alert, and the object stays usable but closed.
    TTextFile theFile(kTextFileReadWrite, thePathName);
    EXPECT_FALSE(theFile.IsOpen());
    EXPECT_EQ(theFile.GetASFile(), nullptr);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, 1);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, HostErrorText(kErrFileNotFound));
    // Writing to a file that is not open does nothing and raises nothing.
    theFile.WriteFormatted(1, "%s", "ignored");
}

TEST_F(TextFileTest, ModeZeroCreatesAnEmptyFile)
{
    const std::string thePath = mDir.File("new.txt");
    {
        TPath thePathName(thePath);
        TTextFile theFile(kTextFileCreate, thePathName);
        EXPECT_TRUE(theFile.IsOpen());
        EXPECT_TRUE(theFile.IsWritable());
    }
    // The size is taken from the file system after the file object is gone: creating alone must
    // leave a file of 0 bytes.
    struct stat theInfo;
    ASSERT_EQ(stat(thePath.c_str(), &theInfo), 0);
    EXPECT_EQ(theInfo.st_size, 0);
}

TEST_F(TextFileTest, ReadOnlyFileFailsInModeTwoAndOpensReadOnly)
{
    const std::string thePath = mDir.File("ro.txt");
    sftest::WriteBytes(thePath, "abc");
    // The refusal expected below needs a user who is bound by the permission bits, which root is
    // not.
    ASSERT_EQ(chmod(thePath.c_str(), 0444), 0);
    TPath thePathName(thePath);
    {
        TAlertCapture theAlerts;
        TTextFile theFile(kTextFileReadWrite, thePathName);
        EXPECT_FALSE(theFile.IsOpen());
        ASSERT_EQ(theAlerts.Alerts().size(), 1u);
        EXPECT_EQ(theAlerts.Alerts()[0].mText, HostErrorText(kErrPermissionDenied));
    }
    {
        // A new capture starts without alerts, so the one from the read-write attempt above does
        // not count here.
        TAlertCapture theAlerts;
        TTextFile theFile(kTextFileReadOnly, thePathName);
        EXPECT_TRUE(theFile.IsOpen());
        EXPECT_FALSE(theFile.IsWritable());
        EXPECT_TRUE(theAlerts.Alerts().empty());
    }
}

TEST_F(TextFileTest, ParamFileReadsTheWholeFile)
{
    const std::string thePath = mDir.File("p.txt");
    sftest::WriteBytes(thePath, "Begin_Options\r\nVersion ( 2 )\r\nEnd_Options");
    TPath thePathName(thePath);
    // The constructor only takes the path name; the file is opened by Load.
    TParamFile theFile(thePathName);
    EXPECT_FALSE(theFile.IsOpen());
    ASSERT_TRUE(theFile.Load(kTextFileReadWrite));
    EXPECT_TRUE(theFile.IsOpen());
    // Two lines of 13 characters with CR LF make 30 bytes, and the 11 of "End_Options" bring them
    // to 41.
    EXPECT_EQ(theFile.GetSize(), 41);
    TString theLine;
    EXPECT_TRUE(theFile.ReadLine(theLine));
    EXPECT_TRUE(theFile.ReadLine(theLine));
    EXPECT_STREQ(theLine.GetText(), "Version ( 2 )");
    // False means that the data ended with this line, not that there was no line: "End_Options"
    // has no line end and is still handed over. A loop that drops the text on false would lose it.
    EXPECT_FALSE(theFile.ReadLine(theLine));
    EXPECT_STREQ(theLine.GetText(), "End_Options");
}

TEST_F(TextFileTest, EmptyParamFileLoadsWithNoLines)
{
    const std::string thePath = mDir.File("empty.txt");
    sftest::WriteBytes(thePath, "");
    TPath thePathName(thePath);
    TParamFile theFile(thePathName);
    // An empty file is a successful load; only the reads and searches after it fail.
    ASSERT_TRUE(theFile.Load(kTextFileReadWrite));
    EXPECT_EQ(theFile.GetSize(), 0);
    TString theLine;
    EXPECT_FALSE(theFile.ReadLine(theLine));
    EXPECT_FALSE(theFile.FindLine("Begin_Message", 0));
}

TEST_F(TextFileTest, LoadForReadingFallsBackToReadOnlyWithoutAnAlert)
{
    const std::string thePath = mDir.File("ro.txt");
    sftest::WriteBytes(thePath, "Begin_Message\nEnd_Message\n");
    ASSERT_EQ(chmod(thePath.c_str(), 0444), 0);
    TAlertCapture theAlerts;
    TPath thePathName(thePath);
    TParamFile theFile(thePathName);
    // The read-write attempt on such a file would alert, as the test of read-only files above
    // shows. LoadForReading must swallow that first failure and end up with a file that cannot be
    // written.
    ASSERT_TRUE(theFile.LoadForReading());
    EXPECT_TRUE(theAlerts.Alerts().empty());
    EXPECT_FALSE(theFile.GetTextFile()->IsWritable());
    EXPECT_TRUE(theFile.FindLine("End_Message", 0));
}

TEST_F(TextFileTest, LoadForReadingOfAMissingFileAlertsOnce)
{
    TAlertCapture theAlerts;
    TPath thePathName(mDir.File("missing.txt"));
    TParamFile theFile(thePathName);
    // Two ways of opening are open to LoadForReading, yet the user must see one alert and not one
    // for each.
    EXPECT_FALSE(theFile.LoadForReading());
    EXPECT_FALSE(theFile.IsOpen());
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, HostErrorText(kErrFileNotFound));
}

TEST_F(TextFileTest, TruncateCutsTheFileAndWritesFromItsStart)
{
    const std::string thePath = mDir.File("t.txt");
    sftest::WriteBytes(thePath, "0123456789");
    {
        TPath thePathName(thePath);
        TParamFile theFile(thePathName);
        ASSERT_TRUE(theFile.Load(kTextFileReadWrite));
        theFile.Truncate(0);
        theFile.GetTextFile()->WriteBytes("ab", 2);
    }
    // Old digits left in place would give "ab23456789", and a write position left at 10 would put
    // a gap before "ab".
    EXPECT_EQ(ReadFileBytes(thePath), "ab");
}

TEST(TextFileModes, HostModes)
{
    // Modes 0, 1 and 2 each have their own host mode. Numbers outside that range, here 5 and -1,
    // get the host mode of 1 and so never the creating one.
    EXPECT_EQ(HostModeOfTextFileMode(0), 7);
    EXPECT_EQ(HostModeOfTextFileMode(1), 1);
    EXPECT_EQ(HostModeOfTextFileMode(2), 3);
    EXPECT_EQ(HostModeOfTextFileMode(5), 1);
    EXPECT_EQ(HostModeOfTextFileMode(-1), 1);
}
