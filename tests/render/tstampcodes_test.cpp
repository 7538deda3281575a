// Code expansion against a real document of the host: page numbers, Bates numbers,
// dates and times, document information, file name and path, the 512-byte room.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <string>

#include "stamp/tstampcodes.h"
#include "stamp/tstampitem.h"
#include "stamp/tstamprender.h"
#include "tests/support/testsupport.h"

namespace {

using namespace orvtest;

// Takes calendar numbers and shifts them to the struct's own base: year 2005 and month 6 become
// tm_year 105 and tm_mon 5. Ranges are not checked, so day 32 passes through for the expansion to
// normalise. Weekday and day of year stay 0; codes such as %a and %j need them derived from the
// date.
struct tm MakeTime(int inYear, int inMonth, int inDay, int inHour, int inMinute, int inSecond)
{
    struct tm theTime;
    std::memset(&theTime, 0, sizeof(theTime));
    theTime.tm_year = inYear - 1900;
    theTime.tm_mon = inMonth - 1;
    theTime.tm_mday = inDay;
    theTime.tm_hour = inHour;
    theTime.tm_min = inMinute;
    theTime.tm_sec = inSecond;
    // Minus one leaves daylight saving for mktime to work out from the date; a fixed 0 or 1 that
    // disagreed with the time zone could shift the hour.
    theTime.tm_isdst = -1;
    return theTime;
}

// A locale with English names for the whole of a test, the C locale afterwards.
class TEnglishLocale {
public:
    // setlocale returns null for a locale that is not installed and then changes nothing, so the
    // test runs on in the locale it had. The setting is process-wide, which is why the destructor
    // has to undo it.
    TEnglishLocale() { mHaveEnglish = std::setlocale(LC_ALL, "en_US.UTF-8") != nullptr; }
    ~TEnglishLocale() { std::setlocale(LC_ALL, "C"); }
    bool HaveEnglish() const { return mHaveEnglish; }

private:
    bool mHaveEnglish;
};

// Gives a test its own unsaved document of ten pages, hence the "of 10" for %G and [Missing] for
// %N and %P. The document handle comes from the view, and TearDown closes the view alone.
class StampCodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mView = NewTestDocument(10);
        mDoc = AVDocGetPDDoc(mView);
    }
    void TearDown() override { CloseTestDocument(mView); }

    // Expands inText on page inPage for an item starting at inStartPage.
    std::string Expand(const char* inText, int inPage, int inStartPage, const struct tm* inTime, int32_t* outResult)
    {
        // Both page arguments are indexes from 0, so page 2 prints as 3. The start page is the one
        // setting that varies; the rest of the item keeps its defaults.
        TStampItem theItem;
        theItem.SetStartPage(inStartPage);
        PDPage thePage = PDDocAcquirePage(mDoc, inPage);
        char theBuffer[kStampCodeRoom];
        // Filling with 'x' makes a missing terminator visible: the string built below would then
        // run on into the filler instead of ending by luck on a zero byte.
        std::memset(theBuffer, 'x', sizeof(theBuffer));
        *outResult = ExpandStampCodes(theBuffer, kStampCodeRoom, inText, inTime, theItem, thePage);
        PDPageRelease(thePage);
        return std::string(theBuffer);
    }

    void PutInfo(const char* inKey, const std::string& inBytes)
    {
        CosDoc theCosDoc = PDDocGetCosDoc(mDoc);
        CosObj theInfo = CosDocGetInfoDict(theCosDoc);
        // A failed ASSERT leaves this helper but not the test that called it; the expectations
        // there would still run, without the entry.
        ASSERT_EQ(CosObjGetType(theInfo), CosDict);
        // The length is passed explicitly because UTF-16 values hold zero bytes, at which a plain
        // C string would end.
        CosDictPut(theInfo, ASAtomFromString(inKey),
                   CosNewString(theCosDoc, false, inBytes.data(), static_cast<ASTCount>(inBytes.size())));
    }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
};

