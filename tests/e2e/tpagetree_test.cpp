// Documents whose structure lies, stamped and undone through the CLI: page trees
// whose counts are false, missing or unreadable, and pages whose own content is
// broken. Checked with qpdf --check, pdfinfo and pdftotext before and after undo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

using namespace orvtest;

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

std::string Pages(const std::string& inKids, const std::string& inCount, const std::string& inParent = "")
{
    return "<< /Type /Pages " + (inParent.empty() ? "" : "/Parent " + inParent + " ") + "/Kids [" + inKids + "]" +
           (inCount.empty() ? "" : " /Count " + inCount) + " >>";
}

// A catalog, the root node (object 2), the font (3), then each page (4, 6, 8) with
// its content (5, 7, 9) under the root, unless the case puts them elsewhere.
std::vector<std::string> Document(const std::string& inRoot, int inPages, int inParent = 2)
{
    std::vector<std::string> theObjects{"<< /Type /Catalog /Pages 2 0 R >>", inRoot, kFont};
    for (int i = 0; i < inPages; ++i) {
        theObjects.push_back(Page(inParent, 5 + 2 * i));
        theObjects.push_back(TextContent("Page text " + std::to_string(i + 1)));
    }
    return theObjects;
}

struct TTreeCase {
    const char* mName;
    std::vector<std::string> mObjects;
    int mPages;          // in the document and in what is written; 0: refused, nothing written
    const char* mNote;   // what standard error says after "orvelle: stamp: note: FILE: ", or after "orvelle: stamp: FILE: "
};

std::vector<TTreeCase> TreeCases()
{
    std::vector<TTreeCase> theCases = {
        {"count-overflows", Document(Pages("4 0 R", "18446744073709551615"), 1), 1,
         "its page tree was repaired when it was opened (object 2 0 held a number too large to be read, taken as "
         "0); what is written counts the pages it holds."},
        {"count-larger", Document(Pages("4 0 R", "10"), 1), 1,
         "its page tree was repaired when it was opened (object 2 0 counted 10 for 1 page); what is written counts "
         "the pages it holds."},
        {"count-smaller", Document(Pages("4 0 R 6 0 R 8 0 R", "1"), 3), 3,
         "its page tree was repaired when it was opened (object 2 0 counted 1 for 3 pages); what is written counts "
         "the pages it holds."},
        {"count-missing", Document(Pages("10 0 R 8 0 R", "3"), 3), 3,
         "its page tree was repaired when it was opened (object 10 0 gave no count for 2 pages); what is written "
         "counts the pages it holds."},
        {"node-overflows", Document(Pages("10 0 R 8 0 R", "3"), 3), 3,
         "its page tree was repaired when it was opened (object 10 0 held a number too large to be read, taken as "
         "0); what is written counts the pages it holds."},
        {"counts-lie-at-two-levels", Document(Pages("10 0 R 8 0 R", "7"), 3), 3,
         "its page tree was repaired when it was opened (object 10 0 counted 5 for 2 pages; object 2 0 counted 7 "
         "for 3 pages); what is written counts the pages it holds."},
        {"node-lists-itself", Document(Pages("4 0 R 2 0 R", "2"), 1), 1,
         "its page tree was repaired when it was opened (object 2 0 listed object 2 0, a node already in the tree; "
         "object 2 0 counted 2 for 1 page); what is written counts the pages it holds."},
        {"no-kids-found", Document(Pages("", "18446744073709551615"), 0), 0, "its page tree cannot be read"},
        {"kid-is-nothing", Document(Pages("4 0 R 40 0 R", "2"), 1), 0, "its page tree cannot be read"},
        {"catalog-names-a-page", Document(Pages("4 0 R 6 0 R", "2"), 2), 2,
         "its page tree was repaired when it was opened (object 4 0 stood for the root, which is object 2 0); what "
         "is written counts the pages it holds."},
        {"catalog-names-a-page-kid-is-nothing", Document(Pages("4 0 R 40 0 R", "2"), 1), 0,
         "its page tree cannot be read"},
        {"page-unreadable", Document(Pages("4 0 R", "1"), 1), 0, "its page tree cannot be read"},
    };
    // The catalog names the first page instead of the root above it.
    for (TTreeCase& theCase : theCases)
        if (std::string(theCase.mName).rfind("catalog-names-a-page", 0) == 0)
            theCase.mObjects[0] = "<< /Type /Catalog /Pages 4 0 R >>";
    // The first two pages under a node of their own (object 10), the third under the root.
    for (TTreeCase& theCase : theCases) {
        const std::string theName = theCase.mName;
        if (theName != "count-missing" && theName != "node-overflows" && theName != "counts-lie-at-two-levels")
            continue;
        theCase.mObjects[3] = Page(10, 5);
        theCase.mObjects[5] = Page(10, 7);
        const std::string theCount = theName == "count-missing"    ? ""
                                     : theName == "node-overflows" ? "99999999999999999999999"
                                                                   : "5";
        theCase.mObjects.push_back(Pages("4 0 R 6 0 R", theCount, "2 0 R"));
    }
    theCases.back().mObjects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792 >> )))";
    return theCases;
}

