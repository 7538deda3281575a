// The command line as a new user meets it: the list of commands, each command's
// help, the version, usage errors in the GNU style, the manual page and the bash
// completion made from the same tables.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/orvversion.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using orvtest::RunCommand;
using orvtest::RunOrvelle;
using orvtest::TCommandResult;

// Splits at each newline. A final newline adds no empty last element, while a blank line inside
// the text stays as an empty string: "a\n\nb\n" gives "a", "", "b". Empty text gives an empty
// vector, so a caller that takes the first line needs output to be there.
std::vector<std::string> Lines(const std::string& inText)
{
    std::vector<std::string> theLines;
    std::istringstream theStream(inText);
    for (std::string theLine; std::getline(theStream, theLine);) theLines.push_back(theLine);
    return theLines;
}

// Splits at runs of whitespace, newlines included, so no element is ever empty and text of blanks
// alone gives an empty vector.
std::vector<std::string> Words(const std::string& inText)
{
    std::vector<std::string> theWords;
    std::istringstream theStream(inText);
    for (std::string theWord; theStream >> theWord;) theWords.push_back(theWord);
    return theWords;
}

// The commands `orvelle --help` lists: "produce plan" as two words.
std::vector<std::vector<std::string>> ListedCommands()
{
    const TCommandResult theList = RunOrvelle({"--help"});
    EXPECT_EQ(theList.mExitCode, 0) << theList.mStderr;
    std::vector<std::vector<std::string>> theCommands;
    // True while the loop stands inside the block under "commands:". Other parts of the help may
    // hold indented lines too, and those must not be taken for commands.
    bool theIn = false;
    for (const std::string& theLine : Lines(theList.mStdout)) {
        if (theLine == "commands:") {
            theIn = true;
            continue;
        }
        // A row of the list starts with two blanks. An empty or unindented line ends the list, and
        // from then on rows are passed over unless another "commands:" heading comes.
        if (!theIn || theLine.rfind("  ", 0) != 0) {
            theIn = theIn && !theLine.empty() && theLine[0] == ' ';
            continue;
        }
        // The name runs from column 2 to the next pair of blanks, so a single blank inside it
        // survives: in "  produce plan  Text" the pair is found at 14, and 14 - 2 = 12 characters
        // give "produce plan". With no such pair the count is huge and substr stops at the end of
        // the line.
        const std::string theName = theLine.substr(2, theLine.find("  ", 2) - 2);
        theCommands.push_back(Words(theName));
    }
    return theCommands;
}

// Puts one blank between words and none at the ends. Applied to the result of Words it squeezes
// every run of whitespace, line breaks included, into one blank, which is how the tests below
// compare text that may be wrapped differently.
std::string Joined(const std::vector<std::string>& inWords)
{
    std::string theText;
    for (const std::string& theWord : inWords) theText += (theText.empty() ? "" : " ") + theWord;
    return theText;
}

// The option spellings a help lists ("--stamp-file", "-o"), from its option tables.
std::vector<std::string> HelpOptions(const std::string& inHelp)
{
    std::vector<std::string> theOptions;
    for (const std::string& theLine : Lines(inHelp)) {
        // Only a dash right after exactly two blanks counts, so the deeper indented lines of a
        // description are passed over. The dash also guarantees that there is a first word to
        // take: "  --max-memory SIZE ..." gives "--max-memory".
        if (theLine.rfind("  -", 0) == 0) theOptions.push_back(Words(theLine)[0]);
    }
    return theOptions;
}

// The share folder is looked for beside the folder of the binaries, so these tests read the pages
// and the completion that belong to the build under test.
std::string SharedFile(const std::string& inPath) { return std::string(ORV_BIN_DIR) + "/../share/" + inPath; }

// The manual page as a reader sees it: plain text, no hyphenation, long lines, and
// every run of blanks one blank.
std::string RenderedManPage()
{
    // The -P options go to groff's terminal driver and turn off colour escapes, overstruck bold
    // and underlining, which would otherwise put control characters between the letters. HY=0
    // keeps words whole and LL=400n leaves few line breaks.
    const TCommandResult theText =
        RunCommand({"groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rHY=0", "-rLL=400n", SharedFile("man/man1/orvelle.1")});
    EXPECT_EQ(theText.mExitCode, 0) << theText.mStderr;
    // Once the layout is gone, a usage line or an option can be found with one plain search, even
    // where the page broke the line.
    return Joined(Words(theText.mStdout));
}

