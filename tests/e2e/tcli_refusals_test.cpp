// What the CLI refuses and how it says so: a stamp file without items, a run whose
// range selects no page (the earlier stamp stays undoable), failures that name the
// document, its own options checked, check on what is not a regular file, and out
// of memory under --max-memory. Nothing is written in any of these cases.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

class CliRefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mInput = mDir.File("in.pdf");
        orvtest::WriteSimplePdf(mInput, 3);
        mStamps = mDir.File("stamps.txt");
        std::ofstream(mStamps) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (Page %g of %G)\n"
                                  "Position (bottom)\nEnd_Message\n";
    }

    // The single command remembers its settings: a folder of this test's own.
    orvtest::TCommandResult Orvelle(std::vector<std::string> inArgs)
    {
        return orvtest::RunOrvelle(std::move(inArgs), mDir.File("home"));
    }

    std::string PdfText(const std::string& inPdf)
    {
        return orvtest::RunCommand({"pdftotext", "-q", inPdf, "-"}).mStdout;
    }

    static std::string Joined(const std::vector<std::string>& inArgs)
    {
        std::string theLine;
        for (const std::string& theArg : inArgs)
            theLine += theArg + " ";
        return theLine;
    }

    // Every line of the error output is a failure naming inPath.
    static void ExpectEveryLineNames(const std::string& inStderr, const std::string& inPath, const std::string& inWhat)
    {
        std::istringstream theLines(inStderr);
        int theCount = 0;
        for (std::string theLine; std::getline(theLines, theLine); ++theCount)
            EXPECT_NE(theLine.find(inPath), std::string::npos) << inWhat << ": " << theLine;
        EXPECT_GT(theCount, 0) << inWhat;
    }

    orvtest::TTempDir mDir;
    std::string mInput;
    std::string mStamps;
};

// A file that yields no item stamps nothing: it is refused before the run could
// clear the previous run's marks, by stamp and check alike.
TEST_F(CliRefusalTest, AStampFileWithoutItemsIsRefused)
{
    struct TCase {
        const char* mName;
        std::string mBytes;
    };
    std::string theBinary;
    for (int i = 0; i < 256; ++i)
        theBinary += static_cast<char>(i);
    const std::vector<TCase> theCases{
        {"empty.txt", ""},
        {"binary.bin", theBinary},
        {"options-only.txt", "Begin_Options\nVersion (2)\nEnd_Options\n"},
        {"a-pdf-by-mistake.pdf", orvtest::ReadFileBytes(mInput)},
    };
    ASSERT_EQ(Orvelle({"stamp", mInput, "--stamp-file", mStamps, "--in-place"}).mExitCode, 0);
    const std::string theStamped = orvtest::ReadFileBytes(mInput);
    for (const TCase& theCase : theCases) {
        const std::string thePath = mDir.File(theCase.mName);
        std::ofstream(thePath, std::ios::binary) << theCase.mBytes;
        orvtest::TCommandResult theStamp = Orvelle({"stamp", mInput, "--stamp-file", thePath, "--in-place"});
        EXPECT_EQ(theStamp.mExitCode, 1) << theCase.mName << "\n" << theStamp.mStderr;
        EXPECT_EQ(theStamp.mStderr, "orvelle: stamp: no stamp items in " + thePath + "\n") << theCase.mName;
        EXPECT_EQ(orvtest::ReadFileBytes(mInput), theStamped) << theCase.mName;

        orvtest::TCommandResult theCheck = Orvelle({"check", thePath});
        EXPECT_EQ(theCheck.mExitCode, 1) << theCase.mName << "\n" << theCheck.mStdout;
        EXPECT_NE(theCheck.mStdout.find("0 items read"), std::string::npos) << theCase.mName << theCheck.mStdout;
    }
}

