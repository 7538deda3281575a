// Writing stamp files: the exact layout, round trips of text and image items,
// values that must survive a round trip, read-only files and names changed by
// SaveAs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include <string>

#include "comonpi/tfiles.h"
#include "comonsrc/ttextencoding.h"
#include "host/hostsave.h"
#include "sftesthelp.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"
#include "tests/support/testsupport.h"

using namespace orvtest;
using sftest::TPath;

namespace {

// Builds one item line as the writer lays it out: the key padded with blanks to 40 columns, the
// value in parentheses, then CR LF. "Type" (4 characters) gets 36 blanks. The max() is needed
// because resize() would otherwise cut a key longer than 40 characters. The value goes in as it
// stands, with no escaping.
std::string Line(const std::string& inKey, const std::string& inValue)
{
    std::string theKey = inKey;
    theKey.resize(std::max<size_t>(40, inKey.size()), ' ');
    return theKey + "(" + inValue + ")\r\n";
}

// The options section of a file with default margins: 12 at top and bottom, 8 at left and right.
// Its values have blanks inside the parentheses, "( 12 )", so Line() can't build them. The section
// markers mix bare LF with CR LF, and the comparisons are byte for byte, so these line ends must
// not be tidied up.
const std::string kOptions = "\n# Options\r\n\nBegin_Options\n\r\n" + std::string("Version") + std::string(33, ' ') +
                             "( 2 )\r\n" + "TopMargin" + std::string(31, ' ') + "( 12 )\r\n" + "BottomMargin" +
                             std::string(28, ' ') + "( 12 )\r\n" + "LeftMargin" + std::string(30, ' ') + "( 8 )\r\n" +
                             "RightMargin" + std::string(29, ' ') + "( 8 )\r\n" + "\nEnd_Options\n\r\n";

// Copies by length rather than up to a terminator, so zero bytes in the data would count too. An
// item without a data block gives an empty string and therefore compares equal to one whose block
// is empty.
std::string ImageBytes(const TStampItem& inItem)
{
    const auto& theData = inItem.GetImageData();
    return theData == nullptr ? std::string() : std::string(theData->GetData(), theData->GetLength());
}

// Compares the fields both kinds of item share, then those of inA's kind only. Fields of the other
// kind are not compared. EXPECT is used throughout, so one run reports all the differing fields
// and not just the first.
void ExpectSameItem(const TStampItem& inA, const TStampItem& inB)
{
    EXPECT_EQ(inA.GetType(), inB.GetType());
    EXPECT_EQ(inA.GetStartPage(), inB.GetStartPage());
    EXPECT_EQ(inA.GetEndPage(), inB.GetEndPage());
    EXPECT_EQ(inA.GetPageIncrement(), inB.GetPageIncrement());
    EXPECT_EQ(inA.GetUnderlay(), inB.GetUnderlay());
    EXPECT_STREQ(inA.GetName().GetText(), inB.GetName().GetText());
    EXPECT_STREQ(inA.GetColorSpace().GetText(), inB.GetColorSpace().GetText());
    if (inA.GetType() == kStampTypeText) {
        EXPECT_EQ(inA.GetPosition(), inB.GetPosition());
        EXPECT_EQ(inA.GetJustification(), inB.GetJustification());
        EXPECT_EQ(inA.GetSize(), inB.GetSize());
        // Gray and the RGB values are both compared whatever the colour space, so the values not
        // in use must survive the file as well.
        EXPECT_EQ(inA.GetGray(), inB.GetGray());
        EXPECT_EQ(inA.GetRed(), inB.GetRed());
        EXPECT_EQ(inA.GetGreen(), inB.GetGreen());
        EXPECT_EQ(inA.GetBlue(), inB.GetBlue());
        EXPECT_STREQ(inA.GetFont().GetText(), inB.GetFont().GetText());
        EXPECT_STREQ(inA.GetFontFile().GetText(), inB.GetFontFile().GetText());
        EXPECT_EQ(inA.GetTextMode(), inB.GetTextMode());
        EXPECT_STREQ(inA.GetText().GetText(), inB.GetText().GetText());
    }
    if (inA.GetType() == kStampTypeImage) {
        EXPECT_EQ(inA.GetWidth(), inB.GetWidth());
        EXPECT_EQ(inA.GetHeight(), inB.GetHeight());
        EXPECT_EQ(inA.GetBitsPerComponent(), inB.GetBitsPerComponent());
        EXPECT_EQ(inA.GetScale(), inB.GetScale());
        EXPECT_STREQ(inA.GetFilter().GetText(), inB.GetFilter().GetText());
        EXPECT_EQ(ImageBytes(inA), ImageBytes(inB));
    }
}

// gtest builds a new fixture for each test, so each gets its own directory and starts without an
// items.txt.
class StampFileWriteTest : public ::testing::Test {
protected:
    void SetUp() override { TestHostInit(); }

