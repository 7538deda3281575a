// Reading stamp files: options, item keys and their conversions, the first bad item
// ending the list, data blocks taken by item number, the stop report, files on
// disk (missing, read-only) and bad input of every kind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "comonpi/tfiles.h"
#include "sftesthelp.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"
#include "stamp/tstampitemkeys.h"
#include "tests/support/testsupport.h"

using namespace orvtest;
using sftest::TPath;

namespace {

const std::string kV2 = "Begin_Options\nVersion ( 2 )\nEnd_Options\n";

// The lines passed in must end with a line feed, or End_Message would run on behind the last of
// them. An empty string gives an item without keys.
std::string Item(const std::string& inLines)
{
    return "Begin_Message\n" + inLines + "End_Message\n";
}

// ReadText runs one text through a new reader into mFile and keeps a copy of the report with its
// line numbers filled in. A test may call it several times, but mFile is the same object
// throughout, so margins that a later text does not set keep their earlier values.
class StampFileReadTest : public ::testing::Test {
protected:
    void SetUp() override { TestHostInit(); }

    // Reads the bytes as Read does, from a reader over them.
    void ReadText(const std::string& inBytes)
    {
        mReader = sftest::NewReader(inBytes);
        mFile.ReadFrom(*mReader);
        mReport = mFile.GetReadReport();
        // Line numbers are worked out afterwards from the bytes, so these must be the same bytes
        // that the reader got.
        mReport.FillLineNumbers(inBytes.data(), static_cast<int64_t>(inBytes.size()));
    }
    const TStampFileReadReport& Report() const { return mReport; }
    // The reference is to the one mItem of the fixture. The next call overwrites it, so two items
    // cannot be held side by side.
    TStampItem& ItemAt(int32_t inIndex)
    {
        mFile.GetItem(inIndex, mItem);
        return mItem;
    }

    std::unique_ptr<TParamReader> mReader;
    TStampFileReadReport mReport;
    TStampFile mFile;
    TStampItem mItem;
};

}  // namespace

TEST_F(StampFileReadTest, NewFileDefaults)
{
    // A new object has version 2, while reading a text without an options section sets version 0,
    // as OptionsAndMargins shows.
    EXPECT_EQ(mFile.GetVersion(), 2);
    EXPECT_EQ(mFile.GetNumItems(), 0);
    EXPECT_EQ(mFile.GetTopMargin(), 12);
    EXPECT_EQ(mFile.GetBottomMargin(), 12);
    EXPECT_EQ(mFile.GetLeftMargin(), 8);
    EXPECT_EQ(mFile.GetRightMargin(), 8);
    // The string starts with "x" to show that GetFileName empties it when the file has no path
    // name.
    TString theName("x");
    mFile.GetFileName(theName);
    EXPECT_STREQ(theName.GetText(), "");
}

TEST_F(StampFileReadTest, PageNumberingByVersion)
{
    struct TCase {
        std::string mOptions;
        std::string mValue;
        int32_t mStart;
    };
    // Without options the version is 0 and the page is kept as written. With version 1 or 2 a
    // positive page loses one, 0 stays 0 and a negative number becomes -1. Numbers may be
    // hexadecimal or octal: "0x10" is 16 and gives 15, "010" is 8 and gives 7. Reading stops at
    // the first character that does not belong, so "2x" counts as 2 and "junk" as 0.
    const TCase theCases[] = {
        {"", "1", 1},   {kV2, "1", 0},  {kV2, "0", 0},   {kV2, "-1", -1}, {kV2, "-9", -1},
        {kV2, "0x10", 15}, {"", "0x10", 16}, {kV2, "010", 7}, {"", "010", 8}, {"", "0", 0},
        {"Begin_Options\nVersion (1)\nEnd_Options\n", "3", 2}, {kV2, "2x", 1}, {kV2, "junk", 0},
    };
    for (const TCase& theCase : theCases) {
        // Start and end get the same value, so one expected number checks that both keys follow
        // the same rule.
        ReadText(theCase.mOptions + Item("StartPage (" + theCase.mValue + ")\nEndPage (" + theCase.mValue + ")\n"));
        ASSERT_EQ(mFile.GetNumItems(), 1) << theCase.mValue;
        EXPECT_EQ(ItemAt(0).GetStartPage(), theCase.mStart) << theCase.mOptions << theCase.mValue;
        EXPECT_EQ(ItemAt(0).GetEndPage(), theCase.mStart) << theCase.mOptions << theCase.mValue;
    }
}