// A range that selects no page of the document: exit 1 naming the range, nothing
// written, so the earlier run's marks stay and its stamp can still be undone.
TEST_F(CliRefusalTest, ARunThatStampsNoPageFailsAndTheEarlierStampCanStillBeUndone)
{
    ASSERT_EQ(Orvelle({"stamp", mInput, "--stamp-file", mStamps, "--in-place"}).mExitCode, 0);
    ASSERT_NE(PdfText(mInput).find("Page 2 of 3"), std::string::npos);
    const std::string theStamped = orvtest::ReadFileBytes(mInput);

    const std::string thePast = mDir.File("past.txt");
    std::ofstream(thePast) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (Late)\n"
                              "StartPage (5)\nEndPage (7)\nEnd_Message\n";
    struct TCase {
        std::vector<std::string> mArgs;
        std::string mSaid;  // after "orvelle: IN.pdf: "
    };
    // Single Stamp says it in the plug-in's words, as the viewer shows them; the
    // stamp file is refused by the command line before the run.
    const std::vector<TCase> theCases{
        {{"single", mInput, "--in-place", "--text", "Late", "--start", "3", "--end", "1"},
         "Pages 3 to 1 select no page of the document's 3; nothing was stamped."},
        {{"single", mInput, "--in-place", "--text", "Late", "--start", "5", "--end", "6"},
         "Pages 5 to 6 select no page of the document's 3; nothing was stamped."},
        {{"single", mInput, "--in-place", "--text", "Late", "--start", "3", "--end", "3", "--even"},
         "Pages 3 to 3, even pages only, select no page of the document's 3; nothing was stamped."},
        {{"stamp", mInput, "--stamp-file", thePast, "--in-place"},
         "pages 5 to 7 of " + thePast + " select no page of the document's 3; nothing was stamped or written"},
    };
    for (const TCase& theCase : theCases) {
        orvtest::TCommandResult theResult = Orvelle(theCase.mArgs);
        EXPECT_EQ(theResult.mExitCode, 1) << Joined(theCase.mArgs) << "\n" << theResult.mStderr;
        EXPECT_EQ(theResult.mStderr, "orvelle: " + theCase.mArgs[0] + ": " + mInput + ": " + theCase.mSaid + "\n")
            << Joined(theCase.mArgs);
        EXPECT_EQ(orvtest::ReadFileBytes(mInput), theStamped) << Joined(theCase.mArgs);
    }

    orvtest::TCommandResult theUndo = Orvelle({"undo", mInput, "--in-place"});
    ASSERT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
    EXPECT_EQ(PdfText(mInput).find("Page 2 of 3"), std::string::npos);
    EXPECT_EQ(orvtest::RunCommand({"qpdf", "--check", mInput}).mExitCode, 0);
}

// A failure the plug-in reports while it works on a document names that document,
// whichever command ran it.
TEST_F(CliRefusalTest, FailuresNameTheDocument)
{
    // A page whose /Contents is a number: the stamping cannot add to it.
    const std::string theBad = mDir.File("bad-contents.pdf");
    orvtest::WriteSimplePdf(theBad, 1, "");
    {
        std::string theBytes = orvtest::ReadFileBytes(theBad);
        const size_t theAt = theBytes.find("/MediaBox");
        ASSERT_NE(theAt, std::string::npos);
        theBytes.insert(theAt, "/Contents 5 ");
        std::ofstream(mDir.File("raw.pdf"), std::ios::binary) << theBytes;
        // qpdf mends the cross-reference table the insertion moved.
        orvtest::RunCommand({"qpdf", mDir.File("raw.pdf"), theBad});
    }
    const std::string theScript = mDir.File("ok.ui");
    std::ofstream(theScript) << "type 3 Stamp\nclick 25\nclick 1\n";
    const std::string theOutput = mDir.File("out.pdf");
    const std::vector<std::vector<std::string>> theCases{
        {"single", theBad, "--text", "Stamp", "--pages", "all", "-o", theOutput},
        {"stamp", theBad, "--stamp-file", mStamps, "-o", theOutput},
        {"run", "KWEL:DoSingleStamp", theBad, "-o", theOutput, "--ui-script", theScript},
    };
    for (const std::vector<std::string>& theArgs : theCases) {
        orvtest::TCommandResult theResult = Orvelle(theArgs);
        EXPECT_EQ(theResult.mExitCode, 1) << Joined(theArgs) << "\n" << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find("The page contents are of a wrong type."), std::string::npos)
            << Joined(theArgs) << "\n" << theResult.mStderr;
        ExpectEveryLineNames(theResult.mStderr, theBad, Joined(theArgs));
        EXPECT_FALSE(fs::exists(theOutput)) << Joined(theArgs);
    }
}