    // Saves the items under a new name and reads the file back into mReadBack.
    void SaveAndReadBack(TStampFile& ioFile)
    {
        // A second TStampFile does the reading, so the values compared come from the file and not
        // from ioFile's memory. A failed ASSERT here leaves only this helper and the calling test
        // runs on; mReadBack is already set by then, so the caller doesn't meet a null pointer.
        TPath thePath(mPath);
        ioFile.SaveAs(thePath, true);
        mReadBack = std::make_unique<TStampFile>(thePath.Get());
        ASSERT_TRUE(mReadBack->Read());
        EXPECT_EQ(mReadBack->GetReadReport().mItems.mReason, TReadStop::kNone);
    }

    // Must stay above mPath: members are initialised in the order of declaration, and mPath's
    // initialiser calls mDir.
    TTempDir mDir;
    std::string mPath = mDir.File("items.txt");
    std::unique_ptr<TStampFile> mReadBack;
};

// The caller owns the returned item; the round-trip test puts it in a unique_ptr. The 4 by 3 size
// is not matched to the length of inData, because the data is only compared as a string of bytes
// and never drawn.
TStampItem* NewImageItem(const std::string& inData, int32_t inScale)
{
    TStampItem* theItem = new TStampItem;
    theItem->SetType(kStampTypeImage);
    theItem->SetName(TString("Logo"));
    theItem->SetWidth(4);
    theItem->SetHeight(3);
    theItem->SetBitsPerComponent(8);
    theItem->SetScale(inScale);
    theItem->SetGrayColorSpace(false);
    theItem->SetFilter(TString("ASCIIHexDecode"));
    // The block starts with length 0 and grows by Append, so its length is exactly that of inData.
    auto theData = std::make_shared<TDataBlock>(0);
    theData->Append(inData.data(), static_cast<int32_t>(inData.size()));
    theItem->SetImageData(theData);
    return theItem;
}

}  // namespace

TEST_F(StampFileWriteTest, NewFileHoldsOnlyTheOptions)
{
    TStampFile theFile;
    TPath thePath(mPath);
    theFile.SaveAs(thePath, true);
    EXPECT_EQ(ReadFileBytes(mPath), kOptions);
}

TEST_F(StampFileWriteTest, LayoutOfTheDefaultItem)
{
    TStampFile theFile;
    TStampItem theItem;
    theFile.AddItem(theItem);
    TPath thePath(mPath);
    theFile.SaveAs(thePath, true);
    // Comparing the whole file fixes the order of the lines too, including Blue before Green, and
    // shows that a default item has no FontFile line. The Name line is spelled out with its 36
    // blanks instead of using Line(), which checks the padding independently.
    const std::string theExpected = kOptions + "\n# -- Stamp Item --\r\n" + "\nBegin_Message\n\r\n" +
                                    "Name" + std::string(36, ' ') + "(New Item)\r\n" + Line("PageIncrement", "1") +
                                    Line("StartPage", "1") + Line("EndPage", "-1") + Line("Type", "Text") +
                                    Line("Size", "12") + Line("ColorSpace", "DeviceGray") + Line("Color", "0") +
                                    Line("Red", "0") + Line("Blue", "0") + Line("Green", "0") +
                                    Line("Font", "Helvetica Bold") + Line("TextMode", "0") + Line("Text", "") +
                                    Line("Position", "top") + Line("Justification", "center") +
                                    Line("Underlay", "no") + "\nEnd_Message\n\r\n";
    EXPECT_EQ(ReadFileBytes(mPath), theExpected);
}

