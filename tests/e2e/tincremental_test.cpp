// End to end: `--incremental` saves through the real CLI, checked with qpdf and
// poppler. Over the corpus: stamp, undo, stamp again, each appended to the file
// before it. On small files made here: an unchanged resave, an append in place,
// and saves that fail part-way leaving the old file whole.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using orvtest::RunCommand;
using orvtest::TCommandResult;

// Built on the source directory given at compile time, so the tests do not depend on the directory
// they are run from.
std::string StampFile() { return std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt"; }

// Runs the CLI with `--quiet` added after the caller's arguments. The "saved in full" note and the
// error texts must still reach stderr under it, since CheckStep and the failure tests search for
// them there.
TCommandResult Orvelle(std::vector<std::string> inArgs)
{
    inArgs.push_back("--quiet");
    return orvtest::RunOrvelle(std::move(inArgs));
}

// Gives -1 when qpdf fails or prints nothing, which no real document has as its page count.
int PageCountQpdf(const std::string& inPdf)
{
    TCommandResult theResult = RunCommand({"qpdf", "--show-npages", inPdf});
    // 3: read with warnings (a repaired file)
    return (theResult.mExitCode == 0 || theResult.mExitCode == 3) && !theResult.mStdout.empty()
               ? std::stoi(theResult.mStdout)
               : -1;
}

int PageCountPoppler(const std::string& inPdf)
{
    TCommandResult theResult = RunCommand({"pdfinfo", inPdf});
    // The newline in the pattern ties it to the start of a line, so a title containing "Pages:"
    // does not match. The pattern is 7 characters long, hence theAt + 7 below; std::stoi skips the
    // padding before the number.
    size_t theAt = theResult.mStdout.find("\nPages:");
    return theAt == std::string::npos ? -1 : std::stoi(theResult.mStdout.substr(theAt + 7));
}

std::string Text(const std::string& inPdf)
{
    return RunCommand({"pdftotext", "-q", "-enc", "UTF-8", inPdf, "-"}).mStdout;
}

// "table" or "stream": the kind of a file's last cross-reference section.
std::string LastSectionKind(const std::string& inBytes)
{
    // The last "startxref" is the one that counts: an increment adds its own after those of the
    // earlier revisions. The number begins 9 characters on, past the keyword, and atoll skips the
    // line break between them.
    size_t theAt = inBytes.rfind("startxref");
    if (theAt == std::string::npos) return "none";
    long long theOffset = std::atoll(inBytes.c_str() + theAt + 9);
    // The offset comes from the file under test, so it is checked before it is used as an index.
    if (theOffset <= 0 || static_cast<size_t>(theOffset) >= inBytes.size()) return "none";
    size_t thePos = static_cast<size_t>(theOffset);
    while (thePos < inBytes.size() && std::isspace(static_cast<unsigned char>(inBytes[thePos]))) ++thePos;
    // A cross-reference table begins with the word "xref". A cross-reference stream is an ordinary
    // object, beginning for instance "12 0 obj", so whatever is not a table counts as a stream
    // here.
    return inBytes.compare(thePos, 4, "xref") == 0 ? "table" : "stream";
}

// The qpdf --check verdict: 0 clean, 2 errors, 3 warnings.
int QpdfCheck(const std::string& inPdf) { return RunCommand({"qpdf", "--check", inPdf}).mExitCode; }

// Condenses qpdf's report to its first two lines, the revision and the permission bits. The result
// is only compared with that of another file, to show that a save changed neither.
std::string EncryptionOf(const std::string& inPdf)
{
    TCommandResult theResult = RunCommand({"qpdf", "--show-encryption", inPdf});
    std::istringstream theLines(theResult.mStdout);
    std::string theFirst, theSecond;
    std::getline(theLines, theFirst);
    std::getline(theLines, theSecond);
    return theFirst + " " + theSecond;  // "R = 4 P = -4", or "File is not encrypted"
}

// The stamp of page inIndex of inCount: in the page's content, and shown by poppler
// unless the page is too small for it or poppler stops drawing the page before it
// (its own content has a "Q" without a "q").
void ExpectStampOnPage(const std::string& inPdf, int inIndex, int inCount)
{
    // inIndex counts from 0, while the stamp and poppler's -f and -l count from 1: index 0 of 3
    // gives "Page 1 of 3".
    const std::string theText = "Page " + std::to_string(inIndex + 1) + " of " + std::to_string(inCount);
    const std::string thePage = std::to_string(inIndex + 1);
    // Run without -q, unlike Text(), because poppler's complaints on stderr are needed below to
    // tell whether it stopped drawing.
    TCommandResult theShown = RunCommand({"pdftotext", "-f", thePage, "-l", thePage, "-enc", "UTF-8", inPdf, "-"});
    if (theShown.mStdout.find(theText) != std::string::npos) return;
    // Poppler did not show the text, so the stamp must at least be in the decoded content, as a
    // PDF string in parentheses: "(Page 1 of 3)". Only then is the reason for its not showing
    // looked into.
    EXPECT_NE(orvtest::DecodedPageContents(inPdf, inIndex).find("(" + theText + ")"), std::string::npos)
        << inPdf << " page " << inIndex + 1;
    TCommandResult theInfo = RunCommand({"pdfinfo", "-f", thePage, "-l", thePage, inPdf});
    double theWidth = 0, theHeight = 0;
    // With -f and -l pdfinfo prints the size of that one page, ahead of the line with the file's
    // size, so the first " size:" is the page's. It is 6 characters long, hence theAt + 6.
    size_t theAt = theInfo.mStdout.find(" size:");
    if (theAt != std::string::npos) std::sscanf(theInfo.mStdout.c_str() + theAt + 6, "%lf x %lf", &theWidth, &theHeight);
    // Sizes are in points, 72 to the inch, so a page under an inch either way is excused: 612 x 50
    // is small, 612 x 792 is not.
    bool theSmall = theWidth < 72 || theHeight < 72;
    bool theStops = theShown.mStderr.find("Restoring state when no valid states to pop") != std::string::npos;
    EXPECT_TRUE(theSmall || theStops) << "poppler shows no stamp on page " << thePage << " of " << inPdf;
}

// One row of the corpus manifest, and the parameter of one test. mProperties is a comma-separated
// list, searched with Has(); an mCheck of "error" rules the file out of the chain.
struct TCorpusFile {
    std::string mName;
    std::string mProperties;
    std::string mCheck;
};

// Found by googletest through the argument's namespace; without it a failing case would be shown
// as raw bytes instead of a file name.
void PrintTo(const TCorpusFile& inFile, std::ostream* outStream) { *outStream << inFile.mName; }

// Runs while the tests are being registered, before any test body. Without a corpus it gives one
// placeholder, so the suite still has a case that can report itself skipped; googletest treats a
// parameterized suite with no cases as a failure.
std::vector<TCorpusFile> CorpusFiles()
{
    if (!orvtest::HaveCorpus()) return {TCorpusFile{"NoCorpus", "", ""}};
    std::vector<TCorpusFile> theFiles;
    std::ifstream theManifest(orvtest::CorpusDir() + "/MANIFEST.tsv");
    std::string theLine;
    // The first line holds the column headings and is dropped.
    std::getline(theManifest, theLine);
    while (std::getline(theManifest, theLine)) {
        std::vector<std::string> theColumns;
        std::stringstream theStream(theLine);
        std::string theColumn;
        while (std::getline(theStream, theColumn, '\t')) theColumns.push_back(theColumn);
        // Columns 0, 4 and 5 are used, so a row needs at least six; shorter ones, blank lines
        // among them, are passed over.
        if (theColumns.size() >= 6) theFiles.push_back(TCorpusFile{theColumns[0], theColumns[4], theColumns[5]});
    }
    return theFiles;
}

// Matches inToken at the start of an entry. The comma put in front lets the first entry match like
// the others: "a,b" becomes ",a,b,", where ",a" and ",b" are both found. The end is left open, so
// an entry that goes on after the token, such as one with a value, matches too.
bool Has(const std::string& inProperties, const std::string& inToken)
{
    return ("," + inProperties + ",").find("," + inToken) != std::string::npos;
}

// Googletest makes a new fixture for each case, so the three files of one chain share a directory
// that no other case sees.
class IncrementalCorpusTest : public ::testing::TestWithParam<TCorpusFile> {
protected:
    orvtest::TTempDir mDir;
};

// One step of the chain: inFrom saved incrementally as inTo; answers whether it
// was an increment (false: saved in full with the note, for a repaired file).
bool CheckStep(const std::string& inFrom, const std::string& inTo, const TCommandResult& inResult,
               const std::string& inInputEncryption)
{
    // EXPECT rather than ASSERT throughout: an ASSERT returns without a value, which a function
    // returning bool cannot do. After a failed save the later checks therefore still run and
    // report.
    EXPECT_EQ(inResult.mExitCode, 0) << inResult.mStderr;
    const std::string theBefore = orvtest::ReadFileBytes(inFrom);
    const std::string theAfter = orvtest::ReadFileBytes(inTo);
    bool theFull = inResult.mStderr.find("saved in full") != std::string::npos;
    // A full save writes the file anew, so neither the old bytes nor the kind of the old
    // cross-reference section need survive. The checks after this block hold for both sorts of
    // save.
    if (!theFull) {
        EXPECT_GE(theAfter.size(), theBefore.size());
        // An increment may only add at the end. Compared inside EXPECT_TRUE, so that a failure
        // names the two files instead of printing their contents.
        EXPECT_TRUE(theAfter.compare(0, theBefore.size(), theBefore) == 0) << inFrom << " is not a prefix of " << inTo;
        EXPECT_EQ(LastSectionKind(theAfter), LastSectionKind(theBefore)) << inTo;
    }
    // Warnings (3) are let through, since a corpus file may bring its own; only errors (2) fail
    // the step.
    EXPECT_NE(QpdfCheck(inTo), 2) << RunCommand({"qpdf", "--check", inTo}).mStdout;
    EXPECT_EQ(PageCountQpdf(inTo), PageCountPoppler(inTo)) << inTo;
    // inInputEncryption is that of the chain's first file, not of inFrom, so a change cannot creep
    // in over several steps.
    EXPECT_EQ(EncryptionOf(inTo), inInputEncryption) << inTo;
    return !theFull;
}

TEST_P(IncrementalCorpusTest, StampUndoStampAppendsEachTime)
{
    ORV_SKIP_WITHOUT_CORPUS();
    const TCorpusFile& theFile = GetParam();
    // Decided from the manifest alone, before the CLI is run.
    if (theFile.mCheck == "error" || Has(theFile.mProperties, "modify-not-allowed"))
        GTEST_SKIP() << "may not be changed";
    const std::string theInput = orvtest::CorpusPdf(theFile.mName);
    const std::string theEncryption = EncryptionOf(theInput);
    const std::string theStamped = mDir.File("stamped.pdf");
    const std::string theUndone = mDir.File("undone.pdf");
    const std::string theAgain = mDir.File("again.pdf");
    const int thePages = PageCountQpdf(theInput);

    TCommandResult theResult =
        Orvelle({"stamp", theInput, "--stamp-file", StampFile(), "-o", theStamped, "--incremental", "--allow-signed"});
    // A file that cannot be opened without a password is skipped. Any other failure goes on to
    // CheckStep, which demands exit code 0.
    if (theResult.mExitCode == 1 && theResult.mStderr.find("password") != std::string::npos)
        GTEST_SKIP() << "needs a password";
    bool theIncrement = CheckStep(theInput, theStamped, theResult, theEncryption);
    // Only a file repaired when opened is saved in full.
    EXPECT_EQ(!theIncrement, Has(theFile.mProperties, "xref-repair")) << theResult.mStderr;
    EXPECT_EQ(PageCountQpdf(theStamped), thePages);
    for (int theIndex = 0; theIndex < thePages; ++theIndex) ExpectStampOnPage(theStamped, theIndex, thePages);

    // Starts from the stamped file, not the input, so the result holds both updates one after the
    // other.
    theResult = Orvelle({"undo", theStamped, "-o", theUndone, "--incremental", "--allow-signed"});
    // Must be an increment even when the first step was saved in full: that save left a sound
    // file, with nothing to repair on opening.
    EXPECT_TRUE(CheckStep(theStamped, theUndone, theResult, theEncryption));
    EXPECT_EQ(Text(theUndone), Text(theInput));

    theResult = Orvelle({"stamp", theUndone, "--stamp-file", StampFile(), "-o", theAgain, "--incremental", "--allow-signed"});
    EXPECT_TRUE(CheckStep(theUndone, theAgain, theResult, theEncryption));
    // Stamping after an undo must read the same as stamping the first time, so that leftovers of
    // the first stamp, or a second copy of it, would show here.
    EXPECT_EQ(Text(theAgain), Text(theStamped));
}

INSTANTIATE_TEST_SUITE_P(IncrementalCorpus, IncrementalCorpusTest, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<TCorpusFile>& inInfo) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite. "a-b.pdf" becomes "a_b", so a corpus file
                             // "a_b.pdf" beside it would clash. A name without a dot is kept
                             // whole, as rfind then gives npos.
                             std::string theName = inInfo.param.mName.substr(0, inInfo.param.mName.rfind('.'));
                             for (char& theChar : theName) {
                                 if (!std::isalnum(static_cast<unsigned char>(theChar))) theChar = '_';
                             }
                             return theName;
                         });

