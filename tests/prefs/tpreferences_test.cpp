// The preference keys: every setting's default on first use, the range rules a
// stored value meets on its way into the default stamp item, the custom colours'
// byte masks, and saving only when a value differs.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tpreferences.h"
#include "stamp/plugin/tprefsfile.h"
#include "stamp/tsettings.h"
#include "stamp/tstampitem.h"
#include "tests/prefs/prefstesthelp.h"

using namespace orvtest;
using namespace prefstest;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values unlike any default, so a test can tell a setting that was loaded from one that
        // was left alone.
        DefaultDirectory().Assign("/somewhere/");
        FontDirectory().Assign("/fonts");
        for (uint32_t& theColor : gCustomColors)
            theColor = 0x00ABCDEF;
    }
    void TearDown() override
    {
        // The directories and the custom colours are global, so they are emptied for the next
        // test.
        DefaultDirectory().Assign("");
        FontDirectory().Assign("");
        for (uint32_t& theColor : gCustomColors)
            theColor = 0;
    }

    // An item whose every stored setting differs from the defaults.
    static void MakeUnusual(TStampItem& ioItem)
    {
        // The grey level and the RGB values are both set, although the colour space selects one of
        // them, because both are stored.
        ioItem.SetText(TString("Draft"));
        ioItem.SetFont(TString("Courier"));
        ioItem.SetTextMode(2);
        ioItem.SetSize(40);
        ioItem.SetGrayColorSpace(false);
        ioItem.SetGray(60);
        ioItem.SetRGB(10, 20, 30);
        ioItem.SetType(kStampTypeImage);
        ioItem.SetPosition(3);
        ioItem.SetJustification(2);
        ioItem.SetUnderlay(0);
        ioItem.SetStartPage(4);
        ioItem.SetEndPage(9);
    }

    // Declared before mAlerts, so the host is started before the capture begins and the capture
    // ends before the fixture puts things back.
    TPrefsFixture mFixture;
    TAlertCapture mAlerts;
};

}  // namespace

TEST_F(PreferencesTest, ANewDocumentGivesEverySettingItsDefault)
{
    TStampItem theItem;
    // Starting from an item with unusual values proves that loading sets every default itself and
    // does not rely on a fresh item.
    MakeUnusual(theItem);
    LoadPreferences(theItem);
    EXPECT_TRUE(mAlerts.Alerts().empty());
    EXPECT_STREQ(theItem.GetText().GetText(), "");
    EXPECT_STREQ(theItem.GetFont().GetText(), "Helvetica Bold");
    EXPECT_STREQ(theItem.GetBaseFont().GetText(), "Helvetica-Bold");
    EXPECT_EQ(theItem.GetSize(), 12);
    EXPECT_EQ(theItem.GetTextMode(), 0);
    EXPECT_STREQ(theItem.GetColorSpace().GetText(), "DeviceGray");
    EXPECT_EQ(theItem.GetGray(), 0);
    EXPECT_EQ(theItem.GetRed(), 0);
    EXPECT_EQ(theItem.GetGreen(), 0);
    EXPECT_EQ(theItem.GetBlue(), 0);
    EXPECT_EQ(theItem.GetType(), kStampTypeText);
    EXPECT_EQ(theItem.GetPosition(), 0);
    EXPECT_EQ(theItem.GetJustification(), 0);
    EXPECT_EQ(theItem.GetUnderlay(), 1);
    EXPECT_EQ(theItem.GetStartPage(), 0);
    EXPECT_EQ(theItem.GetEndPage(), -1);
    EXPECT_STREQ(DefaultDirectory().GetText(), "");
    EXPECT_STREQ(FontDirectory().GetText(), ".");
    for (uint32_t theColor : gCustomColors)
        EXPECT_EQ(theColor, 0u);
    // Reading changed nothing, so the new document was saved once, at its creation.
    EXPECT_EQ(DecodedPageContents(mFixture.PrefsPath(), 0).rfind("BT /PrefsFont 12 Tf", 0), 0u);
}