TEST_F(StampFileWriteTest, TextItemsRoundTrip)
{
    TStampFile theFile;
    theFile.SetTopMargin(30);
    // Zero differs from the default of 8, so a zero taken for "not set" at either end would come
    // back as 8.
    theFile.SetRightMargin(0);
    TStampItem theItem;
    // Parentheses also delimit the value in the file, and the blanks at both ends belong to the
    // name. A reader that stopped at the first ")" would return "  Bates (right", and one that
    // trimmed would lose the outer blanks.
    theItem.SetName(TString("  Bates (right) "));
    theItem.SetText(TString("%J  (x)"));
    theItem.SetStartPage(0);
    theItem.SetEndPage(-1);
    theItem.SetPageIncrement(2);
    theItem.SetPosition(3);
    theItem.SetJustification(2);
    theItem.SetUnderlay(1);
    theItem.SetSize(40);
    theItem.SetGray(80);
    theItem.SetFont(TString("Times Bold"));
    theItem.SetFontFile(TString("/fonts/a font.pfb"));
    theItem.SetTextMode(1);
    theFile.AddItem(theItem);
    TStampItem theRgb;
    theRgb.SetGrayColorSpace(false);
    // Three different values show up a swapped channel, which matters because the file lists blue
    // before green.
    theRgb.SetRGB(255, 128, 7);
    theRgb.SetStartPage(4);
    theRgb.SetEndPage(9);
    // Makes a single line of more than 3000 characters, which must come back neither cut nor
    // split.
    theRgb.SetText(TString(std::string(3000, 'w').c_str()));
    theFile.AddItem(theRgb);

    SaveAndReadBack(theFile);
    EXPECT_EQ(mReadBack->GetTopMargin(), 30);
    EXPECT_EQ(mReadBack->GetRightMargin(), 0);
    ASSERT_EQ(mReadBack->GetNumItems(), 2);
    TStampItem theRead;
    mReadBack->GetItem(0, theRead);
    ExpectSameItem(theItem, theRead);
    // theRead still holds the first item here, so a field that GetItem failed to replace, such as
    // the font file, would show up as a difference.
    mReadBack->GetItem(1, theRead);
    ExpectSameItem(theRgb, theRead);
}

TEST_F(StampFileWriteTest, FontFileOnlyWhenThereIsOne)
{
    TStampFile theFile;
    TStampItem theItem;
    theItem.SetFontFile(TString("/f/x.pfb"));
    theFile.AddItem(theItem);
    TPath thePath(mPath);
    theFile.SaveAs(thePath, true);
    const std::string theBytes = ReadFileBytes(mPath);
    EXPECT_NE(theBytes.find(Line("FontFile", "/f/x.pfb")), std::string::npos);
    // Saved over the same path with an item that has no font file, so the absence checked below
    // also shows that the first content is gone.
    TStampFile theOther;
    theOther.AddItem(TStampItem());
    theOther.SaveAs(thePath, true);
    EXPECT_EQ(ReadFileBytes(mPath).find("FontFile"), std::string::npos);
}

TEST_F(StampFileWriteTest, LineBreaksInATextBecomeBackslashN)
{
    struct TCase {
        std::string mText;
        std::string mWritten;
    };
    // A run of line breaks becomes one backslash and n, and blanks after the break are dropped
    // while those before it stay: "a \n  b\r" gives "a \nb\n" with both breaks as two visible
    // characters. A backslash and n already in the text is not escaped again.
    const TCase theCases[] = {
        {"Page %g\r\nof %G", "Page %g\\nof %G"},
        {"a\n\n\nb", "a\\nb"},
        {"a \n  b\r", "a \\nb\\n"},
        {"\nfirst", "\\nfirst"},
        {"no break", "no break"},
        {"already\\nescaped", "already\\nescaped"},
    };
    for (const TCase& theCase : theCases) {
        TStampFile theFile;
        TStampItem theItem;
        theItem.SetText(TString(theCase.mText.c_str()));
        theItem.SetName(TString("two\nlines"));
        theFile.AddItem(theItem);
        SaveAndReadBack(theFile);
        ASSERT_EQ(mReadBack->GetNumItems(), 1) << theCase.mText;
        TStampItem theRead;
        mReadBack->GetItem(0, theRead);
        // Reading does not turn the two characters back into a line break, so the text read equals
        // the text as written.
        EXPECT_EQ(std::string(theRead.GetText().GetText()), theCase.mWritten);
        // A name is treated differently from a text: its line break becomes a single blank.
        EXPECT_STREQ(theRead.GetName().GetText(), "two lines");
    }
}