// With nothing to append, the output must equal the input byte for byte, and in place the file
// must not be written at all.
TEST(IncrementalCliTest, AnUnchangedResaveIsTheInputItself)
{
    orvtest::TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    orvtest::WriteSimplePdf(theInput, 3);
    const std::string theBytes = orvtest::ReadFileBytes(theInput);
    TCommandResult theResult = Orvelle({"resave", theInput, "-o", theDir.File("out.pdf"), "--incremental"});
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_EQ(orvtest::ReadFileBytes(theDir.File("out.pdf")), theBytes);
    struct stat theBefore;
    ASSERT_EQ(stat(theInput.c_str(), &theBefore), 0);
    theResult = Orvelle({"resave", theInput, "--in-place", "--incremental"});
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    EXPECT_EQ(orvtest::ReadFileBytes(theInput), theBytes);
    struct stat theAfter;
    ASSERT_EQ(stat(theInput.c_str(), &theAfter), 0);
    // Equal bytes would not reveal a file rewritten with the same contents; the modification time,
    // compared down to the nanosecond, does.
    EXPECT_EQ(theAfter.st_mtim.tv_sec, theBefore.st_mtim.tv_sec);
    EXPECT_EQ(theAfter.st_mtim.tv_nsec, theBefore.st_mtim.tv_nsec);
}