struct TCodeCase {
    const char* mText;
    int mPage;
    int mStartPage;
    int mYear, mMonth, mDay, mHour, mMinute, mSecond;
    // What the buffer holds even when the expansion fails: the text before the code that failed,
    // which may be empty.
    const char* mExpected;
    bool mFails;
};

TEST_F(StampCodesTest, CodesExpandForPageAndTime)
{
    // A start number counts from the start page: %100J on page index 5 with start index 3 gives
    // 100 + (5 - 3) = 102, padded to six digits as 000102. Padding does not cut, so 1000000 keeps
    // its seven. Plain %g ignores the start page: index 0 with start 3 still gives 1. An unknown
    // letter such as %q is shown as written, but after a number it fails the expansion.
    const TCodeCase kCases[] = {
        {"Page %g of %G", 2, 0, 2000, 1, 1, 0, 0, 0, "Page 3 of 10", false},
        {"%5g", 2, 2, 2000, 1, 1, 0, 0, 0, "5", false},
        {"%5g", 4, 2, 2000, 1, 1, 0, 0, 0, "7", false},
        {"%g", 0, 3, 2000, 1, 1, 0, 0, 0, "1", false},
        {"%J", 0, 0, 2000, 1, 1, 0, 0, 0, "000001", false},
        {"%100J", 3, 3, 2000, 1, 1, 0, 0, 0, "000100", false},
        {"%100J", 5, 3, 2000, 1, 1, 0, 0, 0, "000102", false},
        {"%1000000J", 1, 1, 2000, 1, 1, 0, 0, 0, "1000000", false},
        {"%0g", 0, 0, 2000, 1, 1, 0, 0, 0, "0", false},
        // The digit count: «%N.DJ» pads to D digits and counts like «%NJ».
        {"ABC%1.7J", 0, 0, 2000, 1, 1, 0, 0, 0, "ABC0000001", false},
        {"%41.8J", 5, 3, 2000, 1, 1, 0, 0, 0, "00000043", false},
        {"%123456.3J", 0, 0, 2000, 1, 1, 0, 0, 0, "123456", false},
        {"%5.1J", 0, 0, 2000, 1, 1, 0, 0, 0, "5", false},
        {"%5.20J", 0, 0, 2000, 1, 1, 0, 0, 0, "00000000000000000005", false},
        {"x%5.21J", 0, 0, 2000, 1, 1, 0, 0, 0, "x", true},
        {"x%5.0J", 0, 0, 2000, 1, 1, 0, 0, 0, "x", true},
        {"x%5.7g", 0, 0, 2000, 1, 1, 0, 0, 0, "x", true},
        {"x%5.J", 0, 0, 2000, 1, 1, 0, 0, 0, "x", true},
        // Without a start number the dot is no code: shown as it is, as before.
        {"%.7J", 0, 0, 2000, 1, 1, 0, 0, 0, "%.7J", false},
        {"%y", 0, 0, 1999, 6, 1, 0, 0, 0, "99", false},
        {"%y", 0, 0, 2000, 6, 1, 0, 0, 0, "00", false},
        {"%y", 0, 0, 2005, 6, 1, 0, 0, 0, "05", false},
        {"%Y", 0, 0, 2005, 6, 1, 0, 0, 0, "2005", false},
        {"%U %W %w %a", 0, 0, 2000, 1, 2, 12, 0, 0, "01 00 0 Sun", false},
        {"%U %W %w %a", 0, 0, 2000, 1, 3, 12, 0, 0, "01 01 1 Mon", false},
        {"%U %W %j", 0, 0, 2000, 1, 1, 12, 0, 0, "00 00 001", false},
        {"%j", 0, 0, 2000, 12, 31, 12, 0, 0, "366", false},
        {"%I%p", 0, 0, 2000, 1, 1, 0, 30, 0, "12AM", false},
        {"%I%p", 0, 0, 2000, 1, 1, 13, 5, 0, "01PM", false},
        {"%I%p", 0, 0, 2000, 1, 1, 12, 0, 0, "12PM", false},
        {"%H:%M:%S", 0, 0, 2000, 1, 1, 7, 8, 9, "07:08:09", false},
        {"%A %d %B %b %m", 0, 0, 1999, 12, 25, 15, 4, 5, "Saturday 25 December Dec 12", false},
        // Out-of-range fields are normalised first: 32 December 1999 is 1 January 2000.
        {"%d.%m.%Y %A", 0, 0, 1999, 12, 32, 0, 0, 0, "01.01.2000 Saturday", false},
        {"100%%", 0, 0, 2000, 1, 1, 0, 0, 0, "100%", false},
        {"%q and %i", 0, 0, 2000, 1, 1, 0, 0, 0, "%q and %i", false},
        {"ends in %", 0, 0, 2000, 1, 1, 0, 0, 0, "ends in %", false},
        {"a%nb", 0, 0, 2000, 1, 1, 0, 0, 0, "a\nb", false},
        {"x%7x", 0, 0, 2000, 1, 1, 0, 0, 0, "x", true},
        {"%12", 0, 0, 2000, 1, 1, 0, 0, 0, "", true},
    };
    for (const TCodeCase& theCase : kCases) {
        const struct tm theTime =
            MakeTime(theCase.mYear, theCase.mMonth, theCase.mDay, theCase.mHour, theCase.mMinute, theCase.mSecond);
        int32_t theResult = -1;
        const std::string theText = Expand(theCase.mText, theCase.mPage, theCase.mStartPage, &theTime, &theResult);
        EXPECT_EQ(theText, theCase.mExpected) << theCase.mText;
        // Success returns the length without the terminator, 12 for "Page 3 of 10"; failure
        // returns 0 although text may have been written.
        EXPECT_EQ(theResult, theCase.mFails ? 0 : static_cast<int32_t>(std::strlen(theCase.mExpected)))
            << theCase.mText;
    }
}