TEST_F(StampFileWriteTest, ImageItemsRoundTrip)
{
    // Data lines are cut; no line may start with "#" (a comment to the reader).
    std::string theData;
    // Puts a "#" at indices 63, 127, 191 and 255, and the next statement adds five more, 305 bytes
    // in all. If a data line were cut just before one of them, the reader would skip that line as
    // a comment and bytes would be missing. The closing run means that moving the cut by one
    // character is not always enough.
    for (int i = 0; i < 300; ++i)
        theData += (i % 64 == 63) ? '#' : "0123456789ABCDEF"[i % 16];
    theData += "#####";
    std::unique_ptr<TStampItem> theImage(NewImageItem(theData, 3));
    std::unique_ptr<TStampItem> theSmall(NewImageItem("ff", 1));
    TStampItem theText;
    theText.SetText(TString("between"));

    TStampFile theFile;
    // Each image stands between two texts, so image data that ran on into the next item, or ended
    // too early, would spoil a neighbour or the count of five.
    theFile.AddItem(theText);
    theFile.AddItem(*theImage);
    theFile.AddItem(theText);
    theFile.AddItem(*theSmall);
    theFile.AddItem(theText);
    SaveAndReadBack(theFile);
    ASSERT_EQ(mReadBack->GetNumItems(), 5);
    TStampItem theRead;
    mReadBack->GetItem(0, theRead);
    ExpectSameItem(theText, theRead);
    mReadBack->GetItem(1, theRead);
    ExpectSameItem(*theImage, theRead);
    mReadBack->GetItem(2, theRead);
    ExpectSameItem(theText, theRead);
    mReadBack->GetItem(3, theRead);
    ExpectSameItem(*theSmall, theRead);
    mReadBack->GetItem(4, theRead);
    ExpectSameItem(theText, theRead);

    const std::string theBytes = ReadFileBytes(mPath);
    EXPECT_EQ(theBytes.find("\r\n#"), theBytes.find("\r\n# "));  // every line start "#" is a real comment
    EXPECT_NE(theBytes.find("ImageData"), std::string::npos);
    EXPECT_NE(theBytes.find(Line("Scale", "3")), std::string::npos);
}

TEST_F(StampFileWriteTest, WritingAgainCutsTheOldContent)
{
    TStampFile theFile;
    for (int i = 0; i < 5; ++i)
        theFile.AddItem(TStampItem());
    TPath thePath(mPath);
    theFile.SaveAs(thePath, true);
    TStampFile theSame(thePath.Get());
    ASSERT_TRUE(theSame.Read());
    ASSERT_EQ(theSame.GetNumItems(), 5);
    // Shrinks the list from five items to one, so the new content is much shorter than the old and
    // a leftover tail would be visible.
    while (theSame.GetNumItems() > 1)
        theSame.DeleteItem(0);
    theSame.Save(false);
    const std::string theBytes = ReadFileBytes(mPath);
    const std::string theEnd = "\nEnd_Message\n\r\n";
    // Guards the subtraction below: with a shorter file the unsigned difference would wrap round
    // and substr() would throw.
    ASSERT_GE(theBytes.size(), theEnd.size());
    EXPECT_EQ(theBytes.substr(theBytes.size() - theEnd.size()), theEnd);
    // The first and the last occurrence are at the same place, so just one item is left in the
    // file.
    EXPECT_EQ(theBytes.find("Begin_Message"), theBytes.rfind("Begin_Message"));
}