// In place, the update is appended to the file itself: the same file, grown.
TEST(IncrementalCliTest, InPlaceAppendsToTheSameFile)
{
    orvtest::TTempDir theDir;
    const std::string thePath = theDir.File("doc.pdf");
    orvtest::WriteSimplePdf(thePath, 4);
    const std::string theBefore = orvtest::ReadFileBytes(thePath);
    struct stat theOld;
    ASSERT_EQ(stat(thePath.c_str(), &theOld), 0);
    TCommandResult theResult = Orvelle({"stamp", thePath, "--stamp-file", StampFile(), "--in-place", "--incremental"});
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    struct stat theNew;
    ASSERT_EQ(stat(thePath.c_str(), &theNew), 0);
    // The inode tells appending from replacing: a new file renamed over the old one would have
    // another number.
    EXPECT_EQ(theNew.st_ino, theOld.st_ino);
    const std::string theAfter = orvtest::ReadFileBytes(thePath);
    EXPECT_EQ(theAfter.substr(0, theBefore.size()), theBefore);
    // Stricter than CheckStep: the small file made here has no faults of its own, so even a
    // warning would come from the update.
    EXPECT_EQ(QpdfCheck(thePath), 0);
    EXPECT_NE(Text(thePath).find("Page 4 of 4"), std::string::npos);
    // The document is the only entry, so no temporary was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(theDir.Path()), fs::directory_iterator()), 1);
}

