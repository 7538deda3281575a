// The orvelle CLI end to end: resave over the whole corpus, checked by qpdf.
#include "tests/host/hosttesthelp.h"

#include <sys/stat.h>

#include <filesystem>

using namespace orvtest;

TEST(CliTest, VersionAndUsage)
{
    TCommandResult theResult = RunCommand({OrvelleBinary(), "--version"});
    EXPECT_EQ(theResult.mExitCode, 0);
    EXPECT_EQ(theResult.mStdout, "orvelle 2.0\n");
    theResult = RunCommand({OrvelleBinary()});
    EXPECT_EQ(theResult.mExitCode, 2);
    EXPECT_NE(theResult.mStderr.find("usage:"), std::string::npos);
    theResult = RunCommand({OrvelleBinary(), "nosuchcommand"});
    EXPECT_EQ(theResult.mExitCode, 2);
    theResult = RunCommand({OrvelleBinary(), "resave", "a.pdf"});
    EXPECT_EQ(theResult.mExitCode, 2);
    EXPECT_NE(theResult.mStderr.find("usage: orvelle resave"), std::string::npos);
    theResult = RunCommand({OrvelleBinary(), "resave", "a.pdf", "-o", "b.pdf", "--bogus"});
    EXPECT_EQ(theResult.mExitCode, 2);
}

TEST(CliTest, ResaveEveryCorpusFileThatQpdfOpens)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    int theResaved = 0;
    for (const auto& theEntry : std::filesystem::directory_iterator(CorpusDir() + "/pdf")) {
        if (theEntry.path().extension() != ".pdf") continue;
        std::string theInput = theEntry.path().string();
        std::string theName = theEntry.path().filename().string();
        std::string theOutput = theDir.File(theName);
        int theInputCheck = QpdfCheck(theInput);
        std::string theBefore = ReadFileBytes(theInput);
        // A signed file (usage rights) is resaved only when allowed, and then appended to.
        TCommandResult theResult = RunCommand({OrvelleBinary(), "resave", theInput, "-o", theOutput, "--allow-signed"});
        EXPECT_EQ(ReadFileBytes(theInput), theBefore) << theName;  // the input is never changed
        if (theInputCheck == 2) {
            EXPECT_EQ(theResult.mExitCode, 1) << theName;
            EXPECT_NE(theResult.mStderr.find("orvelle: resave: " + theInput + ": "), std::string::npos) << theResult.mStderr;
            EXPECT_FALSE(std::filesystem::exists(theOutput)) << theName;
            continue;
        }
        ASSERT_EQ(theResult.mExitCode, 0) << theName << ": " << theResult.mStderr;
        int theOutputCheck = QpdfCheck(theOutput);
        // Warnings the input had (bad stream data kept as it is) may stay; nothing new.
        EXPECT_TRUE(theOutputCheck == 0 || (theOutputCheck == 3 && theInputCheck == 3)) << theName;
        ++theResaved;
    }
    EXPECT_GE(theResaved, 55);
}

TEST(CliTest, InPlaceAndTheInputProtected)
{
    TTempDir theDir;
    std::string thePath = theDir.File("doc.pdf");
    WriteSimplePdf(thePath, 2);
    TCommandResult theResult = RunCommand({OrvelleBinary(), "resave", thePath, "-o", thePath});
    EXPECT_EQ(theResult.mExitCode, 2);
    EXPECT_NE(theResult.mStderr.find("--in-place"), std::string::npos);
    theResult = RunCommand({OrvelleBinary(), "resave", thePath, "--in-place", "--quiet"});
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_EQ(QpdfCheck(thePath), 0);
    EXPECT_NE(DecodedPageContents(thePath, 1).find("Hello"), std::string::npos);
}

TEST(CliTest, AnInterruptedSaveLeavesTheOldFileIntact)
{
    // The file size limit makes the write fail half-way, also for the superuser
    // (the signal it would send is ignored, so the write reports the error).
    TTempDir theDir;
    std::string theInput = theDir.File("input.pdf");
    WriteSimplePdf(theInput, 400);
    std::string theTarget = theDir.File("target.pdf");
    WriteSimplePdf(theTarget, 1);
    std::string theBefore = ReadFileBytes(theTarget);
    TCommandResult theResult =
        RunCommand({"sh", "-c", "trap '' XFSZ; ulimit -f 8 && exec \"$0\" resave \"$1\" -o \"$2\"", OrvelleBinary(), theInput, theTarget});
    EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
    EXPECT_NE(theResult.mStderr.find(theTarget), std::string::npos) << theResult.mStderr;
    EXPECT_EQ(ReadFileBytes(theTarget), theBefore);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(theDir.Path()), std::filesystem::directory_iterator()), 2);
}