TEST_F(StampCodesTest, NoTimeGivesTheFixedDefault)
{
    int32_t theResult = 0;
    // An all-zero struct tm would not pass here: it has day 0 and weekday 0, which is Sunday,
    // where the default must be day 1, a Monday.
    EXPECT_EQ(Expand("%Y-%m-%d %H:%M:%S %A %j", 0, 0, nullptr, &theResult), "1900-01-01 00:00:00 Monday 001");
}

TEST_F(StampCodesTest, LocaleCodesUnderEnglishLocale)
{
    // The destructor also runs when GTEST_SKIP returns early, so later tests get the C locale back
    // either way.
    TEnglishLocale theLocale;
    if (!theLocale.HaveEnglish())
        GTEST_SKIP() << "en_US.UTF-8 is not generated on this machine (scripts/setup makes it)";
    const struct tm theTime = MakeTime(1999, 12, 25, 15, 4, 5);
    int32_t theResult = 0;
    EXPECT_EQ(Expand("%c", 0, 0, &theTime, &theResult), "Saturday, 25 December, 1999  03:04:05 PM");
    EXPECT_EQ(Expand("%x", 0, 0, &theTime, &theResult), "12/25/1999");
    EXPECT_EQ(Expand("%X", 0, 0, &theTime, &theResult), "03:04:05 PM");
}