// A production run appends each document's stamps to a copy of it.
TEST(IncrementalCliTest, AProductionRunAppendsToEachDocument)
{
    orvtest::TTempDir theDir;
    fs::create_directory(theDir.File("set"));
    std::vector<std::string> theInputs;
    // Different page counts give inputs with different contents, so an output can be matched to
    // the one it came from.
    for (int theCount : {2, 3}) {
        theInputs.push_back(theDir.File("set/doc" + std::to_string(theCount) + ".pdf"));
        orvtest::WriteSimplePdf(theInputs.back(), theCount);
    }
    const std::string thePlan = theDir.File("plan.tsv");
    TCommandResult theResult =
        Orvelle({"produce", "plan", theDir.File("set"), "--prefix", "INC", "--digits", "5", "-o", thePlan});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    theResult = Orvelle({"produce", "run", thePlan, "--out", theDir.File("out"), "-j", "1", "--incremental"});
    ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    int theOutputs = 0;
    for (const auto& theEntry : fs::recursive_directory_iterator(theDir.File("out"))) {
        // Passes over whatever is not a PDF, and anything in or under a name starting with a dot.
        // The count at the end makes sure this has not skipped the documents themselves.
        if (theEntry.path().extension() != ".pdf" || theEntry.path().string().find("/.") != std::string::npos) continue;
        const std::string theBytes = orvtest::ReadFileBytes(theEntry.path().string());
        bool thePrefixed = false;
        for (const std::string& theInput : theInputs) {
            const std::string theInputBytes = orvtest::ReadFileBytes(theInput);
            // The output's name is not relied on, so it may begin with either input. It must also
            // be longer: a bare copy without stamps does not count.
            thePrefixed |= theBytes.size() > theInputBytes.size() && theBytes.compare(0, theInputBytes.size(), theInputBytes) == 0;
        }
        EXPECT_TRUE(thePrefixed) << theEntry.path() << " does not start with its input";
        EXPECT_EQ(QpdfCheck(theEntry.path().string()), 0);
        // Five pages in all and five digits: numbers below 10 are padded to "INC0000" and one
        // digit more, so this prefix fits both documents.
        EXPECT_NE(Text(theEntry.path().string()).find("INC0000"), std::string::npos) << theEntry.path();
        ++theOutputs;
    }
    EXPECT_EQ(theOutputs, 2);
}

