// The example stamp files on a real document, through the CLI: the result passes
// qpdf --check and its text holds the stamps. A read-only stamp file stamps too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "sftesthelp.h"
#include "tests/support/testsupport.h"

using namespace orvtest;

namespace {

std::string Example(const std::string& inName)
{
    return std::string(ORV_SOURCE_DIR) + "/examples/" + inName;
}

std::string StampAndExtract(const std::string& inStampFile, const std::string& inOutput)
{
    TCommandResult theStamp = RunCommand({OrvelleBinary(), "stamp", CorpusPdf("annots-fpdf2.pdf"), "--stamp-file",
                                          inStampFile, "-o", inOutput, "--quiet"});
    EXPECT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    TCommandResult theCheck = RunCommand({"qpdf", "--check", inOutput});
    EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStdout << theCheck.mStderr;
    return RunCommand({"pdftotext", "-layout", inOutput, "-"}).mStdout;
}

}  // namespace

TEST(ExampleStampFiles, StampADocument)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    EXPECT_NE(StampAndExtract(Example("page-of-pages.txt"), theDir.File("pages.pdf")).find("Page 1 of 1"),
              std::string::npos);
    // The diagonal text comes out of pdftotext in pieces; the page's operators show
    // it whole, drawn before the page's own text (under the content).
    StampAndExtract(Example("confidential-diagonal.txt"), theDir.File("conf.pdf"));
    const std::string theContents = DecodedPageContents(theDir.File("conf.pdf"), 0);
    const size_t theStamp = theContents.find("(CONFIDENTIAL) Tj");
    ASSERT_NE(theStamp, std::string::npos) << theContents;
    const size_t theOwnText = theContents.find("Some text");
    ASSERT_NE(theOwnText, std::string::npos) << theContents;
    EXPECT_LT(theStamp, theOwnText);
}

TEST(ExampleStampFiles, ReadOnlyStampFileStampsAndStaysAsItWas)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    const std::string theCopy = theDir.File("pages.txt");
    sftest::WriteBytes(theCopy, ReadFileBytes(Example("page-of-pages.txt")));
    ASSERT_EQ(chmod(theCopy.c_str(), 0444), 0);
    EXPECT_NE(StampAndExtract(theCopy, theDir.File("out.pdf")).find("Page 1 of 1"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(theCopy), ReadFileBytes(Example("page-of-pages.txt")));
}
