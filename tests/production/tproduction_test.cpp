// orvelle produce and orvelle verify end to end on a generated document set: a few
// dozen small PDFs (some rotated, one with an empty page, body text that looks like
// a production number), one encrypted so that it may not be changed, one non-PDF.
// Results are read back with pdftotext and qpdf.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "production/tplan.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using orvtest::RunCommand;
using orvtest::TCommandResult;

// Runs the orvelle binary as a separate process and judges it by exit code, messages and the files
// it leaves. The fixture builds a document set once, plans it and runs the plan, and the tests
// then compare their own runs, copies and damaged variants with that shared result. Control
// follows the order a user keeps: produce plan writes a table, produce run stamps the documents
// from it, produce assemble adds the load files, and verify reads the folder back. Expected
// numbers and names come from the plan as read by ReadPlan, so a test follows the plan and not
// fixed positions. The shared folder must stay as the first run left it, because later tests
// compare their bytes with it.
constexpr int kDocuments = 30;

TCommandResult Orvelle(std::vector<std::string> inArgs)
{
    return orvtest::RunOrvelle(std::move(inArgs));
}

// Exit code 3 is qpdf's "succeeded with warnings", which MakeSigned needs because its raw input
// has to be repaired. The function returns void since ASSERT_TRUE can only be used in such a
// function; a failure leaves this helper and not its caller, which carries on with the failure
// recorded.
void Qpdf(const std::vector<std::string>& inArgs)
{
    std::vector<std::string> theArgv = {"qpdf"};
    theArgv.insert(theArgv.end(), inArgs.begin(), inArgs.end());
    const TCommandResult theResult = RunCommand(theArgv);
    ASSERT_TRUE(theResult.mExitCode == 0 || theResult.mExitCode == 3) << theResult.mStderr;
}

// doc1..doc30 with 1 to 4 pages, every fifth rotated, doc7 with a page without
// content; locked.pdf may not be changed; memo.txt is no PDF.
void MakeSet(const std::string& inFolder)
{
    fs::create_directories(inFolder);
    for (int i = 1; i <= kDocuments; ++i) {
        const std::string thePath = inFolder + "/doc" + std::to_string(i) + ".pdf";
        // The page count cycles through 4, 3, 2, 1: document 1 gives 1 + 7 % 4 = 4, document 2
        // gives 1 + 14 % 4 = 3, document 4 gives 1 + 28 % 4 = 1. The thirty documents hold 77
        // pages together. PlanOrdersTheSetAndNumbersItWithoutGaps repeats this formula, so both
        // must change together.
        const int thePages = 1 + (i * 7) % 4;
        if (i == 7) {
            orvtest::WriteSimplePdf(thePath, thePages, "");
            continue;
        }
        // The cited ABC0000999 has the prefix and width of the suite's own numbers but lies far
        // beyond its last page. Tests that look for stamps must therefore tell them apart from
        // body text.
        orvtest::WriteSimplePdf(thePath, thePages,
                                "BT /F1 12 Tf 72 720 Td (Document " + std::to_string(i) + " cites ABC0000999) Tj ET");
        if (i % 5 == 0) Qpdf({"--rotate=+90", "--replace-input", thePath});
    }
    // The source of the locked file is written under another name because qpdf reads one file and
    // writes another here. It has to be gone before the folder is planned, or it would count as
    // one more document than the kDocuments + 2 the tests expect.
    const std::string thePlain = inFolder + "/plain.tmp";
    orvtest::WriteSimplePdf(thePlain, 2);
    Qpdf({"--encrypt", "", "owner", "256", "--modify=none", "--", thePlain, inFolder + "/locked.pdf"});
    fs::remove(thePlain);
    std::ofstream(inFolder + "/memo.txt") << "A memo kept in its native form.\n";
}

// Maps file name to content, so that comparing two maps checks names, number of files and bytes at
// once. It does not descend into folders: the run's records under .orvelle-production are left
// out, and two productions count as equal when their top-level files are.
std::map<std::string, std::string> FolderBytes(const std::string& inFolder)
{
    std::map<std::string, std::string> theFiles;
    for (const fs::directory_entry& theEntry : fs::directory_iterator(inFolder))
        if (theEntry.is_regular_file()) theFiles[theEntry.path().filename().string()] = orvtest::ReadFileBytes(theEntry.path());
    return theFiles;
}

// Every line must be closed by inEnd. "a\r\nb\r\n" gives a and b with theStart at 6, the size of
// the text; "a\r\nb" gives just a, and the check below fails because theStart stops at 3 of 4. An
// empty text gives no lines and passes.
std::vector<std::string> SplitLines(const std::string& inText, const std::string& inEnd)
{
    std::vector<std::string> theLines;
    size_t theStart = 0;
    for (size_t theAt; (theAt = inText.find(inEnd, theStart)) != std::string::npos; theStart = theAt + inEnd.size())
        theLines.push_back(inText.substr(theStart, theAt - theStart));
    EXPECT_EQ(theStart, inText.size()) << "the last line ends with its line end";
    return theLines;
}

// Keeps empty fields and returns one field more than there are separators: "1,,2" gives three
// fields, and a text that ends in a separator gives an empty last one. Quotes have no meaning
// here, so a value holding the separator would be cut. inSeparator must not be empty, since the
// search would then match without moving forward.
std::vector<std::string> Split(const std::string& inLine, const std::string& inSeparator)
{
    std::vector<std::string> theFields;
    size_t theStart = 0;
    for (;;) {
        const size_t theAt = inLine.find(inSeparator, theStart);
        theFields.push_back(inLine.substr(theStart, theAt == std::string::npos ? std::string::npos : theAt - theStart));
        if (theAt == std::string::npos) return theFields;
        theStart = theAt + inSeparator.size();
    }
}

// A one-page document carrying a usage-rights signature, which a stamp would break.
std::string MakeSigned(const std::string& inPath)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before qpdf opens it. The text has no cross-reference table, which saves computing byte
    // offsets by hand.
    std::ofstream(inPath + ".raw") << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R /Perms << /UR3 << /Type /Sig "
                                      "/Name (Tester) >> >> >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> "
                                      "endobj\n3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                                      "trailer << /Root 1 0 R >>\n%%EOF\n";
    // qpdf rebuilds the missing cross-reference table and writes a well-formed file, ending with
    // the warning code that Qpdf accepts. The tests thus meet a document whose one peculiarity is
    // the signature, not damage.
    Qpdf({inPath + ".raw", inPath});
    fs::remove(inPath + ".raw");
    return inPath;
}

// Two folders with different lifetimes: sDir is shared by the suite and holds the set, its plan
// and the good production, while mDir is new for each test and goes with it. Tests read from the
// first and write to the second, so they do not depend on the order they run in.
class ProductionTest : public ::testing::Test {
protected:
    // One set, plan and good production for the whole suite; each test works on copies.
    static void SetUpTestSuite()
    {
        // This has to come first, because Set, PlanPath and Good all go through sDir. A pointer is
        // used so that the folder's life ends in TearDownTestSuite and not at some point during
        // program exit.
        sDir = new orvtest::TTempDir;
        MakeSet(Set());
        // With --slip-sheet the locked file and the memo get a sheet in their place instead of
        // being reported as problems, which is what lets this plan succeed on the full set.
        // Numbers begin at ABC0000001.
        const TCommandResult thePlan = Orvelle({"produce", "plan", Set(), "--prefix", "ABC", "--digits", "7", "--start", "1",
                                                "--volume", "VOL001", "--slip-sheet", "-o", PlanPath()});
        ASSERT_EQ(thePlan.mExitCode, 0) << thePlan.mStderr;
        // Eight jobs here against one job in SameBytesForAnyJobsAndShards: that test relies on the
        // two settings being different.
        const TCommandResult theRun = Orvelle({"produce", "run", PlanPath(), "--out", Good(), "-j", "8"});
        ASSERT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
    }
    static void TearDownTestSuite()
    {
        delete sDir;
        sDir = nullptr;
    }
    static std::string Set() { return sDir->File("set"); }
    static std::string PlanPath() { return sDir->File("plan.tsv"); }
    static std::string Good() { return sDir->File("good"); }
    // Reads the plan from disk on each call, so a test gets its own object and cannot alter what
    // another one sees.
    static TPlan Plan() { return ReadPlan(PlanPath()); }

