// Saving as a user meets it on a bad day: a full disk or a size limit, a device as
// the output, a link, a read-only file, two runs on one file, a save killed half-way.
// The real CLI on small PDFs, checked with qpdf and pdftotext.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using orvtest::TCommandResult;

class SaveCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mInput = mDir.File("in.pdf");
        orvtest::WriteSimplePdf(mInput, 3);
        mInputBytes = orvtest::ReadFileBytes(mInput);
    }

    // A stamp file of one text item on the pages inFirst..inLast (1-based).
    std::string Stamps(const std::string& inName, const std::string& inText, int inFirst = 1, int inLast = 3)
    {
        const std::string thePath = mDir.File(inName);
        std::ofstream(thePath) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (" << inText
                               << ")\nPosition (bottom)\nStartPage (" << inFirst << ")\nEndPage (" << inLast
                               << ")\nEnd_Message\n";
        return thePath;
    }

    TCommandResult Orvelle(std::vector<std::string> inArgs)
    {
        inArgs.insert(inArgs.begin(), orvtest::OrvelleBinary());
        return orvtest::RunCommand(inArgs);
    }

    // The CLI under a file-size limit of inKiB KiB, the signal it would send ignored
    // so that the write itself reports EFBIG (also for the superuser).
    TCommandResult OrvelleLimited(int inKiB, const std::vector<std::string>& inArgs)
    {
        std::vector<std::string> theArgv{"bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(inKiB) + "; exec \"$@\"",
                                         "bash", orvtest::OrvelleBinary()};
        theArgv.insert(theArgv.end(), inArgs.begin(), inArgs.end());
        return orvtest::RunCommand(theArgv);
    }

    std::string Text(const std::string& inPdf, int inPage = 0)
    {
        std::vector<std::string> theArgv{"pdftotext", "-q"};
        if (inPage > 0) {
            for (const char* theOption : {"-f", "-l"}) {
                theArgv.push_back(theOption);
                theArgv.push_back(std::to_string(inPage));
            }
        }
        theArgv.push_back(inPdf);
        theArgv.push_back("-");
        return orvtest::RunCommand(theArgv).mStdout;
    }

    static int QpdfCheck(const std::string& inPath) { return orvtest::RunCommand({"qpdf", "--check", inPath}).mExitCode; }

    size_t EntryCount(const std::string& inFolder) const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(inFolder), fs::directory_iterator()));
    }

    orvtest::TTempDir mDir;
    std::string mInput;
    std::string mInputBytes;
};

// A full disk or a size limit during the save: exit 1 naming the file and the
// reason, the original byte for byte as it was, no temporary left.
TEST_F(SaveCliTest, AWriteThatFailsLeavesTheOriginalWhole)
{
    const std::string theBig = mDir.File("big.pdf");
    orvtest::WriteSimplePdf(theBig, 600);
    const std::string theBefore = orvtest::ReadFileBytes(theBig);
    ASSERT_GT(theBefore.size(), 40u * 1024);
    const std::string theStamps = Stamps("s.txt", "Page %g");
    for (const bool theInPlace : {true, false}) {
        SCOPED_TRACE(theInPlace ? "--in-place" : "-o over an existing file");
        const std::string theTarget = theInPlace ? theBig : mInput;
        const std::string theTargetBefore = orvtest::ReadFileBytes(theTarget);
        TCommandResult theResult =
            theInPlace ? OrvelleLimited(16, {"stamp", theBig, "--stamp-file", theStamps, "--in-place"})
                       : OrvelleLimited(16, {"stamp", theBig, "--stamp-file", theStamps, "-o", mInput});
        EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find(theTarget + ": cannot save: File too large"), std::string::npos)
            << theResult.mStderr;
        EXPECT_EQ(orvtest::ReadFileBytes(theTarget), theTargetBefore);
        EXPECT_EQ(EntryCount(mDir.Path()), 3u);  // in.pdf, big.pdf, s.txt
    }
}