// The CLI checks its own options in their own words rather than letting the
// dialog refuse them.
TEST_F(CliRefusalTest, AnEmptyTextIsAUsageError)
{
    const std::string theOutput = mDir.File("out.pdf");
    orvtest::TCommandResult theResult = Orvelle({"single", mInput, "--text", "", "-o", theOutput});
    EXPECT_EQ(theResult.mExitCode, 2);
    EXPECT_EQ(theResult.mStderr.rfind("orvelle: single: --text must not be empty\nusage: orvelle single ", 0), 0u)
        << theResult.mStderr;
    EXPECT_FALSE(fs::exists(theOutput));
}

// check refuses a device or a pipe as stamp refuses it (without opening it: a
// FIFO nobody writes would never end), and fails a file without items.
TEST_F(CliRefusalTest, CheckRefusesWhatIsNotARegularFile)
{
    const std::string theFifo = mDir.File("fifo.txt");
    ASSERT_EQ(mkfifo(theFifo.c_str(), 0600), 0);
    for (const std::string& thePath : {std::string("/dev/zero"), theFifo}) {
        orvtest::TCommandResult theCheck =
            orvtest::RunCommand({"timeout", "60", orvtest::OrvelleBinary(), "check", thePath});
        EXPECT_EQ(theCheck.mExitCode, 1) << thePath << "\n" << theCheck.mStdout << theCheck.mStderr;
        EXPECT_EQ(theCheck.mStderr, "orvelle: check: " + thePath + ": cannot use the stamp file: not a regular file\n");
        orvtest::TCommandResult theStamp = orvtest::RunCommand(
            {"timeout", "60", orvtest::OrvelleBinary(), "stamp", mInput, "--stamp-file", thePath, "--in-place"});
        EXPECT_EQ(theStamp.mExitCode, 1) << thePath;
        EXPECT_EQ(theStamp.mStderr, "orvelle: stamp: " + thePath + ": cannot use the stamp file: not a regular file\n")
            << thePath;
    }
    // Several files: each told, the status that of the worst.
    orvtest::TCommandResult theBoth = Orvelle({"check", mStamps, "/dev/zero"});
    EXPECT_EQ(theBoth.mExitCode, 1);
    EXPECT_NE(theBoth.mStdout.find("1 item read"), std::string::npos) << theBoth.mStdout;
}

// A PDF with one object in an object stream that inflates to 512 MB of blanks (the
// file is about half a megabyte): the only page, which the host reads when it
// opens the document, or the page's font, which only the stamping reads.
enum class TBombed { kPage, kFont };

