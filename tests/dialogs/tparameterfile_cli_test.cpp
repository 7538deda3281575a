// The Parameter File dialog through the real CLI: saving never loses what the
// dialog could not show or did not read. A text longer than the edit control's 254
// characters is shown cut and stays whole unless the user edits it; a file whose
// items were not all read is not saved over.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

using namespace orvtest;

namespace {

// Runs the program's edit-stamp-file command on stamp files written to a temporary directory,
// drives the dialog with a UI script, and compares the files left behind. A test builds its input
// from Options and Item, stores it with Write, and calls Edit, which writes the script to a file
// and starts the program through Orvelle. The script checks the open dialog; the exit code,
// standard error and saved bytes are checked once the program has ended.
class ParameterFileCli : public ::testing::Test {
protected:
    // The wrappers must stay in front of the binary: timeout ends a hung run after 60 seconds, and
    // env gives the program an ORVELLE_HOME inside this test's own directory.
    TCommandResult Orvelle(std::vector<std::string> inArgs)
    {
        std::vector<std::string> theArgv = {"timeout", "60", "env", "ORVELLE_HOME=" + mDir.File("home"),
                                            OrvelleBinary()};
        theArgv.insert(theArgv.end(), inArgs.begin(), inArgs.end());
        return RunCommand(theArgv);
    }
    std::string Write(const std::string& inName, const std::string& inText)
    {
        const std::string thePath = mDir.File(inName);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned. Binary mode keeps the line ends as given, which the byte
        // comparisons of unchanged files need.
        std::ofstream(thePath, std::ios::binary) << inText;
        return thePath;
    }
    TCommandResult Edit(const std::string& inFile, const std::string& inScript)
    {
        // A second Edit in the same test overwrites the script. Tests search standard error for
        // this file name, so renaming it here means changing those checks too.
        return Orvelle({"edit-stamp-file", inFile, "--ui-script", Write("script.ui", inScript)});
    }
    static std::string Describe(const TCommandResult& inResult)
    {
        return "exit " + std::to_string(inResult.mExitCode) + "\nstdout:\n" + inResult.mStdout + "\nstderr:\n" +
               inResult.mStderr;
    }
    static int Count(const std::string& inText, const std::string& inWhat)
    {
        int theCount = 0;
        // The search goes on one character after each match, so overlapping matches count as well.
        for (size_t theAt = inText.find(inWhat); theAt != std::string::npos; theAt = inText.find(inWhat, theAt + 1))
            ++theCount;
        return theCount;
    }