TEST(CliHelpTest, EveryCommandHasItsHelpAsCommandHelpAndAsHelpCommand)
{
    const std::vector<std::vector<std::string>> theCommands = ListedCommands();
    // Guards the loop below: if the list could not be parsed, there would be nothing to loop over
    // and the test would pass without checking a command.
    ASSERT_GE(theCommands.size(), 10u);
    for (const std::vector<std::string>& theCommand : theCommands) {
        const std::string theName = Joined(theCommand);
        SCOPED_TRACE(theName);
        // The words are passed as separate arguments, as a shell would: "produce plan" becomes
        // produce, plan, --help.
        std::vector<std::string> theArgs = theCommand;
        theArgs.push_back("--help");
        const TCommandResult theHelp = RunOrvelle(theArgs);
        EXPECT_EQ(theHelp.mExitCode, 0) << theHelp.mStderr;
        EXPECT_TRUE(theHelp.mStderr.empty()) << theHelp.mStderr;
        // Replaces the last argument, so the long and the short spelling are tried on the same
        // command and must print the same bytes.
        theArgs.back() = "-h";
        EXPECT_EQ(RunOrvelle(theArgs).mStdout, theHelp.mStdout);
        std::vector<std::string> theHelpCommand{"help"};
        theHelpCommand.insert(theHelpCommand.end(), theCommand.begin(), theCommand.end());
        EXPECT_EQ(RunOrvelle(theHelpCommand).mStdout, theHelp.mStdout);

        // rfind from position 0 tests for a prefix. The blank after the name keeps a longer name
        // that starts the same way from passing.
        EXPECT_EQ(theHelp.mStdout.rfind("usage: orvelle " + theName + " ", 0), 0u) << theHelp.mStdout;
        // The help of "produce" itself lists steps instead of options and examples, so the checks
        // further down do not apply to it. The steps are listed commands of their own and go
        // through the whole loop.
        if (theName == "produce") {
            // The steps, each with its own help.
            for (const char* theStep : {"plan", "run", "assemble"})
                EXPECT_NE(theHelp.mStdout.find(std::string("\n  ") + theStep + " "), std::string::npos) << theHelp.mStdout;
            continue;
        }
        for (const char* thePart : {"\noptions of every command:\n", "\n  --max-memory SIZE ", "\n  --help ", "\nexit status:\n  0  ",
                                    "\n  1  ", "\n  2  "})
            EXPECT_NE(theHelp.mStdout.find(thePart), std::string::npos) << thePart << "\n" << theHelp.mStdout;
        // Its examples are of this command.
        const size_t theExamples = theHelp.mStdout.find("\nexample");
        // Fatal on purpose: with npos the substr below would start at 0 and read the whole help as
        // examples.
        ASSERT_NE(theExamples, std::string::npos) << theHelp.mStdout;
        // The + 1 skips the newline that was part of the search, so element 0 is the heading and
        // the examples start at 1.
        const std::vector<std::string> theLines = Lines(theHelp.mStdout.substr(theExamples + 1));
        ASSERT_GE(theLines.size(), 2u);
        // The added blank lets an example that is the bare command, with no arguments, match the
        // same prefix as the others. A blank line or a line of prose after the heading fails here.
        for (size_t i = 1; i < theLines.size(); ++i)
            EXPECT_EQ((theLines[i] + " ").rfind("  orvelle " + theName + " ", 0), 0u) << theLines[i];
    }
}

