// Reading a UI script into checked lines (uiscript.h).
#include "apps/orvelle/uiscript.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Turns the escapes of a TEXT or PATH into the characters they stand for, in one pass from left to
// right. Each escape uses up two characters, so "\\n" written with two backslashes gives a
// backslash and an "n", not a line feed. A single backslash at the very end has nothing to escape
// and is kept as it is.
std::string Unescape(const std::string& inText)
{
    std::string theText;
    for (size_t i = 0; i < inText.size(); ++i) {
        const char c = inText[i];
        if (c != '\\' || i + 1 >= inText.size()) {
            theText += c;
            continue;
        }
        const char theNext = inText[++i];
        switch (theNext) {
        case 'n':
            theText += '\n';
            break;
        case 't':
            theText += '\t';
            break;
        case 's':
            theText += ' ';
            break;
        default:  // \\, \# and anything else stand for themselves
            theText += theNext;
            break;
        }
    }
    return theText;
}

// How many words after the verb each line takes (the TEXT or PATH not counted),
// and whether a TEXT or PATH follows.
struct TVerbShape {
    const char* mVerb;
    const char* mSub;  // second word, or null
    size_t mWords;     // words after the verb (and the second word), before TEXT
    bool mText;        // a TEXT/PATH follows (may be empty for type)
};

// ParseLine searches this table for the verb and, where the entry has one, the second word. A verb
// has a second word in all its entries or in none, and the search relies on that. "answer color"
// is not here because its word count varies; ParseLine checks it separately.
const TVerbShape kShapes[] = {
    {"type", nullptr, 1, true},         {"click", nullptr, 1, false},
    {"scroll", nullptr, 2, false},
    {"select", nullptr, 2, false},      {"focus", nullptr, 1, false},
    {"key", nullptr, 1, false},         {"close", nullptr, 0, false},
    {"answer", "open", 0, true},        {"answer", "save", 0, true},
    {"answer", "cancel", 0, false},     {"expect", "text", 1, true},
    {"expect", "enabled", 2, false},    {"expect", "checked", 2, false},
    {"expect", "selection", 2, false},  {"expect", "title", 0, true},
    {"expect", "alert", 0, true},       {"expect", "position", 2, false},
    {"expect", "color", 4, false},      {"expect", "count", 2, false},
    {"expect", "entry", 2, true},
};

}  // namespace

// Accepts a sign, since "expect selection" uses -1 for no entry, and writes outValue on success
// alone. The base is fixed at 10, so "010" is ten and not octal eight.
bool ParseScriptNumber(const std::string& inWord, long* outValue)
{
    // strtol reads nothing from an empty word and leaves the end pointer on the terminator, which
    // would pass the test below as 0.
    if (inWord.empty())
        return false;
    char* theEnd = nullptr;
    // strtol reports an overflow through errno but never clears it, so an older error would
    // otherwise be taken for one of this number.
    errno = 0;
    const long theValue = std::strtol(inWord.c_str(), &theEnd, 10);
    // The end pointer must have reached the terminator: for "12x" it stops at the "x", and the
    // word is refused.
    if (errno != 0 || theEnd == nullptr || *theEnd != '\0')
        return false;
    *outValue = theValue;
    return true;
}

bool TUiScript::LoadFile(const std::string& inPath, std::string& outError)
{
    // Binary mode hands the bytes over unchanged; the "\r" of a Windows line end is cut off later
    // in ParseLine. An empty file gives an empty text, which loads as a script with no lines.
    std::ifstream theFile(inPath, std::ios::binary);
    if (!theFile) {
        outError = inPath + ": cannot read the UI script";
        return false;
    }
    std::stringstream theText;
    theText << theFile.rdbuf();
    return LoadText(theText.str(), inPath, outError);
}

// Stops at the first bad line. The lines parsed before it stay in mLines, and a further call
// appends to what is there. The name is stored first because ParseLine puts it into its messages.
bool TUiScript::LoadText(const std::string& inText, const std::string& inName, std::string& outError)
{
    mName = inName;
    std::istringstream theStream(inText);
    std::string theLine;
    int theNumber = 0;
    while (std::getline(theStream, theLine)) {
        // Blank and comment lines are counted too, so that the number in a message matches the
        // line an editor shows.
        ++theNumber;
        if (!ParseLine(theLine, theNumber, outError))
            return false;
    }
    return true;
}

bool TUiScript::AddLine(const std::string& inLine, std::string& outError)
{
    return ParseLine(inLine, static_cast<int>(mLines.size()) + 1, outError);
}

