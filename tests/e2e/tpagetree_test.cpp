// Documents whose structure lies, stamped and undone through the CLI: page trees
// whose counts are false, missing or unreadable, and pages whose own content is
// broken. Checked with qpdf --check, pdfinfo and pdftotext before and after undo.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

using namespace orvtest;

// A PDF written byte for byte as given: objects numbered from 1, a cross-reference
// table, the catalog as object 1. qpdf's writer would mend what these files must get
// wrong.
void WriteRawPdf(const std::string& inPath, const std::vector<std::string>& inObjects)
{
    std::string theBytes = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> theOffsets;
    for (size_t i = 0; i < inObjects.size(); ++i) {
        theOffsets.push_back(theBytes.size());
        theBytes += std::to_string(i + 1) + " 0 obj\n" + inObjects[i] + "\nendobj\n";
    }
    const size_t theXref = theBytes.size();
    theBytes += "xref\n0 " + std::to_string(inObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t theOffset : theOffsets) {
        char theLine[32];
        std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theOffset);
        theBytes += theLine;
    }
    theBytes += "trailer\n<< /Size " + std::to_string(inObjects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(theXref) + "\n%%EOF\n";
    std::ofstream(inPath, std::ios::binary) << theBytes;
}

std::string Stream(const std::string& inBytes)
{
    return "<< /Length " + std::to_string(inBytes.size()) + " >>\nstream\n" + inBytes + "\nendstream";
}

std::string TextContent(const std::string& inText) { return Stream("BT /F1 24 Tf 72 700 Td (" + inText + ") Tj ET"); }

const char kFont[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string Page(int inParent, int inContents)
{
    return "<< /Type /Page /Parent " + std::to_string(inParent) +
           " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(inContents) + " 0 R >>";
}

class PageTreeTest : public ::testing::Test {
protected:
    std::string WriteStamps()
    {
        const std::string thePath = mDir.File("stamps.txt");
        std::ofstream(thePath) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (Stamp %g of %G)\n"
                                  "Position (bottom)\nEnd_Message\n";
        return thePath;
    }
    static std::string Text(const std::string& inPdf) { return RunCommand({"pdftotext", "-q", inPdf, "-"}).mStdout; }
    static std::string Info(const std::string& inPdf) { return RunCommand({"pdfinfo", inPdf}).mStdout; }

    TTempDir mDir;
};

// Pages 1 and 3 end inside something, page 2 is sound: the stamp goes on every page,
// one note names the two pages, the pages' own content stays as it was, and undo
// says nothing of it.
TEST_F(PageTreeTest, BrokenPageContentIsNamedOnceAndLeftAlone)
{
    const std::string theInput = mDir.File("broken-content.pdf");
    const std::string theFirst = "BT /F1 24 Tf 72 700 Td (First page) Tj ET\nBT /F1 12 Tf 72 600 Td (never closed";
    const std::string theThird = "BT /F1 24 Tf 72 700 Td (Third page) Tj ET\n[1 2";
    WriteRawPdf(theInput, {"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>", kFont, Page(2, 5),
                           Stream(theFirst), Page(2, 7), TextContent("Second page"), Page(2, 9), Stream(theThird)});
    const std::string theStamped = mDir.File("stamped.pdf");
    TCommandResult theStamp = RunOrvelle({"stamp", theInput, "--stamp-file", WriteStamps(), "-o", theStamped});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    EXPECT_EQ(theStamp.mStderr,
              "orvelle: stamp: note: " + theInput +
                  ": the content of pages 1, 3 is broken (page 1: it ends inside a string; page 3: it ends inside "
                  "an array): viewers that read a page's content as one stream will not show the stamp on them; "
                  "their content was left as it is.\n");
    for (int thePage : {0, 1, 2}) {
        const std::string theContent = DecodedPageContents(theStamped, thePage);
        EXPECT_NE(theContent.find("Stamp " + std::to_string(thePage + 1) + " of 3"), std::string::npos) << thePage;
    }
    EXPECT_NE(DecodedPageContents(theStamped, 0).find(theFirst), std::string::npos);
    EXPECT_NE(DecodedPageContents(theStamped, 2).find(theThird), std::string::npos);
    EXPECT_NE(Text(theStamped).find("Stamp 2 of 3"), std::string::npos);

    const std::string theUndone = mDir.File("undone.pdf");
    TCommandResult theUndo = RunOrvelle({"undo", theStamped, "-o", theUndone});
    ASSERT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
    EXPECT_EQ(theUndo.mStderr, "");
    EXPECT_EQ(Text(theUndone), Text(theInput));
    EXPECT_EQ(DecodedPageContents(theUndone, 0).find("Stamp"), std::string::npos);

    // A sound document is stamped without a word.
    const std::string theSound = mDir.File("sound.pdf");
    WriteSimplePdf(theSound, 2);
    TCommandResult theQuiet = RunOrvelle({"stamp", theSound, "--stamp-file", WriteStamps(), "-o", theStamped});
    EXPECT_EQ(theQuiet.mExitCode, 0);
    EXPECT_EQ(theQuiet.mStderr, "");
}

}  // namespace