TEST(CliHelpTest, TheListNamesEveryCommandOnOneLineAndTheManPage)
{
    const TCommandResult theList = RunOrvelle({"--help"});
    EXPECT_EQ(theList.mExitCode, 0);
    // At most 79 characters, so no row wraps on a terminal of 80 columns.
    for (const std::string& theLine : Lines(theList.mStdout)) EXPECT_LE(theLine.size(), 79u) << theLine;
    for (const char* theCommand : {"stamp", "undo", "single", "check", "menus", "about", "resave", "run", "gui",
                                   "new-stamp-file", "edit-stamp-file", "produce", "verify"})
        EXPECT_NE(theList.mStdout.find(std::string("\n  ") + theCommand + " "), std::string::npos) << theCommand;
    EXPECT_NE(theList.mStdout.find("man orvelle"), std::string::npos);
    EXPECT_EQ(RunOrvelle({"help"}).mStdout, theList.mStdout);
    EXPECT_EQ(RunOrvelle({"-h"}).mStdout, theList.mStdout);
    // Without a command: the same list, as a usage error.
    const TCommandResult theNothing = RunOrvelle({});
    // The text is the same as that of --help, but it comes on standard error and with status 2, so
    // a script that forgets the command does not take the list for a result.
    EXPECT_EQ(theNothing.mExitCode, 2);
    EXPECT_EQ(theNothing.mStderr, theList.mStdout);
}

TEST(CliHelpTest, TheVersionIsTheProjects)
{
    for (const char* theOption : {"--version", "-V"}) {
        const TCommandResult theVersion = RunOrvelle({theOption});
        EXPECT_EQ(theVersion.mExitCode, 0);
        EXPECT_EQ(theVersion.mStdout, std::string("orvelle ") + kOrvelleVersion + "\n");
    }
    // The quotes belong to the page's heading, so this finds the version as a complete field and
    // not as the start of a longer one.
    EXPECT_NE(orvtest::ReadFileBytes(SharedFile("man/man1/orvelle.1")).find(std::string("\"orvelle ") + kOrvelleVersion + "\""),
              std::string::npos);
}

// Both manual pages carry the version and, as their date, the day of the newest
// changelog entry, whatever the day or SOURCE_DATE_EPOCH of the build: the same
// source gives the same pages.
TEST(CliHelpTest, TheManPagesAreDatedByTheChangelog)
{
    const std::string theChangelog = std::string(ORV_SOURCE_DIR) + "/packaging/changelog";
    // Without a range option dpkg-parsechangelog reports the newest entry only.
    const TCommandResult theEntry = RunCommand({"dpkg-parsechangelog", "-l", theChangelog, "-S", "Date"});
    ASSERT_EQ(theEntry.mExitCode, 0) << theEntry.mStderr;
    // The day is taken in UTC, which may differ from the one written in the entry: 00:30 at +0200
    // is still the day before. The pages have to be dated by the same rule.
    const TCommandResult theDay = RunCommand({"date", "-u", "-d", Lines(theEntry.mStdout).at(0), "+%F"});
    ASSERT_EQ(theDay.mExitCode, 0) << theDay.mStderr;
    const std::string theDate = Lines(theDay.mStdout).at(0);
    // The form YYYY-MM-DD has 10 characters. Anything else would make every heading below wrong
    // for a reason hard to see.
    ASSERT_EQ(theDate.size(), 10u) << theDate;
    // Epoch 0 is 1 January 1970. A page that took its date from the environment would carry that
    // day and miss the expected heading.
    const std::string theRewritten =
        RunCommand({"env", "SOURCE_DATE_EPOCH=0", "TZ=UTC", std::string(ORV_BIN_DIR) + "/orvelle", "--print-manual-page"}).mStdout;
    // Pairs of a page and the start of its heading. The third name is no path but a label for the
    // page printed just above, and the loop tells it from the files by its "orvelle " prefix.
    const std::vector<std::pair<std::string, std::string>> thePages{
        {SharedFile("man/man1/orvelle.1"), ".TH ORVELLE 1 \"" + theDate + "\" \"orvelle " + kOrvelleVersion + "\" "},
        {SharedFile("man/man1/orvelle-gui.1"), ".TH ORVELLE-GUI 1 \"" + theDate + "\" \"orvelle-gui " + kOrvelleVersion + "\" "},
        {"orvelle --print-manual-page", ".TH ORVELLE 1 \"" + theDate + "\" "}};
    for (const auto& [thePage, theHeading] : thePages) {
        const std::string theText = thePage.rfind("orvelle ", 0) == 0 ? theRewritten : orvtest::ReadFileBytes(thePage);
        // The newline before the heading requires it to start a line, so a mention of it inside a
        // comment or a sentence does not count.
        EXPECT_NE(theText.find("\n" + theHeading), std::string::npos) << thePage << " lacks " << theHeading;
    }
}

