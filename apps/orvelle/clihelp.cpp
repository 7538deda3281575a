// The list of commands, each command's --help and the usage errors (clihelp.h).
#include "apps/orvelle/clihelp.h"

#include <algorithm>
#include <cstring>

namespace {

// Counts the indent as well as the text, since PrintWrapped subtracts the indent before it wraps.
// Every indent passed there must stay below 79, or the unsigned subtraction wraps round. Usage
// lines and examples are printed whole and may run past it.
constexpr size_t kWidth = 79;

// The meaning depends on the command only for a failure: one that saves also promises that nothing
// was written. A command for which this text is wrong overrides it with a row of its own in
// mExits.
const char* DefaultMeaning(const TCliCommand& inCommand, int inCode)
{
    switch (inCode) {
    case kExitOk:
        return "success (a note may be printed; the status is still 0)";
    case kExitFailed:
        return inCommand.mSaving ? "the command failed: standard error says why, naming the file; nothing was written"
                                 : "the command failed: standard error says why, naming the file";
    default:
        return "a wrong command line (usage)";
    }
}

// The first line has its own indent because the caller may already have printed a name or spelling
// there; inFirstIndent is only the padding still needed to reach the column. A text without words
// prints nothing, not even a newline, so the caller's line would stay open.
void PrintWrapped(FILE* inStream, const std::string& inText, size_t inIndent, size_t inFirstIndent)
{
    bool theFirst = true;
    for (const std::string& theLine : CliWrap(inText, kWidth - inIndent)) {
        std::fprintf(inStream, "%*s%s\n", static_cast<int>(theFirst ? inFirstIndent : inIndent), "", theLine.c_str());
        theFirst = false;
    }
}

// One table of options: the spellings in a column, each help wrapped beside it.
void PrintOptions(FILE* inStream, const char* inHeading, const std::vector<TCliOption>& inOptions)
{
    size_t theColumn = 0;
    for (const TCliOption& theOption : inOptions) {
        if (theOption.mHelp != nullptr) theColumn = std::max(theColumn, CliOptionSpelling(theOption).size());
    }
    // No row has help, so the heading is left out too. A listed row can't give 0, as its spelling
    // has at least its dashes.
    if (theColumn == 0) return;
    // The 4 is two spaces before the spelling and at least two after it. With "--password-file
    // FILE" (20 characters) as the longest, help starts at column 24; a spelling of 30 is capped
    // at 26, which gives column 30.
    theColumn = std::min<size_t>(theColumn, 26) + 4;
    std::fprintf(inStream, "\n%s\n", inHeading);
    for (const TCliOption& theOption : inOptions) {
        if (theOption.mHelp == nullptr) continue;  // an alias, or kept for tests
        const std::string theSpelling = CliOptionSpelling(theOption);
        std::fprintf(inStream, "  %s", theSpelling.c_str());
        // A spelling too long for the column gets a line to itself and its help starts below. At
        // column 30, one of 26 characters still fits (28 is not over 28) and is padded by 2, while
        // one of 27 does not.
        if (theSpelling.size() + 2 > theColumn - 2) {
            std::fprintf(inStream, "\n");
            PrintWrapped(inStream, theOption.mHelp, theColumn, theColumn);
        } else {
            PrintWrapped(inStream, theOption.mHelp, theColumn, theColumn - 2 - theSpelling.size());
        }
    }
}

}  // namespace

// An empty line between two newlines is kept as an empty paragraph, but a newline at the end adds
// none: "a\n\nb" gives "a", "" and "b", and "a\n" only "a". Null gives an empty list.
std::vector<std::string> CliParagraphs(const char* inText)
{
    std::vector<std::string> theParagraphs;
    const std::string theText = inText == nullptr ? "" : inText;
    size_t theAt = 0;
    while (theAt < theText.size()) {
        const size_t theEnd = theText.find('\n', theAt);
        theParagraphs.push_back(theText.substr(theAt, theEnd == std::string::npos ? std::string::npos : theEnd - theAt));
        theAt = theEnd == std::string::npos ? theText.size() : theEnd + 1;
    }
    return theParagraphs;
}