TEST_F(SaveCliTest, AFullDiskLeavesTheOriginalWhole)
{
    // A file system with room for the document and half of it again: no room for
    // the whole new copy beside it.
    const std::string theMade = mDir.File("made.pdf");
    orvtest::WriteSimplePdf(theMade, 600);
    const std::string theBefore = orvtest::ReadFileBytes(theMade);
    const size_t theRoom = (theBefore.size() * 3 / 2 + 4095) / 4096 * 4096;
    const std::string theMount = mDir.File("small");
    fs::create_directory(theMount);
    if (orvtest::RunCommand({"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(theRoom), "tmpfs", theMount}).mExitCode != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here (needs the right to mount); the size-limit case covers the same path";
    struct TUnmount {
        std::string mPath;
        ~TUnmount() { orvtest::RunCommand({"umount", mPath}); }
    } theUnmount{theMount};
    const std::string theTarget = theMount + "/doc.pdf";
    fs::copy_file(theMade, theTarget);
    ASSERT_EQ(orvtest::ReadFileBytes(theTarget), theBefore);
    TCommandResult theResult = Orvelle({"stamp", theTarget, "--stamp-file", Stamps("s.txt", "Page %g"), "--in-place"});
    EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
    EXPECT_NE(theResult.mStderr.find(theTarget + ": cannot save: No space left on device"), std::string::npos)
        << theResult.mStderr;
    EXPECT_EQ(orvtest::ReadFileBytes(theTarget), theBefore);
    EXPECT_EQ(EntryCount(theMount), 1u);
}

// A stamp file whose rewrite fails says so, naming the file, and the command fails.
TEST_F(SaveCliTest, AStampFileThatCannotBeWrittenIsReported)
{
    const std::string theFile = mDir.File("items.txt");
    {
        std::ofstream theOut(theFile);
        theOut << "Begin_Options\nVersion ( 2 )\nEnd_Options\n";
        for (int theItem = 0; theItem < 200; ++theItem)
            theOut << "Begin_Message\nName (Item " << theItem << ")\nType (Text)\nText (x)\nEnd_Message\n";
    }
    const std::string theScript = mDir.File("save.script");
    std::ofstream(theScript) << "click 36\n";  // Save: no chooser for a named file
    TCommandResult theResult = OrvelleLimited(16, {"edit-stamp-file", theFile, "--ui-script", theScript});
    EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
    EXPECT_NE(theResult.mStderr.find(theFile + " could not be written completely"), std::string::npos)
        << theResult.mStderr;
}

// The output path decides what is replaced: a device or FIFO never (usage, exit 2); a
// link's target, the link kept; a read-only file only with --force.
TEST_F(SaveCliTest, WhatTheOutputPathNamesDecidesWhatIsReplaced)
{
    // A FIFO, and a device node of our own (never the system's: a save that went
    // wrong would replace it for everyone).
    const std::string theFifo = mDir.File("fifo.pdf");
    ASSERT_EQ(mkfifo(theFifo.c_str(), 0644), 0);
    std::vector<std::string> theDevices{theFifo};
    const std::string theNode = mDir.File("null-device");
    if (mknod(theNode.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        theDevices.push_back(theNode);
    for (const std::string& theDevice : theDevices) {
        SCOPED_TRACE(theDevice);
        struct stat theBefore;
        ASSERT_EQ(stat(theDevice.c_str(), &theBefore), 0);
        TCommandResult theResult = Orvelle({"resave", mInput, "-o", theDevice});
        EXPECT_EQ(theResult.mExitCode, 2) << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find(theDevice + " is not a regular file"), std::string::npos) << theResult.mStderr;
        struct stat theAfter;
        ASSERT_EQ(stat(theDevice.c_str(), &theAfter), 0);
        EXPECT_EQ(theAfter.st_mode, theBefore.st_mode);
        EXPECT_EQ(theAfter.st_ino, theBefore.st_ino);
    }

    // Through a symlink: the real file is stamped, the link stays a link.
    fs::create_symlink("in.pdf", mDir.File("link.pdf"));
    ASSERT_EQ(chmod(mInput.c_str(), 0640), 0);
    TCommandResult theResult = Orvelle({"stamp", mDir.File("link.pdf"), "--stamp-file", Stamps("s.txt", "LINKED %g"), "--in-place"});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_TRUE(fs::is_symlink(mDir.File("link.pdf")));
    EXPECT_NE(Text(mInput).find("LINKED 2"), std::string::npos);
    struct stat theInfo;
    ASSERT_EQ(stat(mInput.c_str(), &theInfo), 0);
    EXPECT_EQ(theInfo.st_mode & 07777, 0640u);
}

TEST_F(SaveCliTest, AReadOnlyFileIsSavedOverOnlyWithForce)
{
    const std::string theOut = mDir.File("out.pdf");
    orvtest::WriteSimplePdf(theOut, 1);
    const std::string theOutBefore = orvtest::ReadFileBytes(theOut);
    ASSERT_EQ(chmod(theOut.c_str(), 0444), 0);
    ASSERT_EQ(chmod(mInput.c_str(), 0444), 0);
    const std::string theStamps = Stamps("s.txt", "FORCED %g");
    struct TCase {
        std::vector<std::string> mArgs;
        std::string mTarget;
        std::string mBefore;
    };
    const TCase kCases[] = {
        {{"stamp", mInput, "--stamp-file", theStamps, "--in-place"}, mInput, mInputBytes},
        {{"stamp", mInput, "--stamp-file", theStamps, "-o", theOut}, theOut, theOutBefore},
    };
    for (const TCase& theCase : kCases) {
        SCOPED_TRACE(theCase.mArgs.back());
        TCommandResult theResult = Orvelle(theCase.mArgs);
        EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find(theCase.mTarget + " is read-only"), std::string::npos) << theResult.mStderr;
        EXPECT_EQ(orvtest::ReadFileBytes(theCase.mTarget), theCase.mBefore);

        std::vector<std::string> theForced = theCase.mArgs;
        theForced.push_back("--force");
        theResult = Orvelle(theForced);
        EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        EXPECT_NE(Text(theCase.mTarget).find("FORCED 1"), std::string::npos);
        struct stat theInfo;
        ASSERT_EQ(stat(theCase.mTarget.c_str(), &theInfo), 0);
        EXPECT_EQ(theInfo.st_mode & 07777, 0444u) << "forced, the file stays read-only";
    }
}

// A save through one hard link would leave the other names with the old content:
// refused, named; --force splits it knowingly.
TEST_F(SaveCliTest, AFileWithOtherHardLinksIsRefused)
{
    fs::create_hard_link(mInput, mDir.File("other.pdf"));
    const std::string theStamps = Stamps("s.txt", "LINK %g");
    TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "--in-place"});
    EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
    EXPECT_NE(theResult.mStderr.find(mInput + " has 2 hard links"), std::string::npos) << theResult.mStderr;
    EXPECT_EQ(orvtest::ReadFileBytes(mInput), mInputBytes);
    theResult = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "--in-place", "--force"});
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_NE(Text(mInput).find("LINK 1"), std::string::npos);
    EXPECT_EQ(orvtest::ReadFileBytes(mDir.File("other.pdf")), mInputBytes);
}