TEST_F(StampFileWriteTest, SavingAReadOnlyFileReportsTheFailure)
{
    sftest::WriteBytes(mPath, "Begin_Message\nName (kept)\nEnd_Message\n");
    // The directory stays writable, and on POSIX replacing a file by rename depends on the
    // directory's permissions, not the file's. A save that goes through a second file must
    // therefore respect the read-only mode itself.
    ASSERT_EQ(chmod(mPath.c_str(), 0444), 0);
    const std::string theBefore = ReadFileBytes(mPath);
    TPath thePath(mPath);
    TStampFile theFile(thePath.Get());
    // Created before Read() so that an alert raised on opening would be caught too; opening a
    // read-only file must be silent.
    TAlertCapture theAlerts;
    ASSERT_TRUE(theFile.Read());
    EXPECT_TRUE(theAlerts.Alerts().empty());
    theFile.Save(false);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    // The bare error text, without the path and "could not be written completely" that a write
    // failing midway puts in front.
    EXPECT_EQ(theAlerts.Alerts()[0].mText, HostErrorText(kErrPermissionDenied));
    EXPECT_EQ(ReadFileBytes(mPath), theBefore);
}

TEST_F(StampFileWriteTest, SaveAsWritesTheNewFileNotTheOneRead)
{
    const std::string theOld = mDir.File("old.txt");
    sftest::WriteBytes(theOld, "Begin_Message\nName (a)\nEnd_Message\n");
    const std::string theBefore = ReadFileBytes(theOld);
    TPath theOldPath(theOld);
    TStampFile theFile(theOldPath.Get());
    ASSERT_TRUE(theFile.Read());
    TPath theNewPath(mPath);
    theFile.SaveAs(theNewPath, true);
    EXPECT_EQ(ReadFileBytes(theOld), theBefore);
    EXPECT_NE(ReadFileBytes(mPath).find("(a)"), std::string::npos);
    TString theName;
    // After SaveAs the object goes by the new name, and GetFileName gives its last component
    // without the directory.
    theFile.GetFileName(theName);
    EXPECT_STREQ(theName.GetText(), "items.txt");
}

TEST_F(StampFileWriteTest, ItemListOperations)
{
    TStampFile theFile;
    for (const char* theName : {"a", "b", "c"}) {
        TStampItem theItem;
        theItem.SetName(TString(theName));
        theFile.AddItem(theItem);
    }
    TStampItem theItem;
    theItem.SetName(TString("B"));
    // The names go from a, b, c to a, B, c. Index 3 is one past the end and changes nothing, and
    // deleting index 0 moves the rest down to B, c.
    theFile.SetItem(1, theItem);
    theFile.SetItem(3, theItem);  // out of range: nothing
    theFile.DeleteItem(0);
    ASSERT_EQ(theFile.GetNumItems(), 2);
    theFile.GetItem(0, theItem);
    EXPECT_STREQ(theItem.GetName().GetText(), "B");
    theFile.GetItem(1, theItem);
    EXPECT_STREQ(theItem.GetName().GetText(), "c");
    theFile.DeleteItems();
    EXPECT_EQ(theFile.GetNumItems(), 0);
}