TEST_F(StampFileReadTest, OptionsAndMargins)
{
    // "bottommargin" is in small letters on purpose: keys are compared without case.
    ReadText("Begin_Options\nVersion ( 2 )\nTopMargin ( 20 )\nbottommargin (30)\nLeftMargin (1)\n"
             "RightMargin (2)\nEnd_Options\n");
    EXPECT_EQ(mFile.GetVersion(), 2);
    EXPECT_EQ(mFile.GetTopMargin(), 20);
    EXPECT_EQ(mFile.GetBottomMargin(), 30);
    EXPECT_EQ(mFile.GetLeftMargin(), 1);
    EXPECT_EQ(mFile.GetRightMargin(), 2);
    EXPECT_EQ(Report().mOptions.mReason, TReadStop::kNone);
    // No options section: version 0, margins unchanged.
    ReadText(Item(""));
    EXPECT_EQ(mFile.GetVersion(), 0);
    EXPECT_EQ(mFile.GetTopMargin(), 20);
}

TEST_F(StampFileReadTest, UnknownOptionKeyEndsTheOptionsOnly)
{
    ReadText("Begin_Options\nVersion (2)\nTopMargin (20)\nTitle (x)\nBottomMargin (30)\nEnd_Options\n" +
             Item("Name (a)\n") + Item("Name (b)\n"));
    // Values read before the unknown key stay. BottomMargin stands behind it and keeps its default
    // of 12. The items are looked for on their own, so both are still read.
    EXPECT_EQ(mFile.GetTopMargin(), 20);
    EXPECT_EQ(mFile.GetBottomMargin(), 12);
    EXPECT_EQ(mFile.GetNumItems(), 2);
    const TReadReport& theReport = Report().mOptions;
    EXPECT_EQ(theReport.mReason, TReadStop::kUnknownKey);
    // The line is that of the unknown key itself, the fourth of the text.
    EXPECT_EQ(theReport.mLineNumber, 4);
    EXPECT_STREQ(theReport.mLine.GetText(), "Title (x)");
    EXPECT_EQ(Report().mItems.mReason, TReadStop::kNone);
}

TEST_F(StampFileReadTest, MissingEndOptionsKeepsTheValuesRead)
{
    ReadText("Begin_Options\nVersion (2)\nTopMargin (40)\n");
    EXPECT_EQ(mFile.GetVersion(), 2);
    EXPECT_EQ(mFile.GetTopMargin(), 40);
    EXPECT_EQ(mFile.GetNumItems(), 0);
    EXPECT_EQ(Report().mOptions.mReason, TReadStop::kMissingEnd);
    EXPECT_EQ(Report().mOptions.mLineNumber, 1);
}

TEST_F(StampFileReadTest, KeysOfATextItem)
{
    // One item holds the lenient conversions together: keys in mixed case with blanks around them,
    // numbers with letters behind or instead of digits, a number out of range and a value with
    // brackets inside.
    ReadText(kV2 + Item("  name   (  My Stamp  )   \nPageIncrement (2x)\nTYPE ( text )\nPosition (diag-bottomleft)\n"
                        "Justification (right)\nJustification (center)\nUnderlay (YES)\nSize (abc)\nText (a (b) c)\n"
                        "Color (150)\nRed (255)\nGreen (128)\nFont (Times Roman)\nFontFile (/f/a.pfb)\n"
                        "TextMode (3)\nColorSpace ( devicergb )\n"));
    ASSERT_EQ(mFile.GetNumItems(), 1);
    TStampItem& theItem = ItemAt(0);
    // Blanks around the key and behind the closing bracket are dropped, but those inside the
    // brackets belong to the value and stay.
    EXPECT_STREQ(theItem.GetName().GetText(), "  My Stamp  ");
    EXPECT_EQ(theItem.GetPageIncrement(), 2);
    EXPECT_EQ(theItem.GetType(), kStampTypeText);
    EXPECT_EQ(theItem.GetPosition(), 3);
    EXPECT_EQ(theItem.GetJustification(), 0);
    EXPECT_EQ(theItem.GetUnderlay(), 1);
    // "abc" holds no number and the size is 12, not 0.
    EXPECT_EQ(theItem.GetSize(), 12);
    // The value runs to the last closing bracket of the line, so inner brackets survive.
    EXPECT_STREQ(theItem.GetText().GetText(), "a (b) c");
    // Color (150) is above the range and is cut to 100.
    EXPECT_EQ(theItem.GetGray(), 100);
    EXPECT_EQ(theItem.GetRed(), 255);
    EXPECT_EQ(theItem.GetGreen(), 128);
    // The text gives no Blue, so it stays 0 beside the red and green that were set.
    EXPECT_EQ(theItem.GetBlue(), 0);
    // The font name comes back with a hyphen for its blank, and the color space below in the
    // list's own spelling, whatever case the file used.
    EXPECT_STREQ(theItem.GetBaseFont().GetText(), "Times-Roman");
    EXPECT_STREQ(theItem.GetFontFile().GetText(), "/f/a.pfb");
    EXPECT_EQ(theItem.GetTextMode(), 3);
    EXPECT_STREQ(theItem.GetColorSpace().GetText(), "DeviceRGB");
    EXPECT_EQ(Report().mItems.mReason, TReadStop::kNone);
}

