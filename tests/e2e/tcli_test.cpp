// The stamp and undo commands as a user meets them: usage, exit status, messages,
// what is written and what is never touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process on a three-page PDF in a temporary folder and judges
// it from outside, by exit status, standard error, the text pdftotext extracts and the bytes on
// disk. SetUp makes a new PDF and stamp file for each test, so no test depends on another's
// leftovers. Status 0 covers success, even with a note on standard error, 1 a failure at run time
// and 2 a mistake on the command line. Tests of undo feed it a file that an earlier stamp in the
// same test wrote, so those steps must stay in order and stop at the first failure.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mInput = mDir.File("in.pdf");
        orvtest::WriteSimplePdf(mInput, 3);
        // Read before any command runs: this is the baseline InputUnchanged compares against.
        mInputBytes = orvtest::ReadFileBytes(mInput);
        mStamps = WriteStamps("stamps.txt", "Page %g of %G");
    }

    // inText goes between the parentheses as it is, with no escaping, so a parenthesis in it would
    // become part of the stamp file's syntax. The stream closes when the function returns, so the
    // item is flushed to disk before a command reads it.
    std::string WriteStamps(const char* inName, const char* inText)
    {
        const std::string thePath = mDir.File(inName);
        std::ofstream theFile(thePath);
        theFile << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (" << inText
                << ")\nPosition (bottom)\nEnd_Message\n";
        return thePath;
    }

    orvtest::TCommandResult Orvelle(std::vector<std::string> inArgs) { return orvtest::RunOrvelle(std::move(inArgs)); }

    // The dash sends the text to standard output. The exit status is dropped, so a failed
    // extraction shows up only as missing text.
    std::string PdfText(const std::string& inPdf)
    {
        return orvtest::RunCommand({"pdftotext", "-q", inPdf, "-"}).mStdout;
    }

    // Compares whole contents, not times or inodes.
    bool InputUnchanged() { return orvtest::ReadFileBytes(mInput) == mInputBytes; }

    orvtest::TTempDir mDir;
    std::string mInput;
    std::string mInputBytes;
    std::string mStamps;
};

TEST_F(CliTest, StampThenUndoToNewFiles)
{
    const std::string theStamped = mDir.File("stamped.pdf");
    // The result goes to a new file, so mInput stays as the unstamped reference for the text
    // comparison after the undo.
    orvtest::TCommandResult theStamp = Orvelle({"stamp", mInput, "--stamp-file", mStamps, "-o", theStamped});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    EXPECT_EQ(theStamp.mStderr, "") << "no progress bar when standard error is not a terminal";
    EXPECT_TRUE(InputUnchanged());
    EXPECT_NE(PdfText(theStamped).find("Page 2 of 3"), std::string::npos);

    const std::string theUndone = mDir.File("undone.pdf");
    orvtest::TCommandResult theUndo = Orvelle({"undo", theStamped, "-o", theUndone});
    ASSERT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
    // Compares extracted text only: undo is not required here to give back the original file byte
    // for byte.
    EXPECT_EQ(PdfText(theUndone), PdfText(mInput));

    // Nothing left to undo: said so, exit 1, nothing written.
    const std::string theAgain = mDir.File("again.pdf");
    orvtest::TCommandResult theNothing = Orvelle({"undo", theUndone, "-o", theAgain});
    EXPECT_EQ(theNothing.mExitCode, 1);
    EXPECT_NE(theNothing.mStderr.find("nothing to undo"), std::string::npos) << theNothing.mStderr;
    EXPECT_FALSE(fs::exists(theAgain));
}

