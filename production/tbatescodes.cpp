// Resolving the Bates codes of a stamp text for a production (tbatescodes.h).
#include "production/tbatescodes.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the Bates code starting behind a "%" at inText[inAt], or 0.
size_t BatesCodeLength(const std::string& inText, size_t inAt)
{
    // inAt is the position behind the "%", and the length leaves the "%" out: for "%12.6J" with
    // inAt 1 the result is 5.
    size_t i = inAt;
    const size_t theDigitsStart = i;
    while (i < inText.size() && IsDigit(inText[i])) ++i;
    // The dot counts only between digits. In "%.6J" and "%5.J" the scan stops at the dot, finds no
    // "J" there and returns 0.
    if (i > theDigitsStart && i + 1 < inText.size() && inText[i] == '.' && IsDigit(inText[i + 1])) {
        ++i;
        while (i < inText.size() && IsDigit(inText[i])) ++i;
    }
    return i < inText.size() && inText[i] == 'J' ? i + 1 - inAt : 0;
}

template <typename TOnCode>
std::string Walk(const std::string& inText, TOnCode inOnCode)
{
    std::string theOut;
    for (size_t i = 0; i < inText.size(); ++i) {
        if (inText[i] != '%') {
            theOut += inText[i];
            continue;
        }
        // Both signs of a pair are passed over at once, so the second one in "%%J" cannot start a
        // code.
        if (i + 1 < inText.size() && inText[i + 1] == '%') {
            theOut += "%%";
            ++i;
            continue;
        }
        const size_t theLength = BatesCodeLength(inText, i + 1);
        if (theLength == 0) {
            theOut += '%';
            continue;
        }
        theOut += inOnCode();
        // Skips the code's length; the loop's own step accounts for the "%".
        i += theLength;
    }
    return theOut;
}

}  // namespace

std::string ResolveBatesCodes(const std::string& inText, const std::string& inPrefix, int inDigits,
                              int64_t inNumberOfStartPage)
{
    std::string theCode;
    // Percent signs of the prefix are doubled to stay literal: prefix "A%", 6 digits and number 41
    // give "A%%%41.6J".
    for (char c : inPrefix) theCode += c == '%' ? std::string("%%") : std::string(1, c);
    theCode += "%" + std::to_string(inNumberOfStartPage) + "." + std::to_string(inDigits) + "J";
    return Walk(inText, [&] { return theCode; });
}

bool HasBatesCode(const std::string& inText)
{
    bool theFound = false;
    // Run for the callback alone; the text Walk builds is dropped.
    Walk(inText, [&] {
        theFound = true;
        return std::string();
    });
    return theFound;
}