    // The copy is recursive so that it includes the run's records in .orvelle-production, which
    // assemble and verify compare the documents with. mDir is new per test, so inName needs to be
    // unique just within one test.
    std::string CopyOfGood(const std::string& inName)
    {
        const std::string theCopy = mDir.File(inName);
        fs::copy(Good(), theCopy, fs::copy_options::recursive);
        return theCopy;
    }

    static orvtest::TTempDir* sDir;
    orvtest::TTempDir mDir;
};
orvtest::TTempDir* ProductionTest::sDir = nullptr;

// One plan command is given six inputs that cannot be planned, each for a different reason. All
// must be named in the same error output, with exit code 1 and no plan file, so that a user can
// mend everything in one go.
TEST_F(ProductionTest, PlanListsEveryProblemBeforeAnythingIsWritten)
{
    const std::string theDamaged = mDir.File("damaged.pdf");
    std::ofstream(theDamaged) << "%PDF-1.4\nnothing a reader could repair\n";
    const std::string thePassword = mDir.File("password.pdf");
    orvtest::WriteSimplePdf(mDir.File("open.pdf"), 1);
    // This file has a user password, so it cannot be opened at all without it. The set's
    // locked.pdf differs: it is refused over its permissions, and the two must give different
    // messages.
    Qpdf({"--encrypt", "user", "owner", "256", "--", mDir.File("open.pdf"), thePassword});
    const std::string theSigned = MakeSigned(mDir.File("signed.pdf"));
    const std::string thePlan = mDir.File("p.tsv");
    // There is no --slip-sheet here, which turns memo.txt and locked.pdf into problems although
    // the suite's own plan accepts them.
    const TCommandResult theResult =
        Orvelle({"produce", "plan", Set(), theDamaged, thePassword, mDir.File("gone.pdf"), theSigned, "--prefix", "ABC",
                 "--digits", "7", "-o", thePlan});
    EXPECT_EQ(theResult.mExitCode, 1);
    EXPECT_FALSE(fs::exists(thePlan));
    for (const std::string& theExpected :
         {Set() + "/memo.txt: not a PDF document", Set() + "/locked.pdf: the document's permissions do not allow",
          theDamaged + ": cannot be read", thePassword + ": needs a password", mDir.File("gone.pdf") + ": no such file",
          theSigned + ": the document is signed (a usage-rights signature signed by Tester)"})
        EXPECT_NE(theResult.mStderr.find(theExpected), std::string::npos) << theExpected << "\n" << theResult.mStderr;

    // Overflow: the set's pages do not fit between 950 and 999.
    const TCommandResult theOverflow =
        Orvelle({"produce", "plan", Set(), "--prefix", "X", "--digits", "3", "--start", "950", "--slip-sheet", "-o", thePlan});
    // The thirty PDFs alone need 77 numbers, while 950 to 999 holds 50; the last would be 950 + 77
    // - 1 = 1026 or higher, hence the four digits in the message. The slip sheets were allowed in
    // this call so that the overflow is what stops it.
    EXPECT_EQ(theOverflow.mExitCode, 1);
    EXPECT_NE(theOverflow.mStderr.find("more than 3 digits hold; the set needs 4 digits"), std::string::npos)
        << theOverflow.mStderr;

    // Duplicates: told, or refused with --no-duplicates.
    fs::copy_file(Set() + "/doc3.pdf", mDir.File("again.pdf"));
    const std::vector<std::string> theTwice = {"produce", "plan", Set() + "/doc3.pdf", mDir.File("again.pdf"),
                                               "--prefix", "D", "--digits", "4", "-o", thePlan};
    const TCommandResult theWarned = Orvelle(theTwice);
    // Without the option a duplicate is a note and no failure: the plan is written and the exit
    // code is 0.
    EXPECT_EQ(theWarned.mExitCode, 0) << theWarned.mStderr;
    EXPECT_NE(theWarned.mStderr.find("note: " + mDir.File("again.pdf") + ": the same content as " + Set() + "/doc3.pdf"),
              std::string::npos)
        << theWarned.mStderr;
    std::vector<std::string> theRefusing = theTwice;
    theRefusing.push_back("--no-duplicates");
    // The run before this one succeeded and wrote the plan. It has to be removed, or the last
    // check would find the old file and say nothing about the refused run.
    fs::remove(thePlan);
    EXPECT_EQ(Orvelle(theRefusing).mExitCode, 1);
    EXPECT_FALSE(fs::exists(thePlan));
}

// A page tree whose counts lie is planned with the pages the run will stamp: qpdf
// alone would see two pages here (one of them a null); a tree whose pages cannot be
// found is refused by the plan as the run would refuse it.
TEST_F(ProductionTest, PlanCountsPagesAsTheRunFindsThem)
{
    const std::string theFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // Builds a page dictionary from the object numbers of its parent and its content stream. The
    // font is fixed at 3 0 R, so theFont must remain the third object in every list that uses this
    // helper.
    auto thePage = [](int inParent, int inContents) {
        return "<< /Type /Page /Parent " + std::to_string(inParent) + " 0 R /MediaBox [0 0 612 792] /Resources << /Font "
               "<< /F1 3 0 R >> >> /Contents " + std::to_string(inContents) + " 0 R >>";
    };
    const std::string theContent = "<< /Length 0 >>\nstream\n\nendstream";
    const std::string theLying = mDir.File("lying.pdf");
    // The references count the listed strings from 1. Root node 2 has the kids 8 and 6, and node 8
    // has the kids 4 and 9, so following the kids finds the three pages 4, 9 and 6. Node 8 claims
    // a count of twenty digits, more than a 64-bit integer holds, so no reader can take the page
    // count from there.
    orvtest::WriteRawPdf(theLying, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [8 0 R 6 0 R] /Count 3 >>",
                                    theFont, thePage(8, 5), theContent, thePage(2, 7), theContent,
                                    "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 9 0 R] /Count 99999999999999999999 >>",
                                    thePage(8, 5)});
    const std::string thePlan = mDir.File("p.tsv");
    const TCommandResult theResult =
        Orvelle({"produce", "plan", theLying, "--prefix", "T", "--digits", "4", "-o", thePlan});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    // The repair is reported although the plan succeeds, so the user learns that the source was
    // not in order.
    EXPECT_NE(theResult.mStderr.find(theLying + ": damaged, repaired on reading"), std::string::npos) << theResult.mStderr;
    const TPlan theRead = ReadPlan(thePlan);
    ASSERT_EQ(theRead.mDocuments.size(), 1u);
    // Numbers are handed out by this value. If it differed from what the run finds, every later
    // document would start at the wrong number.
    EXPECT_EQ(theRead.mDocuments[0].mPages, 3);

    const std::string theLost = mDir.File("lost.pdf");
    // The second kid points to object 40, but the list ends at 5. The stated count of 2 looks
    // plausible, and only following the kids shows that a page is gone.
    orvtest::WriteRawPdf(theLost, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 40 0 R] /Count 2 >>",
                                   theFont, thePage(2, 5), theContent});
    const TCommandResult theRefused =
        Orvelle({"produce", "plan", theLost, "--prefix", "T", "--digits", "4", "-o", mDir.File("q.tsv")});
    EXPECT_EQ(theRefused.mExitCode, 1);
    EXPECT_NE(theRefused.mStderr.find(theLost + ": its page tree cannot be read"), std::string::npos) << theRefused.mStderr;
    // A refused plan leaves no file, so a later run cannot pick up an incomplete one.
    EXPECT_FALSE(fs::exists(mDir.File("q.tsv")));
}