    TTempDir mDir;
};

std::string Item(const std::string& inName, const std::string& inText)
{
    return "Begin_Message\nName (" + inName + ")\nType (Text)\nText (" + inText + ")\nEnd_Message\n";
}

std::string Options()
{
    return "Begin_Options\nVersion ( 2 )\nEnd_Options\n";
}

// 297 characters, each position readable: "0123456789" repeated, then "END".
std::string LongText()
{
    std::string theText;
    // The loop goes past the mark to 300 characters and the resize cuts back to 294, so the digits
    // end in 3 and END makes 297. A text cut at 254 characters lacks the END.
    while (theText.size() < 294)
        theText += "0123456789";
    theText.resize(294);
    return theText + "END";
}

TEST_F(ParameterFileCli, LongTextsStayWholeUnlessEdited)
{
    const std::string theLong = LongText();
    const std::string theLongName = "N" + theLong;
    const std::string theFile =
        Write("long.txt", Options() + Item(theLongName, theLong) + Item("Second", theLong) + Item("Third", "short"));
    // Control 41 is the item list, 3 the text, 57 the name and 36 the button that saves. Selecting
    // another item is what stores the one being left, so the script walks away from the first item
    // and back to it.
    const TCommandResult theResult =
        Edit(theFile, "expect text 3 " + theLong.substr(0, 254) + "\n"   // shown cut
                      "expect text 57 " + theLongName.substr(0, 254) + "\n"
                      "select 41 1\n"                                     // the first, untouched, saved back
                      "type 3 edited by hand\n"                           // the second replaced
                      "select 41 2\n"
                      "select 41 0\n"                                     // shown again: still the whole text, cut
                      "expect text 3 " + theLong.substr(0, 254) + "\n"
                      "type 45 20\n"                                      // other controls leave it alone
                      "click 36\n");
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    const std::string theSaved = ReadFileBytes(theFile);
    // The file began with two such texts, and only the untouched first one may remain. The long
    // name does not add to the count, because an N stands between its bracket and the digits.
    EXPECT_EQ(Count(theSaved, "(" + theLong + ")"), 1) << theSaved;
    EXPECT_EQ(Count(theSaved, "(" + theLongName + ")"), 1) << theSaved;
    EXPECT_EQ(Count(theSaved, "(edited by hand)"), 1) << theSaved;
    EXPECT_EQ(Count(theSaved, "(short)"), 1) << theSaved;
}

TEST_F(ParameterFileCli, AFileWithItemsThatWereNotReadIsNotSavedOver)
{
    std::string theText = Options();
    for (int i = 0; i < 5000; ++i)
        theText += Item("Item " + std::to_string(i), "t");
    const std::string theFile = Write("many.txt", theText);
    const std::string theOther = mDir.File("first500.txt");
    const std::string theRefusal =
        "The stamp file many.txt holds 5000 items, but only the first 500 could be read: saving over it would lose "
        "4500 items. Choose another file to save the items to (Save As).";
    // Three saves are tried: to the source file, which is refused, with a cancelled file choice,
    // and to a new file, which succeeds. The title checks show that the dialog survives the first
    // two.
    const TCommandResult theResult =
        Edit(theFile, "expect count 41 500\n"
                      "type 3 changed\n"
                      "answer save " + theFile + "\n"       // the same file, chosen again: refused
                      "click 36\n"
                      "expect alert " + theRefusal + "\n"
                      "expect alert That is the stamp file the items were read from; it was not saved over.\n"
                      "expect title Edit Stamp File\n"      // still open
                      "answer cancel\n"
                      "click 36\n"
                      "expect alert " + theRefusal + "\n"
                      "expect title Edit Stamp File\n"
                      "answer save " + theOther + "\n"
                      "click 36\n");
    // The refused Save counts as the command's failure; the script ran to its end.
    EXPECT_EQ(theResult.mExitCode, 1) << Describe(theResult);
    EXPECT_EQ(theResult.mStderr.find("script.ui:"), std::string::npos) << Describe(theResult);
    // Compared byte for byte, so even a rewrite with equal items but other spacing would fail.
    EXPECT_EQ(ReadFileBytes(theFile), theText);
    const std::string theSaved = ReadFileBytes(theOther);
    EXPECT_EQ(Count(theSaved, "Begin_Message"), 500) << Describe(theResult);
    EXPECT_EQ(Count(theSaved, "(changed)"), 1);
    // Names count from 0, so Item 499 is the last of the 500 items that were read.
    EXPECT_EQ(Count(theSaved, "(Item 499)"), 1);

    // A file that was read whole saves over itself as before.
    const std::string theSmall = Write("small.txt", Options() + Item("One", "a") + Item("Two", "b"));
    const TCommandResult theSmallResult = Edit(theSmall, "type 3 again\nclick 36\n");
    EXPECT_EQ(theSmallResult.mExitCode, 0) << Describe(theSmallResult);
    EXPECT_EQ(Count(ReadFileBytes(theSmall), "(again)"), 1);
}

TEST_F(ParameterFileCli, ItemsAfterABadItemAreNotLostBySaving)
{
    const std::string theText = Options() + Item("Good", "g") +
                                "Begin_Message\nName (Bad)\nType (Picture)\nEnd_Message\n" + Item("After", "a");
    const std::string theFile = Write("bad.txt", theText);
    // Reading stops at the Picture item, so the well-formed item after it is unread too: 3 items
    // less 1 read gives the 2 in the alert. The cancelled save leaves the dialog open, hence the
    // close.
    const TCommandResult theResult =
        Edit(theFile, "expect count 41 1\n"
                      "answer cancel\n"
                      "click 36\n"
                      "expect alert The stamp file bad.txt holds 3 items, but only the first 1 could be read: saving "
                      "over it would lose 2 items. Choose another file to save the items to (Save As).\n"
                      "close\n");
    EXPECT_EQ(theResult.mExitCode, 1) << Describe(theResult);
    EXPECT_EQ(theResult.mStderr.find("script.ui:"), std::string::npos) << Describe(theResult);
    EXPECT_EQ(ReadFileBytes(theFile), theText);
}

}  // namespace