TEST_F(PreferencesTest, SavedSettingsComeBack)
{
    TStampItem theSaved;
    MakeUnusual(theSaved);
    gCustomColors[3] = 0x00123456;
    SavePreferencesFrom(theSaved);

    // Cleared between saving and loading, so the values checked below have to come out of the
    // file.
    DefaultDirectory().Assign("");
    FontDirectory().Assign("");
    gCustomColors[3] = 0;
    TStampItem theLoaded;
    LoadPreferences(theLoaded);
    EXPECT_STREQ(theLoaded.GetText().GetText(), "Draft");
    EXPECT_STREQ(theLoaded.GetFont().GetText(), "Courier");
    EXPECT_EQ(theLoaded.GetTextMode(), 2);
    EXPECT_EQ(theLoaded.GetSize(), 40);
    EXPECT_STREQ(theLoaded.GetColorSpace().GetText(), "DeviceRGB");
    EXPECT_EQ(theLoaded.GetGray(), 60);
    EXPECT_EQ(theLoaded.GetRed(), 10);
    EXPECT_EQ(theLoaded.GetGreen(), 20);
    EXPECT_EQ(theLoaded.GetBlue(), 30);
    EXPECT_EQ(theLoaded.GetType(), kStampTypeImage);
    EXPECT_EQ(theLoaded.GetPosition(), 3);
    EXPECT_EQ(theLoaded.GetJustification(), 2);
    EXPECT_EQ(theLoaded.GetUnderlay(), 0);
    EXPECT_EQ(theLoaded.GetStartPage(), 4);
    EXPECT_EQ(theLoaded.GetEndPage(), 9);
    EXPECT_STREQ(DefaultDirectory().GetText(), "/somewhere/");
    EXPECT_STREQ(FontDirectory().GetText(), "/fonts");
    EXPECT_EQ(gCustomColors[3], 0x00123456u);
    // Not changed by this test: it is the colour from SetUp, stored and loaded along with the
    // others.
    EXPECT_EQ(gCustomColors[4], 0x00ABCDEFu);
    EXPECT_TRUE(mAlerts.Alerts().empty());
}

TEST_F(PreferencesTest, SavingWithoutAChangeLeavesTheFileAsItWas)
{
    TStampItem theItem;
    LoadPreferences(theItem);
    SavePreferencesFrom(theItem);  // the first save stores every key
    const std::string theBytes = ReadFileBytes(mFixture.PrefsPath());
    const TFileStamp theStamp = StampOf(mFixture.PrefsPath());

    // A second item filled from the file holds the same values, so saving it finds no difference
    // and must not write.
    TStampItem theAgain;
    LoadPreferences(theAgain);
    SavePreferencesFrom(theAgain);
    EXPECT_EQ(ReadFileBytes(mFixture.PrefsPath()), theBytes);
    // Equal bytes alone would not show this, since writing the same content again would leave them
    // equal.
    EXPECT_EQ(StampOf(mFixture.PrefsPath()), theStamp);

    // One changed colour byte is a change.
    gCustomColors[15] ^= 0x00010000;
    // Loading the new document had set every custom colour to 0, so the XOR turns the blue byte of
    // colour 15 from 0 to 1.
    SavePreferencesFrom(theAgain);
    EXPECT_NE(StampOf(mFixture.PrefsPath()), theStamp);
}

TEST_F(PreferencesTest, TheFramesItemIsWhatSavePreferencesWrites)
{
    // SavePreferences reads its item through this global. The old pointer is put back before
    // theItem goes out of scope, as the global would otherwise point at a dead object.
    TStampItem* theSaved = gDefaultStampItem;
    TStampItem theItem;
    theItem.SetText(TString("from the frame"));
    gDefaultStampItem = &theItem;
    SavePreferences();
    gDefaultStampItem = theSaved;
    TStampItem theLoaded;
    LoadPreferences(theLoaded);
    EXPECT_STREQ(theLoaded.GetText().GetText(), "from the frame");
}