void WriteObjectStreamBomb(const std::string& inPath, TBombed inBombed)
{
    const std::string theContent = "BT /F1 12 Tf 72 720 Td (Hello) Tj ET";
    const std::string thePage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R"
                                " >> >> /Contents 4 0 R >>";
    const std::string theFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const bool thePageBombed = inBombed == TBombed::kPage;
    const std::string theHead = thePageBombed ? "3 0 " : "6 0 ";
    std::string theStream;
    {
        Pl_String theSink("bomb", nullptr, theStream);
        Pl_Flate theFlate("bomb", &theSink, Pl_Flate::a_deflate);
        Pl_Flate::setCompressionLevel(9);
        theFlate.writeString(theHead + (thePageBombed ? thePage : theFont));
        const std::string theBlanks(1 << 20, ' ');
        for (int i = 0; i < 512; ++i)
            theFlate.writeString(theBlanks);
        theFlate.finish();
        Pl_Flate::setCompressionLevel(-1);
    }
    std::string thePdf = "%PDF-1.5\n";
    std::vector<size_t> theOffsets(7, 0);  // by object number; 0: in the object stream
    auto theAdd = [&](int inNumber, const std::string& inObject) {
        theOffsets[static_cast<size_t>(inNumber)] = thePdf.size();
        thePdf += std::to_string(inNumber) + " 0 obj\n" + inObject + "\nendobj\n";
    };
    theAdd(1, "<< /Type /Catalog /Pages 2 0 R >>");
    theAdd(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    if (!thePageBombed)
        theAdd(3, thePage);
    theAdd(4, "<< /Length " + std::to_string(theContent.size()) + " >>\nstream\n" + theContent + "\nendstream");
    theAdd(5, "<< /Type /ObjStm /N 1 /First " + std::to_string(theHead.size()) + " /Filter /FlateDecode /Length " +
                  std::to_string(theStream.size()) + " >>\nstream\n" + theStream + "\nendstream");
    if (thePageBombed)
        theAdd(6, theFont);
    const size_t theXref = thePdf.size();
    // The cross-reference stream, object 7: each object in the file or in stream 5.
    std::string theRows;
    auto theRow = [&theRows](int inType, size_t inField2, int inField3) {
        theRows += static_cast<char>(inType);
        for (int theShift = 24; theShift >= 0; theShift -= 8)
            theRows += static_cast<char>((inField2 >> theShift) & 0xff);
        theRows += static_cast<char>((inField3 >> 8) & 0xff);
        theRows += static_cast<char>(inField3 & 0xff);
    };
    theRow(0, 0, 255);
    for (size_t theNumber = 1; theNumber <= 6; ++theNumber) {
        if (theOffsets[theNumber] != 0)
            theRow(1, theOffsets[theNumber], 0);
        else
            theRow(2, 5, 0);
    }
    theRow(1, theXref, 0);
    thePdf += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(theRows.size()) +
              " >>\nstream\n" + theRows + "\nendstream\nendobj\nstartxref\n" + std::to_string(theXref) +
              "\n%%EOF\n";
    std::ofstream(inPath, std::ios::binary) << thePdf;
}

// Running out of memory is reported as such, naming the document, and nothing is
// written; under --max-memory a normal run still succeeds.
TEST_F(CliRefusalTest, OutOfMemoryUnderMaxMemoryIsReportedAsSuch)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs an address space no limit allows";
#endif
    const std::string theBomb = mDir.File("bomb.pdf");
    WriteObjectStreamBomb(theBomb, TBombed::kPage);
    ASSERT_LT(fs::file_size(theBomb), 2u << 20);
    const std::string theOutput = mDir.File("out.pdf");
    const std::vector<std::vector<std::string>> theCases{
        {"--max-memory", "128M", "resave", theBomb, "-o", theOutput},
        {"stamp", theBomb, "--stamp-file", mStamps, "-o", theOutput, "--max-memory", "128M"},
        {"single", theBomb, "--text", "X", "--pages", "all", "-o", theOutput, "--max-memory=128M"},
        {"undo", theBomb, "-o", theOutput, "--max-memory", "128M"},
        {"menus", theBomb, "--max-memory", "128M"},
    };
    for (const std::vector<std::string>& theArgs : theCases) {
        orvtest::TCommandResult theResult = Orvelle(theArgs);
        EXPECT_EQ(theResult.mExitCode, 1) << Joined(theArgs) << "\n" << theResult.mStderr;
        const std::string theCommand = theArgs[0] == "--max-memory" ? theArgs[2] : theArgs[0];
        EXPECT_EQ(theResult.mStderr, "orvelle: " + theCommand + ": " + theBomb + ": There is not enough memory.\n")
            << Joined(theArgs);
        EXPECT_FALSE(fs::exists(theOutput)) << Joined(theArgs);
    }

    // A font only the stamping reads: the save, in full or appended in place, is
    // refused rather than writing the page with its font lost.
    const std::string theFontBomb = mDir.File("font-bomb.pdf");
    WriteObjectStreamBomb(theFontBomb, TBombed::kFont);
    const std::string theFontBombBytes = orvtest::ReadFileBytes(theFontBomb);
    for (const std::vector<std::string>& theArgs :
         {std::vector<std::string>{"stamp", theFontBomb, "--stamp-file", mStamps, "-o", theOutput, "--max-memory", "128M"},
          std::vector<std::string>{"stamp", theFontBomb, "--stamp-file", mStamps, "--in-place", "--incremental",
                                   "--max-memory", "128M"}}) {
        orvtest::TCommandResult theResult = Orvelle(theArgs);
        EXPECT_EQ(theResult.mExitCode, 1) << Joined(theArgs) << "\n" << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find("There is not enough memory."), std::string::npos) << theResult.mStderr;
        ExpectEveryLineNames(theResult.mStderr, mDir.Path(), Joined(theArgs));
        EXPECT_FALSE(fs::exists(theOutput)) << Joined(theArgs);
        EXPECT_EQ(orvtest::ReadFileBytes(theFontBomb), theFontBombBytes) << Joined(theArgs);
    }

    // The same under a limit the shell set (ulimit -v, in KB).
    orvtest::TCommandResult theShellLimit = orvtest::RunCommand(
        {"sh", "-c", "ulimit -v 131072 && exec \"$0\" \"$@\"", orvtest::OrvelleBinary(), "resave", theBomb, "-o",
         theOutput});
    EXPECT_EQ(theShellLimit.mExitCode, 1) << theShellLimit.mStderr;
    EXPECT_EQ(theShellLimit.mStderr, "orvelle: resave: " + theBomb + ": There is not enough memory.\n");
    EXPECT_FALSE(fs::exists(theOutput));

    orvtest::TCommandResult theNormal =
        Orvelle({"stamp", mInput, "--stamp-file", mStamps, "-o", theOutput, "--max-memory", "128M"});
    EXPECT_EQ(theNormal.mExitCode, 0) << theNormal.mStderr;
    EXPECT_NE(PdfText(theOutput).find("Page 3 of 3"), std::string::npos);

    for (const char* theWrong : {"12X", "0", "-5M", "M"}) {
        orvtest::TCommandResult theUsage = Orvelle({"resave", mInput, "-o", theOutput, "--max-memory", theWrong});
        EXPECT_EQ(theUsage.mExitCode, 2) << theWrong;
        EXPECT_NE(theUsage.mStderr.find("--max-memory takes a size"), std::string::npos) << theUsage.mStderr;
    }
    // Every command lists it in its help.
    EXPECT_NE(Orvelle({"resave", "--help"}).mStdout.find("--max-memory SIZE"), std::string::npos);
}