// The same texts in a Windows-1252 file and in a UTF-8 file read the same; each is
// written back in its own encoding; a character Windows-1252 lacks makes a
// Windows-1252 file UTF-8, with a notice, and nothing is lost.
TEST_F(StampFileWriteTest, EachEncodingIsReadAndWrittenBackInItsOwnBytes)
{
    // The dash, the euro sign and the curly quotes lie in 80 to 9F, where Windows-1252 differs
    // from Latin-1; the euro sign is 80, for example. A plain Latin-1 conversion would pass for
    // the umlauts and fail here.
    const std::string theText = "Müller – Straße € 5 “Entwurf”";
    const std::string theName = "Prüfung";
    // Inserts the strings byte for byte, so the encoding of the file is decided by the bytes the
    // caller passes. Everything around them is ASCII and the same in both encodings.
    const auto theFileOf = [](const std::string& inName, const std::string& inText) {
        return kOptions + "Begin_Message\r\nName (" + inName + ")\r\nType (Text)\r\nText (" + inText +
               ")\r\nEnd_Message\r\n";
    };
    std::string theWindowsName, theWindowsText;
    ASSERT_TRUE(Utf8ToWindows1252(theName, theWindowsName));
    ASSERT_TRUE(Utf8ToWindows1252(theText, theWindowsText));
    struct Case {
        const char* mWhat;
        std::string mBytes;
        std::string mAddedText;  // appended to the item's text before saving
        TStampFileEncoding mRead;
        TStampFileEncoding mWritten;
        bool mNotice;
    };
    // Pure ASCII is valid in both encodings and counts as Windows-1252, so the added "é" is
    // written as the single byte E9. Greek letters have no place in Windows-1252, which forces the
    // change to UTF-8 and the notice.
    const Case theCases[] = {
        {"Windows-1252", theFileOf(theWindowsName, theWindowsText), "", TStampFileEncoding::kWindows1252,
         TStampFileEncoding::kWindows1252, false},
        {"UTF-8", theFileOf(theName, theText), "", TStampFileEncoding::kUtf8, TStampFileEncoding::kUtf8, false},
        {"ASCII only", theFileOf("plain", "Page %g"), " é", TStampFileEncoding::kWindows1252,
         TStampFileEncoding::kWindows1252, false},
        {"Windows-1252 given Greek", theFileOf(theWindowsName, theWindowsText), " Ελλάδα",
         TStampFileEncoding::kWindows1252, TStampFileEncoding::kUtf8, true},
    };
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        sftest::WriteBytes(mPath, theCase.mBytes);
        TPath thePath(mPath);
        TStampFile theFile(thePath.Get());
        ASSERT_TRUE(theFile.Read());
        ASSERT_EQ(theFile.GetNumItems(), 1);
        EXPECT_EQ(theFile.GetEncoding(), theCase.mRead);
        TStampItem theItem;
        theFile.GetItem(0, theItem);
        if (theCase.mAddedText.empty()) {
            EXPECT_EQ(std::string(theItem.GetText().GetText()), theText);
            EXPECT_EQ(std::string(theItem.GetName().GetText()), theName);
        }
        // Built from the text as read, which is UTF-8 in memory whatever the file's encoding, so
        // the addition can simply be appended.
        const std::string theExpectedText = theItem.GetText().GetText() + theCase.mAddedText;
        theItem.SetText(TString(theExpectedText.c_str()));
        theFile.SetItem(0, theItem);

        TAlertCapture theAlerts;
        theFile.Save(false);
        EXPECT_EQ(theFile.GetEncoding(), theCase.mWritten);
        ASSERT_EQ(theAlerts.Alerts().size(), theCase.mNotice ? 1u : 0u);
        if (theCase.mNotice) {
            EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_NOTE);
            EXPECT_NE(theAlerts.Alerts()[0].mText.find("UTF-8"), std::string::npos);
        }
        const std::string theBytes = ReadFileBytes(mPath);
        std::string theTextInFile = theExpectedText;
        // Only a Windows-1252 file needs the expected text converted before its bytes can be
        // searched for; in a UTF-8 file they are the same as in memory.
        if (theCase.mWritten == TStampFileEncoding::kWindows1252) {
            ASSERT_TRUE(Utf8ToWindows1252(theExpectedText, theTextInFile));
        }
        EXPECT_NE(theBytes.find("(" + theTextInFile + ")"), std::string::npos);
        // Works as a test of the encoding because each Windows-1252 result holds a byte that
        // breaks UTF-8: E9 followed by ")" lacks its continuation bytes.
        EXPECT_EQ(IsValidUtf8(theBytes), theCase.mWritten == TStampFileEncoding::kUtf8);

        // Starts with no knowledge of the encoding just saved and must find it from the file
        // alone.
        TStampFile theReadBack(thePath.Get());
        ASSERT_TRUE(theReadBack.Read());
        theReadBack.GetItem(0, theItem);
        EXPECT_EQ(std::string(theItem.GetText().GetText()), theExpectedText);
    }
}