// The entries to store, and how to read the one setting they affect. The lambdas capture nothing,
// so they convert to the plain function pointer mRead.
struct TStoredCase {
    const char* mLabel;
    const char* mEntries;
    int32_t (*mRead)(const TStampItem&);
    int32_t mExpected;
};
void PrintTo(const TStoredCase& inCase, std::ostream* outStream) { *outStream << inCase.mLabel; }

class PreferencesStoredTest : public PreferencesTest, public ::testing::WithParamInterface<TStoredCase> {};

TEST_P(PreferencesStoredTest, AStoredValueMeetsTheItemsRangeRule)
{
    // Each file holds a single entry. The other keys are absent and take their defaults, which
    // must not raise an alert either.
    WritePdfWithInfo(mFixture.PrefsPath(), GetParam().mEntries);
    TStampItem theItem;
    LoadPreferences(theItem);
    EXPECT_EQ(GetParam().mRead(theItem), GetParam().mExpected);
    EXPECT_TRUE(mAlerts.Alerts().empty());
}

// Some settings are clamped and others fall back. Grey 150 becomes 100 and start page -9 becomes
// -1, whereas size 999999999 goes back to the default 12, not to the largest accepted size, 14400.
// Red 65537 gives 0; had it been masked to its low byte it would give 1. A value of another type
// counts as absent: the number 0 for the underlay is no boolean, so the default 1 holds.
INSTANTIATE_TEST_SUITE_P(
    Values, PreferencesStoredTest,
    ::testing::Values(
        TStoredCase{"SizeZero", "/DefaultSize 0", [](const TStampItem& i) { return i.GetSize(); }, 12},
        TStoredCase{"SizeNegative", "/DefaultSize -5", [](const TStampItem& i) { return i.GetSize(); }, 12},
        TStoredCase{"SizeText", "/DefaultSize (30)", [](const TStampItem& i) { return i.GetSize(); }, 12},
        TStoredCase{"SizeNull", "/DefaultSize null", [](const TStampItem& i) { return i.GetSize(); }, 12},
        TStoredCase{"GrayTooHigh", "/DefaultColor 150", [](const TStampItem& i) { return i.GetGray(); }, 100},
        TStoredCase{"GrayBelowZero", "/DefaultColor -3", [](const TStampItem& i) { return i.GetGray(); }, 0},
        TStoredCase{"PositionOutside", "/DefaultPosition 7", [](const TStampItem& i) { return i.GetPosition(); }, 0},
        TStoredCase{"PositionDiagonal", "/DefaultPosition 2", [](const TStampItem& i) { return i.GetPosition(); }, 2},
        TStoredCase{"JustificationOutside", "/DefaultJustification 3",
                    [](const TStampItem& i) { return i.GetJustification(); }, 0},
        TStoredCase{"StartPageNegative", "/DefaultStartPage -9",
                    [](const TStampItem& i) { return i.GetStartPage(); }, -1},
        TStoredCase{"EndPageNull", "/DefaultEndPage null", [](const TStampItem& i) { return i.GetEndPage(); }, -1},
        TStoredCase{"UnderlayNumber", "/DefaultUnderlay 0", [](const TStampItem& i) { return int32_t(i.GetUnderlay()); },
                    1},
        TStoredCase{"UnderlayOff", "/DefaultUnderlay false",
                    [](const TStampItem& i) { return int32_t(i.GetUnderlay()); }, 0},
        TStoredCase{"RgbColourSpace", "/DefaultColorSpace false",
                    [](const TStampItem& i) { return int32_t(i.IsGrayColorSpace()); }, 0},
        TStoredCase{"ColourSpaceNull", "/DefaultColorSpace null",
                    [](const TStampItem& i) { return int32_t(i.IsGrayColorSpace()); }, 1},
        TStoredCase{"RedOutsideItsRange", "/DefaultRed 65537", [](const TStampItem& i) { return int32_t(i.GetRed()); },
                    0},
        TStoredCase{"GreenInRange", "/DefaultGreen 255", [](const TStampItem& i) { return int32_t(i.GetGreen()); },
                    255},
        TStoredCase{"BlueNegative", "/DefaultBlue -1", [](const TStampItem& i) { return int32_t(i.GetBlue()); }, 0},
        TStoredCase{"ItemTypeUnknown", "/DefaultItemType 99", [](const TStampItem& i) { return i.GetType(); }, 0},
        TStoredCase{"ItemTypeUnused", "/DefaultItemType 2", [](const TStampItem& i) { return i.GetType(); }, 0},
        TStoredCase{"ItemTypeImage", "/DefaultItemType 1", [](const TStampItem& i) { return i.GetType(); }, 1},
        TStoredCase{"TextModeOutside", "/DefaultTextMode 99", [](const TStampItem& i) { return i.GetTextMode(); }, 0},
        TStoredCase{"TextModeLowest", "/DefaultTextMode -2147483648",
                    [](const TStampItem& i) { return i.GetTextMode(); }, 0},
        TStoredCase{"TextModeClip", "/DefaultTextMode 7", [](const TStampItem& i) { return i.GetTextMode(); }, 7},
        TStoredCase{"SizeBeyondAnyPage", "/DefaultSize 999999999", [](const TStampItem& i) { return i.GetSize(); },
                    12},
        TStoredCase{"SizeLargest", "/DefaultSize 14400", [](const TStampItem& i) { return i.GetSize(); }, 14400}),
    [](const ::testing::TestParamInfo<TStoredCase>& inInfo) { return std::string(inInfo.param.mLabel); });