// Undo appended leaves the stamped revision in the file; a full resave drops it.
TEST(IncrementalCliTest, AnAppendedUndoKeepsTheStampedRevisionUntilAFullResave)
{
    orvtest::TTempDir theDir;
    const std::string thePath = theDir.File("doc.pdf");
    orvtest::WriteSimplePdf(thePath, 2);
    ASSERT_EQ(Orvelle({"stamp", thePath, "--stamp-file", StampFile(), "--in-place", "--incremental"}).mExitCode, 0);
    // Taken between the stamp and the undo: this is where the stamped revision ends and the undo's
    // update begins, and where the file is cut below.
    const size_t theStampedSize = orvtest::ReadFileBytes(thePath).size();
    ASSERT_EQ(Orvelle({"undo", thePath, "--in-place", "--incremental"}).mExitCode, 0);
    EXPECT_EQ(Text(thePath).find("Page 1 of 2"), std::string::npos);
    // The file up to the stamped revision's end is that revision, stamp and all.
    const std::string theRevision = theDir.File("revision.pdf");
    { std::ofstream(theRevision, std::ios::binary) << orvtest::ReadFileBytes(thePath).substr(0, theStampedSize); }
    EXPECT_NE(Text(theRevision).find("Page 1 of 2"), std::string::npos);
    ASSERT_EQ(Orvelle({"resave", thePath, "--in-place"}).mExitCode, 0);
    EXPECT_EQ(orvtest::ReadFileBytes(thePath).find("(Page 1 of 2)"), std::string::npos);
    EXPECT_EQ(QpdfCheck(thePath), 0);
}

