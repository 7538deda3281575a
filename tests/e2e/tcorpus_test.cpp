// End to end over the shared corpus: `orvelle stamp` with every example stamp file,
// checked with qpdf and pdftotext, then `orvelle undo` giving back the original
// text of every page. Files that must not be changed are refused. One test per
// corpus file, so that a failure names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

struct TCorpusFile {
    std::string mName;        // file name in the corpus
    std::string mProperties;  // MANIFEST.tsv column "properties"
    std::string mCheck;       // MANIFEST.tsv column "qpdf_check": ok, warnings, error
};

void PrintTo(const TCorpusFile& inFile, std::ostream* outStream)
{
    *outStream << inFile.mName;
}

std::vector<TCorpusFile> CorpusFiles()
{
    std::vector<TCorpusFile> theFiles;
    // Without a corpus one case stands for all, to be reported as skipped.
    if (!orvtest::HaveCorpus()) return {TCorpusFile{"NoCorpus", "", ""}};
    std::ifstream theManifest(orvtest::CorpusDir() + "/MANIFEST.tsv");
    std::string theLine;
    std::getline(theManifest, theLine);  // column names
    while (std::getline(theManifest, theLine)) {
        std::vector<std::string> theColumns;
        std::stringstream theStream(theLine);
        std::string theColumn;
        while (std::getline(theStream, theColumn, '\t'))
            theColumns.push_back(theColumn);
        if (theColumns.size() >= 6)
            theFiles.push_back(TCorpusFile{theColumns[0], theColumns[4], theColumns[5]});
    }
    return theFiles;
}

std::string TestName(const ::testing::TestParamInfo<TCorpusFile>& inInfo)
{
    std::string theName = inInfo.param.mName.substr(0, inInfo.param.mName.rfind('.'));
    for (char& theChar : theName) {
        if (!std::isalnum(static_cast<unsigned char>(theChar)))
            theChar = '_';
    }
    return theName;
}

// The text of each page, as pdftotext extracts it (pages end with a form feed). In
// content order (inRaw), the letters of a diagonal line stay together.
std::vector<std::string> PageTexts(const std::string& inPdf, bool inRaw = false)
{
    std::vector<std::string> theArgs{"pdftotext", "-q", "-enc", "UTF-8", inPdf, "-"};
    if (inRaw)
        theArgs.insert(theArgs.begin() + 1, "-raw");
    orvtest::TCommandResult theResult = orvtest::RunCommand(theArgs);
    EXPECT_EQ(theResult.mExitCode, 0) << "pdftotext " << inPdf << ": " << theResult.mStderr;
    std::vector<std::string> thePages;
    std::string thePage;
    for (char theChar : theResult.mStdout) {
        if (theChar == '\f') {
            thePages.push_back(thePage);
            thePage.clear();
        } else {
            thePage += theChar;
        }
    }
    return thePages;
}

std::string WithoutBlanks(const std::string& inText)
{
    std::string theResult;
    for (char theChar : inText) {
        if (!std::isspace(static_cast<unsigned char>(theChar)))
            theResult += theChar;
    }
    return theResult;
}

// True when inFound holds inCount or more letters of inExpected in a row: the
// middle of a centred line that is longer than the page.
bool HasRun(const std::string& inFound, const std::string& inExpected, size_t inCount)
{
    for (size_t theStart = 0; theStart + inCount <= inExpected.size(); ++theStart) {
        if (inFound.find(inExpected.substr(theStart, inCount)) != std::string::npos)
            return true;
    }
    return false;
}

struct TPageSize {
    double mWidth;
    double mHeight;
};

// The crop box of a page, as the host sees it.
TPageSize PageSize(const std::string& inPdf, int inIndex)
{
    orvtest::TestHostInit();
    AVDoc theView = orvtest::OpenTestDocument(inPdf);
    PDPage thePage = PDDocAcquirePage(AVDocGetPDDoc(theView), inIndex);
    ASFixedRect theBox;
    PDPageGetCropBox(thePage, &theBox);
    PDPageRelease(thePage);
    orvtest::CloseTestDocument(theView);
    return TPageSize{std::abs(theBox.right - theBox.left) / 65536.0, std::abs(theBox.top - theBox.bottom) / 65536.0};
}