// Breaks at spaces only, so newlines must be split off first (CliParagraphs). Lengths are counted
// in bytes.
std::vector<std::string> CliWrap(const std::string& inText, size_t inWidth)
{
    std::vector<std::string> theLines;
    std::string theLine;
    size_t theAt = 0;
    while (theAt < inText.size()) {
        const size_t theEnd = inText.find(' ', theAt);
        const std::string theWord = inText.substr(theAt, theEnd == std::string::npos ? std::string::npos : theEnd - theAt);
        theAt = theEnd == std::string::npos ? inText.size() : theEnd + 1;
        // Two spaces in a row yield an empty word; skipping it reduces any run of spaces to one.
        if (theWord.empty()) continue;
        // The 1 is the space that would join the word. At width 10, "one two three four" becomes
        // "one two" and "three four", the second exactly 10 long. A word longer than the width is
        // not cut but stands on its own line.
        if (!theLine.empty() && theLine.size() + 1 + theWord.size() > inWidth) {
            theLines.push_back(theLine);
            theLine.clear();
        }
        theLine += (theLine.empty() ? "" : " ") + theWord;
    }
    if (!theLine.empty()) theLines.push_back(theLine);
    return theLines;
}

std::string CliOptionSpelling(const TCliOption& inOption)
{
    std::string theSpelling = (std::strlen(inOption.mName) == 1 ? "-" : "--") + std::string(inOption.mName);
    if (inOption.mValue != nullptr) theSpelling += std::string(" ") + inOption.mValue;
    return theSpelling;
}

std::string CliUsageLine(const TCliCommand& inCommand)
{
    std::string theLine = std::string("orvelle ") + inCommand.mName;
    // Without arguments nothing is added, which avoids a double space before "[OPTION...]".
    if (inCommand.mArguments != nullptr && *inCommand.mArguments != '\0') theLine += std::string(" ") + inCommand.mArguments;
    return theLine + " [OPTION...]";
}

// Starts from the three usual statuses, then lets the command's own rows replace the one with the
// same code or join the list. An own row for 3 gives 0, 1, 2, 3; one for 1 only changes that text.
std::vector<TCliExit> CliExits(const TCliCommand& inCommand)
{
    std::vector<TCliExit> theExits;
    for (int theCode : {kExitOk, kExitFailed, kExitUsage}) theExits.push_back({theCode, DefaultMeaning(inCommand, theCode)});
    for (const TCliExit& theOwn : inCommand.mExits) {
        auto theSame = std::find_if(theExits.begin(), theExits.end(),
                                    [&](const TCliExit& inExit) { return inExit.mCode == theOwn.mCode; });
        if (theSame != theExits.end())
            *theSame = theOwn;
        else
            theExits.push_back(theOwn);
    }
    // Own rows are appended in table order, so sorting puts them in their place by code.
    std::sort(theExits.begin(), theExits.end(), [](const TCliExit& inA, const TCliExit& inB) { return inA.mCode < inB.mCode; });
    return theExits;
}

void CliPrintCommandList(FILE* inStream)
{
    std::fprintf(inStream,
                 "usage: orvelle COMMAND [ARGUMENT...] [OPTION...]\n"
                 "       orvelle help COMMAND | orvelle COMMAND --help\n"
                 "       orvelle --version\n"
                 "Stamps PDF documents with page and Bates numbers, dates, document information\n"
                 "and images through the Orvelle plug-in, and takes the last stamping run off.\n\ncommands:\n");
    size_t theColumn = 0;
    for (const TCliCommand& theCommand : CliCommands()) {
        // Hidden names must not widen the column, as they are skipped below as well.
        if (!theCommand.mHidden) theColumn = std::max(theColumn, std::strlen(theCommand.mName));
    }
    theColumn += 4;
    for (const TCliCommand& theCommand : CliCommands()) {
        if (theCommand.mHidden) continue;
        // The two leading spaces and the padded name together fill theColumn, so the summary
        // follows with a first indent of 0 and its further lines align under it.
        std::fprintf(inStream, "  %-*s", static_cast<int>(theColumn - 2), theCommand.mName);
        PrintWrapped(inStream, theCommand.mSummary, theColumn, 0);
    }
    std::fprintf(inStream, "\nSee 'orvelle COMMAND --help' for a command's options, and man orvelle.\n");
}

