// The parts of a production that need no stamping: Bates codes resolved for a
// document, natural order, plan checks, and the load files' formats.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "production/tbatescodes.h"
#include "production/tloadfiles.h"
#include "production/tplan.h"
#include "tests/support/testsupport.h"

namespace {

// The width 7 passed here replaces a width written in the code, and the document's start number
// replaces a number written there: "%12.9J" with start 3 becomes "%3.7J". The prefix goes in front
// of the code as plain text.
TEST(BatesCodes, ResolvedToTheDocumentsNumbers)
{
    // Two codes in one text both get the same number, so "%J%J" with start 2 holds "%2.7J" twice.
    // Text that is not a Bates code comes back untouched: "%%J", "%.7J" and a lone percent at the
    // end. A percent in the prefix is doubled, so that it is not read as the start of a code.
    struct TCase {
        const char* mText;
        const char* mPrefix;
        int64_t mStartNumber;
        const char* mExpected;
    } kCases[] = {
        {"%J", "ABC", 41, "ABC%41.7J"},
        {"%1J", "ABC", 41, "ABC%41.7J"},
        {"%12.9J", "", 3, "%3.7J"},
        {"CONFIDENTIAL %J - page %g", "X", 5, "CONFIDENTIAL X%5.7J - page %g"},
        {"100%% %J%J", "P", 2, "100%% P%2.7JP%2.7J"},
        {"%%J stays", "P", 2, "%%J stays"},
        {"%.7J %x %5g", "P", 2, "%.7J %x %5g"},
        {"end %", "P", 2, "end %"},
        {"%J", "A%B", 1, "A%%B%1.7J"},
    };
    for (const TCase& theCase : kCases) {
        EXPECT_EQ(ResolveBatesCodes(theCase.mText, theCase.mPrefix, 7, theCase.mStartNumber), theCase.mExpected)
            << theCase.mText;
        // A text has a Bates code exactly when resolving changes it. A row already in resolved
        // form for these arguments, such as "%1.7J", would not change and so cannot be added to
        // the table.
        EXPECT_EQ(HasBatesCode(theCase.mText), std::string(theCase.mText) != ResolveBatesCodes(theCase.mText, "", 7, 1))
            << theCase.mText;
    }
}

TEST(Plan, NaturalOrderOfRelativePaths)
{
    // Digits compare as numbers, so doc9 comes before doc10, but letters keep their case: "Doc3"
    // precedes "doc2" because D sorts before d. std::sort does not keep the order of equal items,
    // so NaturalLess itself must put doc2 before doc02.
    std::vector<std::string> theNames = {"b/doc10.pdf", "a/doc2.pdf", "b/doc9.pdf", "a/doc10.pdf", "a/doc02.pdf", "a/Doc3.pdf"};
    std::sort(theNames.begin(), theNames.end(), NaturalLess);
    const std::vector<std::string> kExpected = {"a/Doc3.pdf", "a/doc2.pdf", "a/doc02.pdf", "a/doc10.pdf", "b/doc9.pdf", "b/doc10.pdf"};
    EXPECT_EQ(theNames, kExpected);
}

// A plan written, edited by hand and read back: every problem is named, with its line.
TEST(Plan, HandEditedPlansAreRefusedNamingTheLine)
{
    orvtest::TTempDir theDir;
    TPlan thePlan;
    thePlan.mPrefix = "ABC";
    thePlan.mDigits = 4;
    thePlan.mStart = 1;
    thePlan.mTime = 1700000000;
    // The documents take numbers 1-2, 3-4 and 5-6, with outputs ABC0001.pdf, ABC0003.pdf and
    // ABC0005.pdf. The edits below search for these very values.
    for (int i = 0; i < 3; ++i) {
        TPlanDocument theDoc;
        theDoc.mIndex = i + 1;
        theDoc.mPages = 2;
        theDoc.mFirst = 1 + 2 * i;
        theDoc.mLast = theDoc.mFirst + 1;
        theDoc.mSha256 = std::string(64, 'a');
        theDoc.mOutput = thePlan.Bates(theDoc.mFirst) + ".pdf";
        theDoc.mSource = "doc" + std::to_string(i) + ".pdf";
        thePlan.mDocuments.push_back(theDoc);
    }
    const std::string thePath = theDir.File("plan.tsv");
    WritePlan(thePlan, thePath);
    const TPlan theRead = ReadPlan(thePath);
    ASSERT_EQ(theRead.mDocuments.size(), 3u);
    // The source path is resolved against the plan's folder. No doc2.pdf exists there, so reading
    // a plan does not need the sources.
    EXPECT_EQ(theRead.mDocuments[2].mSourcePath, theDir.File("doc2.pdf"));
    EXPECT_EQ(theRead.mTime, 1700000000);

    const std::string theGood = orvtest::ReadFileBytes(thePath);
    // Moving 3-4 to 2-3 takes number 2 from document 1, moving 5-6 to 6-7 leaves 5 unused, and 5-9
    // gives five numbers to two pages. The last row still fits four digits, so the gap is what
    // must be reported.
    struct TEdit {
        const char* mFrom;
        const char* mTo;
        const char* mExpected;
    } kEdits[] = {
        {"\t3\t4\t", "\t2\t3\t", "overlaps document 1"},
        {"\t5\t6\t", "\t6\t7\t", "the sequence expects ABC0005"},
        {"\t5\t6\t", "\t5\t9\t", "does not hold its 2 page(s)"},
        {"digits\t4", "digits\t0", "digits must be 1 to"},
        {"ABC0003.pdf", "../x.pdf", "plain file name"},
        {"ABC0005.pdf", "ABC0003.pdf", "used twice"},
        {"\t5\t6\t", "\t9998\t9999\t", "the sequence expects"},
    };
    for (const TEdit& theEdit : kEdits) {
        std::string theText = theGood;
        const size_t theAt = theText.find(theEdit.mFrom);
        ASSERT_NE(theAt, std::string::npos) << theEdit.mFrom;
        theText.replace(theAt, std::strlen(theEdit.mFrom), theEdit.mTo);
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before ReadPlan opens it.
        std::ofstream(thePath, std::ios::binary | std::ios::trunc) << theText;
        try {
            ReadPlan(thePath);
            ADD_FAILURE() << "accepted: " << theEdit.mTo;
        } catch (const std::runtime_error& theError) {
            EXPECT_NE(std::string(theError.what()).find(theEdit.mExpected), std::string::npos) << theError.what();
        }
    }
    // Number 10000 needs five digits where the plan has four. Both problems must be listed, so the
    // check may not stop at the first.
    thePlan.mDocuments[2].mFirst = 9999;
    thePlan.mDocuments[2].mLast = 10000;
    const std::vector<std::string> theProblems = CheckPlanRanges(thePlan);
    ASSERT_EQ(theProblems.size(), 2u);
    EXPECT_NE(theProblems[1].find("needs more than 4 digits"), std::string::npos) << theProblems[1];
}

TEST(LoadFiles, ConcordanceEncodingsAndRefusedValues)
{
    TPlan thePlan;
    thePlan.mPrefix = "ABC";
    thePlan.mDigits = 3;
    TPlanDocument theDoc;
    theDoc.mIndex = 1;
    theDoc.mPages = 1;
    theDoc.mFirst = theDoc.mLast = 1;
    theDoc.mOutput = "ABC001.pdf";
    // The literal is split before "e" because a hex escape takes in every hex digit that follows
    // it.
    theDoc.mSource = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC.pdf";  // "Grüße €.pdf"
    thePlan.mDocuments.push_back(theDoc);
    const std::string theUtf8 = ConcordanceDat(thePlan, {"h"}, TDatEncoding::kUtf8Bom);
    EXPECT_EQ(theUtf8.substr(0, 5), "\xEF\xBB\xBF\xC3\xBE");
    // Byte 0x14 separates the fields, and each side of it has the closing or opening quote,
    // U+00FE.
    EXPECT_NE(theUtf8.find("\xC3\xBE\x14\xC3\xBE"), std::string::npos);
    EXPECT_NE(theUtf8.find(theDoc.mSource), std::string::npos);
    const std::string the1252 = ConcordanceDat(thePlan, {"h"}, TDatEncoding::kWindows1252);
    EXPECT_EQ(the1252.substr(0, 1), "\xFE");
    // The euro sign shows that this is Windows-1252 and not Latin-1: it becomes the single byte
    // 0x80.
    EXPECT_NE(the1252.find("Gr\xFC\xDF" "e \x80.pdf"), std::string::npos);
    EXPECT_EQ(the1252.substr(the1252.size() - 3), "\xFE\r\n");

    thePlan.mDocuments[0].mSource = "\xE4\xB8\xAD.pdf";  // not in Windows-1252
    EXPECT_THROW(ConcordanceDat(thePlan, {"h"}, TDatEncoding::kWindows1252), std::runtime_error);
    EXPECT_NO_THROW(ConcordanceDat(thePlan, {"h"}, TDatEncoding::kUtf8Bom));
    // A quote inside a value would look like the end of its field, so it is refused even where the
    // encoding can hold it.
    thePlan.mDocuments[0].mSource = "a\xC3\xBE" "b.pdf";  // the quote itself
    EXPECT_THROW(ConcordanceDat(thePlan, {"h"}, TDatEncoding::kUtf8Bom), std::runtime_error);
}

}  // namespace