// What a command prints is part of its result: standard output that cannot be
// written (here a full device) makes it fail, saying so, instead of succeeding.
// The reason is named when the last write still knows it.
TEST_F(CliRefusalTest, OutputThatCannotBeWrittenIsAFailure)
{
    const std::vector<std::vector<std::string>> theCases{
        {"menus", mInput},
        {"stamp", mInput, "--stamp-file", mStamps, "--dry-run", "--json"},
        {"check", mStamps},
    };
    for (const std::vector<std::string>& theArgs : theCases) {
        std::vector<std::string> theLine{"sh", "-c", "exec \"$0\" \"$@\" > /dev/full", orvtest::OrvelleBinary()};
        theLine.insert(theLine.end(), theArgs.begin(), theArgs.end());
        const orvtest::TCommandResult theResult = orvtest::RunCommand(theLine);
        EXPECT_EQ(theResult.mExitCode, 1) << Joined(theArgs) << "\n" << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find("orvelle: " + theArgs[0] + ": cannot write the standard output"),
                  std::string::npos)
            << Joined(theArgs) << "\n" << theResult.mStderr;
        // The same command to a pipe that takes it succeeds.
        EXPECT_EQ(Orvelle(theArgs).mExitCode, 0) << Joined(theArgs);
    }
}

}  // namespace
