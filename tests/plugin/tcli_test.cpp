// The CLI through the loaded plug-in file: `orvelle menus` shows the seven items
// and their enabled state for a document or none, `orvelle about` the About box's
// texts. Each run has a preferences folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

using namespace orvtest;

namespace {

// Every test runs the orvelle command and judges it from outside, by exit code, output texts and
// the files left behind. The fixture passes its own folder as the home for preferences: runs
// within a test share them, while another test starts afresh. The codes checked are 0 for success,
// 1 for a command that could not do its work and 2 for wrong arguments. Tests that need corpus
// files are skipped where the corpus is absent.
class CliPlugInTest : public ::testing::Test {
protected:
    // orvelle with its preferences in this test's own folder.
    TCommandResult Orvelle(std::vector<std::string> inArgs) { return RunOrvelle(std::move(inArgs), mHome.Path()); }

    // "NAME STATE" for every item line of `orvelle menus`.
    static std::vector<std::string> States(const std::string& inOutput)
    {
        std::vector<std::string> theStates;
        std::istringstream theLines(inOutput);
        std::string theLine;
        std::getline(theLines, theLine);  // the heading
        while (std::getline(theLines, theLine)) {
            std::istringstream theWords(theLine);
            std::vector<std::string> theParts;
            for (std::string theWord; theWords >> theWord;)
                theParts.push_back(theWord);
            // Titles contain spaces, so the words are counted from the end. "Document Stamp Using
            // File... KWEL:DoStampFile enabled" has six words and gives "KWEL:DoStampFile
            // enabled". Lines with fewer than three words are passed over.
            if (theParts.size() >= 3)
                theStates.push_back(theParts[theParts.size() - 2] + " " + theParts.back());
        }
        return theStates;
    }

