/*
 * Picks the C locale for the whole process. SetProcessLocale joins the profile's language and
 * country into one text, LocaleCandidates splits that text again at its first underscore and looks
 * both halves up in the tables below, and the resulting names are offered to setlocale until one
 * is accepted. Unknown halves drop out rather than fail, and the list closes with plain C names,
 * so there is always something left to try. The helpers compare and convert ASCII letters only, so
 * their results do not depend on the locale being changed.
 */
#include "stamp/plugin/tlocale.h"

#include <clocale>
#include <cstring>
#include <ctime>

#include "platform/pprofile.h"

namespace {

// The country here is a second choice: it makes its own candidate after the one built from the
// profile's country.
struct TLanguageEntry {
    const char* mAbbreviation;  // the regional settings' three letters
    const char* mLanguage;      // the C library's language
    const char* mCountry;       // its usual country, when the country name is unknown
};

// The common regional languages.
const TLanguageEntry kLanguages[] = {
    {"enu", "en", "US"}, {"eng", "en", "GB"}, {"ena", "en", "AU"}, {"enc", "en", "CA"}, {"enz", "en", "NZ"},
    {"eni", "en", "IE"}, {"deu", "de", "DE"}, {"dea", "de", "AT"}, {"des", "de", "CH"}, {"fra", "fr", "FR"},
    {"frb", "fr", "BE"}, {"frc", "fr", "CA"}, {"frs", "fr", "CH"}, {"esp", "es", "ES"}, {"esm", "es", "MX"},
    {"esn", "es", "ES"}, {"ita", "it", "IT"}, {"its", "it", "CH"}, {"nld", "nl", "NL"}, {"nlb", "nl", "BE"},
    {"sve", "sv", "SE"}, {"dan", "da", "DK"}, {"nor", "nb", "NO"}, {"non", "nn", "NO"}, {"fin", "fi", "FI"},
    {"ptg", "pt", "PT"}, {"ptb", "pt", "BR"}, {"jpn", "ja", "JP"}, {"kor", "ko", "KR"}, {"chs", "zh", "CN"},
    {"cht", "zh", "TW"}, {"plk", "pl", "PL"}, {"csy", "cs", "CZ"}, {"hun", "hu", "HU"}, {"rus", "ru", "RU"},
    {"trk", "tr", "TR"}, {"ell", "el", "GR"}, {"isl", "is", "IS"},
};

// Maps the country name as the profile spells it to the two capital letters used in a locale name.
struct TCountryEntry {
    const char* mName;
    const char* mCode;
};

const TCountryEntry kCountries[] = {
    {"United States", "US"}, {"United Kingdom", "GB"}, {"Canada", "CA"},      {"Australia", "AU"},
    {"New Zealand", "NZ"},   {"Ireland", "IE"},        {"Germany", "DE"},     {"Austria", "AT"},
    {"Switzerland", "CH"},   {"France", "FR"},         {"Belgium", "BE"},     {"Spain", "ES"},
    {"Mexico", "MX"},        {"Italy", "IT"},          {"Netherlands", "NL"}, {"Sweden", "SE"},
    {"Denmark", "DK"},       {"Norway", "NO"},         {"Finland", "FI"},     {"Portugal", "PT"},
    {"Brazil", "BR"},        {"Japan", "JP"},          {"Korea", "KR"},       {"China", "CN"},
    {"Taiwan", "TW"},        {"Poland", "PL"},         {"Czech Republic", "CZ"}, {"Hungary", "HU"},
    {"Russia", "RU"},        {"Turkey", "TR"},         {"Greece", "GR"},      {"Iceland", "IS"},
};

// Whole-string comparison that ignores ASCII case; "DEU" equals "deu", but a mere prefix does not
// match.
bool SameNoCase(const char* inA, const char* inB)
{
    for (; *inA != '\0' && *inB != '\0'; ++inA, ++inB) {
        char a = *inA, b = *inB;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    // The loop stops at the shorter text's end, so both must have ended here: "Korea" against
    // "Korean" gets this far and is still unequal.
    return *inA == '\0' && *inB == '\0';
}

// Recognises codes that need no table. The length must match exactly, so an empty text fails for a
// count of 2.
bool IsLetters(const std::string& inText, size_t inCount)
{
    if (inText.size() != inCount)
        return false;
    for (char theChar : inText) {
        if (!((theChar >= 'a' && theChar <= 'z') || (theChar >= 'A' && theChar <= 'Z')))
            return false;
    }
    return true;
}

std::string Lower(std::string inText)
{
    for (char& theChar : inText)
        if (theChar >= 'A' && theChar <= 'Z')
            theChar = static_cast<char>(theChar - 'A' + 'a');
    return inText;
}

std::string Upper(std::string inText)
{
    for (char& theChar : inText)
        if (theChar >= 'a' && theChar <= 'z')
            theChar = static_cast<char>(theChar - 'a' + 'A');
    return inText;
}

// Keeps the first occurrence, so the order of preference survives when two routes lead to the same
// name.
void AddOnce(std::vector<std::string>& ioList, const std::string& inName)
{
    for (const std::string& theName : ioList)
        if (theName == inName)
            return;
    ioList.push_back(inName);
}

}  // namespace

TString RegionalLocaleName()
{
    // Two bytes smaller than theName, which leaves room for the underscore and the terminator
    // after the longest language text.
    char theLanguage[254];
    PProfileGetString("intl", "sLanguage", "enu", theLanguage, sizeof(theLanguage));
    char theCountry[256];
    PProfileGetString("intl", "sCountry", "United States", theCountry, sizeof(theCountry));
    char theName[256];
    size_t theLength = std::strlen(theLanguage);
    std::memcpy(theName, theLanguage, theLength);
    theName[theLength++] = '_';
    // One byte is held back for the terminator. "enu_" leaves 251 characters for the country; a
    // language of 253 characters leaves 1, so the subtraction cannot wrap below zero. A longer
    // country name is cut, not refused.
    size_t theRoom = sizeof(theName) - 1 - theLength;
    size_t theCountryLength = std::strlen(theCountry);
    if (theCountryLength > theRoom)
        theCountryLength = theRoom;
    std::memcpy(theName + theLength, theCountry, theCountryLength);
    theName[theLength + theCountryLength] = '\0';
    return TString(theName);
}

std::vector<std::string> LocaleCandidates(const char* inRegionalName)
{
    std::vector<std::string> theCandidates;
    // A null name is treated as an empty one, which yields just the two C fallbacks.
    const std::string theName = inRegionalName == nullptr ? "" : inRegionalName;
    const size_t theSeparator = theName.find('_');
    // Without an underscore find gives npos, and substr then takes the whole text as the language,
    // leaving the country empty.
    const std::string theAbbreviation = theName.substr(0, theSeparator);
    const std::string theCountryName = theSeparator == std::string::npos ? "" : theName.substr(theSeparator + 1);

    // The language: a known abbreviation, or already the C library's two letters.
    std::string theLanguage;
    std::string theUsualCountry;
    for (const TLanguageEntry& theEntry : kLanguages) {
        if (SameNoCase(theEntry.mAbbreviation, theAbbreviation.c_str())) {
            theLanguage = theEntry.mLanguage;
            theUsualCountry = theEntry.mCountry;
            break;
        }
    }
    // Lets a name such as "en_us" through: no table holds "en" or "us", but two letters are taken
    // as codes and give "en_US.UTF-8". No usual country is known on this path.
    if (theLanguage.empty() && IsLetters(theAbbreviation, 2))
        theLanguage = Lower(theAbbreviation);

    // The country: a known name, or already two letters.
    std::string theCountry;
    for (const TCountryEntry& theEntry : kCountries) {
        if (SameNoCase(theEntry.mName, theCountryName.c_str())) {
            theCountry = theEntry.mCode;
            break;
        }
    }
    if (theCountry.empty() && IsLetters(theCountryName, 2))
        theCountry = Upper(theCountryName);

    if (!theLanguage.empty()) {
        // "deu_Austria" gives "de_AT.UTF-8" and then "de_DE.UTF-8"; "deu_Germany" gives
        // "de_DE.UTF-8" once, because both countries agree. A country without a known language
        // adds nothing.
        if (!theCountry.empty())
            AddOnce(theCandidates, theLanguage + "_" + theCountry + ".UTF-8");
        if (!theUsualCountry.empty())
            AddOnce(theCandidates, theLanguage + "_" + theUsualCountry + ".UTF-8");
    }
    AddOnce(theCandidates, "C.UTF-8");
    // Must stay last: every C library accepts "C", so no name after it would be reached.
    AddOnce(theCandidates, "C");
    return theCandidates;
}

std::string SetProcessLocale()
{
    std::string theChosen = "C";
    const TString theRegionalName = RegionalLocaleName();
    for (const std::string& theCandidate : LocaleCandidates(theRegionalName.GetText())) {
        // A null answer means that the system lacks this locale and has changed nothing, so the
        // next candidate can be tried.
        if (std::setlocale(LC_ALL, theCandidate.c_str()) != nullptr) {
            theChosen = theCandidate;
            break;
        }
    }
    // Has to follow the loop, since setting LC_ALL also sets the numeric category and would undo
    // this. The returned name therefore describes the other categories, not this one.
    std::setlocale(LC_NUMERIC, "C");
    tzset();
    return theChosen;
}
