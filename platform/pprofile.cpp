/*
 * Looks up named strings by section and key. A value set by the program comes first, then, for the
 * keys in the built-in table, an environment variable or a fixed text, and last the caller's
 * default. Names are folded before each lookup or change, so both functions meet on the same map
 * entry. One mutex guards that map; the environment is read after it is released.
 */
#include "platform/pprofile.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

std::mutex gProfileMutex;

// Sections and keys compare without regard to case, as the system's do.
std::string Folded(const char* inText)
{
    std::string theFolded = inText == nullptr ? "" : inText;
    for (char& theChar : theFolded) {
        if (theChar >= 'A' && theChar <= 'Z')
            theChar = static_cast<char>(theChar - 'A' + 'a');
    }
    return theFolded;
}

// Built on first use, so a call made during static initialization finds a ready map. Callers hold
// gProfileMutex for as long as they use the reference.
std::map<std::pair<std::string, std::string>, std::string>& SetValues()
{
    static std::map<std::pair<std::string, std::string>, std::string> sValues;
    return sValues;
}

// The regional values the system has of its own: the environment variable that
// can set each, and the answer without it.
struct TSystemValue {
    const char* mKey;
    const char* mEnvironmentName;
    const char* mValue;
};
// Keys stand in lower case because SystemValueFor compares them exactly with an already folded
// key.
const TSystemValue kIntlValues[] = {
    {"slanguage", "ORVELLE_LANGUAGE", "enu"},
    {"scountry", "ORVELLE_COUNTRY", "United States"},
};

const TSystemValue* SystemValueFor(const std::string& inSection, const std::string& inKey)
{
    if (inSection != "intl")
        return nullptr;
    for (const TSystemValue& theValue : kIntlValues) {
        if (inKey == theValue.mKey)
            return &theValue;
    }
    return nullptr;
}

}  // namespace

size_t PProfileGetString(const char* inSection, const char* inKey, const char* inDefault, char* outBuffer,
                         size_t inSize)
{
    if (outBuffer == nullptr || inSize == 0)
        return 0;
    const std::string theSection = Folded(inSection);
    const std::string theKey = Folded(inKey);
    std::string theValue = inDefault == nullptr ? "" : inDefault;
    // Tells a value set to the empty string, which is an answer, from no value at all.
    bool theFound = false;
    {
        std::lock_guard<std::mutex> theLock(gProfileMutex);
        auto theSet = SetValues().find({theSection, theKey});
        if (theSet != SetValues().end()) {
            theValue = theSet->second;
            theFound = true;
        }
    }
    if (!theFound) {
        if (const TSystemValue* theSystem = SystemValueFor(theSection, theKey)) {
            const char* theEnvironment = std::getenv(theSystem->mEnvironmentName);
            // A variable that is set but empty counts as absent. Either way inDefault is replaced
            // here.
            theValue = (theEnvironment != nullptr && theEnvironment[0] != '\0') ? theEnvironment : theSystem->mValue;
        }
    }
    // inSize is at least 1 here, so the subtraction cannot wrap. With inSize 7, "United States"
    // gives "United" and the answer 6.
    size_t theCount = theValue.size() < inSize - 1 ? theValue.size() : inSize - 1;
    std::memcpy(outBuffer, theValue.data(), theCount);
    outBuffer[theCount] = '\0';
    return theCount;
}

void PProfileSetString(const char* inSection, const char* inKey, const char* inValue)
{
    std::lock_guard<std::mutex> theLock(gProfileMutex);
    auto theName = std::make_pair(Folded(inSection), Folded(inKey));
    if (inValue == nullptr)
        SetValues().erase(theName);
    else
        SetValues()[theName] = inValue;
}