TEST_F(StampFileReadTest, KeywordFolding)
{
    const std::string theValues[] = {"IMAGE", " image ", "Image"};
    for (const std::string& theValue : theValues) {
        ReadText(Item("type (" + theValue + ")\n"));
        ASSERT_EQ(mFile.GetNumItems(), 1) << theValue;
        EXPECT_EQ(ItemAt(0).GetType(), kStampTypeImage) << theValue;
    }
    // White space inside a keyword must match: "End Message" is the key "End".
    ReadText(Item("End Message\n"));
    // An unknown key drops the item it stands in, so the list is empty although a proper
    // End_Message follows.
    EXPECT_EQ(mFile.GetNumItems(), 0);
    EXPECT_EQ(Report().mItems.mReason, TReadStop::kUnknownKey);
}

TEST_F(StampFileReadTest, FirstBadItemEndsTheListAndIsReported)
{
    struct TCase {
        std::string mBadLine;
        TReadStop mReason;
    };
    // The first four have a known key with a value outside its list, the last two a key that is
    // not known. "Size(12)" belongs to the latter because, without a blank before the bracket, the
    // key is not recognized as "Size".
    const TCase theCases[] = {
        {"Type (Picture)", TReadStop::kBadKeyword},
        {"ColorSpace (RGB)", TReadStop::kBadKeyword},
        {"Filter (LZWDecode)", TReadStop::kBadKeyword},
        {"Underlay (maybe)", TReadStop::kBadKeyword},
        {"Colour (3)", TReadStop::kUnknownKey},
        {"Size(12)", TReadStop::kUnknownKey},
    };
    for (const TCase& theCase : theCases) {
        ReadText(kV2 + Item("Name (one)\n") + Item("Name (two)\n" + theCase.mBadLine + "\n") + Item("Name (three)\n"));
        // Only the item before the bad one is kept. The third is sound, but reading does not go on
        // to it.
        EXPECT_EQ(mFile.GetNumItems(), 1) << theCase.mBadLine;
        const TReadReport& theReport = Report().mItems;
        EXPECT_EQ(theReport.mReason, theCase.mReason) << theCase.mBadLine;
        EXPECT_EQ(theReport.mItemIndex, 1);
        EXPECT_EQ(theReport.mLineNumber, 9) << theCase.mBadLine;
        EXPECT_EQ(std::string(theReport.mLine.GetText()), theCase.mBadLine);
    }
}

TEST_F(StampFileReadTest, BadColorSpaceLeavesTheColorSpaceUnchanged)
{
    TStampItem theItem;
    // Starts from DeviceRGB, so that a failed read which fell back to some other color space would
    // show.
    theItem.SetGrayColorSpace(false);
    // Calls the conversion of one key straight from the key table, without a file around it. The
    // null check keeps the test from crashing if the key is not found, after the expectation has
    // already failed.
    auto theRead = [&](const char* inKey, const char* inValue) {
        const TItemKey* theKey = FindItemKey(TString(inKey));
        EXPECT_NE(theKey, nullptr) << inKey;
        return theKey != nullptr && theKey->mRead(theItem, TString(inValue), 2);
    };
    EXPECT_FALSE(theRead("ColorSpace", "RGB"));
    EXPECT_STREQ(theItem.GetColorSpace().GetText(), "DeviceRGB");
    // The short form "Flate" is refused: a keyword has to match in full.
    EXPECT_FALSE(theRead("Filter", "Flate"));
    // Keywords compare without case and blanks around them; the item gets the list's spelling.
    EXPECT_TRUE(theRead("Filter", " ascii85decode "));
    EXPECT_STREQ(theItem.GetFilter().GetText(), "ASCII85Decode");
}