// Usage errors name the command, show its usage and end with where to read more;
// failures name the command and the file.
TEST(CliHelpTest, MessagesNameTheCommandInTheGnuStyle)
{
    orvtest::TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    orvtest::WriteSimplePdf(theInput, 1);
    // One command line with its exit status and the first and last line on standard error. What
    // stands between the two is free, apart from the usage line checked in the loop. A failure at
    // run time has the same text as first and last line, since it prints no usage and no hint.
    struct TCase {
        std::vector<std::string> mArgs;
        int mStatus;
        std::string mFirstLine;
        std::string mLastLine;
    };
    // Never created: the name is all that the failing case needs.
    const std::string theMissing = theDir.File("missing.pdf");
    const std::vector<TCase> theCases{
        {{"stamp", theInput}, 2, "orvelle: stamp: no stamp file: give --stamp-file FILE.txt", "Try 'orvelle stamp --help'."},
        {{"stamp", theInput, "--stamp-file"}, 2, "orvelle: stamp: --stamp-file needs a value", "Try 'orvelle stamp --help'."},
        {{"undo", theInput, "--bogus", "-o", "x.pdf"}, 2, "orvelle: undo: unknown option --bogus", "Try 'orvelle undo --help'."},
        {{"single", theInput, "--text", "A", "--text", "B", "--in-place"}, 2, "orvelle: single: --text is given more than once",
         "Try 'orvelle single --help'."},
        {{"check", "--in-place", "x.txt"}, 2, "orvelle: check: check writes no file", "Try 'orvelle check --help'."},
        {{"produce"}, 2, "orvelle: produce: give a step: plan, run, assemble", "Try 'orvelle produce --help'."},
        {{"produce", "bake"}, 2, "orvelle: produce: unknown step 'bake' (one of plan, run, assemble)",
         "Try 'orvelle produce --help'."},
        {{"produce", "run", "plan.tsv"}, 2, "orvelle: produce run: no output folder: give --out",
         "Try 'orvelle produce run --help'."},
        {{"nosuch"}, 2, "orvelle: unknown command 'nosuch'", "Try 'orvelle --help'."},
        {{"help", "nosuch"}, 2, "orvelle: no command 'nosuch'", "Try 'orvelle --help'."},
        {{"resave", theMissing, "-o", theDir.File("out.pdf")}, 1,
         "orvelle: resave: " + theMissing + ": The file does not exist.", "orvelle: resave: " + theMissing + ": The file does not exist."},
    };
    for (const TCase& theCase : theCases) {
        SCOPED_TRACE(Joined(theCase.mArgs));
        const TCommandResult theResult = RunOrvelle(theCase.mArgs);
        EXPECT_EQ(theResult.mExitCode, theCase.mStatus) << theResult.mStderr;
        EXPECT_TRUE(theResult.mStdout.empty()) << theResult.mStdout;
        const std::vector<std::string> theLines = Lines(theResult.mStderr);
        // front and back of an empty vector are undefined, so an empty standard error has to end
        // the test here.
        ASSERT_FALSE(theLines.empty());
        EXPECT_EQ(theLines.front(), theCase.mFirstLine);
        EXPECT_EQ(theLines.back(), theCase.mLastLine);
        // An unknown command has no usage to show, and failures with status 1 print none. For a
        // step only the first word is compared: "usage: orvelle produce run ..." passes with
        // "produce ".
        if (theCase.mStatus == 2 && theCase.mArgs[0] != "nosuch" && theCase.mArgs[0] != "help") {
            EXPECT_EQ(theLines[1].rfind("usage: orvelle " + theCase.mArgs[0] + " ", 0), 0u) << theResult.mStderr;
        }
    }
    // The options every command takes may come first, and --help anywhere.
    EXPECT_EQ(RunOrvelle({"--max-memory", "1G", "stamp", "--help"}).mStdout, RunOrvelle({"stamp", "--help"}).mStdout);
    EXPECT_EQ(RunOrvelle({"--help", "undo"}).mStdout, RunOrvelle({"undo", "--help"}).mStdout);
}