TEST_F(StampFileWriteTest, ANewFileIsWrittenAsUtf8)
{
    TStampFile theFile;
    TStampItem theItem;
    // The euro sign and the dash exist in Windows-1252 but the two Chinese characters don't.
    // Nothing was read, so there is no earlier encoding to keep.
    theItem.SetText(TString("第%g页 — €"));
    theFile.AddItem(theItem);
    TPath thePath(mPath);
    theFile.SaveAs(thePath, true);
    const std::string theBytes = ReadFileBytes(mPath);
    EXPECT_NE(theBytes.find("(第%g页 — €)"), std::string::npos);
    EXPECT_EQ(theFile.GetEncoding(), TStampFileEncoding::kUtf8);
}

// Text, image and text items of a Windows-1252 file: each text converted once on
// reading, and the file written back in Windows-1252 without a notice (an image
// item carries no text of its own to be mistaken for another item's).
TEST_F(StampFileWriteTest, MixedItemsOfAWindows1252FileWriteBackInWindows1252)
{
    // The literal is split after \xDF because a hex escape takes in all the hex digits that
    // follow, and "e" is one. FC can't occur in UTF-8, which marks the file as Windows-1252. The
    // image has no data and the last item has no text of its own.
    const std::string theBytes = kOptions + "Begin_Message\r\nName (Gr\xFC\xDF" "e)\r\nType (Text)\r\nText (M\xFCller)\r\n"
                                 "End_Message\r\nBegin_Message\r\nType (Image)\r\nEnd_Message\r\n"
                                 "Begin_Message\r\nType (Text)\r\nEnd_Message\r\n";
    sftest::WriteBytes(mPath, theBytes);
    TPath thePath(mPath);
    TStampFile theFile(thePath.Get());
    ASSERT_TRUE(theFile.Read());
    ASSERT_EQ(theFile.GetNumItems(), 3);
    TStampItem theItem;
    theFile.GetItem(0, theItem);
    EXPECT_STREQ(theItem.GetText().GetText(), "Müller");
    EXPECT_STREQ(theItem.GetName().GetText(), "Grüße");
    TAlertCapture theAlerts;
    theFile.Save(false);
    EXPECT_TRUE(theAlerts.Alerts().empty());
    EXPECT_EQ(theFile.GetEncoding(), TStampFileEncoding::kWindows1252);
    const std::string theWritten = ReadFileBytes(mPath);
    EXPECT_FALSE(IsValidUtf8(theWritten));
    EXPECT_NE(theWritten.find("(M\xFCller)"), std::string::npos);
}

// Windows-1252 text whose bytes happen to form UTF-8 ("Ã‡" is C3 87) would read
// back as other characters: the file is written as UTF-8 instead, with the notice.
TEST_F(StampFileWriteTest, Windows1252BytesThatWouldReadAsUtf8MakeAUtf8File)
{
    // E9 followed by a carriage return is not valid UTF-8, so the comment line alone makes the
    // file read as Windows-1252. Without it, C3 87 would be read as the single character "Ç" and
    // the file as UTF-8.
    sftest::WriteBytes(mPath, kOptions + "# caf\xE9\r\nBegin_Message\r\nType (Text)\r\nText (n\xC3\x87)\r\nEnd_Message\r\n");
    TPath thePath(mPath);
    TStampFile theFile(thePath.Get());
    ASSERT_TRUE(theFile.Read());
    ASSERT_EQ(theFile.GetEncoding(), TStampFileEncoding::kWindows1252);
    TAlertCapture theAlerts;
    theFile.Save(false);
    EXPECT_EQ(theFile.GetEncoding(), TStampFileEncoding::kUtf8);
    EXPECT_EQ(theAlerts.Alerts().size(), 1u);
    TStampFile theReadBack(thePath.Get());
    ASSERT_TRUE(theReadBack.Read());
    TStampItem theItem;
    theReadBack.GetItem(0, theItem);
    EXPECT_STREQ(theItem.GetText().GetText(), "nÃ‡");
}