TEST_F(StampFileReadTest, ItemWithoutEndMessageLosesItAndTheRest)
{
    ReadText(kV2 + Item("Name (one)\n") + "Begin_Message\nName (two)\n" + Item("Name (three)\n"));
    // Begin_Message inside an open item does not start a new one; it is read as a key, and an
    // unknown one. The second item is lost, and the third with it, as after any bad line.
    EXPECT_EQ(mFile.GetNumItems(), 1);
    EXPECT_EQ(Report().mItems.mReason, TReadStop::kUnknownKey);
    EXPECT_STREQ(Report().mItems.mLine.GetText(), "Begin_Message");

    ReadText(kV2 + Item("Name (one)\n") + "Begin_Message\nName (two)\n");
    EXPECT_EQ(mFile.GetNumItems(), 1);
    EXPECT_EQ(Report().mItems.mReason, TReadStop::kMissingEnd);
    EXPECT_EQ(Report().mItems.mLineNumber, 7);
}

TEST_F(StampFileReadTest, SectionLinesComparedAsTheFormatSays)
{
    // "End_Message (done)" ends an item (only its key counts); "Begin_Message (first)"
    // does not begin one (the whole line counts).
    ReadText("Begin_Message (first)\nName (x)\nEnd_Message\n" + std::string("Begin_Message\nName (y)\nEnd_Message (done)\n"));
    // The first three lines lie outside any item and are passed over in the search for a line that
    // is just Begin_Message. They do not count as a bad item either, or the second would not be
    // read.
    ASSERT_EQ(mFile.GetNumItems(), 1);
    EXPECT_STREQ(ItemAt(0).GetName().GetText(), "y");
}

TEST_F(StampFileReadTest, LastLineWithoutLineEndStillEndsTheItem)
{
    // ReadLine returns false for a last line without line end although it delivers the text. The
    // item reader has to look at that text before it gives up.
    ReadText("Begin_Message\r\nName (x)\r\nEnd_Message");
    EXPECT_EQ(mFile.GetNumItems(), 1);
}

TEST_F(StampFileReadTest, DataBlocksTakenByItemNumber)
{
    // The numbers use other bases here as well: "0x1" is 1 and the octal "010" is 8.
    const std::string theImage = "Type (Image)\nWidth (2)\nHeight (0x1)\nBitsPerComponent (010)\nScale (3)\n"
                                 "Filter (ASCIIHexDecode)\nImageData\n";
    // The first item takes the first block.
    ReadText(kV2 + Item(theImage + "Begin_Data\n00ff\n# a comment\n\nFF00\nEnd_Data\n"));
    ASSERT_EQ(mFile.GetNumItems(), 1);
    TStampItem& theItem = ItemAt(0);
    EXPECT_EQ(theItem.GetWidth(), 2);
    EXPECT_EQ(theItem.GetHeight(), 1);
    EXPECT_EQ(theItem.GetBitsPerComponent(), 8);
    EXPECT_EQ(theItem.GetScale(), 3);
    ASSERT_NE(theItem.GetImageData(), nullptr);
    // The data lines are joined without their line ends. The comment line and the empty line in
    // between are left out, and the case of the digits is kept.
    EXPECT_EQ(std::string(theItem.GetImageData()->GetData(), theItem.GetImageData()->GetLength()), "00ffFF00");

    // Item 1 takes the second block of the file; with one block it is lost.
    const std::string theBlock = "Begin_Data\nabcd\nEnd_Data\n";
    // Blocks are counted by item and not by image: the text item needs no data, yet the image
    // behind it looks for block 1, while the file has only block 0.
    ReadText(kV2 + Item("Name (text)\n") + Item(theImage + theBlock));
    EXPECT_EQ(mFile.GetNumItems(), 1);
    EXPECT_EQ(Report().mItems.mReason, TReadStop::kMissingDataBlock);
    EXPECT_EQ(Report().mItems.mItemIndex, 1);

    // A block that stands between two items counts too. "1111" serves as block 0, which makes
    // "abcd" block 1, the one that item 1 asks for.
    ReadText(kV2 + Item("Name (text)\n") + "Begin_Data\n1111\nEnd_Data\n" + Item(theImage + theBlock));
    ASSERT_EQ(mFile.GetNumItems(), 2);
    EXPECT_EQ(std::string(ItemAt(1).GetImageData()->GetData(), ItemAt(1).GetImageData()->GetLength()), "abcd");
}