// A save failing part-way: the file-size limit (the signal it would send is
// ignored, so the write reports the error) and a full file system. The old file
// stays whole and no temporary is left.
TEST(IncrementalCliTest, ASaveFailingPartWayLeavesTheOldFileWhole)
{
    orvtest::TTempDir theDir;
    // The target for "-o" exists beforehand, so that mode tests the replacing of an old file, not
    // just the making of a new one.
    const std::string theOther = theDir.File("other.pdf");
    orvtest::WriteSimplePdf(theOther, 1);
    for (const char* theMode : {"--in-place", "-o"}) {
        SCOPED_TRACE(theMode);
        const std::string thePath = theDir.File("doc.pdf");
        orvtest::WriteSimplePdf(thePath, 300);
        const std::string theBefore = orvtest::ReadFileBytes(thePath);
        const std::string theOtherBefore = orvtest::ReadFileBytes(theOther);
        // Room for the file as it is, not for the update (about 120 bytes a page).
        const std::string theLimit = std::to_string(theBefore.size() / 1024 + 8);
        // "$3" is left for the inner shell to expand, in quotes, so a path with spaces stays one
        // argument.
        std::string theTarget = std::string(theMode) == "-o" ? "-o \"$3\"" : "--in-place";
        // The paths go in as $0 to $3 instead of being pasted into the script. exec puts the CLI
        // in the shell's place, and it inherits both the limit and the ignored signal. In place,
        // $3 is passed but not used.
        TCommandResult theResult =
            RunCommand({"sh", "-c",
                        "trap '' XFSZ; ulimit -f " + theLimit + " && exec \"$0\" stamp \"$1\" --stamp-file \"$2\" " +
                            theTarget + " --incremental --quiet",
                        orvtest::OrvelleBinary(), thePath, StampFile(), theOther});
        // Exit code 1 shows that the CLI met the error and ended by itself, not by a signal.
        EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
        EXPECT_NE(theResult.mStderr.find("cannot save"), std::string::npos) << theResult.mStderr;
        EXPECT_EQ(orvtest::ReadFileBytes(thePath), theBefore);
        EXPECT_EQ(orvtest::ReadFileBytes(theOther), theOtherBefore);
        // Just doc.pdf and other.pdf.
        EXPECT_EQ(std::distance(fs::directory_iterator(theDir.Path()), fs::directory_iterator()), 2);
    }
}

