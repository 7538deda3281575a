// `orvelle single IN.pdf (-o OUT.pdf | --in-place) [options]`: the Single Stamp
// dialog on the remembered settings, each option applied as the user would apply
// it (typing, choosing list entries, clicking, answering the colour chooser), then
// OK. Options not given keep the remembered settings.
#include <cstdio>
#include <string>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/uiscript.h"

namespace {

// The position of a keyword in a list, or -1.
int IndexOf(const std::string& inWord, std::initializer_list<const char*> inWords)
{
    int theIndex = 0;
    for (const char* theWord : inWords) {
        if (inWord == theWord)
            return theIndex;
        ++theIndex;
    }
    return -1;
}

bool IsNumber(const std::string& inWord, bool inSigned)
{
    size_t i = (inSigned && !inWord.empty() && inWord[0] == '-') ? 1 : 0;
    if (i >= inWord.size())
        return false;
    for (; i < inWord.size(); ++i) {
        if (inWord[i] < '0' || inWord[i] > '9')
            return false;
    }
    return true;
}

// TEXT for a script line: what would end the line or start a comment is escaped.
std::string ScriptText(const std::string& inText)
{
    std::string theText;
    for (const char c : inText) {
        if (c == '\\')
            theText += "\\\\";
        else if (c == '#')
            theText += "\\#";
        else if (c == '\n')
            theText += "\\n";
        else if (c == '\r')
            continue;
        else
            theText += c;
    }
    // Trailing blanks would be cut from the line.
    size_t theEnd = theText.size();
    while (theEnd > 0 && theText[theEnd - 1] == ' ')
        --theEnd;
    std::string theTail;
    for (size_t i = theEnd; i < theText.size(); ++i)
        theTail += "\\s";
    return theText.substr(0, theEnd) + theTail;
}

// The fonts of the dialog's list, in its order.
const char* const kFontNames[] = {"Courier",    "Courier Bold",    "Courier Oblique",  "Courier Bold-Oblique",
                                  "Helvetica",  "Helvetica Bold",  "Helvetica Oblique", "Helvetica Bold-Oblique",
                                  "Times Roman", "Times Bold",     "Times Italic",     "Times Bold-Italic",
                                  "Symbol",     "Zapf Dingbats"};

}  // namespace