TEST_F(StampFileReadTest, DataBlockWithoutEndDataLosesTheItem)
{
    ReadText(kV2 + Item("Type (Image)\nImageData\nBegin_Data\n00ff\n"));
    EXPECT_EQ(mFile.GetNumItems(), 0);
    EXPECT_EQ(Report().mItems.mLineNumber, 7);
    EXPECT_EQ(Report().mItems.mReason, TReadStop::kMissingEnd);
    EXPECT_STREQ(Report().mItems.mLine.GetText(), "Begin_Data");
}

TEST_F(StampFileReadTest, The501stItemIsRefused)
{
    std::string theText = kV2;
    // Far more items than the limit, so the test also shows that reading stops at the first one
    // too many.
    for (int i = 0; i < 10000; ++i)
        theText += Item("Name (n" + std::to_string(i) + ")\n");
    ReadText(theText);
    ASSERT_EQ(mFile.GetNumItems(), kMaxStampItems);
    EXPECT_STREQ(ItemAt(499).GetName().GetText(), "n499");
    const TReadReport& theReport = Report().mItems;
    EXPECT_EQ(theReport.mReason, TReadStop::kTooManyItems);
    EXPECT_EQ(theReport.mItemIndex, 500);
    EXPECT_EQ(theReport.mLineNumber, 4 + 500 * 3);
    TStampItem theExtra;
    // The limit holds for items added by hand too: AddItem refuses and leaves the count alone.
    EXPECT_FALSE(mFile.AddItem(theExtra));
    EXPECT_EQ(mFile.GetNumItems(), kMaxStampItems);
}

TEST_F(StampFileReadTest, NulBytesAndBinaryJunk)
{
    // NUL bytes add nothing to a line; a line of NULs only reads as an empty line,
    // which ends the data for the item reader.
    ReadText(kV2 + Item(std::string("Na\0me (a\0b)\n", 12)));
    ASSERT_EQ(mFile.GetNumItems(), 1);
    EXPECT_STREQ(ItemAt(0).GetName().GetText(), "ab");
    // The length passed with the text keeps the zeros in it; a plain literal would end at the
    // first. End_Message does follow, but the item reader has stopped before it, hence the missing
    // end.
    ReadText(kV2 + "Begin_Message\n" + std::string("\0\0\n", 3) + "End_Message\n");
    EXPECT_EQ(mFile.GetNumItems(), 0);
    EXPECT_EQ(Report().mItems.mReason, TReadStop::kMissingEnd);

    std::string theJunk;
    // A fixed seed gives the same 200,000 bytes in each run, so a failure can be repeated. The
    // unsigned product wraps by rule of the language, and the top byte is taken because the low
    // bits of such a generator repeat after short periods.
    uint32_t theSeed = 12345;
    for (int i = 0; i < 200000; ++i) {
        theSeed = theSeed * 1103515245u + 12345u;
        theJunk += static_cast<char>(theSeed >> 24);
    }
    ReadText(theJunk);
    EXPECT_EQ(mFile.GetNumItems(), 0);
    // Bytes without an options section give version 0, the same as a text without options.
    EXPECT_EQ(mFile.GetVersion(), 0);
}

TEST_F(StampFileReadTest, FiftyMegabyteFile)
{
    std::string theText = kV2 + Item("Name (first)\n");
    // Reserving the size first saves the string from being copied again and again as it grows.
    theText.reserve(50u << 20);
    const std::string theFiller = "# filler line that nothing reads, repeated until the file is large\n";
    // The filler stands outside the items, so the search for the second Begin_Message must cross
    // all of it without ending early.
    while (theText.size() < (50u << 20))
        theText += theFiller;
    theText += Item("Name (last)\n");
    ReadText(theText);
    ASSERT_EQ(mFile.GetNumItems(), 2);
    EXPECT_STREQ(ItemAt(1).GetName().GetText(), "last");
}

// Adds a folder for real files, so that these tests go through a path name, the opening of the
// file and its alerts instead of a reader over memory.
class StampFileOnDiskTest : public StampFileReadTest {
protected:
    TTempDir mDir;
};