// A rewrite goes to a file beside the stamp file that takes its place only when
// whole: a write failing at any point leaves the old file byte for byte, says which
// file could not be written, and leaves nothing beside it.
TEST_F(StampFileWriteTest, AWriteFailingMidwayLeavesTheOldFile)
{
    struct TCase {
        uint64_t mAfterBytes;
        int mErrno;
        ASErrorCode mCode;
    };
    // A limit of 0 fails at the start. A limit of 150 falls within the options section, which
    // takes 281 bytes with default margins, so part of the new content has been produced by then.
    // The two errno values check that the cause reaches the message: a full disk and a general I/O
    // error read differently.
    for (const TCase& theCase : {TCase{0, ENOSPC, kErrDiskFull}, TCase{150, ENOSPC, kErrDiskFull}, TCase{150, EIO, kErrFileIO}}) {
        SCOPED_TRACE(theCase.mAfterBytes);
        SCOPED_TRACE(theCase.mErrno);
        sftest::WriteBytes(mPath, "Begin_Message\r\nName (kept)\r\nText (the old item)\r\nEnd_Message\r\n");
        const std::string theBefore = ReadFileBytes(mPath);
        TPath thePath(mPath);
        TStampFile theFile(thePath.Get());
        ASSERT_TRUE(theFile.Read());
        for (int i = 0; i < 3; ++i)
            theFile.AddItem(TStampItem());
        TAlertCapture theAlerts;
        // The fault stays in force for later saves until it is reset, so it is cleared straight
        // after the one save. Keep any ASSERT out from between the two calls: it would leave the
        // test with the fault still set.
        orvhost::SetSaveFaultForTesting(orvhost::TSaveFault{theCase.mAfterBytes, theCase.mErrno});
        theFile.Save(false);
        orvhost::SetSaveFaultForTesting(std::nullopt);
        EXPECT_EQ(ReadFileBytes(mPath), theBefore);
        ASSERT_EQ(theAlerts.Alerts().size(), 1u);
        EXPECT_EQ(theAlerts.Alerts()[0].mText, mPath + " could not be written completely: " + HostErrorText(theCase.mCode));
        // Counts the directory entries: only items.txt may remain, so the partly written file must
        // have been removed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mDir.Path()), std::filesystem::directory_iterator()), 1);
        // The same save without the fault writes the items.
        theFile.Save(false);
        TStampFile theReadBack(thePath.Get());
        ASSERT_TRUE(theReadBack.Read());
        // One item read plus three added. The failed save left the list in memory intact, so the
        // user can simply save again.
        EXPECT_EQ(theReadBack.GetNumItems(), 4);
    }
}

// The rewritten file keeps the old one's mode, and a symbolic link to it stays a
// link to the rewritten file.
TEST_F(StampFileWriteTest, ARewriteKeepsTheModeAndTheLink)
{
    const std::string theReal = mDir.File("real.txt");
    sftest::WriteBytes(theReal, "Begin_Message\r\nName (a)\r\nEnd_Message\r\n");
    // A mode a new file would not get under the common umask 022, which gives 0644, so the check
    // below passes only if the mode was carried over.
    ASSERT_EQ(chmod(theReal.c_str(), 0640), 0);
    ASSERT_EQ(symlink(theReal.c_str(), mPath.c_str()), 0);
    TPath thePath(mPath);
    TStampFile theFile(thePath.Get());
    ASSERT_TRUE(theFile.Read());
    theFile.AddItem(TStampItem());
    theFile.Save(false);
    struct stat theInfo;
    // lstat looks at the link itself, where stat would follow it. Had the new file been put in
    // place under the link's name, this would find a regular file and real.txt would still hold
    // the old item.
    ASSERT_EQ(lstat(mPath.c_str(), &theInfo), 0);
    EXPECT_TRUE(S_ISLNK(theInfo.st_mode));
    ASSERT_EQ(stat(theReal.c_str(), &theInfo), 0);
    // The mask drops the file type bits, leaving the permissions with the set-id and sticky bits.
    EXPECT_EQ(theInfo.st_mode & 07777, 0640u);
    TStampFile theReadBack(thePath.Get());
    ASSERT_TRUE(theReadBack.Read());
    EXPECT_EQ(theReadBack.GetNumItems(), 2);
}