// A folder is put in the order a person expects, with doc2 before doc10, where plain text order
// would place doc10 right after doc1. Documents named in a list file stay in the order of the
// list.
TEST_F(ProductionTest, PlanOrdersTheSetAndNumbersItWithoutGaps)
{
    const TPlan thePlan = Plan();
    // Two more than the PDFs: locked.pdf and memo.txt take their place in the numbering through
    // their slip sheets.
    ASSERT_EQ(thePlan.mDocuments.size(), static_cast<size_t>(kDocuments + 2));
    for (int i = 0; i < kDocuments; ++i) {
        // The plan records the source with the name of the folder it was found in, and index 0 is
        // doc1. Other tests use this when they expect "set/doc4.pdf" for index 3.
        EXPECT_EQ(thePlan.mDocuments[i].mSource, "set/doc" + std::to_string(i + 1) + ".pdf");
        EXPECT_EQ(thePlan.mDocuments[i].mPages, 1 + ((i + 1) * 7) % 4);
    }
    EXPECT_EQ(thePlan.mDocuments[kDocuments].mSource, "set/locked.pdf");
    EXPECT_EQ(thePlan.mDocuments[kDocuments].mKind, TPlanKind::kSlipSheet);
    // The native file is named after the number of its slip sheet and keeps its extension, which
    // ties the two together in the output folder.
    EXPECT_EQ(thePlan.mDocuments[kDocuments + 1].mNative, thePlan.Bates(thePlan.mDocuments[kDocuments + 1].mFirst) + ".txt");
    EXPECT_TRUE(CheckPlanRanges(thePlan).empty());
    // A list file keeps the user's order.
    std::ofstream(mDir.File("list.txt")) << Set() << "/doc10.pdf\n" << Set() << "/doc2.pdf\n";
    ASSERT_EQ(Orvelle({"produce", "plan", "@" + mDir.File("list.txt"), "--prefix", "L", "--digits", "5", "-o",
                       mDir.File("l.tsv")}).mExitCode,
              0);
    const TPlan theListed = ReadPlan(mDir.File("l.tsv"));
    ASSERT_EQ(theListed.mDocuments.size(), 2u);
    // The list gives doc10 before doc2, the reverse of the order a folder would get, so a sort
    // applied to lists as well would show here.
    EXPECT_EQ(fs::path(theListed.mDocuments[0].mSourcePath).filename(), "doc10.pdf");
}

// Walks through all outputs in plan order with one running counter. A missing, repeated or shifted
// number anywhere makes the comparison fail from that page on.
TEST_F(ProductionTest, EveryPageCarriesTheNextNumber)
{
    const TPlan thePlan = Plan();
    int64_t theExpected = 1;
    for (const TPlanDocument& theDoc : thePlan.mDocuments) {
        const std::string theOutput = Good() + "/" + theDoc.mOutput;
        // Stamping rewrites the file, so its structure is checked as well as its text. Exit code 0
        // is required here: unlike in the Qpdf helper, warnings count as a failure.
        const TCommandResult theCheck = RunCommand({"qpdf", "--check", theOutput});
        EXPECT_EQ(theCheck.mExitCode, 0) << theDoc.mOutput << theCheck.mStdout;
        const std::string theText = RunCommand({"pdftotext", "-q", "-layout", theOutput, "-"}).mStdout;
        const std::vector<std::string> thePages = Split(theText, "\f");
        // pdftotext ends each page with a form feed, so Split returns one piece more than there
        // are pages; a document of 4 pages gives 5 pieces. The ASSERT also keeps the loop below
        // from indexing past the end.
        ASSERT_EQ(static_cast<int64_t>(thePages.size()) - 1, theDoc.mPages) << theDoc.mOutput;
        // theExpected is advanced together with p but is not reset for the next document: doc1
        // takes 1 to 4, doc2 goes on with 5 to 7, doc3 with 8 and 9.
        for (int64_t p = 0; p < theDoc.mPages; ++p, ++theExpected)
            EXPECT_NE(thePages[p].find(thePlan.Bates(theExpected)), std::string::npos)
                << theDoc.mOutput << " page " << p + 1 << ": " << thePages[p];
    }
    // The counter stands one past the last number used, hence the subtraction.
    EXPECT_EQ(theExpected - 1, thePlan.TotalPages());
    // The slip sheets say why, and the native files sit beside them unchanged.
    const TPlanDocument& theMemo = thePlan.mDocuments.back();
    EXPECT_NE(RunCommand({"pdftotext", Good() + "/" + theMemo.mOutput, "-"}).mStdout.find("Document produced natively"),
              std::string::npos);
    EXPECT_EQ(orvtest::ReadFileBytes(Good() + "/" + theMemo.mNative), orvtest::ReadFileBytes(Set() + "/memo.txt"));
    // The default stamp sits at the bottom right, inside the examples' margins.
    const std::string theBox =
        RunCommand({"pdftotext", "-bbox", Good() + "/" + thePlan.mDocuments[0].mOutput, "-"}).mStdout;
    // The angle brackets make this match a whole word in the -bbox output, which writes each word
    // as an element with its box in the attributes.
    const size_t theWord = theBox.find(">ABC0000001<");
    ASSERT_NE(theWord, std::string::npos) << theBox;
    double theXMax = 0, theYMax = 0;
    // Searching backwards from the number finds the start of its own <word element. The two
    // minimum values are read and dropped by %*f, and the maxima are stored.
    std::sscanf(theBox.c_str() + theBox.rfind("<word", theWord), "<word xMin=\"%*f\" yMin=\"%*f\" xMax=\"%lf\" yMax=\"%lf\"",
                &theXMax, &theYMax);
    // The right edge is expected at 612 - 24 = 588 points, give or take 2. The -bbox heights are
    // measured from the top of the page, so a value above 762 means the lowest 30 points.
    EXPECT_NEAR(theXMax, 612 - 24, 2);
    EXPECT_GT(theYMax, 792 - 30);
}

// The bytes of an output may depend on the plan and the source, but not on the number of jobs, the
// order of the shards or the way a shard was chosen. Without this, parts produced on different
// machines could not be combined or repeated.
TEST_F(ProductionTest, SameBytesForAnyJobsAndShards)
{
    const std::map<std::string, std::string> theGood = FolderBytes(Good());
    const std::string theOne = mDir.File("one");
    ASSERT_EQ(Orvelle({"produce", "run", PlanPath(), "--out", theOne, "-j", "1", "--quiet"}).mExitCode, 0);
    EXPECT_EQ(FolderBytes(theOne), theGood);
    const std::string theSharded = mDir.File("sharded");
    // The shards run out of order and into one folder. The second and third must accept a folder
    // that already holds another shard's documents.
    for (const char* theShard : {"2/3", "0/3", "1/3"}) {
        const TCommandResult theRun = Orvelle({"produce", "run", PlanPath(), "--out", theSharded, "--shard", theShard, "-j", "2"});
        ASSERT_EQ(theRun.mExitCode, 0) << theShard << theRun.mStderr;
    }
    // The array variables give the same shards.
    const std::string theSlurm = mDir.File("slurm");
    for (int k = 0; k < 3; ++k) {
        // The task ids are 4, 5 and 6 with a minimum of 4, so the shard has to come from the
        // distance to the minimum: id 5 gives 5 - 4 = 1. An id used as it stands would lie outside
        // the three shards.
        const TCommandResult theRun = RunCommand({"env", "SLURM_ARRAY_TASK_ID=" + std::to_string(k + 4), "SLURM_ARRAY_TASK_MIN=4",
                                                  "SLURM_ARRAY_TASK_COUNT=3", orvtest::OrvelleBinary(), "produce", "run",
                                                  PlanPath(), "--out", theSlurm, "--quiet"});
        ASSERT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
    }
    ASSERT_EQ(Orvelle({"produce", "assemble", PlanPath(), "--out", theSharded, "--quiet"}).mExitCode, 0);
    ASSERT_EQ(Orvelle({"produce", "assemble", PlanPath(), "--out", theOne, "--quiet"}).mExitCode, 0);
    // Both folders were assembled just above, so this comparison covers the load files too. The
    // folder made through the array variables was not assembled, which is why it is compared with
    // the good production, which has none either.
    EXPECT_EQ(FolderBytes(theSharded), FolderBytes(theOne));
    EXPECT_EQ(FolderBytes(theSlurm), theGood);
}