// Poppler stops drawing a page at a "Q" that has no "q" to match: whatever the page
// draws after it, a stamp over the content included, is then out of its sight.
bool ViewerStopsDrawing(const std::string& inPdf, int inIndex)
{
    const std::string thePage = std::to_string(inIndex + 1);
    orvtest::TCommandResult theResult =
        orvtest::RunCommand({"pdftotext", "-f", thePage, "-l", thePage, inPdf, "/dev/null"});
    return theResult.mStderr.find("Restoring state when no valid states to pop") != std::string::npos;
}

bool Has(const std::string& inProperties, const std::string& inToken)
{
    return ("," + inProperties + ",").find("," + inToken) != std::string::npos;
}

// What one example stamp file puts on page index i of n pages.
struct TExample {
    const char* mFile;
    std::string (*mExpected)(int inIndex, int inCount);
    bool mDiagonal;  // a long line across the page: it may run past a small page's edges
};

const TExample kExamples[] = {
    {"page-of-pages.txt",
     [](int inIndex, int inCount) { return "Page " + std::to_string(inIndex + 1) + " of " + std::to_string(inCount); },
     false},
    {"bates-bottom-right.txt",
     [](int inIndex, int) {
         char theText[32];
         std::snprintf(theText, sizeof(theText), "%06d", inIndex + 1);
         return std::string(theText);
     },
     false},
    {"confidential-diagonal.txt", [](int, int) { return std::string("CONFIDENTIAL"); }, true},
};

const TExample* FindExample(const std::string& inFile)
{
    for (const TExample& theExample : kExamples) {
        if (inFile == theExample.mFile)
            return &theExample;
    }
    return nullptr;
}

// Every stamp file shipped in examples/, by name.
std::vector<std::string> ExampleStampFiles()
{
    std::vector<std::string> theFiles;
    for (const auto& theEntry : fs::directory_iterator(std::string(ORV_SOURCE_DIR) + "/examples")) {
        if (theEntry.path().extension() == ".txt")
            theFiles.push_back(theEntry.path().filename().string());
    }
    std::sort(theFiles.begin(), theFiles.end());
    return theFiles;
}

class CorpusTest : public ::testing::TestWithParam<TCorpusFile> {
protected:
    void SetUp() override { ORV_SKIP_WITHOUT_CORPUS(); }
    std::string Input() const { return orvtest::CorpusPdf(GetParam().mName); }
    orvtest::TTempDir mDir;
};