// Killed at any moment: the old revision stays whole in the file (in place the old
// bytes are never written over), and qpdf still reads the file.
TEST(IncrementalCliTest, AKilledSaveLeavesTheOldRevisionWhole)
{
    orvtest::TTempDir theDir;
    const std::string theOriginal = theDir.File("original.pdf");
    // 1500 pages make the save a long one, so the delays below have something to interrupt.
    orvtest::WriteSimplePdf(theOriginal, 1500);
    const std::string theBefore = orvtest::ReadFileBytes(theOriginal);
    const std::string thePath = theDir.File("doc.pdf");
    for (const char* theDelay : {"0.05", "0.2", "0.4", "0.6", "0.8"}) {
        SCOPED_TRACE(theDelay);
        { std::ofstream(thePath, std::ios::binary) << theBefore; }
        // SIGKILL cannot be caught, so the CLI gets no chance to tidy up. The wait makes sure the
        // process is gone before the file is read. If the save finished first, kill's message is
        // dropped and the final true hides its status; the checks below hold for a finished save
        // as well.
        TCommandResult theResult = RunCommand(
            {"sh", "-c", "\"$0\" stamp \"$1\" --stamp-file \"$2\" --in-place --incremental --quiet & p=$!; sleep $3; "
                         "kill -9 $p 2>/dev/null; wait $p; true",
             orvtest::OrvelleBinary(), thePath, StampFile(), theDelay});
        const std::string theAfter = orvtest::ReadFileBytes(thePath);
        // Appending can only lengthen the file, and the prefix check below needs at least the old
        // length.
        ASSERT_GE(theAfter.size(), theBefore.size());
        EXPECT_TRUE(theAfter.compare(0, theBefore.size(), theBefore) == 0);
        // A half-written update may make qpdf rebuild the cross-references, which it reports as
        // warnings (3). Errors (2) would mean that the old revision cannot be reached.
        EXPECT_NE(QpdfCheck(thePath), 2) << RunCommand({"qpdf", "--check", thePath}).mStdout;
        EXPECT_EQ(PageCountQpdf(thePath), 1500);
    }
}

TEST(IncrementalCliTest, AFullFolderLeavesTheOldFileWhole)
{
    orvtest::TTempDir theDir;
    const std::string theFolder = theDir.File("small");
    fs::create_directory(theFolder);
    if (mount("tmpfs", theFolder.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    // Unmounts however the test is left. Being declared after theDir, it is destroyed first, so
    // the folder is an ordinary one again when the temporary directory is removed.
    struct TUnmount {
        std::string mPath;
        ~TUnmount() { umount(mPath.c_str()); }
    } theUnmount{theFolder};
    const std::string thePath = theFolder + "/doc.pdf";
    // Written before the filler, while there is still room for it.
    orvtest::WriteSimplePdf(thePath, 300);
    const std::string theBefore = orvtest::ReadFileBytes(thePath);
    // Fill what is left, so the update finds no room.
    {
        std::ofstream theFiller(theFolder + "/filler", std::ios::binary);
        std::string theBlock(4096, 'x');
        // Up to 1024 blocks of 4096 bytes, 4 MiB in all, far more than the 256k mounted; the loop
        // ends as soon as a write fails. The block around it closes the filler before the saves
        // start.
        for (int theIndex = 0; theIndex < 1024 && theFiller; ++theIndex) theFiller.write(theBlock.data(), theBlock.size());
    }
    for (const char* theMode : {"--in-place", "-o"}) {
        SCOPED_TRACE(theMode);
        std::vector<std::string> theArgs{"stamp", thePath, "--stamp-file", StampFile(), theMode};
        if (std::string(theMode) == "-o") theArgs.push_back(theFolder + "/out.pdf");
        theArgs.push_back("--incremental");
        TCommandResult theResult = Orvelle(theArgs);
        EXPECT_EQ(theResult.mExitCode, 1) << theResult.mStderr;
        // The system's own text for a full disk, so the save failed for the reason set up here and
        // not for another.
        EXPECT_NE(theResult.mStderr.find("No space left"), std::string::npos) << theResult.mStderr;
        EXPECT_EQ(orvtest::ReadFileBytes(thePath), theBefore);
        // Under "-o" the target did not exist before, so not even a partial one may appear.
        EXPECT_FALSE(fs::exists(theFolder + "/out.pdf"));
        // doc.pdf and the filler; a temporary left behind would be a third.
        EXPECT_EQ(std::distance(fs::directory_iterator(theFolder), fs::directory_iterator()), 2);
    }
}

}  // namespace