TEST_F(ProductionTest, LoadFilesAgreeWithThePlan)
{
    // Assembling writes into the output folder, so it is done on a copy; in the shared one the
    // added files would upset the tests that compare folders.
    const std::string theOut = CopyOfGood("assembled");
    const TCommandResult theResult = Orvelle({"produce", "assemble", PlanPath(), "--out", theOut});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    const TPlan thePlan = Plan();

    const std::vector<std::string> theLedger = SplitLines(orvtest::ReadFileBytes(theOut + "/ledger.csv"), "\r\n");
    // One row per document after the header row, so document i is found in row i + 1 below. The
    // same holds for the .dat file.
    ASSERT_EQ(theLedger.size(), thePlan.mDocuments.size() + 1);
    EXPECT_EQ(theLedger[0], "document,source,pages,first,last,input_sha256,output_sha256,native");
    for (size_t i = 0; i < thePlan.mDocuments.size(); ++i) {
        const TPlanDocument& theDoc = thePlan.mDocuments[i];
        // A plain split at commas is enough because no name in the set contains one; a file name
        // with a comma would need a reader that knows quoting.
        const std::vector<std::string> theFields = Split(theLedger[i + 1], ",");
        ASSERT_EQ(theFields.size(), 8u) << theLedger[i + 1];
        EXPECT_EQ(theFields[0], theDoc.mOutput);
        EXPECT_EQ(theFields[2], std::to_string(theDoc.mPages));
        EXPECT_EQ(theFields[3], thePlan.Bates(theDoc.mFirst));
        EXPECT_EQ(theFields[4], thePlan.Bates(theDoc.mLast));
        // sha256sum prints 64 hexadecimal digits followed by the file name, and the first 64
        // characters are the digest. Using a separate tool checks the ledger against the files
        // themselves and not against orvelle's own calculation.
        EXPECT_EQ(theFields[5], orvtest::RunCommand({"sha256sum", theDoc.mSourcePath}).mStdout.substr(0, 64));
        EXPECT_EQ(theFields[6], orvtest::RunCommand({"sha256sum", theOut + "/" + theDoc.mOutput}).mStdout.substr(0, 64));
    }

    // Opticon: one line per page; Y and the page count on each document's first.
    const std::vector<std::string> theOpt = SplitLines(orvtest::ReadFileBytes(theOut + "/VOL001.opt"), "\r\n");
    ASSERT_EQ(static_cast<int64_t>(theOpt.size()), thePlan.TotalPages());
    size_t theLine = 0;
    for (const TPlanDocument& theDoc : thePlan.mDocuments)
        for (int64_t p = 0; p < theDoc.mPages; ++p) {
            // theLine runs on across documents, so row n of the file must belong to page n of the
            // whole production. The ASSERT on the row count above keeps the index within bounds.
            const std::vector<std::string> theFields = Split(theOpt[theLine++], ",");
            ASSERT_EQ(theFields.size(), 7u);
            EXPECT_EQ(theFields[0], thePlan.Bates(theDoc.mFirst + p));
            EXPECT_EQ(theFields[1], "VOL001");
            EXPECT_EQ(theFields[2], theDoc.mOutput);
            EXPECT_EQ(theFields[3], p == 0 ? "Y" : "");
            EXPECT_EQ(theFields[4] + theFields[5], "");
            EXPECT_EQ(theFields[6], p == 0 ? std::to_string(theDoc.mPages) : "");
        }

    // Concordance: BOM, þ-quoted fields separated by 0x14, CRLF.
    std::string theDat = orvtest::ReadFileBytes(theOut + "/VOL001.dat");
    ASSERT_EQ(theDat.substr(0, 3), "\xEF\xBB\xBF");
    // The three bytes of the byte order mark are cut off first, or they would stick to the first
    // field and its quote check would fail.
    const std::vector<std::string> theRows = SplitLines(theDat.substr(3), "\r\n");
    ASSERT_EQ(theRows.size(), thePlan.mDocuments.size() + 1);
    // In UTF-8 the quote character takes two bytes at either end, so four bytes come off. The
    // quoted BEGBATES is 12 bytes long, and 12 - 4 = 8 characters from position 2 give the name
    // back.
    auto Fields = [](const std::string& inRow) {
        std::vector<std::string> theFields = Split(inRow, "\x14");
        for (std::string& theField : theFields) {
            EXPECT_EQ(theField.substr(0, 2), "\xC3\xBE");
            EXPECT_EQ(theField.substr(theField.size() - 2), "\xC3\xBE");
            theField = theField.substr(2, theField.size() - 4);
        }
        return theFields;
    };
    const std::vector<std::string> theHeader = Fields(theRows[0]);
    // Fields are looked up by column name, so the test does not depend on the order of the
    // columns.
    std::map<std::string, size_t> theColumn;
    for (size_t c = 0; c < theHeader.size(); ++c) theColumn[theHeader[c]] = c;
    // This must come before the lookups below: operator[] on a map inserts 0 for an unknown name,
    // and a missing column would silently be read as the first one.
    for (const char* theName : {"BEGBATES", "ENDBATES", "PGCOUNT", "FILENAME", "SOURCEPATH", "SHA256"})
        ASSERT_TRUE(theColumn.count(theName)) << theName;
    for (size_t i = 0; i < thePlan.mDocuments.size(); ++i) {
        const TPlanDocument& theDoc = thePlan.mDocuments[i];
        const std::vector<std::string> theFields = Fields(theRows[i + 1]);
        EXPECT_EQ(theFields[theColumn["BEGBATES"]], thePlan.Bates(theDoc.mFirst));
        EXPECT_EQ(theFields[theColumn["ENDBATES"]], thePlan.Bates(theDoc.mLast));
        EXPECT_EQ(theFields[theColumn["PGCOUNT"]], std::to_string(theDoc.mPages));
        EXPECT_EQ(theFields[theColumn["FILENAME"]], fs::path(theDoc.mSourcePath).filename().string());
        EXPECT_EQ(theFields[theColumn["SHA256"]], theDoc.mSha256);
    }
    // Assembling the same folder again is allowed and replaces the earlier load file, here in the
    // other encoding.
    ASSERT_EQ(Orvelle({"produce", "assemble", PlanPath(), "--out", theOut, "--encoding", "windows-1252"}).mExitCode, 0);
    theDat = orvtest::ReadFileBytes(theOut + "/VOL001.dat");
    // In windows-1252 the quote is the single byte FE and there is no byte order mark: 1 + 8 + 1 +
    // 1 = 11 bytes. The literal is split after \xFE because the B and E that follow are
    // hexadecimal digits and would be read as part of the escape.
    EXPECT_EQ(theDat.substr(0, 11), "\xFE" "BEGBATES\xFE\x14");
}

