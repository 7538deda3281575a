// End to end on a signed document, signed here with poppler's pdfsig and a
// throw-away certificate in an NSS database made by certutil: the CLI refuses to
// change it, and with --allow-signed appends the stamp so that the signed revision
// still verifies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/testsupport.h"

namespace {

using orvtest::RunCommand;
using orvtest::TCommandResult;

// The fixture makes a new key, certificate and signed two-page PDF for each test, because gtest
// runs SetUp once per test. A failed ASSERT in SetUp also keeps the test body from running, so a
// failing certutil or pdfsig shows up here and not as a stamping error.
class SignedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDatabase = "sql:" + mDir.File("nss");
        std::filesystem::create_directory(mDir.File("nss"));
        TCommandResult theResult = RunCommand({"certutil", "-N", "-d", mDatabase, "--empty-password"});
        ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        { std::ofstream(mDir.File("noise")) << "orvelle signing test noise 0123456789"; }
        // -x makes the certificate self-signed, and -z seeds the key from the noise file, so
        // certutil does not wait for typed keys. The nickname must match pdfsig's -nick below, and
        // the CN is the signer's name that the refusal test looks for.
        theResult = RunCommand({"certutil", "-S", "-s", "CN=Test Signer,O=Orvelle Tests", "-n", "signer", "-x", "-t",
                                "CT,C,C", "-k", "rsa", "-g", "2048", "-Z", "SHA256", "-v", "12", "-d", mDatabase, "-z",
                                mDir.File("noise"), "--keyUsage", "digitalSignature,nonRepudiation"});
        ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        const std::string theUnsigned = mDir.File("unsigned.pdf");
        orvtest::WriteSimplePdf(theUnsigned, 2);
        mSigned = mDir.File("signed.pdf");
        theResult = RunCommand({"pdfsig", "-add-signature", "-nssdir", mDatabase, "-nick", "signer",
                                "-new-signature-field-name", "Approval", theUnsigned, mSigned});
        ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        ASSERT_NE(Verify(mSigned).find("Signature is Valid."), std::string::npos) << Verify(mSigned);
    }

    // Returns pdfsig's report without its exit code, so callers search the text. -nocert leaves
    // out the validation of the certificate, which a self-signed throw-away one need not pass.
    std::string Verify(const std::string& inPdf)
    {
        return RunCommand({"pdfsig", "-nssdir", mDatabase, "-nocert", inPdf}).mStdout;
    }

    orvtest::TTempDir mDir;
    std::string mDatabase;
    std::string mSigned;
};

std::string StampFile() { return std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt"; }

// Runs each command without --allow-signed and checks the exit code, the message and the files.
// The --in-place case does not name theOut, so there the comparison of mSigned with theBefore
// carries the check.
TEST_F(SignedTest, RefusedByDefaultWithTheFieldAndTheSigner)
{
    const std::string theBefore = orvtest::ReadFileBytes(mSigned);
    struct TCase {
        std::vector<std::string> mArgs;
    };
    const std::string theOut = mDir.File("out.pdf");
    for (const TCase& theCase :
         {TCase{{"stamp", mSigned, "--stamp-file", StampFile(), "--in-place"}},
          TCase{{"stamp", mSigned, "--stamp-file", StampFile(), "-o", theOut, "--incremental"}},
          TCase{{"undo", mSigned, "-o", theOut}}, TCase{{"resave", mSigned, "-o", theOut}}}) {
        std::vector<std::string> theArgs = theCase.mArgs;
        // Traced before the binary is put in front, while theArgs[0] is still the subcommand.
        SCOPED_TRACE(theArgs[0]);
        theArgs.insert(theArgs.begin(), orvtest::OrvelleBinary());
        TCommandResult theResult = RunCommand(theArgs);
        EXPECT_EQ(theResult.mExitCode, 1);
        EXPECT_NE(theResult.mStderr.find("signature field \"Approval\" signed by Test Signer"), std::string::npos)
            << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find("would invalidate"), std::string::npos) << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find("--allow-signed"), std::string::npos) << theResult.mStderr;
        EXPECT_EQ(orvtest::ReadFileBytes(mSigned), theBefore);
        EXPECT_FALSE(std::filesystem::exists(theOut));
    }
    // Appending nothing changes nothing: an incremental resave is allowed.
    TCommandResult theResult =
        RunCommand({orvtest::OrvelleBinary(), "resave", mSigned, "-o", theOut, "--incremental"});
    // This run has to stay after the loop: it creates theOut, which the cases above expect to be
    // absent.
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_EQ(orvtest::ReadFileBytes(theOut), theBefore);
}

TEST_F(SignedTest, AllowedTheStampIsAppendedAndTheSignedRevisionVerifies)
{
    const std::string theBefore = orvtest::ReadFileBytes(mSigned);
    const std::string theOut = mDir.File("stamped.pdf");
    // No --incremental: allowing a signed document makes the save incremental.
    TCommandResult theResult = RunCommand(
        {orvtest::OrvelleBinary(), "stamp", mSigned, "--stamp-file", StampFile(), "-o", theOut, "--allow-signed"});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    const std::string theAfter = orvtest::ReadFileBytes(theOut);
    // The signature covers byte offsets of the signed file, so the old bytes must stay in front
    // unchanged; the stamp may only follow them.
    EXPECT_EQ(theAfter.substr(0, theBefore.size()), theBefore);
    const std::string theReport = Verify(theOut);
    EXPECT_NE(theReport.find("Signature is Valid."), std::string::npos) << theReport;
    // pdfsig says this when the signed range stops short of the end of the file, as it must once a
    // revision has been appended.
    EXPECT_NE(theReport.find("Not total document signed"), std::string::npos) << theReport;
    EXPECT_EQ(RunCommand({"qpdf", "--check", theOut}).mExitCode, 0);
    const std::string theText = RunCommand({"pdftotext", theOut, "-"}).mStdout;
    EXPECT_NE(theText.find("Page 1 of 2"), std::string::npos);
    EXPECT_NE(theText.find("Page 2 of 2"), std::string::npos);

    // Undo appends again; the signed revision still verifies.
    const std::string theUndone = mDir.File("undone.pdf");
    // The stamped file still holds the signature, so undo is given --allow-signed as well.
    theResult = RunCommand({orvtest::OrvelleBinary(), "undo", theOut, "-o", theUndone, "--allow-signed"});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    // Compared with theAfter and not theBefore: the stamped revision stays in the file too, and
    // undo adds its own part behind it.
    EXPECT_EQ(orvtest::ReadFileBytes(theUndone).substr(0, theAfter.size()), theAfter);
    EXPECT_NE(Verify(theUndone).find("Signature is Valid."), std::string::npos);
    EXPECT_EQ(RunCommand({"pdftotext", theUndone, "-"}).mStdout.find("Page 1 of 2"), std::string::npos);
}

}  // namespace