void CliPrintHelp(FILE* inStream, const TCliCommand& inCommand)
{
    const std::vector<const TCliCommand*> theSteps = CliSteps(inCommand);
    // A command with steps has no options to show, so it lists its steps and returns early. One
    // with neither mRun nor steps still gets the ordinary help.
    if (inCommand.mRun == nullptr && !theSteps.empty()) {
        // The six blanks are as wide as "usage:", which lines up the steps' usage lines.
        for (size_t i = 0; i < theSteps.size(); ++i)
            std::fprintf(inStream, "%s %s\n", i == 0 ? "usage:" : "      ", CliUsageLine(*theSteps[i]).c_str());
        for (const std::string& theParagraph : CliParagraphs(inCommand.mDescription)) {
            std::fprintf(inStream, "\n");
            PrintWrapped(inStream, theParagraph, 0, 0);
        }
        std::fprintf(inStream, "\nsteps:\n");
        for (const TCliCommand* theStep : theSteps) {
            // A step's name starts with the command's name and a space; the + 1 drops that space,
            // so "produce plan" becomes "plan".
            const std::string theName = std::string(theStep->mName).substr(std::strlen(inCommand.mName) + 1);
            // Two spaces and a field of 10 make the indent of 12 passed below; change them
            // together.
            std::fprintf(inStream, "  %-10s", theName.c_str());
            PrintWrapped(inStream, theStep->mSummary, 12, 0);
        }
        std::fprintf(inStream, "\nSee 'orvelle %s STEP --help' for a step's options.\n", inCommand.mName);
        return;
    }
    std::fprintf(inStream, "usage: %s\n", CliUsageLine(inCommand).c_str());
    for (const std::string& theParagraph : CliParagraphs(inCommand.mDescription)) {
        std::fprintf(inStream, "\n");
        PrintWrapped(inStream, theParagraph, 0, 0);
    }
    PrintOptions(inStream, "options:", inCommand.mOptions);
    if (inCommand.mSaving) PrintOptions(inStream, "options of the commands that write a document:", CliSavingOptions());
    PrintOptions(inStream, "options of every command:", CliGlobalOptions());
    std::fprintf(inStream, "\nexit status:\n");
    for (const TCliExit& theExit : CliExits(inCommand)) {
        // A one-digit status takes 5 columns here, which is the indent of the wrapped lines.
        std::fprintf(inStream, "  %d  ", theExit.mCode);
        PrintWrapped(inStream, theExit.mMeaning, 5, 0);
    }
    if (!inCommand.mExamples.empty()) {
        std::fprintf(inStream, "\n%s\n", inCommand.mExamples.size() == 1 ? "example:" : "examples:");
        for (const char* theExample : inCommand.mExamples) std::fprintf(inStream, "  %s\n", theExample);
    }
}

void CliPrintUsageError(const TCliCommand* inCommand, const std::string& inText)
{
    // Null means that the error belongs to no command, so only the general help can be suggested.
    if (inCommand == nullptr) {
        std::fprintf(stderr, "orvelle: %s\nTry 'orvelle --help'.\n", inText.c_str());
        return;
    }
    std::fprintf(stderr, "orvelle: %s: %s\n", inCommand->mName, inText.c_str());
    const std::vector<const TCliCommand*> theSteps = CliSteps(*inCommand);
    // A command with steps can't be run by itself, so the usage lines of its steps are shown
    // instead.
    if (inCommand->mRun == nullptr && !theSteps.empty()) {
        for (const TCliCommand* theStep : theSteps) std::fprintf(stderr, "usage: %s\n", CliUsageLine(*theStep).c_str());
    } else {
        std::fprintf(stderr, "usage: %s\n", CliUsageLine(*inCommand).c_str());
    }
    std::fprintf(stderr, "Try 'orvelle %s --help'.\n", inCommand->mName);
}