static int RunSingle(TCliArgs& ioArgs)
{
    ioArgs.TakeCommonOptions();
    const std::optional<std::string> theText = ioArgs.TakeValue("text");
    const std::optional<std::string> theFont = ioArgs.TakeValue("font");
    const std::optional<std::string> theSize = ioArgs.TakeValue("size");
    const std::optional<std::string> theMode = ioArgs.TakeValue("mode");
    const std::optional<std::string> theGray = ioArgs.TakeValue("gray");
    const std::optional<std::string> theColor = ioArgs.TakeValue("color");
    const std::optional<std::string> thePosition = ioArgs.TakeValue("position");
    const std::optional<std::string> theJustify = ioArgs.TakeValue("justify");
    const std::optional<std::string> theLayer = ioArgs.TakeValue("layer");
    const std::optional<std::string> thePages = ioArgs.TakeValue("pages");
    const std::optional<std::string> theStart = ioArgs.TakeValue("start");
    const std::optional<std::string> theEnd = ioArgs.TakeValue("end");
    const bool theEvery = ioArgs.TakeFlag("every");
    const bool theEven = ioArgs.TakeFlag("even");
    const bool theOdd = ioArgs.TakeFlag("odd");
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1)
        throw TUsageError(theWords.empty() ? "no input file" : "more than one input file");
    const std::string theInput = theWords[0];
    const std::string theOutput = ioArgs.OutputFor(theInput);

    std::vector<std::string> theLines;
    if (theText)
        theLines.push_back("type 3 " + ScriptText(*theText));
    if (theFont) {
        int theIndex = -1;
        for (int i = 0; i < static_cast<int>(std::size(kFontNames)); ++i) {
            if (*theFont == kFontNames[i])
                theIndex = i;
        }
        if (theIndex < 0)
            throw TUsageError("unknown font '" + *theFont + "' (one of Courier ... Zapf Dingbats, as the dialog names them)");
        theLines.push_back("select 21 " + std::to_string(theIndex + 1));
    }
    if (theSize) {
        if (!IsNumber(*theSize, false))
            throw TUsageError("--size takes a whole number of points");
        theLines.push_back("type 9 " + *theSize);
    }
    if (theMode) {
        const int theIndex = IndexOf(*theMode, {"Solid", "Outline", "Invisible"});
        if (theIndex < 0)
            throw TUsageError("--mode takes Solid, Outline or Invisible");
        theLines.push_back("select 22 " + std::to_string(theIndex + 1));
    }
    if (theGray && theColor)
        throw TUsageError("--gray and --color exclude each other");
    if (theGray) {
        if (!IsNumber(*theGray, true))
            throw TUsageError("--gray takes a level from 0 (black) to 100 (white)");
        theLines.push_back("type 11 " + *theGray);
    }
    if (theColor) {
        unsigned theRed = 0, theGreen = 0, theBlue = 0;
        char theTail = 0;
        if (std::sscanf(theColor->c_str(), "%u,%u,%u%c", &theRed, &theGreen, &theBlue, &theTail) != 3 ||
            theRed > 255 || theGreen > 255 || theBlue > 255)
            throw TUsageError("--color takes R,G,B with each from 0 to 255");
        theLines.push_back("answer color " + std::to_string(theRed) + " " + std::to_string(theGreen) + " " +
                           std::to_string(theBlue));
        theLines.push_back("click 18");
    }
    if (thePosition) {
        const int theIndex = IndexOf(*thePosition, {"top", "bottom", "diag-topleft", "diag-bottomleft"});
        if (theIndex < 0)
            throw TUsageError("--position takes top, bottom, diag-topleft or diag-bottomleft");
        theLines.push_back("select 15 " + std::to_string(theIndex + 1));
    }
    if (theJustify) {
        // The dialog lists Left, Right, Center.
        const int theIndex = IndexOf(*theJustify, {"left", "right", "center"});
        if (theIndex < 0)
            throw TUsageError("--justify takes left, center or right");
        theLines.push_back("select 16 " + std::to_string(theIndex + 1));
    }
    if (theLayer) {
        const int theIndex = IndexOf(*theLayer, {"overlay", "underlay"});
        if (theIndex < 0)
            throw TUsageError("--layer takes overlay or underlay");
        theLines.push_back("select 17 " + std::to_string(theIndex + 1));
    }
    if (thePages && (theStart || theEnd))
        throw TUsageError("--pages all and --start/--end exclude each other");
    if (thePages) {
        if (*thePages != "all")
            throw TUsageError("--pages takes all (or give --start N --end M)");
        theLines.push_back("click 25");
    }
    if (theStart) {
        if (!IsNumber(*theStart, true))
            throw TUsageError("--start takes a page number counted from 1");
        theLines.push_back("type 27 " + *theStart);  // its focus checks Range
    }
    if (theEnd) {
        if (!IsNumber(*theEnd, true))
            throw TUsageError("--end takes a page number counted from 1 (-1: the last page)");
        theLines.push_back("type 29 " + *theEnd);
    }
    if (static_cast<int>(theEvery) + static_cast<int>(theEven) + static_cast<int>(theOdd) > 1)
        throw TUsageError("--every, --even and --odd exclude each other");
    if (theEvery)
        theLines.push_back("click 30");
    if (theEven)
        theLines.push_back("click 31");
    if (theOdd)
        theLines.push_back("click 32");
    theLines.push_back("click 1");

    TUiScript theScript;
    std::string theError;
    for (const std::string& theLine : theLines) {
        if (!theScript.AddLine(theLine, theError))
            throw TUsageError(theError);
    }

    TUiRunOptions theOptions;
    theOptions.mMenuItem = "KWEL:DoSingleStamp";
    theOptions.mInput = theInput;
    theOptions.mOutput = theOutput;
    theOptions.mScript = &theScript;
    theOptions.mQuiet = ioArgs.Quiet();
    theOptions.mRequiredTemplate = 2000;
    theOptions.mRequiredResult = 1;
    theOptions.mRequiredWhy = "the Single Stamp dialog did not stamp (was OK disabled by an empty text?)";
    return RunMenuItemWithDialogs(theOptions);
}

ORV_CLI_COMMAND(single,
                "single IN.pdf (-o OUT.pdf | --in-place) [--text T] [--font NAME] [--size N] "
                "[--mode Solid|Outline|Invisible] [--gray N | --color R,G,B] "
                "[--position top|bottom|diag-topleft|diag-bottomleft] [--justify left|center|right] "
                "[--layer overlay|underlay] [--pages all | --start N --end M] [--every | --even | --odd] [--quiet]",
                RunSingle);
