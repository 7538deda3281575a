// The process locale from the regional settings of the system profile.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pprofile.h"
#include "stamp/plugin/tlocale.h"

namespace {

// The profile settings and the C locale belong to the whole process, so they are put back after
// every test.
class LocaleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The first test below reads the default settings without setting any, so a language or
        // country left behind would make it depend on the test order.
        PProfileSetString("intl", "sLanguage", nullptr);
        PProfileSetString("intl", "sCountry", nullptr);
        std::setlocale(LC_ALL, "C");
    }
};

// Finds out by trying to switch, then goes back to the locale that was active.
bool LocaleExists(const char* inName)
{
    // Copied into a string, because a later setlocale call may overwrite the buffer it returned.
    const std::string theSaved = std::setlocale(LC_ALL, nullptr);
    const bool theExists = std::setlocale(LC_ALL, inName) != nullptr;
    std::setlocale(LC_ALL, theSaved.c_str());
    return theExists;
}

}  // namespace

TEST_F(LocaleTest, TheRegionalNameJoinsLanguageAndCountry)
{
    EXPECT_STREQ(RegionalLocaleName().GetText(), "enu_United States");
    PProfileSetString("intl", "sLanguage", "deu");
    PProfileSetString("intl", "sCountry", "Germany");
    EXPECT_STREQ(RegionalLocaleName().GetText(), "deu_Germany");
}

TEST_F(LocaleTest, OverlongSettingsStayWithin255Characters)
{
    // The full name would have 300 + 1 + 300 = 601 characters. The language is cut to 253, which
    // leaves room for the underscore and one character of the country: 253 + 1 + 1 = 255.
    PProfileSetString("intl", "sLanguage", std::string(300, 'l').c_str());
    PProfileSetString("intl", "sCountry", std::string(300, 'c').c_str());
    const std::string theName = RegionalLocaleName().GetText();
    EXPECT_EQ(theName.size(), 255u);
    EXPECT_EQ(theName.substr(0, 254), std::string(253, 'l') + "_");
    EXPECT_EQ(theName.back(), 'c');
}

struct TCandidateCase {
    const char* mRegional;
    std::vector<std::string> mCandidates;
};
void PrintTo(const TCandidateCase& inCase, std::ostream* outStream) { *outStream << '"' << inCase.mRegional << '"'; }

class LocaleCandidateTest : public ::testing::TestWithParam<TCandidateCase> {};

TEST_P(LocaleCandidateTest, MapsToNamesTheCLibraryKnows)
{
    // Compares whole lists, so the order in which the names are to be tried counts too.
    EXPECT_EQ(LocaleCandidates(GetParam().mRegional), GetParam().mCandidates);
}

// Case is ignored, as "DEU_germany" shows. An unknown country falls back to the usual one of its
// language, so "fra_Atlantis" gives fr_FR; an unknown language leaves just the two C names.
INSTANTIATE_TEST_SUITE_P(
    Names, LocaleCandidateTest,
    ::testing::Values(
        TCandidateCase{"enu_United States", {"en_US.UTF-8", "C.UTF-8", "C"}},
        TCandidateCase{"eng_United Kingdom", {"en_GB.UTF-8", "C.UTF-8", "C"}},
        TCandidateCase{"enu_Canada", {"en_CA.UTF-8", "en_US.UTF-8", "C.UTF-8", "C"}},
        TCandidateCase{"deu_Germany", {"de_DE.UTF-8", "C.UTF-8", "C"}},
        TCandidateCase{"DEU_germany", {"de_DE.UTF-8", "C.UTF-8", "C"}},
        TCandidateCase{"fra_Atlantis", {"fr_FR.UTF-8", "C.UTF-8", "C"}},
        TCandidateCase{"pt_BR", {"pt_BR.UTF-8", "C.UTF-8", "C"}},
        TCandidateCase{"xyz_Nowhere", {"C.UTF-8", "C"}},
        TCandidateCase{"", {"C.UTF-8", "C"}}));

TEST_F(LocaleTest, TheUsualSettingsGiveUnitedStatesEnglish)
{
    if (!LocaleExists("en_US.UTF-8"))
        GTEST_SKIP() << "en_US.UTF-8 is not generated on this machine (scripts/setup makes it)";
    EXPECT_EQ(SetProcessLocale(), "en_US.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "en_US.UTF-8");
    // 9 December 1999: tm_year counts from 1900 and tm_mon from 0. The weekday is set by hand
    // because strftime does not work it out.
    std::tm theDay{};
    theDay.tm_year = 99;
    theDay.tm_mon = 11;
    theDay.tm_mday = 9;
    theDay.tm_wday = 4;
    char theText[64];
    std::strftime(theText, sizeof(theText), "%A %x", &theDay);
    EXPECT_STREQ(theText, "Thursday 12/09/1999");
}

TEST_F(LocaleTest, AnUnknownRegionFallsBackAndNumbersKeepTheFullStop)
{
    PProfileSetString("intl", "sLanguage", "xyz");
    PProfileSetString("intl", "sCountry", "Nowhere");
    const std::string theChosen = SetProcessLocale();
    // Either name will do, because C.UTF-8 is not installed on every system.
    EXPECT_TRUE(theChosen == "C.UTF-8" || theChosen == "C") << theChosen;
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST_F(LocaleTest, GermanSettingsGiveGermanDatesButNumbersKeepTheFullStop)
{
    if (!LocaleExists("de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine (scripts/setup makes it)";
    PProfileSetString("intl", "sLanguage", "deu");
    PProfileSetString("intl", "sCountry", "Germany");
    EXPECT_EQ(SetProcessLocale(), "de_DE.UTF-8");
    // The weekday can stay 0 here, as %B reads nothing but the month.
    std::tm theDay{};
    theDay.tm_year = 99;
    theDay.tm_mon = 11;
    theDay.tm_mday = 9;
    char theText[64];
    std::strftime(theText, sizeof(theText), "%B", &theDay);
    EXPECT_STREQ(theText, "Dezember");
    // Numbers written into page content must never get a decimal comma.
    char theNumber[32];
    // printf takes its decimal sign from LC_NUMERIC. With the German one this would give
    // "1,500000", which PDF does not read as a number.
    std::snprintf(theNumber, sizeof(theNumber), "%f", 1.5);
    EXPECT_STREQ(theNumber, "1.500000");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}