TEST(CliHelpTest, TheManPageIsCleanAndHoldsEveryCommandAndOption)
{
    const std::string thePage = SharedFile("man/man1/orvelle.1");
    // -z drops the formatted page and -ww turns on all warnings, so whatever is left on standard
    // error is a complaint about the source.
    const TCommandResult theGroff = RunCommand({"groff", "-man", "-ww", "-z", thePage});
    EXPECT_EQ(theGroff.mExitCode, 0);
    EXPECT_EQ(theGroff.mStderr, "");
    // man runs its own chain of preprocessors and macros, so it can warn where groff alone is
    // silent. -l makes it read the given file instead of searching for an installed page.
    const TCommandResult theMan = RunCommand({"man", "--warnings", "-l", thePage});
    EXPECT_EQ(theMan.mExitCode, 0);
    EXPECT_EQ(theMan.mStderr, "");
    // The installed page is the same, compressed.
    EXPECT_EQ(RunCommand({"gzip", "-dc", thePage + ".gz"}).mStdout, orvtest::ReadFileBytes(thePage));

    // Rendered once for all the searches below. They put a blank on each side of a word, so "--in"
    // is not satisfied by "--in-place".
    const std::string theText = RenderedManPage();
    for (const char* theSection : {"SYNOPSIS", "COMMANDS", "STAMP FILES", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(theText.find(std::string(" ") + theSection + " "), std::string::npos) << theSection;
    for (const std::vector<std::string>& theCommand : ListedCommands()) {
        std::vector<std::string> theArgs = theCommand;
        theArgs.push_back("--help");
        const std::string theHelp = RunOrvelle(theArgs).mStdout;
        // The usage line heads the command's part of the page.
        const std::string theUsage = Lines(theHelp)[0].substr(std::string("usage: ").size());
        // The usage of "produce" alone is not required in the page; its options still are, in the
        // loop below.
        if (Joined(theCommand) != "produce") {
            EXPECT_NE(theText.find(Joined(Words(theUsage))), std::string::npos) << theUsage;
        }
        for (const std::string& theOption : HelpOptions(theHelp))
            EXPECT_NE(theText.find(" " + theOption + " "), std::string::npos) << Joined(theCommand) << " " << theOption;
    }
    // The stamp file's keys and the codes of the dialog's list.
    for (const char* theWord : {" Begin_Options ", " StartPage ", " FontFile ", " ImageData ", " Underlay ", " %g Page Number ",
                                " %J Bates Number ", " %i(Title) Title ", " %% Percent Sign ", " ORVELLE_HOME ",
                                " SOURCE_DATE_EPOCH "})
        EXPECT_NE(theText.find(theWord), std::string::npos) << theWord;
}

// The viewer's page is written by hand: it must stay clean and name every option the
// viewer's own --help lists.
TEST(CliHelpTest, TheViewersManPageIsCleanAndNamesItsOptions)
{
    const std::string thePage = SharedFile("man/man1/orvelle-gui.1");
    const TCommandResult theGroff = RunCommand({"groff", "-man", "-ww", "-z", thePage});
    EXPECT_EQ(theGroff.mExitCode, 0);
    EXPECT_EQ(theGroff.mStderr, "");
    const std::string theViewer = std::string(ORV_BIN_DIR) + "/orvelle-gui";
    // The source of the page is checked before this point, so a build without the viewer still
    // covers it and skips only the comparison with --help.
    if (!fs::exists(theViewer)) GTEST_SKIP() << "no viewer: " << theViewer << " was not built (no Qt 6 or poppler-qt6)";
    // The offscreen platform lets Qt start without a display, as on a build machine.
    const TCommandResult theHelp = RunCommand({"env", "QT_QPA_PLATFORM=offscreen", theViewer, "--help"});
    ASSERT_EQ(theHelp.mExitCode, 0) << theHelp.mStderr;
    const TCommandResult theText =
        RunCommand({"groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rHY=0", "-rLL=400n", thePage});
    std::string thePageText = theText.mStdout;
    // With commas turned into blanks, both spellings of an option stand between blanks, as the
    // search below expects.
    std::replace(thePageText.begin(), thePageText.end(), ',', ' ');  // "-h, --help"
    thePageText = Joined(Words(thePageText));
    int theOptions = 0;
    for (const std::string& theLine : Lines(theHelp.mStdout)) {
        if (theLine.rfind("  -", 0) != 0) continue;
        // Only the column before the next pair of blanks is read, so dashes in the description do
        // not count. "  -h, --help  Text" gives "-h," and "--help"; the first loses its comma, and
        // both are looked for in the page and counted. A placeholder for a value in that column is
        // looked for too.
        for (std::string theWord : Words(theLine.substr(0, theLine.find("  ", 2)))) {
            if (theWord.back() == ',') theWord.pop_back();
            EXPECT_NE(thePageText.find(" " + theWord + " "), std::string::npos) << theWord;
            ++theOptions;
        }
    }
    // Keeps the test from passing when the viewer's help has another layout and the loop matched
    // nothing.
    EXPECT_GE(theOptions, 3);
}

// Completion as bash gives it: the line cut into words at blanks and at "=", the
// completion function called, its answers read back.
class CompletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One file of each kind that completion has to tell apart, with the PDF extension in both
        // cases. The content does not matter, only the names.
        for (const char* theFile : {"a.pdf", "B.PDF", "notes.txt", "plan.tsv", "picture.png"}) std::ofstream(mDir.File(theFile)) << "x";
        // A folder is expected wherever a file is completed, since the wanted file may lie inside
        // it.
        fs::create_directory(mDir.File("sub"));
    }

    // Returns the answers for a cursor at the end of the line. With "--stamp-file=" last, the
    // words end in "--stamp-file", "=" and "", so the function completes an empty word with "="
    // before it. The empty word is added by hand because read drops trailing blanks; without it
    // "orvelle stamp " would complete the word "stamp" itself.
    std::vector<std::string> Complete(const std::string& inLine)
    {
        // The words as bash cuts them (at blanks, "=" and ":"); the function gets the
        // command, the word and the one before, and finds orvelle on the PATH.
        const std::string theScript =
            "cd \"$1\" && source /usr/share/bash-completion/bash_completion && source \"$2\" || exit 9\n"
            "PATH=$4:$PATH\n"
            "COMP_LINE=$3; COMP_POINT=${#COMP_LINE}\n"
            "theLine=${COMP_LINE//=/ = }\n"
            "read -ra COMP_WORDS <<< \"${theLine//:/ : }\"\n"
            "[[ $COMP_LINE == *[\\ =:] ]] && COMP_WORDS+=('')\n"
            "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
            "_orvelle \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
            "((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        // The second "bash" becomes $0, so the folder is $1, the completion file $2, the line $3
        // and the folder of the binaries $4. Passing them as arguments spares quoting them inside
        // the script.
        const TCommandResult theResult = RunCommand({"bash", "-c", theScript, "bash", mDir.Path(),
                                                     SharedFile("bash-completion/completions/orvelle"), inLine, ORV_BIN_DIR});
        // Status 9 means that the folder, the bash-completion library or the completion file could
        // not be loaded. No answers at all still ends with 0 and gives an empty list.
        EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        std::vector<std::string> theWords = Lines(theResult.mStdout);
        // The order in which bash gives the answers is not part of the test. Sorting is by byte,
        // so capitals come before small letters and "-" before both, and the expected lists must
        // be written that way: "B.PDF", then "a.pdf".
        std::sort(theWords.begin(), theWords.end());
        return theWords;
    }

    // The script changes into this folder, so the answers are bare names. Each test has its own
    // fixture object and so its own folder.
    orvtest::TTempDir mDir;
};