TEST_F(StampCodesTest, DocumentInformation)
{
    PutInfo("Title", "Quarterly (draft)");
    PutInfo("Author", std::string("\xFE\xFF\x00J\x00o\x00\xE9", 8));  // UTF-16BE with mark: "Jo" + e acute
    // The literal is split because a hex escape takes in all the hex digits that follow it:
    // unsplit, \xFE would swallow the A and \x00 the B.
    PutInfo("Subject", std::string("\xFF\xFE" "A\x00" "B\x00", 6));  // UTF-16LE with mark
    // An entry that is present but empty must read as [Missing], just like an absent one.
    PutInfo("Keywords", "");
    PutInfo("Creator", std::string("\xFE\xFF", 2));  // the mark alone: nothing to show
    // Greek in UTF-16BE, and PDFDocEncoding's own bytes (bullet, em dash, euro, e acute).
    PutInfo("Greek", std::string("\xFE\xFF\x03\x95\x03\xBB\x03\xBB\x03\xAC\x03\xB4\x03\xB1", 14));
    PutInfo("DocEnc", "\x80 \x84 \xA0 \xE9");
    const struct tm theTime = MakeTime(2000, 1, 1, 0, 0, 0);
    int32_t theResult = 0;
    EXPECT_EQ(Expand("%i(Title)", 0, 0, &theTime, &theResult), "Quarterly (draft)");
    // The expected text is UTF-8 whatever encoding the entry has: the UTF-16 unit 00E9 comes out
    // as two bytes.
    EXPECT_EQ(Expand("[%i(Author)]", 0, 0, &theTime, &theResult), "[Joé]");
    EXPECT_EQ(Expand("%i(Greek) %g", 0, 0, &theTime, &theResult), "Ελλάδα 1");
    EXPECT_EQ(Expand("%i(DocEnc)", 0, 0, &theTime, &theResult), "• — € é");
    EXPECT_EQ(Expand("%i(Subject)", 0, 0, &theTime, &theResult), "AB");
    EXPECT_EQ(Expand("%i(Keywords)", 0, 0, &theTime, &theResult), "[Missing]");
    EXPECT_EQ(Expand("%i(Producer) end", 0, 0, &theTime, &theResult), "[Missing] end");
    EXPECT_EQ(Expand("%i()", 0, 0, &theTime, &theResult), "[Missing]");
    // Without the closing parenthesis the rest of the text is the key.
    EXPECT_EQ(Expand("T: %i(Title", 0, 0, &theTime, &theResult), "T: Quarterly (draft)");
    // The key exists, so [Missing] does not appear; the value decodes to nothing, and the
    // expansion stops with the text before it kept and 0 returned.
    EXPECT_EQ(Expand("c=%i(Creator)", 0, 0, &theTime, &theResult), "c=");
    EXPECT_EQ(theResult, 0);
}

TEST_F(StampCodesTest, FileNameAndPath)
{
    int32_t theResult = 0;
    // A document that was never saved has no file.
    EXPECT_EQ(Expand("%N|%P", 0, 0, nullptr, &theResult), "[Missing]|[Missing]");

    TTempDir theDir;
    const std::string thePath = theDir.File("Annual Report.pdf");
    WriteSimplePdf(thePath, 2);
    AVDoc theView = OpenTestDocument(thePath);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    TStampItem theItem;
    PDPage thePage = PDDocAcquirePage(theDoc, 1);
    char theBuffer[kStampCodeRoom];
    // Called directly because Expand works on the fixture's unsaved document. Page index 1 of the
    // two-page file gives 2/2.
    theResult = ExpandStampCodes(theBuffer, kStampCodeRoom, "%N on %g/%G at %P", nullptr, theItem, thePage);
    PDPageRelease(thePage);
    CloseTestDocument(theView);
    const std::string theExpected = "Annual Report.pdf on 2/2 at " + thePath;
    EXPECT_EQ(std::string(theBuffer), theExpected);
    EXPECT_EQ(theResult, static_cast<int32_t>(theExpected.size()));
}

