// The check of a page's own content: which endings leave a reader inside something
// that would swallow a stamp drawn after the page's content.
#include "host/hostcontentcheck.h"

#include "tests/host/hosttesthelp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace orvtest;

struct TStreamsCase {
    const char* mName;
    std::vector<std::string> mStreams;
    const char* mWhy;  // nullptr: not broken
};

const TStreamsCase kStreamsCases[] = {
    {"text", {"BT /F1 12 Tf 72 720 Td (Hello) Tj ET"}, nullptr},
    {"nested and escaped parentheses", {"(a (b) \\) c \\\\) Tj"}, nullptr},
    {"string never closed", {"BT /F1 12 Tf (First) Tj ET\nBT (never closed"}, "it ends inside a string"},
    {"string whose last parenthesis is escaped", {"(a \\)"}, "it ends inside a string"},
    {"string nested one deeper than it closes", {"(a (b) Tj"}, "it ends inside a string"},
    {"string split between two streams", {"(abc", "def) Tj"}, "it ends inside a string"},
    {"hexadecimal string", {"<48656c6c6f> Tj"}, nullptr},
    {"hexadecimal string never closed", {"<48656c"}, "it ends inside a hexadecimal string"},
    {"marked content with a dictionary", {"/P << /MCID 0 >> BDC EMC"}, nullptr},
    {"dictionary never closed", {"/P << /MCID 0 BDC"}, "it ends inside a dictionary"},
    {"array", {"[(a) -120 (b)] TJ"}, nullptr},
    {"array never closed", {"[1 2 3"}, "it ends inside an array"},
    {"array closed in the next stream", {"[1 2", "3] 0 d"}, nullptr},
    {"array left open after a whole stream", {"[1 2", "q 1 0 0 1 0 0 cm Q"}, "it ends inside an array"},
    {"array inside a dictionary never closed", {"<< /A [1 2"}, "it ends inside an array"},
    {"stray closers", {") ] >> > } 0 g"}, nullptr},
    {"comment with its line end", {"0 g % a comment\n"}, nullptr},
    {"comment at the very end", {"0 g % a comment"}, "it ends inside a comment"},
    {"parenthesis inside a comment", {"% (\n0 g"}, nullptr},
    {"inline image", {"q BI /W 2 /H 1 /BPC 8 /CS /G ID \x80( EI Q"}, nullptr},
    {"inline image at the very end", {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI"}, nullptr},
    // The stamper's own image stamps end their ASCII data with its end marker and
    // "EI" right after it, as readers take it.
    {"inline image ending at an ASCIIHex end marker", {"q BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 00ff>EI Q 0 g"}, nullptr},
    {"inline image ending at an ASCII85 end marker", {"q BI /W 1 /H 1 /BPC 8 /CS /G /F /A85 ID zz~>EI Q"}, nullptr},
    {"inline image never ended", {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x80\x81 EIX"}, "it ends inside an inline image"},
    {"inline image cut after ID", {"BI /W 1 /H 1 ID"}, "it ends inside an inline image"},
    {"name that looks like an operator", {"/ID /BI 0 g"}, nullptr},
    {"empty streams", {"", ""}, nullptr},
    {"no streams", {}, nullptr},
};

TEST(ContentCheck, EndingsOfTheStreams)
{
    for (const TStreamsCase& theCase : kStreamsCases) {
        std::vector<std::string_view> theViews(theCase.mStreams.begin(), theCase.mStreams.end());
        const THostContentCheck theCheck = HostCheckContentStreams(theViews);
        EXPECT_EQ(theCheck.mBroken, theCase.mWhy != nullptr) << theCase.mName;
        EXPECT_EQ(theCheck.mWhy, theCase.mWhy ? theCase.mWhy : "") << theCase.mName;
        // None of these saves or restores unpaired: a broken one is not known balanced.
        EXPECT_EQ(theCheck.mBalanced, theCase.mWhy == nullptr) << theCase.mName;
    }
}

struct TBalanceCase {
    const char* mName;
    std::vector<std::string> mStreams;
    bool mBalanced;
};

// Whether what follows the content, bracketed by q and Q, starts in the page's
// initial graphics state: every Q needs a q before it, every q a Q after it.
const TBalanceCase kBalanceCases[] = {
    {"no saves", {"0 0 1 rg 0 0 10 10 re f"}, true},
    {"pairs, nested", {"q 1 0 0 1 5 5 cm q 0 g Q Q q Q"}, true},
    {"a pair split between streams", {"q 0 g", "0 0 5 5 re f Q"}, true},
    {"pairs without blanks between operators", {"q\n0 g\nQ\rq[]0 d\tQ"}, true},
    {"one q too many", {"q 0 g 0 0 5 5 re f"}, false},
    {"one Q too many", {"0 g Q"}, false},
    {"a Q before its q, the counts even", {"Q q 0 g"}, false},
    {"a Q too many in a later stream", {"q Q", "Q"}, false},
    {"q and Q in strings, names and comments", {"(q) Tj (Q) Tj /q gs /Q gs % Q\n"}, true},
    {"Q inside inline image data", {"q BI /W 1 /H 1 /BPC 8 /CS /G ID Q EI Q"}, true},
    {"longer words", {"qq QQ Qx xq"}, true},
    {"a Q that is part of a broken ending", {"q (Q"}, false},
};

TEST(ContentCheck, SavesAndRestores)
{
    for (const TBalanceCase& theCase : kBalanceCases) {
        const std::vector<std::string>& theStreams = theCase.mStreams;
        std::vector<std::string_view> theViews(theStreams.begin(), theStreams.end());
        EXPECT_EQ(HostCheckContentStreams(theViews).mBalanced, theCase.mBalanced) << theCase.mName;
    }
}

// The page's streams as a reader gets them: decoded (the test writer compresses
// them), in the order of its content array.
TEST(ContentCheck, PagesOfADocument)
{
    TTempDir theDir;
    const std::string theBroken = theDir.File("broken.pdf");
    WriteSimplePdf(theBroken, 2, "BT /F1 12 Tf 72 720 Td (Hello) Tj ET BT (never closed");
    const std::string theGood = theDir.File("good.pdf");
    WriteSimplePdf(theGood, 1);
    const std::string theEmpty = theDir.File("empty.pdf");
    WriteSimplePdf(theEmpty, 1, "");

    PDDoc theDoc = OpenPDDoc(theBroken);
    for (ASInt32 thePage : {0, 1}) {
        const THostContentCheck theCheck = HostCheckPageContent(theDoc, thePage);
        EXPECT_TRUE(theCheck.mBroken) << thePage;
        EXPECT_EQ(theCheck.mWhy, "it ends inside a string");
    }
    EXPECT_EQ(RaisedCode([&] { HostCheckPageContent(theDoc, 2); }), kErrNoSuchPage);
    EXPECT_EQ(RaisedCode([&] { HostCheckPageContent(theDoc, -1); }), kErrNoSuchPage);
    PDDocClose(theDoc);
    EXPECT_EQ(RaisedCode([&] { HostCheckPageContent(nullptr, 0); }), kErrNoDocument);

    for (const std::string& thePath : {theGood, theEmpty}) {
        theDoc = OpenPDDoc(thePath);
        EXPECT_FALSE(HostCheckPageContent(theDoc, 0).mBroken) << thePath;
        PDDocClose(theDoc);
    }
}

// The table's question a stamping run asks of a page, on its decoded content.
TEST(ContentCheck, BalanceOfAPageThroughTheTable)
{
    TTempDir theDir;
    const struct {
        const char* mContent;
        bool mBalanced;
    } kPages[] = {
        {"q 0 0 1 rg 0 0 10 10 re f Q BT /F1 12 Tf 72 720 Td (Hello) Tj ET", true},
        {"", true},
        {"q 1 0 0 1 36 36 cm BT /F1 12 Tf (Hello) Tj ET", false},
        {"Q BT /F1 12 Tf 72 720 Td (Hello) Tj ET", false},
        {"q BT /F1 12 Tf 72 720 Td (never closed Q", false},
    };
    for (const auto& thePageCase : kPages) {
        const std::string thePath = theDir.File("page.pdf");
        WriteSimplePdf(thePath, 1, thePageCase.mContent);
        PDDoc theDoc = OpenPDDoc(thePath);
        PDPage thePage = PDDocAcquirePage(theDoc, 0);
        EXPECT_EQ(PDPageContentIsBalanced(thePage) != 0, thePageCase.mBalanced) << thePageCase.mContent;
        PDPageRelease(thePage);
        PDDocClose(theDoc);
    }
}

// Many pages of one document, whole and paired, whole and not, and broken, asked in
// one order and then again in another: each page keeps its own finding, also once
// the findings kept are many.
TEST(ContentCheck, FindingsOfManyPagesAreKeptApart)
{
    constexpr int kPages = 300;
    const char* const kContents[] = {"q 0 g Q", "q 0 g", "BT (never closed"};
    TTempDir theDir;
    const std::string thePath = theDir.File("many.pdf");
    WriteSimplePdf(thePath, kPages);
    PDDoc theDoc = OpenPDDoc(thePath);
    CosDoc theCos = PDDocGetCosDoc(theDoc);
    const auto theKind = [](int inPage) { return (inPage * 7 + inPage / 5) % 3; };
    for (int i = 0; i < kPages; ++i) {
        const char* theContent = kContents[theKind(i)];
        ASStm theStm = ASMemStmRdOpen(theContent, std::strlen(theContent));
        CosObj theStream = CosNewStream(theCos, true, theStm, 0, false, CosNewNull(), CosNewNull(), -1);
        ASStmClose(theStm);
        PDPage thePage = PDDocAcquirePage(theDoc, i);
        CosDictPut(PDPageGetCosObj(thePage), ASAtomFromString("Contents"), theStream);
        PDPageRelease(thePage);
    }
    const auto theExpect = [&](int inPage, const char* inWhen) {
        const THostContentCheck theCheck = HostCheckPageContent(theDoc, inPage);
        const int theWanted = theKind(inPage);
        EXPECT_EQ(theCheck.mBroken, theWanted == 2) << inWhen << " " << inPage;
        EXPECT_EQ(theCheck.mWhy, theWanted == 2 ? "it ends inside a string" : "") << inWhen << " " << inPage;
        EXPECT_EQ(theCheck.mBalanced, theWanted == 0) << inWhen << " " << inPage;
        PDPage thePage = PDDocAcquirePage(theDoc, inPage);
        EXPECT_EQ(PDPageContentIsBalanced(thePage) != 0, theWanted == 0) << inWhen << " " << inPage;
        PDPageRelease(thePage);
    };
    for (int i = 0; i < kPages; i += 2) theExpect(i, "first");
    for (int i = kPages - 1; i >= 0; --i) theExpect(i, "again");
    PDDocClose(theDoc);
}

// The answer is about the page's own content: the same for the page as it came,
// once stamped (the stamper's brackets around it would pair an unpaired Q), stamped
// again over an earlier run, and undone.
TEST(ContentCheck, AStampedPageAnswersForItsOwnContent)
{
    TTempDir theDir;
    const std::string theStamps = theDir.File("stamps.txt");
    std::ofstream(theStamps) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (Page %g)\n"
                                "Position (bottom)\nEnd_Message\nBegin_Message\nText (Top)\nPosition (top)\n"
                                "End_Message\n";
    const char* const kContents[] = {
        "q 0 g Q BT /F1 12 Tf 72 720 Td (Hello) Tj ET",
        "Q q 0 g",
        "q 0 g",
        "0 g Q",
        "BT /F1 12 Tf (never closed",
        "[1 2",
    };
    const auto theAnswer = [](const std::string& inPath) {
        PDDoc theDoc = OpenPDDoc(inPath);
        const THostContentCheck theCheck = HostCheckPageContent(theDoc, 0);
        PDDocClose(theDoc);
        // A document of its own: the table's question reads the page again.
        theDoc = OpenPDDoc(inPath);
        PDPage thePage = PDDocAcquirePage(theDoc, 0);
        const bool theBalanced = PDPageContentIsBalanced(thePage) != 0;
        PDPageRelease(thePage);
        PDDocClose(theDoc);
        return theCheck.mWhy + (theCheck.mBalanced ? " balanced" : " unbalanced") +
               (theBalanced ? " balanced" : " unbalanced");
    };
    for (const char* theContent : kContents) {
        SCOPED_TRACE(theContent);
        const std::string theInput = theDir.File("in.pdf");
        WriteSimplePdf(theInput, 1, theContent);
        const std::string theOnce = theDir.File("once.pdf");
        const std::string theTwice = theDir.File("twice.pdf");
        const std::string theUndone = theDir.File("undone.pdf");
        ASSERT_EQ(RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "-o", theOnce}).mExitCode, 0);
        ASSERT_EQ(RunOrvelle({"stamp", theOnce, "--stamp-file", theStamps, "-o", theTwice}).mExitCode, 0);
        ASSERT_EQ(RunOrvelle({"undo", theTwice, "-o", theUndone}).mExitCode, 0);
        const std::string theExpected = theAnswer(theInput);
        for (const std::string& thePath : {theOnce, theTwice, theUndone})
            EXPECT_EQ(theAnswer(thePath), theExpected) << thePath;
    }
}

}  // namespace