// The CLI takes its small objects from pools of its own; with every object from
// malloc instead, the same runs (a standard font, an embedded one; stamp, then undo)
// write the same bytes.
TEST_F(CliTest, ObjectsFromThePoolsOrFromMallocWriteTheSameFiles)
{
    const std::string theMany = mDir.File("many.pdf");
    orvtest::WriteSimplePdf(theMany, 200);
    const std::string theEmbedded = WriteStamps("embedded.txt", "Καλημέρα %g / %G");
    for (const std::string& theStamps : {mStamps, theEmbedded}) {
        SCOPED_TRACE(theStamps);
        std::string theStamped[2];
        std::string theUndone[2];
        for (int theMalloc = 0; theMalloc < 2; ++theMalloc) {
            // SOURCE_DATE_EPOCH pins the time programs write into their output; without it two
            // runs in different seconds could differ for reasons unrelated to allocation. env
            // takes its assignments before the program name, so the binary has to be pushed after
            // them.
            std::vector<std::string> theRun = {"env", "SOURCE_DATE_EPOCH=0"};
            // The first pass leaves the variable unset rather than setting it to 0.
            if (theMalloc == 1) theRun.push_back("ORVELLE_SYSTEM_MALLOC=1");
            theRun.push_back(orvtest::OrvelleBinary());
            // The 0 or 1 in the name keeps the two passes apart. The second stamp file reuses the
            // same names, which works because the bytes are read into the arrays before the next
            // round overwrites them.
            const std::string theOut = mDir.File("stamped" + std::to_string(theMalloc) + ".pdf");
            const std::string theBack = mDir.File("undone" + std::to_string(theMalloc) + ".pdf");
            std::vector<std::string> theStamp = theRun;
            theStamp.insert(theStamp.end(), {"stamp", theMany, "--stamp-file", theStamps, "-o", theOut});
            const orvtest::TCommandResult theStampRun = orvtest::RunCommand(theStamp);
            ASSERT_EQ(theStampRun.mExitCode, 0) << theStampRun.mStderr;
            std::vector<std::string> theUndo = theRun;
            theUndo.insert(theUndo.end(), {"undo", theOut, "-o", theBack});
            const orvtest::TCommandResult theUndoRun = orvtest::RunCommand(theUndo);
            ASSERT_EQ(theUndoRun.mExitCode, 0) << theUndoRun.mStderr;
            theStamped[theMalloc] = orvtest::ReadFileBytes(theOut);
            theUndone[theMalloc] = orvtest::ReadFileBytes(theBack);
        }
        // EXPECT_TRUE on the comparison keeps a failure from printing two whole PDFs, as EXPECT_EQ
        // would.
        EXPECT_TRUE(theStamped[0] == theStamped[1]);
        EXPECT_TRUE(theUndone[0] == theUndone[1]);
        // Two equally wrong files would also match, so the last page's text is checked too.
        // Looking at stamped0.pdf is enough once the bytes are known to be equal.
        EXPECT_NE(PdfText(mDir.File("stamped0.pdf")).find(theStamps == mStamps ? "Page 200 of 200" : "Καλημέρα 200 / 200"),
                  std::string::npos);
    }
}

TEST_F(CliTest, InPlaceChangesTheInputOnly)
{
    ASSERT_EQ(Orvelle({"stamp", mInput, "--stamp-file", mStamps, "--in-place"}).mExitCode, 0);
    EXPECT_NE(PdfText(mInput).find("Page 3 of 3"), std::string::npos);
    // The option stands before the input here and after it in the stamp call, so both orders are
    // exercised.
    ASSERT_EQ(Orvelle({"undo", "--in-place", mInput}).mExitCode, 0);
    EXPECT_EQ(PdfText(mInput).find("Page 3 of 3"), std::string::npos);
    // Nothing else was left in the folder (no temporary files).
    std::vector<std::string> theNames;
    for (const auto& theEntry : fs::directory_iterator(mDir.Path()))
        theNames.push_back(theEntry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before the exact
    // comparison.
    std::sort(theNames.begin(), theNames.end());
    EXPECT_EQ(theNames, (std::vector<std::string>{"in.pdf", "stamps.txt"}));
}

TEST_F(CliTest, NoticeStillSucceeds)
{
    // The file still holds one item, only with empty text, so the run goes ahead and writes its
    // output.
    const std::string theEmpty = WriteStamps("empty.txt", "");
    const std::string theOutput = mDir.File("out.pdf");
    orvtest::TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theEmpty, "-o", theOutput});
    EXPECT_EQ(theResult.mExitCode, 0);
    // Exact equality: the note must be the only thing on standard error.
    EXPECT_EQ(theResult.mStderr, "orvelle: stamp: note: At least one stamp had no text.\n");
    EXPECT_TRUE(fs::exists(theOutput));
}