TEST_F(PreferencesTest, TextSettingsOfAnotherTypeReadAsTheirDefaults)
{
    WritePdfWithInfo(mFixture.PrefsPath(),
                     "/DefaultMessage 42 /DefaultFont null /FontDirectory /Name /DefaultDirectory [(a)]");
    TStampItem theItem;
    // Must be gone after loading: a message of the wrong type gives the empty default and does not
    // leave the old text in place.
    theItem.SetText(TString("before"));
    LoadPreferences(theItem);
    EXPECT_STREQ(theItem.GetText().GetText(), "");
    EXPECT_STREQ(theItem.GetFont().GetText(), "Helvetica Bold");
    EXPECT_STREQ(FontDirectory().GetText(), ".");
    EXPECT_STREQ(DefaultDirectory().GetText(), "");
    EXPECT_TRUE(mAlerts.Alerts().empty());
}

TEST_F(PreferencesTest, CustomColoursTakeTheLowByteOfEachStoredComponent)
{
    WritePdfWithInfo(mFixture.PrefsPath(),
                     "/DefaultGreen3 300 /DefaultRed0 -1 /DefaultBlue15 263 /DefaultRed7 256 "
                     "/DefaultRed9 1 /DefaultGreen9 2 /DefaultBlue9 3 /DefaultGreen10 (7)");
    // Only the global colours matter here. The temporary item lives until the end of the full
    // expression, which is long enough for the call.
    LoadPreferences(*std::make_unique<TStampItem>());
    // 300 is 256 + 44, so 44 remains and lands in the green byte, bits 8 to 15.
    EXPECT_EQ(gCustomColors[3], 44u << 8);
    // The low byte of -1 is 255, and red takes the lowest eight bits.
    EXPECT_EQ(gCustomColors[0], 255u);
    // 263 is 256 + 7, and blue takes bits 16 to 23.
    EXPECT_EQ(gCustomColors[15], 7u << 16);
    EXPECT_EQ(gCustomColors[7], 0u);
    // Red 1, green 2 and blue 3 together, which shows the order of the bytes: 1 + (2 << 8) + (3 <<
    // 16).
    EXPECT_EQ(gCustomColors[9], 0x00030201u);
    // The stored value is a string, not an integer, so the component is read as 0.
    EXPECT_EQ(gCustomColors[10], 0u);
    EXPECT_EQ(gCustomColors[1], 0u);  // absent: black
}