// Each lie of a page tree, stamped and undone: what is written has the pages the
// file holds and counts that say so (qpdf --check, pdfinfo, pdftotext before and
// after undo), a note says the tree was repaired; a tree whose pages cannot be
// found is refused and nothing is written. No document loses a page.
TEST_F(PageTreeTest, LyingPageTreesAreRepairedOrRefused)
{
    const std::string theStamps = WriteStamps();
    for (const TTreeCase& theCase : TreeCases()) {
        SCOPED_TRACE(theCase.mName);
        const std::string theInput = mDir.File(std::string(theCase.mName) + ".pdf");
        WriteRawPdf(theInput, theCase.mObjects);
        const std::string theStamped = mDir.File(std::string(theCase.mName) + "-stamped.pdf");
        TCommandResult theStamp = RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "-o", theStamped});
        if (theCase.mPages == 0) {
            EXPECT_EQ(theStamp.mExitCode, 1);
            EXPECT_EQ(theStamp.mStderr, "orvelle: stamp: " + theInput + ": " + theCase.mNote + "\n");
            EXPECT_FALSE(std::filesystem::exists(theStamped));
            continue;
        }
        ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
        EXPECT_EQ(theStamp.mStderr, "orvelle: stamp: note: " + theInput + ": " + theCase.mNote + "\n");
        const std::string thePages = "Pages:           " + std::to_string(theCase.mPages) + "\n";
        const std::string theUndone = mDir.File(std::string(theCase.mName) + "-undone.pdf");
        for (const std::string& theWritten : {theStamped, theUndone}) {
            if (theWritten == theUndone) {
                TCommandResult theUndo = RunOrvelle({"undo", theStamped, "-o", theUndone});
                ASSERT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
                EXPECT_EQ(theUndo.mStderr, "") << "what was written needs no repair";
            }
            TCommandResult theCheck = RunCommand({"qpdf", "--check", theWritten});
            EXPECT_EQ(theCheck.mExitCode, 0) << theWritten << "\n" << theCheck.mStdout << theCheck.mStderr;
            TCommandResult theInfo = RunCommand({"pdfinfo", theWritten});
            EXPECT_NE(theInfo.mStdout.find(thePages), std::string::npos) << theWritten << "\n" << theInfo.mStdout;
            EXPECT_EQ(theInfo.mStderr, "") << theWritten;
            const std::string theText = Text(theWritten);
            for (int i = 1; i <= theCase.mPages; ++i) {
                EXPECT_NE(theText.find("Page text " + std::to_string(i)), std::string::npos) << theWritten;
                const std::string theMark = "Stamp " + std::to_string(i) + " of " + std::to_string(theCase.mPages);
                EXPECT_EQ(theText.find(theMark) != std::string::npos, theWritten == theStamped) << theWritten;
            }
        }
    }
}

// The repaired counts go into an incremental update too: the file keeps its bytes
// and its newest revision counts truly. Saving in full mends a tree with no stamp.
TEST_F(PageTreeTest, TrueCountsAreWrittenByEverySave)
{
    const std::string theInput = mDir.File("in.pdf");
    WriteRawPdf(theInput, Document(Pages("4 0 R 6 0 R", "10"), 2));
    const std::string theBytes = ReadFileBytes(theInput);
    const std::string theUpdated = mDir.File("updated.pdf");
    TCommandResult theStamp =
        RunOrvelle({"stamp", theInput, "--stamp-file", WriteStamps(), "-o", theUpdated, "--incremental"});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    EXPECT_EQ(ReadFileBytes(theUpdated).compare(0, theBytes.size(), theBytes), 0);
    EXPECT_NE(Info(theUpdated).find("Pages:           2\n"), std::string::npos);
    EXPECT_NE(Text(theUpdated).find("Stamp 2 of 2"), std::string::npos);

    const std::string theResaved = mDir.File("resaved.pdf");
    WriteRawPdf(theInput, Document(Pages("4 0 R", "18446744073709551615"), 1));
    TCommandResult theResave = RunOrvelle({"resave", theInput, "-o", theResaved});
    ASSERT_EQ(theResave.mExitCode, 0) << theResave.mStderr;
    EXPECT_NE(Info(theResaved).find("Pages:           1\n"), std::string::npos);
    EXPECT_NE(Text(theResaved).find("Page text 1"), std::string::npos);
}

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