// An image stamp over the content, then undo: the page looks as it did before.
TEST_F(CliTest, ImageStampAndUndoRenderAsBefore)
{
    const std::string theStamps = mDir.File("image.txt");
    // A 4 by 4 image at 8 bits of gray needs 16 bytes, hence four rows of eight hex digits.
    // 00FF00FF is black, white, black, white and the next row is the reverse, giving a
    // checkerboard; the > ends the ASCIIHexDecode data.
    std::ofstream(theStamps) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nType (Image)\n"
                                "Width (4)\nHeight (4)\nBitsPerComponent (8)\nScale (30)\nColorSpace (DeviceGray)\n"
                                "Filter (ASCIIHexDecode)\nImageData ()\nBegin_Data\n00FF00FF\nFF00FF00\n"
                                "00FF00FF\nFF00FF00>\nEnd_Data\nEnd_Message\n";
    const std::string theStamped = mDir.File("stamped.pdf");
    const std::string theUndone = mDir.File("undone.pdf");
    ASSERT_EQ(Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theStamped}).mExitCode, 0);
    ASSERT_EQ(Orvelle({"undo", theStamped, "-o", theUndone}).mExitCode, 0);
    EXPECT_EQ(orvtest::RunCommand({"qpdf", "--check", theStamped}).mExitCode, 0);

    // Renders page 2 alone, in gray at 20 dpi. With -singlefile pdftoppm adds no page number, so
    // in.pdf becomes in.pgm, and each PDF needs its own stem to keep its own image.
    auto theRender = [&](const std::string& inPdf) {
        const std::string theBase = mDir.File(fs::path(inPdf).stem().string());
        orvtest::RunCommand({"pdftoppm", "-r", "20", "-gray", "-singlefile", "-f", "2", "-l", "2", inPdf, theBase});
        return orvtest::ReadFileBytes(theBase + ".pgm");
    };
    const std::string theBefore = theRender(mInput);
    // Without this, renders that all came out empty would compare equal and prove nothing about
    // the undo.
    ASSERT_FALSE(theBefore.empty());
    // Shows the stamp is visible at this low resolution, which gives the equality below its
    // meaning.
    EXPECT_NE(theRender(theStamped), theBefore);
    EXPECT_EQ(theRender(theUndone), theBefore);
}

// A bad item ends the list; the items before it are stamped and the CLI says where
// reading stopped.
TEST_F(CliTest, BadItemStampsTheItemsBeforeItWithANote)
{
    const std::string theStamps = mDir.File("bad.txt");
    std::ofstream(theStamps) << "Begin_Options\nVersion (2)\nEnd_Options\n"
                                "Begin_Message\nText (First item)\nEnd_Message\n"
                                "Begin_Message\nText (Second item)\nColour (red)\nEnd_Message\n";
    const std::string theOutput = mDir.File("out.pdf");
    orvtest::TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theOutput});
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_NE(theResult.mStderr.find("orvelle: stamp: note: " + theStamps + ": reading stopped at line 9"), std::string::npos)
        << theResult.mStderr;
    const std::string theText = PdfText(theOutput);
    EXPECT_NE(theText.find("First item"), std::string::npos);
    // The second item's text was read before the bad line, yet the item must be dropped whole, not
    // stamped in part.
    EXPECT_EQ(theText.find("Second item"), std::string::npos);
}