TEST_F(CompletionTest, CommandsOptionsValuesAndFilesByTheirKind)
{
    struct TCase {
        std::string mLine;
        std::vector<std::string> mWanted;  // exactly these, sorted
    };
    // The whole list is compared, so an answer too many fails as well as a missing one. An empty
    // list means that nothing may be offered, as for a free value like that of --size.
    const std::vector<TCase> theCases{
        {"orvelle st", {"stamp"}},
        {"orvelle --max-memory 1G un", {"undo"}},
        {"orvelle help ver", {"verify"}},
        {"orvelle stamp ", {"B.PDF", "a.pdf", "sub"}},
        {"orvelle stamp a.pdf --stamp-", {"--stamp-file"}},
        {"orvelle stamp a.pdf --stamp-file ", {"notes.txt", "sub"}},
        {"orvelle stamp a.pdf --stamp-file=", {"notes.txt", "sub"}},
        {"orvelle stamp a.pdf -o ", {"B.PDF", "a.pdf", "sub"}},
        {"orvelle stamp a.pdf --in", {"--in-place", "--incremental"}},
        {"orvelle check ", {"notes.txt", "sub"}},
        {"orvelle single a.pdf --position ", {"bottom", "diag-bottomleft", "diag-topleft", "top"}},
        {"orvelle single a.pdf --size ", {}},
        {"orvelle produce ", {"--help", "assemble", "plan", "run"}},
        {"orvelle produce run ", {"plan.tsv", "sub"}},
        {"orvelle produce run plan.tsv --out ", {"sub"}},
        {"orvelle produce assemble plan.tsv --encoding ", {"utf-8", "windows-1252"}},
        {"orvelle verify ", {"sub"}},
        {"orvelle menus --in", {}},  // no saving options where nothing is saved
        {"orvelle about --ui", {"--ui-script"}},
        {"orvelle help produce ", {"assemble", "plan", "run"}},
        {"orvelle help produce r", {"run"}},
        {"orvelle help stamp ", {}},
        // A menu item's name, as the plug-in orvelle loads names it (bash puts back
        // what stands before the colon), then the document.
        {"orvelle run ",
         {"KWEL:DoAboutOrvelle", "KWEL:DoEditStampFile", "KWEL:DoNewStampFile", "KWEL:DoSingleStamp", "KWEL:DoStampFile",
          "KWEL:DoUndoStamp"}},
        {"orvelle run KWEL:DoS", {"DoSingleStamp", "DoStampFile"}},
        {"orvelle run KWEL:DoU", {"DoUndoStamp"}},
        {"orvelle run --ui-script notes.txt KWEL:DoA", {"DoAboutOrvelle"}},
        {"orvelle run KWEL:DoSingleStamp ", {"B.PDF", "a.pdf", "sub"}},
        {"orvelle run KWEL:DoSingleStamp a.pdf --ui-script ", {"B.PDF", "a.pdf", "notes.txt", "picture.png", "plan.tsv", "sub"}},
    };
    // A case that fails does not stop the others, and its line is printed to tell which it was.
    for (const TCase& theCase : theCases) EXPECT_EQ(Complete(theCase.mLine), theCase.mWanted) << theCase.mLine;
}

// Every option a command's help lists completes after "--" (the one-letter ones after "-").
TEST_F(CompletionTest, EveryListedOptionCompletes)
{
    for (const std::vector<std::string>& theCommand : ListedCommands()) {
        // The words after "produce" alone are covered by the table in the test above.
        if (Joined(theCommand) == "produce") continue;
        std::vector<std::string> theArgs = theCommand;
        theArgs.push_back("--help");
        // A single dash is the start of both the short and the long options, so one run of bash
        // per command gives all of them.
        const std::vector<std::string> theCompleted = Complete("orvelle " + Joined(theCommand) + " -");
        // Checked in one direction only: an option that completes but is missing from the help
        // does not fail here.
        for (const std::string& theOption : HelpOptions(RunOrvelle(theArgs).mStdout))
            EXPECT_NE(std::find(theCompleted.begin(), theCompleted.end(), theOption), theCompleted.end())
                << Joined(theCommand) << " " << theOption;
    }
}

}  // namespace