TEST_F(ProductionTest, AssembleNamesMissingAndChangedDocuments)
{
    const TPlan thePlan = Plan();
    const std::string theOut = CopyOfGood("incomplete");
    // Indexes start at 0, so entry 3 is doc4 and entry 5, changed below, is doc6, as the expected
    // messages say.
    fs::remove(theOut + "/" + thePlan.mDocuments[3].mOutput);
    // The added line comes after the end of the PDF and leaves its pages as they were. Just the
    // checksum can give it away, which shows that assemble compares the bytes with the run's
    // record.
    std::ofstream(theOut + "/" + thePlan.mDocuments[5].mOutput, std::ios::app) << "\n% changed\n";
    const TCommandResult theResult = Orvelle({"produce", "assemble", PlanPath(), "--out", theOut});
    EXPECT_EQ(theResult.mExitCode, 1);
    EXPECT_NE(theResult.mStderr.find(thePlan.mDocuments[3].mOutput + " (set/doc4.pdf, "), std::string::npos) << theResult.mStderr;
    EXPECT_NE(theResult.mStderr.find("): missing"), std::string::npos) << theResult.mStderr;
    EXPECT_NE(theResult.mStderr.find(thePlan.mDocuments[5].mOutput + " (set/doc6.pdf, " + thePlan.Bates(thePlan.mDocuments[5].mFirst)),
              std::string::npos);
    EXPECT_NE(theResult.mStderr.find("differs from the output the run recorded"), std::string::npos);
    // No ledger may appear for an incomplete production, since it would vouch for documents that
    // are missing or altered. The copy had none to begin with.
    EXPECT_FALSE(fs::exists(theOut + "/ledger.csv"));
}

TEST_F(ProductionTest, VerifyIsCleanOnAGoodProduction)
{
    // A sound production must pass both with the plan and without it, when verify has the folder
    // alone to go by.
    for (const std::vector<std::string>& theArgs :
         {std::vector<std::string>{"verify", Good(), "--plan", PlanPath()}, std::vector<std::string>{"verify", Good()}}) {
        const TCommandResult theResult = Orvelle(theArgs);
        EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStdout << theResult.mStderr;
        EXPECT_NE(theResult.mStdout.find(std::to_string(kDocuments + 2) + " documents, " + std::to_string(Plan().TotalPages()) +
                                         " pages: every page numbered once, in order"),
                  std::string::npos)
            << theResult.mStdout;
    }
}

// Delivered without the run's records, a production is checked against its ledger.
TEST_F(ProductionTest, VerifyUsesTheLedgerWhereTheRunsRecordsAreGone)
{
    const std::string theOut = CopyOfGood("delivered");
    // The order matters: assemble compares the documents with the run's records and writes the
    // ledger, so it has to finish before the records are removed.
    ASSERT_EQ(Orvelle({"produce", "assemble", PlanPath(), "--out", theOut, "--quiet"}).mExitCode, 0);
    fs::remove_all(theOut + "/.orvelle-production");
    TCommandResult theResult = Orvelle({"verify", theOut, "--plan", PlanPath()});
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStdout;
    const std::string theFirst = Plan().mDocuments[0].mOutput;
    // The pages still read the same after this, so the failure below has to come from the checksum
    // in the ledger.
    std::ofstream(theOut + "/" + theFirst, std::ios::app) << "\n% touched\n";
    theResult = Orvelle({"verify", theOut, "--plan", PlanPath()});
    EXPECT_EQ(theResult.mExitCode, 1);
    EXPECT_NE(theResult.mStdout.find(theFirst + ": sha256 differs from the one the ledger lists"), std::string::npos)
        << theResult.mStdout;
}