TEST_P(CorpusTest, StampsChecksAndUndoes)
{
    const TCorpusFile& theFile = GetParam();
    const std::string theInput = Input();
    const std::string theInputBytes = orvtest::ReadFileBytes(theInput);
    const std::string theOrvelle = orvtest::OrvelleBinary();

    if (theFile.mCheck == "error" || Has(theFile.mProperties, "modify-not-allowed")) {
        // The host cannot open it, or its permissions forbid changes: refused, nothing written.
        for (const char* theCommand : {"stamp", "undo"}) {
            const std::string theOutput = mDir.File(std::string(theCommand) + ".pdf");
            std::vector<std::string> theArgs{theOrvelle, theCommand, theInput, "-o", theOutput, "--quiet"};
            if (std::string(theCommand) == "stamp") {
                theArgs.push_back("--stamp-file");
                theArgs.push_back(std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt");
            }
            orvtest::TCommandResult theResult = orvtest::RunCommand(theArgs);
            EXPECT_EQ(theResult.mExitCode, 1) << theCommand << ": " << theResult.mStderr;
            EXPECT_NE(theResult.mStderr.find(theInput), std::string::npos) << theCommand << ": " << theResult.mStderr;
            EXPECT_FALSE(fs::exists(theOutput)) << theCommand;
        }
        EXPECT_EQ(orvtest::ReadFileBytes(theInput), theInputBytes);
        return;
    }

    const std::vector<std::string> theOriginal = PageTexts(theInput);
    ASSERT_FALSE(theOriginal.empty());
    const int theCount = static_cast<int>(theOriginal.size());
    const std::vector<std::string> theStampFiles = ExampleStampFiles();
    for (const TExample& theKnown : kExamples)
        EXPECT_NE(std::find(theStampFiles.begin(), theStampFiles.end(), theKnown.mFile), theStampFiles.end()) << theKnown.mFile;
    for (const std::string& theStampFile : theStampFiles) {
        SCOPED_TRACE(theStampFile);
        const TExample* theExample = FindExample(theStampFile);
        const std::string theStamped = mDir.File("stamped-" + theStampFile + ".pdf");
        const std::string theUndone = mDir.File("undone-" + theStampFile + ".pdf");
        orvtest::TCommandResult theStamp = orvtest::RunCommand(
            {theOrvelle, "stamp", theInput, "--stamp-file", std::string(ORV_SOURCE_DIR) + "/examples/" + theStampFile,
             "-o", theStamped, "--allow-signed"});
        ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
        EXPECT_EQ(theStamp.mStderr, "");

        // qpdf finds no error; warnings only where the input has its own.
        orvtest::TCommandResult theCheck = orvtest::RunCommand({"qpdf", "--check", theStamped});
        if (theFile.mCheck == "ok")
            EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStdout << theCheck.mStderr;
        else
            EXPECT_TRUE(theCheck.mExitCode == 0 || theCheck.mExitCode == 3) << theCheck.mStdout << theCheck.mStderr;
        EXPECT_EQ(theCheck.mStdout.find("ERROR"), std::string::npos) << theCheck.mStdout;

        const std::vector<std::string> theTexts = PageTexts(theStamped, true);
        ASSERT_EQ(theTexts.size(), theOriginal.size());
        if (theExample == nullptr) {
            // A stamp file whose text this test does not know: the first page changed at least.
            EXPECT_NE(orvtest::DecodedPageContents(theStamped, 0), orvtest::DecodedPageContents(theInput, 0));
        }
        for (int i = 0; theExample != nullptr && i < theCount; ++i) {
            const std::string theExpected = theExample->mExpected(i, theCount);
            const std::string theFound = WithoutBlanks(theTexts[i]);
            if (theFound.find(WithoutBlanks(theExpected)) != std::string::npos)
                continue;
            // Not all of it is on the page. That is right only when the page cannot
            // show it: the stamp must then be in the page's content all the same.
            // (A document claiming PDF/A draws it in an embedded font, as glyph numbers:
            // then the part the page shows must be there.)
            const std::string theContent = orvtest::DecodedPageContents(theStamped, i);
            EXPECT_TRUE(theContent.find("(" + theExpected + ") Tj") != std::string::npos ||
                        (theContent != orvtest::DecodedPageContents(theInput, i) && HasRun(theFound, theExpected, 3)))
                << "page " << i + 1 << " has no stamp \"" << theExpected << "\"";
            const TPageSize theSize = PageSize(theInput, i);
            const bool theTooSmall = std::min(theSize.mWidth, theSize.mHeight) < 72;
            const bool theLongerThanPage = theExample->mDiagonal && HasRun(theFound, theExpected, 3);
            const bool theViewerStops = ViewerStopsDrawing(theInput, i);
            EXPECT_TRUE(theTooSmall || theLongerThanPage || theViewerStops)
                << "page " << i + 1 << " (" << theSize.mWidth << " x " << theSize.mHeight << ") lacks \""
                << theExpected << "\":\n" << theTexts[i];
        }

        orvtest::TCommandResult theUndo = orvtest::RunCommand({theOrvelle, "undo", theStamped, "-o", theUndone, "--allow-signed"});
        ASSERT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
        EXPECT_EQ(PageTexts(theUndone), theOriginal);
        orvtest::TCommandResult theUndoCheck = orvtest::RunCommand({"qpdf", "--check", theUndone});
        EXPECT_TRUE(theUndoCheck.mExitCode == 0 || theUndoCheck.mExitCode == 3) << theUndoCheck.mStdout;
    }
    EXPECT_EQ(orvtest::ReadFileBytes(theInput), theInputBytes) << "the input changed";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(CorpusFiles()), TestName);

}  // namespace