TEST_F(StampFileOnDiskTest, ReadsAFileAndKeepsItOpen)
{
    const std::string thePath = mDir.File("items.txt");
    sftest::WriteBytes(thePath, kV2 + Item("Name (a)\n"));
    TPath thePathName(thePath);
    TStampFile theFile(thePathName);
    ASSERT_TRUE(theFile.Read());
    EXPECT_EQ(theFile.GetNumItems(), 1);
    TString theName;
    theFile.GetFileName(theName);
    EXPECT_STREQ(theName.GetText(), "items.txt");
    // A second read uses the bytes loaded the first time.
    sftest::WriteBytes(thePath, kV2 + Item("Name (a)\n") + Item("Name (b)\n"));
    ASSERT_TRUE(theFile.Read());
    // The file on disk has two items by now. The count of 1 shows that the second Read did not go
    // back to it.
    EXPECT_EQ(theFile.GetNumItems(), 1);
    EXPECT_TRUE(theFile.Open(kTextFileReadWrite));
}

TEST_F(StampFileOnDiskTest, MissingFileAlertsAndReadsNothing)
{
    // The capture must exist before Read, which is where the file is opened and the alert raised.
    TAlertCapture theAlerts;
    TPath thePathName(mDir.File("none.txt"));
    TStampFile theFile(thePathName);
    EXPECT_FALSE(theFile.Read());
    EXPECT_EQ(theFile.GetNumItems(), 0);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, 1);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, HostErrorText(kErrFileNotFound));
    // The failed open stays: a second read fails the same way, without a new alert.
    EXPECT_FALSE(theFile.Read());
    EXPECT_EQ(theAlerts.Alerts().size(), 1u);
    // No path name: nothing to read.
    TStampFile theUnnamed;
    EXPECT_FALSE(theUnnamed.Read());
    EXPECT_FALSE(theUnnamed.Open(kTextFileReadWrite));
}

TEST_F(StampFileOnDiskTest, ReadOnlyFileIsReadWithoutAnAlert)
{
    const std::string thePath = mDir.File("ro.txt");
    sftest::WriteBytes(thePath, kV2 + Item("Name (a)\n") + Item("Name (b)\n"));
    ASSERT_EQ(chmod(thePath.c_str(), 0444), 0);
    TAlertCapture theAlerts;
    TPath thePathName(thePath);
    TStampFile theFile(thePathName);
    // Read needs no write access: the file is opened for reading only, and the user hears nothing
    // of the refused first attempt.
    ASSERT_TRUE(theFile.Read());
    EXPECT_EQ(theFile.GetNumItems(), 2);
    EXPECT_TRUE(theAlerts.Alerts().empty());
}

TEST(LineNumbers, CarriageReturnLineFeedIsOneLineEnd)
{
    const std::string theText = "a\r\nb\nc\rd\r\n";
    // Offsets just behind the line end as the reader leaves them: behind the CR of
    // a CR LF pair, behind a lone LF or CR.
    EXPECT_EQ(LineNumberOfOffset(theText.data(), static_cast<int64_t>(theText.size()), 2), 1);
    EXPECT_EQ(LineNumberOfOffset(theText.data(), static_cast<int64_t>(theText.size()), 5), 2);
    EXPECT_EQ(LineNumberOfOffset(theText.data(), static_cast<int64_t>(theText.size()), 7), 3);
    EXPECT_EQ(LineNumberOfOffset(theText.data(), static_cast<int64_t>(theText.size()), 9), 4);
    EXPECT_EQ(LineNumberOfOffset(theText.data(), static_cast<int64_t>(theText.size()), 0), 1);
}

TEST_F(StampFileOnDiskTest, ReportOfAFileWithCarriageReturns)
{
    const std::string thePath = mDir.File("crlf.txt");
    sftest::WriteBytes(thePath, "Begin_Options\r\nVersion (2)\r\nEnd_Options\r\n\r\nBegin_Message\r\nName (a)\r\n"
                                "Position (middle)\r\nEnd_Message\r\n");
    TPath thePathName(thePath);
    TStampFile theFile(thePathName);
    ASSERT_TRUE(theFile.Read());
    EXPECT_EQ(theFile.GetNumItems(), 0);
    // Read fills in the line numbers itself; only a report that comes from ReadFrom needs the
    // separate step in ReadText.
    const TReadReport& theReport = theFile.GetReadReport().mItems;
    EXPECT_EQ(theReport.mReason, TReadStop::kBadKeyword);
    EXPECT_EQ(theReport.mLineNumber, 7);
    EXPECT_STREQ(theReport.mLine.GetText(), "Position (middle)");
}