TEST_F(StampCodesTest, RoomOf511Characters)
{
    int32_t theResult = 0;
    // The 512th byte of the room is for the terminator, so 511 characters is the longest text that
    // succeeds.
    const std::string the511(511, 'a');
    EXPECT_EQ(Expand(the511.c_str(), 0, 0, nullptr, &theResult), the511);
    EXPECT_EQ(theResult, 511);

    // Literal text past the room: the beginning is kept, the expansion fails.
    const std::string the600(600, 'b');
    EXPECT_EQ(Expand(the600.c_str(), 0, 0, nullptr, &theResult), std::string(511, 'b'));
    EXPECT_EQ(theResult, 0);

    // A code whose value does not fit stops the expansion before it.
    const std::string the506 = std::string(506, 'c') + "%J";
    // %J needs six characters: 506 + 6 = 512 is one too many, and none of its digits are written.
    // With 505 below, the sum is exactly 511 and fits.
    EXPECT_EQ(Expand(the506.c_str(), 0, 0, nullptr, &theResult), std::string(506, 'c'));
    EXPECT_EQ(theResult, 0);
    const std::string the505 = std::string(505, 'c') + "%J";
    EXPECT_EQ(Expand(the505.c_str(), 0, 0, nullptr, &theResult), std::string(505, 'c') + "000001");
    EXPECT_EQ(theResult, 511);

    // strftime needs one byte more than its text.
    const struct tm theTime = MakeTime(1999, 12, 25, 15, 4, 5);
    // 503 + 8 is also 511, yet this must fail where %J succeeded, since strftime counts the
    // terminator in the size it is given. The sum relies on the C locale: under en_US the date has
    // a four-digit year and takes 10 characters.
    const std::string theDate = std::string(511 - 8, 'd') + "%x";  // "12/25/99" is 8 characters in C
    EXPECT_EQ(Expand(theDate.c_str(), 0, 0, &theTime, &theResult), std::string(511 - 8, 'd'));
    EXPECT_EQ(theResult, 0);

    // A buffer of one byte has no room at all.
    TStampItem theItem;
    PDPage thePage = PDDocAcquirePage(mDoc, 0);
    char theTiny[1] = {'x'};
    EXPECT_EQ(ExpandStampCodes(theTiny, 1, "abc", nullptr, theItem, thePage), 0);
    // The array starts as 'x', so the zero must come from the call: even with no room for text the
    // buffer is terminated.
    EXPECT_EQ(theTiny[0], '\0');
    PDPageRelease(thePage);
}

TEST_F(StampCodesTest, EveryCodeOfTheTableExpands)
{
    // HaveEnglish is not asked here, because the checks below compare with no English names and
    // hold in the C locale too.
    TEnglishLocale theLocale;
    const struct tm theTime = MakeTime(2024, 2, 29, 23, 59, 58);
    int theSeparators = 0;
    for (const TStampCodeEntry& theEntry : StampCodeTable) {
        // An entry with an empty label is a separator and must carry an empty code as well.
        if (theEntry.mLabel[0] == '\0') {
            EXPECT_STREQ(theEntry.mCode, "");
            ++theSeparators;
            continue;
        }
        int32_t theResult = 0;
        const std::string theText = Expand(theEntry.mCode, 0, 0, &theTime, &theResult);
        EXPECT_GT(theResult, 0) << theEntry.mLabel;
        // The length check alone would miss a code the expansion does not know, since that is
        // copied through unchanged and still has a length above 0.
        EXPECT_NE(theText, theEntry.mCode) << theEntry.mLabel;
    }
    // Pins the grouping of the table: adding or removing a separator there means changing this
    // number.
    EXPECT_EQ(theSeparators, 6);
}

TEST_F(StampCodesTest, ExpandCodesLeavesEmptyTextAndUsesTheCurrentTime)
{
    TStampItem theItem;
    PDPage thePage = PDDocAcquirePage(mDoc, 4);
    TString theEmpty;
    ExpandCodes(theItem, theEmpty, thePage);
    EXPECT_TRUE(theEmpty.IsEmpty());

    // The clock is read on both sides of the call because the year may turn in between; a result
    // matching either reading passes. Local time is used for both, and index 4 gives the "p5".
    const time_t theBefore = std::time(nullptr);
    TString theText("p%g %Y");
    ExpandCodes(theItem, theText, thePage);
    const time_t theAfter = std::time(nullptr);
    PDPageRelease(thePage);
    struct tm theTime;
    char theYears[2][16];
    localtime_r(&theBefore, &theTime);
    std::strftime(theYears[0], sizeof(theYears[0]), "p5 %Y", &theTime);
    localtime_r(&theAfter, &theTime);
    std::strftime(theYears[1], sizeof(theYears[1]), "p5 %Y", &theTime);
    EXPECT_TRUE(theText.IsEqual(theYears[0]) || theText.IsEqual(theYears[1])) << theText.GetText();
}

}  // namespace