TEST_F(PreferencesTest, CustomColoursAreSavedAsThreeBytesEach)
{
    // Split from the low end: red 0x56, green 0x34, blue 0x12.
    gCustomColors[5] = 0xFF123456;  // the top byte is not stored
    gCustomColors[12] = 0x000000FF;
    {
        // The inner scope ends the first object before the document is opened again, so the values
        // below are read through a new one.
        TPrefsFile thePrefs("Orvelle.pdf", "Orvelle32.api");
        SaveCustomColors(thePrefs);
    }
    TPrefsFile thePrefs("Orvelle.pdf", "Orvelle32.api");
    // The fallback -1 cannot be mistaken for a stored component, which lies between 0 and 255.
    EXPECT_EQ(thePrefs.GetInteger(Atom("DefaultRed5"), -1), 0x56);
    EXPECT_EQ(thePrefs.GetInteger(Atom("DefaultGreen5"), -1), 0x34);
    EXPECT_EQ(thePrefs.GetInteger(Atom("DefaultBlue5"), -1), 0x12);
    EXPECT_EQ(thePrefs.GetInteger(Atom("DefaultRed12"), -1), 0xFF);
    EXPECT_EQ(thePrefs.GetInteger(Atom("DefaultGreen12"), -1), 0);
    // Colour 0 still has the value 0x00ABCDEF from SetUp, whose blue byte is 0xAB.
    EXPECT_EQ(thePrefs.GetInteger(Atom("DefaultBlue0"), -1), 0xAB);
    EXPECT_EQ(thePrefs.GetInteger(Atom("DefaultRed16"), -1), -1);  // there are 16
}

TEST_F(PreferencesTest, EveryKeyIsWritten)
{
    TStampItem theItem;
    SavePreferencesFrom(theItem);
    TPrefsFile thePrefs("Orvelle.pdf", "Orvelle32.api");
    for (const char* theKey : {"DefaultDirectory", "FontDirectory", "DefaultMessage", "DefaultFont"}) {
        TString theText;
        // The fallback marks an absent key. An empty string is a valid stored value, so testing
        // for empty text would not do.
        thePrefs.GetString(Atom(theKey), theText, "missing");
        EXPECT_STRNE(theText.GetText(), "missing") << theKey;
    }
    // The fallback -12345 is no value of a default item, so getting it back means that the key was
    // not written.
    for (const char* theKey : {"DefaultItemType", "DefaultSize", "DefaultTextMode", "DefaultColor", "DefaultRed",
                               "DefaultBlue", "DefaultGreen", "DefaultPosition", "DefaultJustification",
                               "DefaultStartPage", "DefaultEndPage"})
        EXPECT_NE(thePrefs.GetInteger(Atom(theKey), -12345), -12345) << theKey;
    // 7 is neither true nor false, so it can come back only when no boolean is stored.
    for (const char* theKey : {"DefaultColorSpace", "DefaultUnderlay"})
        EXPECT_NE(thePrefs.GetBoolean(Atom(theKey), 7), 7) << theKey;
    // Three keys for each of the 16 colours, DefaultRed0 to DefaultBlue15, 48 in all. They are
    // separate from the unnumbered DefaultRed, DefaultGreen and DefaultBlue of the stamp item.
    for (int i = 0; i < kNumCustomColors; ++i) {
        for (const char* theBase : {"DefaultRed", "DefaultGreen", "DefaultBlue"}) {
            const std::string theKey = theBase + std::to_string(i);
            EXPECT_NE(thePrefs.GetInteger(Atom(theKey.c_str()), -12345), -12345) << theKey;
        }
    }
}