TEST_F(StampFileReadTest, RepeatedImageDataReadsTheBlockOnce)
{
    // Read again, the second "ImageData" would send the reader back behind the
    // block, to meet the same line once more, without end.
    const std::string theBlock = "Begin_Data\n00ff\nEnd_Data\n";
    // Width stands behind the second ImageData, so a width of 7 proves that reading went on past
    // it, and the data must hold the block once and not twice.
    ReadText(kV2 + Item("Type (Image)\nFilter (ASCIIHexDecode)\nImageData\n" + theBlock + "ImageData\nWidth (7)\n"));
    ASSERT_EQ(mFile.GetNumItems(), 1);
    EXPECT_EQ(ItemAt(0).GetWidth(), 7);
    EXPECT_EQ(std::string(ItemAt(0).GetImageData()->GetData(), ItemAt(0).GetImageData()->GetLength()), "00ff");
}

TEST(FindLineIndexed, SameAnswersAndPositionsAsFindLine)
{
    // The texts cover no lines at all, keywords with blanks, another case or a value behind them,
    // a line of zeros, empty lines and a keyword in a comment. The length 37 keeps the zeros and
    // leaves off the last LF, so that text ends in a line without line end.
    const std::string theTexts[] = {
        "",
        "Begin_Message\nEnd_Message\nbegin_message \n  Begin_Message\r\nBegin_Message (x)\nBegin_Message",
        std::string("Begin_Data\nx\n\0\0\nBegin_Data\nBegin_Data\n", 37),
        "# Begin_Data\nBegin_Data\r\n\r\n\r\nBegin_Data",
    };
    for (const std::string& theText : theTexts) {
        for (const char* theKeyword : {"Begin_Message", "Begin_Data"}) {
            auto theReader = sftest::NewReader(theText);
            // The index belongs to one reader and one keyword, so each pair starts with a new one.
            // It is kept through the six searches, so that later ones run on what earlier ones
            // have noted.
            TKeywordLines theLines;
            for (int32_t n = 0; n < 6; ++n) {
                // FindLine sets the expected answer. Counting n to 5 goes past the last match in
                // these texts, so failed searches and the position they leave are compared as
                // well.
                const uint16_t theExpected = theReader->FindLine(theKeyword, n);
                const int64_t theExpectedPosition = theReader->GetPosition();
                // Without the rewind the reader would still stand where FindLine left it, and the
                // position check could pass without FindLineIndexed moving it.
                theReader->Rewind();
                EXPECT_EQ(FindLineIndexed(*theReader, theKeyword, n, theLines), theExpected) << theKeyword << n;
                EXPECT_EQ(theReader->GetPosition(), theExpectedPosition) << theKeyword << n;
            }
        }
    }
}

TEST(ReadingSpeed, ImageBlocksFarBehindTheirItemsReadInOnePass)
{
    // 500 image items whose blocks stand behind 5 MB of comment lines: searched
    // from the start for every item this is 500 passes over the file.
    std::string theText = "Begin_Options\nVersion (2)\nEnd_Options\n";
    // The items are left open here. Each reads its block at the far end, goes on behind it and
    // meets the End_Message written there; the next Begin_Message is then found back at the front.
    for (int i = 0; i < 500; ++i)
        theText += "Begin_Message\nType (Image)\nImageData\n";
    const std::string theFiller = "# filler line that nothing reads, repeated until the file is large\n";
    while (theText.size() < (5u << 20))
        theText += theFiller;
    for (int i = 0; i < 500; ++i)
        theText += "Begin_Data\n" + std::to_string(1000 + i) + "\nEnd_Data\nEnd_Message\n";
    auto theReader = sftest::NewReader(theText);
    TStampFile theFile;
    theFile.ReadFrom(*theReader);
    ASSERT_EQ(theFile.GetNumItems(), 500);
    TStampItem theItem;
    theFile.GetItem(499, theItem);
    // Block i holds 1000 + i, so item 499 must have 1499. A block taken for the wrong item would
    // show as another number.
    EXPECT_EQ(std::string(theItem.GetImageData()->GetData(), theItem.GetImageData()->GetLength()), "1499");
}
