// `orvelle check`: the real CLI on the example stamp files and on broken ones.
#include <gtest/gtest.h>

#include <string>

#include "sftesthelp.h"
#include "tests/support/testsupport.h"

using namespace orvtest;

namespace {

bool Contains(const std::string& inText, const std::string& inPart)
{
    return inText.find(inPart) != std::string::npos;
}

}  // namespace

TEST(CheckCommand, EveryExampleReadsWhole)
{
    for (const char* theName : {"bates-bottom-right.txt", "page-of-pages.txt", "confidential-diagonal.txt"}) {
        const std::string thePath = std::string(ORV_SOURCE_DIR) + "/examples/" + theName;
        TCommandResult theResult = RunCommand({OrvelleBinary(), "check", thePath});
        EXPECT_EQ(theResult.mExitCode, 0) << theName << "\n" << theResult.mStdout << theResult.mStderr;
        EXPECT_TRUE(Contains(theResult.mStdout, "version 2")) << theResult.mStdout;
        EXPECT_TRUE(Contains(theResult.mStdout, "1 item read")) << theResult.mStdout;
        // A file that stops after its first item also prints "1 item read", followed by "; reading
        // stopped at item 2", so only the absence of "stopped" shows that the whole file was read.
        EXPECT_FALSE(Contains(theResult.mStdout, "stopped")) << theResult.mStdout;
    }
    // The loop checks what the three examples share. This run pins the margins and the item line
    // of one of them, with "%J" printed as it stands in the file and not expanded.
    TCommandResult theResult = RunCommand(
        {OrvelleBinary(), "check", std::string(ORV_SOURCE_DIR) + "/examples/bates-bottom-right.txt"});
    EXPECT_TRUE(Contains(theResult.mStdout, "margins top 12, bottom 18, left 8, right 24")) << theResult.mStdout;
    EXPECT_TRUE(Contains(theResult.mStdout, "item 1: \"Bates number\", Text, pages 1 to last, bottom, text \"%J\""))
        << theResult.mStdout;
}

TEST(CheckCommand, BadItemGivesItsLineAndReason)
{
    TCommandResult theResult = RunCommand({OrvelleBinary(), "check", TestDataPath("stampfiles/bad-type.txt")});
    EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStdout << theResult.mStderr;
    EXPECT_TRUE(Contains(theResult.mStdout, "margins top 20")) << theResult.mStdout;
    EXPECT_TRUE(Contains(theResult.mStdout, "item 1: \"First\", Text, pages 1 to last, bottom, text \"Page %g\""))
        << theResult.mStdout;
    // The good item before the bad one is still counted and listed. The command numbers items from
    // 1, so the second item is "item 2" here, while TReadReport::mItemIndex would hold 1 for it.
    EXPECT_TRUE(Contains(theResult.mStdout,
                         "1 item read; reading stopped at item 2, line 15: \"Type (Picture)\": bad keyword value"))
        << theResult.mStdout;
}

TEST(CheckCommand, MissingFileAndUsage)
{
    TTempDir theDir;
    const std::string theMissing = theDir.File("none.txt");
    TCommandResult theResult = RunCommand({OrvelleBinary(), "check", theMissing});
    EXPECT_EQ(theResult.mExitCode, 1);
    EXPECT_TRUE(Contains(theResult.mStderr, theMissing)) << theResult.mStderr;
    EXPECT_TRUE(Contains(theResult.mStderr, HostErrorText(kErrFileNotFound))) << theResult.mStderr;
    // Wrong usage exits with 2, apart from the 1 of a file that cannot be read whole: first no
    // file at all, then an option that check does not take.
    EXPECT_EQ(RunCommand({OrvelleBinary(), "check"}).mExitCode, 2);
    EXPECT_EQ(RunCommand({OrvelleBinary(), "check", "-o", "x.txt", theMissing}).mExitCode, 2);
}

TEST(CheckCommand, SeveralFilesGiveTheWorstStatus)
{
    const std::string theExample = std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt";
    TCommandResult theResult = RunCommand({OrvelleBinary(), "check", theExample, theExample});
    EXPECT_EQ(theResult.mExitCode, 0);
    // The first and the last place of the phrase differ only if it is printed at least twice, so
    // the same file given twice must be reported twice.
    EXPECT_NE(theResult.mStdout.find("1 item read"), theResult.mStdout.rfind("1 item read")) << theResult.mStdout;
    // The good file comes first and the bad one last; the status is 1, and both files still get
    // their report.
    theResult = RunCommand({OrvelleBinary(), "check", theExample, TestDataPath("stampfiles/bad-type.txt")});
    EXPECT_EQ(theResult.mExitCode, 1);
    EXPECT_TRUE(Contains(theResult.mStdout, "page-of-pages.txt: version 2")) << theResult.mStdout;
    EXPECT_TRUE(Contains(theResult.mStdout, "bad-type.txt: version 2")) << theResult.mStdout;
}

TEST(CheckCommand, TooManyItems)
{
    TTempDir theDir;
    std::string theText = "Begin_Options\nVersion (2)\nEnd_Options\n";
    // Makes 501 items of three lines each, one more than a file may hold.
    for (int i = 0; i < 501; ++i)
        theText += "Begin_Message\nName (n" + std::to_string(i) + ")\nEnd_Message\n";
    sftest::WriteBytes(theDir.File("many.txt"), theText);
    TCommandResult theResult = RunCommand({OrvelleBinary(), "check", theDir.File("many.txt")});
    EXPECT_EQ(theResult.mExitCode, 1);
    // The line is that of the 501st Begin_Message: 3 option lines, 500 * 3 item lines, then one
    // more gives 1504.
    EXPECT_TRUE(Contains(theResult.mStdout, "500 items read; reading stopped at item 501, line 1504")) << theResult.mStdout;
    EXPECT_TRUE(Contains(theResult.mStdout, "more than 500 items")) << theResult.mStdout;
}