// Usage errors exit 2 and write nothing.
TEST_F(CliTest, UsageErrors)
{
    const std::string theOutput = mDir.File("out.pdf");
    // Each row has a single mistake, so its status 2 can be traced to one rule. In the fifth, -o
    // names the input itself, which is refused even though --in-place exists for that purpose.
    const std::vector<std::vector<std::string>> theCases{
        {"stamp", mInput, "-o", theOutput},
        {"stamp", "--stamp-file", mStamps, "-o", theOutput},
        {"stamp", mInput, "--stamp-file", mStamps},
        {"stamp", mInput, "--stamp-file", mStamps, "-o", theOutput, "--in-place"},
        {"stamp", mInput, "--stamp-file", mStamps, "-o", mInput},
        {"stamp", mInput, mInput, "--stamp-file", mStamps, "-o", theOutput},
        {"stamp", mInput, "--stamp-file", mStamps, "-o", theOutput, "--bogus"},
        {"undo", mInput},
        {"undo", "-o", theOutput},
    };
    for (const std::vector<std::string>& theArgs : theCases) {
        orvtest::TCommandResult theResult = Orvelle(theArgs);
        std::string theLine;
        for (const std::string& theArg : theArgs)
            theLine += theArg + " ";
        EXPECT_EQ(theResult.mExitCode, 2) << theLine << "\n" << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find("usage:"), std::string::npos) << theLine;
        // The rows share one output path, so a file left by one row would make the later rows fail
        // as well.
        EXPECT_FALSE(fs::exists(theOutput)) << theLine;
    }
    // One check after the loop covers every row, since a change made by any of them would still
    // show.
    EXPECT_TRUE(InputUnchanged());
}

// Failures exit 1 with a message naming the file, and write nothing.
TEST_F(CliTest, FailuresNameTheFile)
{
    const std::string theOutput = mDir.File("out.pdf");
    const std::string theMissing = mDir.File("missing.txt");
    const std::string theNotPdf = mDir.File("not.pdf");
    std::ofstream(theNotPdf) << "this is no PDF\n";
    // A folder exists under the given name but cannot serve as a stamp file, unlike the missing
    // path.
    fs::create_directory(mDir.File("folder.txt"));
    // mNamed is the path the message must contain: the stamp file, the document or the output,
    // whichever caused the failure.
    struct TCase {
        std::vector<std::string> mArgs;
        std::string mNamed;
    };
    const std::vector<TCase> theCases{
        {{"stamp", mInput, "--stamp-file", theMissing, "-o", theOutput}, theMissing},
        {{"stamp", mInput, "--stamp-file", mDir.File("folder.txt"), "-o", theOutput}, mDir.File("folder.txt")},
        {{"stamp", theNotPdf, "--stamp-file", mStamps, "-o", theOutput}, theNotPdf},
        {{"stamp", mDir.File("absent.pdf"), "--stamp-file", mStamps, "-o", theOutput}, mDir.File("absent.pdf")},
        {{"undo", theNotPdf, "-o", theOutput}, theNotPdf},
        {{"undo", mInput, "-o", theOutput}, mInput},  // nothing to undo
        {{"stamp", mInput, "--stamp-file", mStamps, "-o", mDir.File("no/such/folder/out.pdf")},
         mDir.File("no/such/folder/out.pdf")},
    };
    for (const TCase& theCase : theCases) {
        orvtest::TCommandResult theResult = Orvelle(theCase.mArgs);
        EXPECT_EQ(theResult.mExitCode, 1) << theCase.mArgs[0] << " " << theCase.mNamed << "\n" << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find(theCase.mNamed), std::string::npos) << theResult.mStderr;
        EXPECT_FALSE(fs::exists(theOutput)) << theCase.mNamed;
    }
    EXPECT_TRUE(InputUnchanged());
}

// A stamp file that cannot be read is reported by the command itself; the run then
// stamps nothing and the output is not written.
TEST_F(CliTest, UnreadableStampFileWritesNothing)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string theLocked = WriteStamps("locked.txt", "x");
    // Mode 0 takes reading away from the owner too, while the file still exists, so this differs
    // from the missing file case.
    ASSERT_EQ(chmod(theLocked.c_str(), 0), 0);
    const std::string theOutput = mDir.File("out.pdf");
    orvtest::TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theLocked, "-o", theOutput});
    EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
    EXPECT_FALSE(fs::exists(theOutput));
}

}  // namespace