// Works in stages: cut the comment, trim, split off the verb, find its shape, take the words and
// the text, check the numbers. The line is stored as the last step, so a refused line leaves
// mLines unchanged. A line left empty after trimming succeeds without storing anything.
bool TUiScript::ParseLine(const std::string& inRaw, int inNumber, std::string& outError)
{
    // Cut the comment: the first "#" that no backslash escapes.
    std::string theLine;
    for (size_t i = 0; i < inRaw.size(); ++i) {
        // An escape is copied whole with its backslash, so that "\#" does not start a comment here
        // and Unescape can still decode it later.
        if (inRaw[i] == '\\' && i + 1 < inRaw.size()) {
            theLine += inRaw[i];
            theLine += inRaw[++i];
            continue;
        }
        if (inRaw[i] == '#')
            break;
        theLine += inRaw[i];
    }
    // Blanks at the end of a TEXT are lost here, before unescaping; a text that must end in one
    // writes it as "\s".
    while (!theLine.empty() && (theLine.back() == ' ' || theLine.back() == '\t' || theLine.back() == '\r'))
        theLine.pop_back();
    size_t theAt = theLine.find_first_not_of(" \t");
    if (theAt == std::string::npos)
        return true;

    const std::string theWhere = mName + ":" + std::to_string(inNumber) + ": ";
    TUiLine theParsed;
    theParsed.mNumber = inNumber;
    // Takes the next word; false at the end of the line.
    auto theNextWord = [&](std::string& outWord) {
        // theAt is the shared read position of the line. After a word it stands on the blank
        // behind it, or at the line's end, and the TEXT step below depends on that.
        theAt = theLine.find_first_not_of(" \t", theAt);
        if (theAt == std::string::npos)
            return false;
        const size_t theEnd = theLine.find_first_of(" \t", theAt);
        outWord = theLine.substr(theAt, theEnd == std::string::npos ? std::string::npos : theEnd - theAt);
        theAt = theEnd == std::string::npos ? theLine.size() : theEnd;
        return true;
    };
    std::string theVerb;
    // Cannot fail: the line was just found to hold something other than blanks.
    theNextWord(theVerb);
    theParsed.mWords.push_back(theVerb);

    const TVerbShape* theShape = nullptr;
    std::string theSub;
    for (const TVerbShape& theCandidate : kShapes) {
        if (theVerb != theCandidate.mVerb)
            continue;
        if (theCandidate.mSub == nullptr) {
            theShape = &theCandidate;
            break;
        }
        // The second word is read once, at the verb's first entry, and then compared with the
        // others. Reading it again for each entry would eat the arguments.
        if (theSub.empty() && !theNextWord(theSub)) {
            outError = theWhere + "\"" + theVerb + "\" needs more words";
            return false;
        }
        if (theSub == theCandidate.mSub) {
            theShape = &theCandidate;
            break;
        }
    }
    if (theVerb == "answer" && theSub == "color") {
        // answer color R G B | answer color cancel
        theParsed.mWords.push_back(theSub);
        std::string theWord;
        while (theNextWord(theWord))
            theParsed.mWords.push_back(theWord);
        long theValue = 0;
        // The count includes "answer" and "color": "answer color cancel" has 3 words, "answer
        // color 255 128 0" has 5.
        const bool theCancel = theParsed.mWords.size() == 3 && theParsed.mWords[2] == "cancel";
        bool theColor = theParsed.mWords.size() == 5;
        for (size_t i = 2; theColor && i < 5; ++i)
            theColor = ParseScriptNumber(theParsed.mWords[i], &theValue) && theValue >= 0 && theValue <= 255;
        if (!theCancel && !theColor) {
            outError = theWhere + "\"answer color\" takes R G B (0 to 255) or cancel";
            return false;
        }
        mLines.push_back(theParsed);
        return true;
    }
    // For a verb not in the table theSub is still empty, so the message names the verb alone; for
    // a known verb with a wrong second word it names both.
    if (theShape == nullptr) {
        outError = theWhere + "unknown action \"" + theVerb + (theSub.empty() ? "" : " " + theSub) + "\"";
        return false;
    }
    if (theShape->mSub != nullptr)
        theParsed.mWords.push_back(theSub);
    for (size_t i = 0; i < theShape->mWords; ++i) {
        std::string theWord;
        if (!theNextWord(theWord)) {
            outError = theWhere + "\"" + theVerb + "\" needs more words";
            return false;
        }
        theParsed.mWords.push_back(theWord);
    }
    if (theShape->mText) {
        // The rest after one blank, as it is.
        std::string theRest = theAt < theLine.size() ? theLine.substr(theAt + 1) : std::string();
        // One blank is skipped and the rest kept: "type 5  ab" with two blanks types " ab". A line
        // that ends after its last word gives an empty text, which is how "type 5" deletes.
        theParsed.mText = Unescape(theRest);
        if (theVerb == "answer" && theParsed.mText.empty()) {
            outError = theWhere + "\"answer " + theSub + "\" needs a path";
            return false;
        }
    } else {
        std::string theExtra;
        if (theNextWord(theExtra)) {
            // scroll thumb POS takes one more word.
            if (theVerb == "scroll") {
                theParsed.mWords.push_back(theExtra);
            } else {
                outError = theWhere + "unexpected \"" + theExtra + "\"";
                return false;
            }
        }
    }
    // Numbers where numbers belong.
    const size_t theFirstNumber = theShape->mSub != nullptr ? 2 : 1;
    for (size_t i = theFirstNumber; i < theParsed.mWords.size(); ++i) {
        long theValue = 0;
        // A key's name and the scroll action at index 2 are words. The position in "scroll 7 thumb
        // 40" stands at index 3 and is checked.
        if (theVerb == "key" || (theVerb == "scroll" && i == 2))
            continue;
        if (!ParseScriptNumber(theParsed.mWords[i], &theValue)) {
            outError = theWhere + "\"" + theParsed.mWords[i] + "\" is not a number";
            return false;
        }
    }
    mLines.push_back(theParsed);
    return true;
}