// A save killed half-way left its temporary; the next save of the same file removes
// it, and keeps one of a process that still runs.
TEST_F(SaveCliTest, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    const std::string theDead = mDir.File(".in.pdf.orvsave-999999999-k1LLed");
    const std::string theLive = mDir.File(".in.pdf.orvsave-" + std::to_string(getpid()) + "-st1llU");
    std::ofstream(theDead) << "half a file";
    std::ofstream(theLive) << "a save in progress";
    TCommandResult theResult = Orvelle({"resave", mInput, "--in-place"});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_FALSE(fs::exists(theDead));
    EXPECT_TRUE(fs::exists(theLive));
    EXPECT_EQ(QpdfCheck(mInput), 0);
}

// Two runs on one file take turns: both stamps are in the result.
TEST_F(SaveCliTest, TwoInPlaceRunsAtOnceBothSurvive)
{
    for (int theRound = 1; theRound <= 3; ++theRound) {
        SCOPED_TRACE(theRound);
        const std::string theA = "ALPHA" + std::to_string(theRound);
        const std::string theB = "BRAVO" + std::to_string(theRound);
        // Each round stamps its own page, so that no stamp covers another.
        const std::string theFirst = Stamps("a.txt", theA, theRound, theRound);
        std::string theSecond = mDir.File("b.txt");
        std::ofstream(theSecond) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (" << theB
                                 << ")\nPosition (top)\nStartPage (" << theRound << ")\nEndPage (" << theRound
                                 << ")\nEnd_Message\n";
        TCommandResult theResult = orvtest::RunCommand(
            {"bash", "-c",
             "\"$0\" stamp \"$1\" --stamp-file \"$2\" --in-place & a=$!; "
             "\"$0\" stamp \"$1\" --stamp-file \"$3\" --in-place; b=$?; wait $a; exit $(( $? * 10 + b ))",
             orvtest::OrvelleBinary(), mInput, theFirst, theSecond});
        EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        const std::string thePage = Text(mInput, theRound);
        EXPECT_NE(thePage.find(theA), std::string::npos) << thePage;
        EXPECT_NE(thePage.find(theB), std::string::npos) << thePage;
    }
    EXPECT_EQ(QpdfCheck(mInput), 0);
}

// A stamp racing an undo: one runs after the other, so exactly one of the two
// stamps is left (never both: the undo lost; never none: the stamp lost).
TEST_F(SaveCliTest, AStampRacingAnUndoLosesNothing)
{
    for (int theRound = 1; theRound <= 3; ++theRound) {
        SCOPED_TRACE(theRound);
        orvtest::WriteSimplePdf(mInput, 1);
        ASSERT_EQ(Orvelle({"stamp", mInput, "--stamp-file", Stamps("old.txt", "OLDSTAMP", 1, 1), "--in-place"}).mExitCode, 0);
        TCommandResult theResult = orvtest::RunCommand(
            {"bash", "-c",
             "\"$0\" stamp \"$1\" --stamp-file \"$2\" --in-place & a=$!; "
             "\"$0\" undo \"$1\" --in-place; b=$?; wait $a; exit $(( $? * 10 + b ))",
             orvtest::OrvelleBinary(), mInput, Stamps("new.txt", "NEWSTAMP", 1, 1)});
        EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        const std::string theText = Text(mInput);
        const bool theOld = theText.find("OLDSTAMP") != std::string::npos;
        const bool theNew = theText.find("NEWSTAMP") != std::string::npos;
        EXPECT_NE(theOld, theNew) << theText;
    }
}

// Holding the lock ourselves: --no-wait fails at once; a waiting run says so, and
// when the file it waited for was replaced meanwhile it locks the new file (and waits
// for whoever holds that) before it reads.
TEST_F(SaveCliTest, ASecondRunWaitsOrWithNoWaitFailsAtOnce)
{
    int theOld = open(mInput.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(theOld, 0);
    ASSERT_EQ(flock(theOld, LOCK_EX), 0);
    const std::string theStamps = Stamps("s.txt", "WAITED %g");
    TCommandResult theBusy = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "--in-place", "--no-wait"});
    EXPECT_EQ(theBusy.mExitCode, 1) << theBusy.mStderr;
    EXPECT_NE(theBusy.mStderr.find(mInput + " is being changed by another orvelle"), std::string::npos) << theBusy.mStderr;
    EXPECT_EQ(orvtest::ReadFileBytes(mInput), mInputBytes);

    TCommandResult theWaited;
    std::thread theRun([&] { theWaited = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "--in-place"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Another run's save: a new file renamed into place, itself locked by a third run.
    const std::string theNewer = mDir.File("newer.pdf");
    orvtest::WriteSimplePdf(theNewer, 2);
    int theNew = open(theNewer.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(theNew, 0);
    ASSERT_EQ(flock(theNew, LOCK_EX), 0);
    fs::rename(theNewer, mInput);
    const std::string theReplaced = orvtest::ReadFileBytes(mInput);
    close(theOld);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(orvtest::ReadFileBytes(mInput), theReplaced) << "it went on while the new file was locked";
    close(theNew);
    theRun.join();
    EXPECT_EQ(theWaited.mExitCode, 0) << theWaited.mStderr;
    EXPECT_NE(theWaited.mStderr.find("waiting for another orvelle on " + mInput), std::string::npos) << theWaited.mStderr;
    const std::string theText = Text(mInput);
    EXPECT_NE(theText.find("WAITED 2"), std::string::npos) << theText;
    EXPECT_EQ(theText.find("WAITED 3"), std::string::npos) << "the stamp went onto the file it replaced";
}

// A damaged trailer without /Size (its key mangled): the full save writes one, so
// the file written reads back by its cross-reference table, not by a scan that
// takes objects from data inside streams. Here the page's content holds a string
// whose lines read as object 3, the page: written after the real one, it would win
// such a scan, and the page would lose its content and the run's marks.
TEST_F(SaveCliTest, ATrailerWithoutItsSizeIsWrittenWithOne)
{
    const std::string theContent =
        "BT /F1 24 Tf 72 700 Td (Kept text) Tj 0 -30 Td (\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
        " /Contents 4 0 R >>\nendobj\n) Tj ET\n";
    // Numbered 1 to 5; the content comes before the page in the file, so that the
    // input itself reads right whichever way it is read.
    const std::vector<std::pair<int, std::string>> theObjects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {4, "<< /Length " + std::to_string(theContent.size()) + " >>\nstream\n" + theContent + "endstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"},
    };
    std::string theFile = "%PDF-1.4\n";
    size_t theOffsets[6] = {};
    for (const auto& [theNumber, theBody] : theObjects) {
        theOffsets[theNumber] = theFile.size();
        theFile += std::to_string(theNumber) + " 0 obj\n" + theBody + "\nendobj\n";
    }
    const size_t theXref = theFile.size();
    theFile += "xref\n0 6\n0000000000 65535 f \n";
    for (int i = 1; i <= 5; ++i) {
        char theEntry[32];
        std::snprintf(theEntry, sizeof theEntry, "%010zu 00000 n \n", theOffsets[i]);
        theFile += theEntry;
    }
    theFile += "trailer\n<< /S#ffize 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(theXref) + "\n%%EOF\n";
    { std::ofstream(mInput, std::ios::binary | std::ios::trunc) << theFile; }
    ASSERT_NE(Text(mInput).find("Kept text"), std::string::npos);

    const std::string theStamped = mDir.File("stamped.pdf");
    TCommandResult theStamp = Orvelle({"stamp", mInput, "--stamp-file", Stamps("s.txt", "STAMP %g", 1, 1), "-o",
                                       theStamped, "--quiet"});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    const TCommandResult theCheck = orvtest::RunCommand({"qpdf", "--check", theStamped});
    EXPECT_EQ(theCheck.mStderr.find("damaged"), std::string::npos) << theCheck.mStderr;
    const std::string theText = Text(theStamped);
    EXPECT_NE(theText.find("Kept text"), std::string::npos) << theText;
    EXPECT_NE(theText.find("STAMP 1"), std::string::npos) << theText;
    const std::string theUndone = mDir.File("undone.pdf");
    TCommandResult theUndo = Orvelle({"undo", theStamped, "-o", theUndone, "--quiet"});
    EXPECT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
    EXPECT_EQ(Text(theUndone).find("STAMP"), std::string::npos);
}

}  // namespace