// Each case damages a new copy in one way and lists the messages verify must give. Some cases
// leave out the plan: verify then cannot say what is missing and must find it through the gap in
// the numbers.
TEST_F(ProductionTest, VerifyNamesEveryPlantedFault)
{
    const TPlan thePlan = Plan();
    auto Output = [&](size_t i) { return thePlan.mDocuments[i].mOutput; };
    const TPlanDocument& theThree = thePlan.mDocuments[2];  // doc3: 2 pages
    ASSERT_GE(theThree.mPages, 2);
    const std::string theRestamp = mDir.File("restamp.txt");
    // The new stamp is limited to page 2, so page 1 ends up with no number at all once the earlier
    // stamps have been taken off. doc3 was planned as 8 and 9, after the four pages of doc1 and
    // the three of doc2.
    std::ofstream(theRestamp) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (ABC%" << theThree.mFirst
                              << ".7J)\nStartPage (2)\nEndPage (2)\nPosition (bottom)\nEnd_Message\n";
    // mName is both the folder of the copy and the label in failure messages, so it must be
    // unique. mPlant receives the path of the copy, and all of mExpected must be found in the
    // output, in whatever order.
    struct TFault {
        const char* mName;
        std::function<void(const std::string&)> mPlant;
        std::vector<std::string> mExpected;
        bool mWithPlan;
    };
    // The lambdas capture local variables by reference, which holds because they are called within
    // this test. For a removed doc5, planned as 11 to 14, the plan lets verify name the missing
    // file; without it the sign is that doc6 starts at 15 right after 10.
    const std::vector<TFault> kFaults = {
        {"restamped",
         [&](const std::string& inOut) {
             ASSERT_EQ(Orvelle({"stamp", inOut + "/" + theThree.mOutput, "--stamp-file", theRestamp, "--in-place"}).mExitCode, 0);
         },
         // A new run takes the marks off the stamps before it, so only the new number counts.
         {theThree.mOutput + " page 1: no production number", theThree.mOutput + ": sha256 differs",
          Output(3) + " page 1: gap before " + thePlan.Bates(thePlan.mDocuments[3].mFirst)},
         true},
        {"removed", [&](const std::string& inOut) { fs::remove(inOut + "/" + Output(4)); },
         {Output(4) + ": missing (planned " + thePlan.Bates(thePlan.mDocuments[4].mFirst),
          Output(5) + " page 1: gap before " + thePlan.Bates(thePlan.mDocuments[5].mFirst)},
         true},
        {"removed-no-plan", [&](const std::string& inOut) { fs::remove(inOut + "/" + Output(4)); },
         {Output(5) + " page 1: gap before " + thePlan.Bates(thePlan.mDocuments[5].mFirst)},
         false},
        {"swapped",
         [&](const std::string& inOut) {
             // The exchange needs a third name, because renaming straight onto an existing file
             // would replace it and lose one of the two documents. The temporary name is gone
             // again after the last step, so verify sees no extra file.
             fs::rename(inOut + "/" + Output(8), inOut + "/swap");
             fs::rename(inOut + "/" + Output(9), inOut + "/" + Output(8));
             fs::rename(inOut + "/swap", inOut + "/" + Output(9));
         },
         {Output(8) + " page 1: starts at " + thePlan.Bates(thePlan.mDocuments[9].mFirst), Output(8) + ": sha256 differs",
          "out of order"},
         true},
        {"page-deleted",
         [&](const std::string& inOut) {
             const std::string thePath = inOut + "/" + Output(2);
             // Keeps page 2, so the document now begins with its second number: 9 follows the 7 of
             // the document before it, and the gap shows within doc3 itself.
             Qpdf({thePath, "--pages", thePath, "2", "--", "--replace-input"});
         },
         {Output(2) + ": 1 pages, the plan has 2", Output(2) + " page 1: gap before " + thePlan.Bates(theThree.mFirst + 1)},
         true},
        {"page-deleted-no-plan",
         [&](const std::string& inOut) {
             const std::string thePath = inOut + "/" + Output(2);
             // Keeps page 1 this time. The document still starts correctly with 8, and without a
             // plan the loss shows only at the next document, which begins with 10.
             Qpdf({thePath, "--pages", thePath, "1", "--", "--replace-input"});
         },
         {Output(3) + " page 1: gap before " + thePlan.Bates(thePlan.mDocuments[3].mFirst)},
         false},
    };
    for (const TFault& theFault : kFaults) {
        const std::string theOut = CopyOfGood(theFault.mName);
        theFault.mPlant(theOut);
        std::vector<std::string> theArgs = {"verify", theOut};
        if (theFault.mWithPlan) theArgs.insert(theArgs.end(), {"--plan", PlanPath()});
        const TCommandResult theResult = Orvelle(theArgs);
        // EXPECT and not ASSERT, so that one fault that goes unnoticed does not hide the results
        // of the remaining cases.
        EXPECT_EQ(theResult.mExitCode, 1) << theFault.mName;
        for (const std::string& theExpected : theFault.mExpected)
            EXPECT_NE(theResult.mStdout.find(theExpected), std::string::npos)
                << theFault.mName << ": " << theExpected << "\n" << theResult.mStdout;
    }
}

// The run and its workers as a user starts them; the workers are its children.
std::vector<pid_t> ChildrenOf(pid_t inParent)
{
    // Linux lists here the children of one thread, in this case the main thread, whose id equals
    // the process id. If the process has gone, the file cannot be opened and the list comes back
    // empty, so a caller in a loop needs no check of its own.
    std::ifstream theFile("/proc/" + std::to_string(inParent) + "/task/" + std::to_string(inParent) + "/children");
    std::vector<pid_t> theChildren;
    for (pid_t thePid; theFile >> thePid;) theChildren.push_back(thePid);
    return theChildren;
}

// An undisturbed run serves as the model. A second run of the same plan loses its workers part
// way, must stop with a useful message, and must reach the same bytes when started again.
TEST_F(ProductionTest, KilledWorkersThenARestartGiveTheSameProduction)
{
    // Bigger documents, so that the run is caught with workers at work.
    const std::string theSet = mDir.File("bigset");
    fs::create_directories(theSet);
    for (int i = 1; i <= 24; ++i) orvtest::WriteSimplePdf(theSet + "/d" + std::to_string(i) + ".pdf", 60);
    const std::string thePlan = mDir.File("big.tsv");
    ASSERT_EQ(Orvelle({"produce", "plan", theSet, "--prefix", "K", "--digits", "6", "-o", thePlan, "--quiet"}).mExitCode, 0);
    const std::string theWhole = mDir.File("whole");
    ASSERT_EQ(Orvelle({"produce", "run", thePlan, "--out", theWhole, "-j", "2", "--quiet"}).mExitCode, 0);

    const std::string theOut = mDir.File("killed");
    const std::string theErrors = mDir.File("killed.err");
    // The run is started by hand because the test needs its process id while it is working, to
    // find its workers and to wait for it without blocking.
    const pid_t theRun = fork();
    ASSERT_GE(theRun, 0);
    if (theRun == 0) {
        // Errors go to a file so that the parent can read them during the run. This has to happen
        // before execl, which keeps open descriptors but replaces the program.
        freopen(theErrors.c_str(), "w", stderr);
        const std::string theBinary = orvtest::OrvelleBinary();
        execl(theBinary.c_str(), theBinary.c_str(), "produce", "run", thePlan.c_str(), "--out", theOut.c_str(), "-j", "2",
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child without running the exit handlers it
        // inherited from the test program, and 127 is the shell's code for a command that could
        // not be started.
        _exit(127);
    }
    // Once some documents are done, kill every worker there is until the run stops: a
    // worker caught just as it ends (or not yet reaped) does not stop the run.
    bool theKilled = false;
    bool theEnded = false;
    int theStatus = 0;
    // The bound only ends a run that hangs: on a loaded machine a sanitizer build can
    // take minutes to get three documents done.
    const auto theDeadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!theEnded && std::chrono::steady_clock::now() < theDeadline) {
        if (!theKilled) {
            // The run creates the folder of finished documents itself, so it may not exist yet.
            // With the error code the iterator reports that instead of throwing, the count stays 0
            // and the next pass tries again.
            std::error_code theError;
            size_t theDone = 0;
            for (auto theIt = fs::directory_iterator(theOut + "/.orvelle-production/done", theError);
                 !theError && theIt != fs::directory_iterator(); ++theIt)
                ++theDone;
            // Three finished documents out of 24 prove that work was under way and leave plenty
            // for the restart. Once true it stays true, since this block is then skipped, and
            // every later pass goes on killing.
            theKilled = theDone >= 3;
        }
        // Until the run says it stopped: after that its only children are the
        // process's own helpers (a sanitizer's leak check), no workers.
        if (theKilled && orvtest::ReadFileBytes(theErrors).find("run stopped") == std::string::npos)
            for (pid_t theWorker : ChildrenOf(theRun)) kill(theWorker, SIGKILL);
        // WNOHANG returns 0 while the run is still going and its process id once it has ended.
        // That call also collects the exit status, so the loop must end then and not wait a second
        // time.
        theEnded = waitpid(theRun, &theStatus, WNOHANG) == theRun;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // After the deadline the run is ended and collected here, so that it does not outlive the test
    // and write into a folder that is being removed.
    if (!theEnded) {
        kill(theRun, SIGKILL);
        waitpid(theRun, &theStatus, 0);
    }
    ASSERT_TRUE(theKilled) << "the run ended before its workers could be caught";
    const std::string theMessage = orvtest::ReadFileBytes(theErrors);
    // The run itself must exit in the ordinary way with code 1: a killed worker may not take its
    // parent down with it.
    EXPECT_TRUE(WIFEXITED(theStatus) && WEXITSTATUS(theStatus) == 1) << theMessage;
    EXPECT_NE(theMessage.find("its worker was killed (signal 9)"), std::string::npos) << theMessage;
    EXPECT_NE(theMessage.find("run stopped: "), std::string::npos) << theMessage;
    EXPECT_NE(theMessage.find("note: not done: "), std::string::npos) << theMessage;
    // Without the phrase, find returns npos; min turns that into the length of the text, and
    // substr gives an empty string instead of throwing.
    const std::string theNotDone = theMessage.substr(std::min(theMessage.size(), theMessage.find("not done: ")));
    for (const fs::directory_entry& theEntry : fs::directory_iterator(theOut + "/.orvelle-production/done")) {
        // A finished document has an entry here whose name without its extension identifies it.
        // None of these may appear in the list of documents still to be done, or the user would be
        // told the wrong thing.
        const std::string theName = theEntry.path().stem().string();
        EXPECT_EQ(theNotDone.find(theName), std::string::npos) << theName << " is done, yet listed: " << theNotDone;
    }
    // Confirms that the run really stopped early; with all 24 outputs present the restart would
    // have nothing to prove.
    EXPECT_LT(FolderBytes(theOut).size(), 24u);

    // The same command as before with no extra option: the folder is recognised as belonging to
    // this plan, and finished documents are kept.
    const TCommandResult theRestart = Orvelle({"produce", "run", thePlan, "--out", theOut, "-j", "2"});
    ASSERT_EQ(theRestart.mExitCode, 0) << theRestart.mStderr;
    EXPECT_NE(theRestart.mStdout.find("kept from before"), std::string::npos);
    EXPECT_EQ(FolderBytes(theOut), FolderBytes(theWhole));
    const TCommandResult theVerify = Orvelle({"verify", theOut, "--plan", thePlan});
    EXPECT_EQ(theVerify.mExitCode, 0) << theVerify.mStdout;
}

// A file system that takes no more: outputs above a size cannot be written (as on
// a full disk, the write fails), the run stops saying so, and once there is room
// again the same command finishes with the same bytes.
TEST_F(ProductionTest, FullDiskStopsTheRunAndARestartFinishesIt)
{
    std::vector<uintmax_t> theSizes;
    for (const fs::directory_entry& theEntry : fs::directory_iterator(Good()))
        if (theEntry.path().extension() == ".pdf") theSizes.push_back(theEntry.file_size());
    std::sort(theSizes.begin(), theSizes.end());
    // The middle size in units of 1024 bytes, rounded down, since that is what bash's ulimit -f
    // counts in. If the middle output had 5000 bytes, the limit would be 4 units or 4096 bytes.
    const uintmax_t theLimitBlocks = theSizes[theSizes.size() / 2] / 1024;
    // At least one output must be a full unit larger than the limit, or nothing would fail. With a
    // limit of 4 the largest needs 5120 bytes or more.
    ASSERT_GT(theSizes.back() / 1024, theLimitBlocks) << "the outputs need sizes on both sides of the limit";
    const std::string theOut = mDir.File("full");
    // Going over the limit normally kills a process with SIGXFSZ. Ignoring the signal, which
    // carries over through exec, makes the write return an error as a full disk would. The
    // binary's path becomes $0 and the rest $@, so no argument needs quoting, and exec makes the
    // exit code orvelle's own.
    const TCommandResult theFull =
        RunCommand({"bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(theLimitBlocks) + "; exec \"$0\" \"$@\"",
                    orvtest::OrvelleBinary(), "produce", "run", PlanPath(), "--out", theOut, "-j", "1"});
    EXPECT_EQ(theFull.mExitCode, 1);
    EXPECT_NE(theFull.mStderr.find("output not written"), std::string::npos) << theFull.mStderr;
    EXPECT_NE(theFull.mStderr.find("run stopped: "), std::string::npos) << theFull.mStderr;
    // The limit applied to that shell alone, so this run has room again and only has to complete
    // what the first left undone.
    const TCommandResult theAgain = Orvelle({"produce", "run", PlanPath(), "--out", theOut});
    ASSERT_EQ(theAgain.mExitCode, 0) << theAgain.mStderr;
    EXPECT_EQ(FolderBytes(theOut), FolderBytes(Good()));
}

TEST_F(ProductionTest, RunRefusesChangedSourcesForeignFoldersAndBadPlans)
{
    // A copy of the set and a plan of it, so the sources can be changed.
    const std::string theSet = mDir.File("set");
    fs::copy(Set(), theSet, fs::copy_options::recursive);
    // Without these two files the plan can be made without --slip-sheet, and the set holds exactly
    // the kDocuments PDFs that the messages count.
    fs::remove(theSet + "/locked.pdf");
    fs::remove(theSet + "/memo.txt");
    const std::string thePlanPath = mDir.File("plan.tsv");
    ASSERT_EQ(Orvelle({"produce", "plan", theSet, "--prefix", "ABC", "--digits", "7", "-o", thePlanPath}).mExitCode, 0);
    std::map<std::string, std::string> theSources = FolderBytes(theSet);

    // A source changed and one gone since the plan: both named, the rest produced.
    std::ofstream(theSet + "/doc4.pdf", std::ios::app) << "\n% later edit\n";
    // Moved out of the folder rather than edited, to produce the second kind of failure: a source
    // that is no longer there.
    fs::rename(theSet + "/doc9.pdf", mDir.File("doc9.pdf"));
    // Taken after the test's own two changes and before the run, so any later difference would be
    // the run's doing.
    theSources = FolderBytes(theSet);
    const std::string theOut = mDir.File("out");
    TCommandResult theRun = Orvelle({"produce", "run", thePlanPath, "--out", theOut});
    EXPECT_EQ(theRun.mExitCode, 1);
    // The workers' lines name the command too.
    EXPECT_NE(theRun.mStderr.find("orvelle: produce run: " + theSet + "/doc4.pdf: the source changed since the plan was made"),
              std::string::npos)
        << theRun.mStderr;
    EXPECT_NE(theRun.mStderr.find("orvelle: produce run: " + theSet + "/doc9.pdf: the source has gone"), std::string::npos)
        << theRun.mStderr;
    // 28 of 30: the two bad sources cost their own documents and nothing more.
    EXPECT_NE(theRun.mStderr.find(std::to_string(kDocuments - 2) + " of " + std::to_string(kDocuments) + " documents are done"),
              std::string::npos)
        << theRun.mStderr;
    EXPECT_EQ(FolderBytes(theSet), theSources) << "sources never change";

    // A document the run refuses (signed, planned with --allow-signed but run without)
    // is named; the others are produced.
    const std::string theSignedSet = mDir.File("signedset");
    fs::create_directories(theSignedSet);
    fs::copy_file(Set() + "/doc1.pdf", theSignedSet + "/a.pdf");
    // The signed file sits between two good ones. With a single job, a run that gave up at the
    // first refusal would not reach c.pdf, and the count of 2 of 3 would fail.
    MakeSigned(theSignedSet + "/b.pdf");
    fs::copy_file(Set() + "/doc2.pdf", theSignedSet + "/c.pdf");
    ASSERT_EQ(Orvelle({"produce", "plan", theSignedSet, "--prefix", "S", "--digits", "4", "--allow-signed", "-o",
                       mDir.File("signed.tsv")}).mExitCode,
              0);
    // --allow-signed was given when planning but not here, so accepting a signed document in the
    // plan does not carry over to the run.
    theRun = Orvelle({"produce", "run", mDir.File("signed.tsv"), "--out", mDir.File("signed-out"), "-j", "1"});
    EXPECT_EQ(theRun.mExitCode, 1);
    EXPECT_NE(theRun.mStderr.find(theSignedSet + "/b.pdf: the document is signed"), std::string::npos) << theRun.mStderr;
    EXPECT_NE(theRun.mStderr.find("run finished with failures: 2 of 3 documents are done"), std::string::npos) << theRun.mStderr;

    // An output folder holding other files: refused unless --resume.
    const std::string theForeign = mDir.File("foreign");
    fs::create_directories(theForeign);
    std::ofstream(theForeign + "/notes.docx") << "x";
    theRun = Orvelle({"produce", "run", PlanPath(), "--out", theForeign});
    EXPECT_EQ(theRun.mExitCode, 1);
    EXPECT_NE(theRun.mStderr.find("holds files that are no part of this production (notes.docx)"), std::string::npos)
        << theRun.mStderr;
    // The refusal comes before any output is written: the foreign file is still the only one at
    // the top of the folder.
    EXPECT_EQ(FolderBytes(theForeign).size(), 1u);
    EXPECT_EQ(Orvelle({"produce", "run", PlanPath(), "--out", theForeign, "--resume"}).mExitCode, 0);
    EXPECT_EQ(orvtest::ReadFileBytes(theForeign + "/notes.docx"), "x");

    // Another plan's folder is refused too.
    theRun = Orvelle({"produce", "run", thePlanPath, "--out", Good()});
    // This run was pointed at the suite's shared folder itself, not at a copy. The other tests
    // depend on the refusal coming before anything in it is touched.
    EXPECT_EQ(theRun.mExitCode, 1);
    EXPECT_NE(theRun.mStderr.find("holds the output of another plan"), std::string::npos) << theRun.mStderr;

    // A plan edited into overlapping ranges.
    std::string theText = orvtest::ReadFileBytes(PlanPath());
    const size_t theRow = theText.find("\n2\tpdf\t");
    ASSERT_NE(theRow, std::string::npos);
    // Three searches for a tab, starting at the row's first character, lead to the one before the
    // fourth field, the document's first number. doc2 was planned to start at 5, after the four
    // pages of doc1; with 1 written there it claims a number doc1 already has.
    const size_t theFirst = theText.find('\t', theText.find('\t', theText.find('\t', theRow + 1) + 1) + 1);
    theText.replace(theFirst + 1, theText.find('\t', theFirst + 1) - theFirst - 1, "1");
    std::ofstream(mDir.File("edited.tsv")) << theText;
    theRun = Orvelle({"produce", "run", mDir.File("edited.tsv"), "--out", mDir.File("edited")});
    EXPECT_EQ(theRun.mExitCode, 1);
    EXPECT_NE(theRun.mStderr.find("overlaps document 1"), std::string::npos) << theRun.mStderr;
    // The ranges are checked before the output folder is created, so a faulty plan leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(mDir.File("edited")));
}

// A worker of the dry run that fails outright (here its slip sheet cannot be made:
// the plan was edited to an output name longer than a file name may be) says so in
// a line that names the command and the document, as the real run's workers do; the
// document is reported as failing, the others as usual, and nothing is written.
TEST_F(ProductionTest, DryRunWorkersNameTheCommandWhenTheyFail)
{
    const std::string theSet = mDir.File("set");
    fs::create_directories(theSet);
    fs::copy_file(Set() + "/doc1.pdf", theSet + "/doc1.pdf");
    fs::copy_file(Set() + "/memo.txt", theSet + "/memo.txt");
    const std::string thePlanPath = mDir.File("plan.tsv");
    ASSERT_EQ(Orvelle({"produce", "plan", theSet, "--prefix", "ABC", "--digits", "7", "--slip-sheet", "--quiet", "-o",
                       thePlanPath})
                  .mExitCode,
              0);
    // The slip sheet's row: its output name is the seventh field.
    std::string theText = orvtest::ReadFileBytes(thePlanPath);
    const size_t theRow = theText.find("\tslip\t");
    ASSERT_NE(theRow, std::string::npos) << theText;
    size_t theField = theRow;
    // theRow is the tab before the second field, and each step moves one field on, so five steps
    // end at the tab before the seventh.
    for (int i = 0; i < 5; ++i) theField = theText.find('\t', theField + 1);
    // 304 characters with the extension, above the 255 that common file systems allow for one
    // name. The plan can still be read, and the failure comes when the worker tries to make the
    // sheet.
    theText.replace(theField + 1, theText.find('\t', theField + 1) - theField - 1, std::string(300, 'L') + ".pdf");
    std::ofstream(thePlanPath, std::ios::trunc) << theText;

    const std::string theOut = mDir.File("out");
    const TCommandResult theRun = Orvelle({"produce", "run", thePlanPath, "--out", theOut, "--dry-run"});
    EXPECT_EQ(theRun.mExitCode, 1) << theRun.mStdout << theRun.mStderr;
    EXPECT_NE(theRun.mStderr.find("orvelle: produce run: " + theSet + "/memo.txt: "), std::string::npos) << theRun.mStderr;
    // The shorter form without the command must not appear, so a line that lost its "produce run"
    // is caught even if a correct one is printed too.
    EXPECT_EQ(theRun.mStderr.find("orvelle: " + theSet), std::string::npos) << theRun.mStderr;
    EXPECT_NE(theRun.mStdout.find(theSet + "/doc1.pdf: "), std::string::npos) << theRun.mStdout;
    // The worker ended without handing over a result, and the parent has to say so for that
    // document instead of dropping it from the report.
    EXPECT_NE(theRun.mStdout.find("the dry run of this document gave no report"), std::string::npos) << theRun.mStdout;
    EXPECT_FALSE(fs::exists(theOut));
}

TEST_F(ProductionTest, StampFileBatesCodeAndPlanTime)
{
    const std::string theStamps = mDir.File("stamps.txt");
    // The first item has no page range and goes on all pages, while the numbered one starts at
    // page 2. doc3 with its two pages is the one examined, as it shows both cases.
    std::ofstream(theStamps) << "Begin_Options\nVersion (2)\nEnd_Options\n"
                                "Begin_Message\nText (CONFIDENTIAL)\nPosition (top)\nEnd_Message\n"
                                "Begin_Message\nText (%J on %d %B %Y)\nPosition (bottom)\nStartPage (2)\nEnd_Message\n";
    const std::string theOut = mDir.File("custom");
    // The environment names a time in 1970 and another zone, so a run that took its date from
    // there would print a visibly wrong one.
    const TCommandResult theRun =
        RunCommand({"env", "SOURCE_DATE_EPOCH=1", "TZ=UTC", orvtest::OrvelleBinary(), "produce", "run", PlanPath(),
                    "--stamp-file", theStamps, "--out", theOut, "--quiet"});
    ASSERT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
    const TPlan thePlan = Plan();
    const TPlanDocument& theDoc = thePlan.mDocuments[2];
    const std::vector<std::string> thePages =
        Split(RunCommand({"pdftotext", "-q", theOut + "/" + theDoc.mOutput, "-"}).mStdout, "\f");
    ASSERT_GE(thePages.size(), 2u);
    // The plan's time and zone, not the environment of the run.
    char theDate[64];
    // Adding the zone's offset first and then converting with gmtime_r gives the local date of the
    // plan without touching this process's zone. An offset of 120 minutes adds 7200 seconds, which
    // can move the date to the next day.
    const time_t theTime = static_cast<time_t>(thePlan.mTime + thePlan.mUtcOffsetMinutes * 60);
    struct tm theFields;
    gmtime_r(&theTime, &theFields);
    std::strftime(theDate, sizeof theDate, "%d %B %Y", &theFields);
    EXPECT_NE(thePages[0].find("CONFIDENTIAL"), std::string::npos);
    EXPECT_EQ(thePages[0].find("ABC"), thePages[0].find("ABC0000999")) << "the first page is before the item's start";
    // The second page carries the second number of doc3, although it is the first page this item
    // is stamped on. The number follows the page's place in the plan and not a count of stamps.
    EXPECT_NE(thePages[1].find(thePlan.Bates(theDoc.mFirst + 1)), std::string::npos) << thePages[1];
    EXPECT_NE(thePages[1].find(theDate), std::string::npos) << theDate << "\n" << thePages[1];

    // A stamp file without a Bates code would number nothing.
    std::ofstream(theStamps, std::ios::trunc) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (Draft)\nEnd_Message\n";
    const TCommandResult theNoCode = Orvelle({"produce", "run", PlanPath(), "--stamp-file", theStamps, "--out", mDir.File("none")});
    EXPECT_EQ(theNoCode.mExitCode, 1);
    EXPECT_NE(theNoCode.mStderr.find("no item holds a Bates code"), std::string::npos) << theNoCode.mStderr;
}

TEST_F(ProductionTest, UsageErrors)
{
    // Command lines that are wrong in themselves, whatever the documents hold. "3/3" is among them
    // because shards count from 0, so 2/3 is the last of three.
    const std::vector<std::vector<std::string>> kCases = {
        {"produce"},
        {"produce", "bake"},
        {"produce", "plan", Set(), "-o", mDir.File("p.tsv")},
        {"produce", "plan", Set(), "--prefix", "A(B", "-o", mDir.File("p.tsv")},
        {"produce", "plan", Set(), "--prefix", "A", "--digits", "0", "-o", mDir.File("p.tsv")},
        {"produce", "run", PlanPath()},
        {"produce", "run", PlanPath(), "--out", mDir.File("o"), "--shard", "3/3"},
        {"produce", "run", PlanPath(), "--out", mDir.File("o"), "--shard-count", "3"},
        {"verify"},
    };
    for (const std::vector<std::string>& theCase : kCases) {
        const TCommandResult theResult = Orvelle(theCase);
        // Exit code 2 is kept apart from the 1 used for problems with documents, plans or folders,
        // so that a script can tell a mistyped command from a failed production.
        EXPECT_EQ(theResult.mExitCode, 2) << theCase.back() << theResult.mStderr;
    }
    for (const char* theStep : {"plan", "run", "assemble"}) {
        const TCommandResult theHelp = Orvelle({"produce", theStep, "--help"});
        // Help that was asked for is a success and goes to standard output.
        EXPECT_EQ(theHelp.mExitCode, 0);
        EXPECT_NE(theHelp.mStdout.find(std::string("usage: orvelle produce ") + theStep), std::string::npos);
    }
}

}  // namespace