    // GoogleTest builds a new fixture for each test, and with it a new folder.
    TTempDir mHome;
};

// The states are compared as a whole list, so a missing, extra or reordered item fails as well.
struct TMenusCase {
    const char* mLabel;
    const char* mCorpusFile;  // nullptr: no document; "": a small editable one made here
    std::vector<std::string> mStates;
};
// GoogleTest finds this function by its name and prints the label for a case in place of the raw
// bytes of the struct.
void PrintTo(const TMenusCase& inCase, std::ostream* outStream) { *outStream << inCase.mLabel; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CliMenusTest : public CliPlugInTest, public ::testing::WithParamInterface<TMenusCase> {};

}  // namespace

TEST_P(CliMenusTest, ListsTheSevenItemsWithTheirStateForTheDocument)
{
    std::vector<std::string> theArgs = {"menus"};
    const char* theFile = GetParam().mCorpusFile;
    // The null test has to come first, since the next one reads a character. Null adds no
    // argument, an empty name makes a file, and other names are looked up in the corpus.
    if (theFile != nullptr && theFile[0] == '\0') {
        WriteSimplePdf(mHome.File("editable.pdf"), 1);
        theArgs.push_back(mHome.File("editable.pdf"));
    } else if (theFile != nullptr) {
        // Inside this branch the skip touches only the corpus case; the other two run everywhere.
        ORV_SKIP_WITHOUT_CORPUS();
        theArgs.push_back(CorpusPdf(theFile));
    }
    TCommandResult theResult = Orvelle(theArgs);
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_EQ(States(theResult.mStdout), GetParam().mStates) << theResult.mStdout;
    // The run of spaces is part of the check: it pins the column widths, which States ignores.
    EXPECT_NE(theResult.mStdout.find("Document         Stamp Using File...  KWEL:DoStampFile"), std::string::npos)
        << theResult.mStdout;
    EXPECT_NE(theResult.mStdout.find("AboutExtensions  Orvelle...           KWEL:DoAboutOrvelle"), std::string::npos);
    // The plug-in made its preferences in the folder it was given.
    EXPECT_TRUE(std::filesystem::exists(mHome.File("plug_ins/Orvelle.pdf")));
}

// Without a document, editing or making a stamp file is possible but stamping is not. A document
// that forbids changes also disables those two, leaving the divider and the About item. Undo is
// disabled even for the editable file, as it has no stamp yet.
INSTANTIATE_TEST_SUITE_P(
    Documents, CliMenusTest,
    ::testing::Values(
        TMenusCase{"NoDocument",
                   nullptr,
                   {"KWEL:StampDivider enabled", "KWEL:DoSingleStamp disabled", "KWEL:DoStampFile disabled",
                    "KWEL:DoEditStampFile enabled", "KWEL:DoNewStampFile enabled", "KWEL:DoUndoStamp disabled",
                    "KWEL:DoAboutOrvelle enabled"}},
        TMenusCase{"Editable",
                   "",
                   {"KWEL:StampDivider enabled", "KWEL:DoSingleStamp enabled", "KWEL:DoStampFile enabled",
                    "KWEL:DoEditStampFile enabled", "KWEL:DoNewStampFile enabled", "KWEL:DoUndoStamp disabled",
                    "KWEL:DoAboutOrvelle enabled"}},
        TMenusCase{"NoEditBit",
                   "enc-aes128-nomodify-rasteredge-form.pdf",
                   {"KWEL:StampDivider enabled", "KWEL:DoSingleStamp disabled", "KWEL:DoStampFile disabled",
                    "KWEL:DoEditStampFile disabled", "KWEL:DoNewStampFile disabled", "KWEL:DoUndoStamp disabled",
                    "KWEL:DoAboutOrvelle enabled"}}),
    [](const ::testing::TestParamInfo<TMenusCase>& inInfo) { return std::string(inInfo.param.mLabel); });

TEST_F(CliPlugInTest, UndoIsEnabledForAStampedFile)
{
    TTempDir theDir;
    const std::string theStamped = theDir.File("stamped.pdf");
    WriteSimplePdf(theDir.File("in.pdf"), 1);
    // Stamping and listing are separate runs, so the second can know of the stamp only from what
    // the first one saved.
    TCommandResult theStamp = Orvelle({"stamp", theDir.File("in.pdf"), "--stamp-file",
                                       std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt", "-o", theStamped,
                                       "--quiet"});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    TCommandResult theResult = Orvelle({"menus", theStamped});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_NE(theResult.mStdout.find("KWEL:DoUndoStamp      enabled"), std::string::npos) << theResult.mStdout;
}

TEST_F(CliPlugInTest, MenusOfAFileThatCannotBeOpenedFailsNamingIt)
{
    const std::string theMissing = mHome.File("missing.pdf");
    TCommandResult theResult = Orvelle({"menus", theMissing});
    EXPECT_EQ(theResult.mExitCode, 1);
    EXPECT_NE(theResult.mStderr.find(theMissing), std::string::npos) << theResult.mStderr;
    // The command fails before it prints any part of the list, heading included.
    EXPECT_TRUE(theResult.mStdout.empty());
}

TEST_F(CliPlugInTest, MenusTakesOneDocumentAtMost)
{
    TCommandResult theResult = Orvelle({"menus", "a.pdf", "b.pdf"});
    // Neither file exists, but a file that cannot be opened would give 1; the 2 shows that the
    // number of arguments is refused.
    EXPECT_EQ(theResult.mExitCode, 2);
}

TEST_F(CliPlugInTest, AboutShowsTheVersionAndTheBuildDate)
{
    TCommandResult theResult = Orvelle({"about"});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    // The entire output is compared. The day is padded to two places, as the compiler's __DATE__
    // does, hence the two spaces.
    EXPECT_EQ(theResult.mStdout, "Version 2.0\nDec  9 1999\n");
}

TEST_F(CliPlugInTest, ADamagedPreferencesFileIsSetAsideWithOneNote)
{
    // An output stream does not create folders, so the one for the preferences is made first.
    std::filesystem::create_directories(mHome.File("plug_ins"));
    { std::ofstream(mHome.File("plug_ins/Orvelle.pdf")) << "garbage"; }
    TCommandResult theResult = Orvelle({"menus"});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_NE(theResult.mStderr.find("orvelle: menus: note: The preferences file "), std::string::npos) << theResult.mStderr;
    // The damaged file is kept under a new name with its bytes unchanged.
    EXPECT_EQ(ReadFileBytes(mHome.File("plug_ins/Orvelle.pdf.bad")), "garbage");
    // The second run finds usable preferences, so the note does not come again.
    TCommandResult theAgain = Orvelle({"menus"});
    EXPECT_EQ(theAgain.mExitCode, 0);
    EXPECT_TRUE(theAgain.mStderr.empty()) << theAgain.mStderr;
}

TEST_F(CliPlugInTest, StampAndUndoRunThroughTheLoadedPlugInsItems)
{
    TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    WriteSimplePdf(theInput, 1);
    const std::string theStamped = theDir.File("stamped.pdf");
    const std::string theStamps = std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt";
    TCommandResult theStamp = Orvelle({"stamp", theInput, "--stamp-file", theStamps, "-o", theStamped});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    // Only a started plug-in reads its preferences (and makes them on first use).
    EXPECT_TRUE(std::filesystem::exists(mHome.File("plug_ins/Orvelle.pdf")));

    TCommandResult theUndo = Orvelle({"undo", theStamped, "-o", theDir.File("undone.pdf")});
    EXPECT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
    // The same command on the file that was never stamped: it fails, says why and leaves no output
    // file.
    TCommandResult theNothing = Orvelle({"undo", theInput, "-o", theDir.File("nothing.pdf")});
    EXPECT_EQ(theNothing.mExitCode, 1);
    EXPECT_EQ(theNothing.mStderr, "orvelle: undo: " + theInput + ": nothing to undo\n");
    EXPECT_FALSE(std::filesystem::exists(theDir.File("nothing.pdf")));
}

TEST_F(CliPlugInTest, ADocumentThatMayNotBeEditedFindsTheItemsDisabled)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    const std::string theInput = CorpusPdf("enc-rc4-128-nomodify-pdfsharp.pdf");
    const std::string theStamps = std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt";
    TCommandResult theStamp = Orvelle({"stamp", theInput, "--stamp-file", theStamps, "-o", theDir.File("s.pdf")});
    EXPECT_EQ(theStamp.mExitCode, 1);
    // The message is compared in full: command, file, the item's title and the reason. This fixes
    // the wording, not just the failure.
    EXPECT_EQ(theStamp.mStderr,
              "orvelle: stamp: " + theInput + ": Stamp Using File... is not available: the document may not be edited\n");
    TCommandResult theUndo = Orvelle({"undo", theInput, "-o", theDir.File("u.pdf")});
    EXPECT_EQ(theUndo.mExitCode, 1);
    EXPECT_EQ(theUndo.mStderr,
              "orvelle: undo: " + theInput + ": Undo Last Stamp is not available: the document may not be edited\n");
    // A refused command must not leave an output file that could pass for a result.
    EXPECT_FALSE(std::filesystem::exists(theDir.File("s.pdf")));
    EXPECT_FALSE(std::filesystem::exists(theDir.File("u.pdf")));
}
