// The dialogs end to end: the real CLI loads the plug-in, chooses its menu items
// and a UI script plays the user. Results are checked in the dialog itself (the
// script's checks), in the stamped PDF (pdftotext, qpdf) and in the stamp files
// written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

using namespace orvtest;

namespace {

// Runs orvelle as a separate process for each step, lets a script act as the user, and judges the
// run by its exit code, its printed output, the stamped PDF and the saved stamp file. Script
// actions name controls by number, and a check that fails inside a script ends the run with exit
// code 1. Runs made through the fixture share one preferences folder within a test, so a later run
// sees what an earlier one remembered, while each test starts afresh in its own temporary folder.
// The tests of the "single" command pass options instead of a script and keep a folder of their
// own.
class DialogsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPdf = mDir.File("in.pdf");
        // Four pages leave room for a range with unstamped pages on both sides, and for two odd
        // and two even pages.
        WriteSimplePdf(mPdf, 4);
    }

    // orvelle with its preferences in this test's own folder.
    TCommandResult Orvelle(std::vector<std::string> inArgs) { return RunOrvelle(std::move(inArgs), mDir.File("home")); }
    // The counter gives each script of a test its own file, script1.ui, then script2.ui, so a
    // later run does not overwrite an earlier script. The returned path goes to --ui-script.
    std::string Script(const std::string& inText)
    {
        const std::string thePath = mDir.File("script" + std::to_string(++mScripts) + ".ui");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed to another process. Binary mode keeps the line ends
        // as given.
        std::ofstream(thePath, std::ios::binary) << inText;
        return thePath;
    }
    std::string WriteFile(const std::string& inName, const std::string& inText)
    {
        const std::string thePath = mDir.File(inName);
        // Binary mode matters here: some stamp files are written with \r\n and others with \n, and
        // tests compare the bytes afterwards.
        std::ofstream(thePath, std::ios::binary) << inText;
        return thePath;
    }
    // Single Stamp through its menu item, answered by the script.
    TCommandResult SingleStamp(const std::string& inScript, const std::string& inOutput)
    {
        return Orvelle({"run", "KWEL:DoSingleStamp", mPdf, "-o", inOutput, "--ui-script", Script(inScript)});
    }
    // inPage counts from 1, as pdftotext does; giving it as both first and last page limits the
    // text to that page. DecodedPageContents, used elsewhere here, counts from 0.
    static std::string PageText(const std::string& inPdf, int inPage)
    {
        const std::string thePage = std::to_string(inPage);
        return RunCommand({"pdftotext", "-f", thePage, "-l", thePage, inPdf, "-"}).mStdout;
    }
    // qpdf ends with a nonzero code for warnings as well as for errors, so a file that is merely
    // repairable fails too.
    static void ExpectCleanPdf(const std::string& inPdf)
    {
        const TCommandResult theCheck = RunCommand({"qpdf", "--check", inPdf});
        EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStdout << theCheck.mStderr;
    }

    TTempDir mDir;
    std::string mPdf;
    int mScripts = 0;
};

std::string Describe(const TCommandResult& inResult)
{
    return "exit " + std::to_string(inResult.mExitCode) + "\nstdout:\n" + inResult.mStdout + "\nstderr:\n" +
           inResult.mStderr;
}

// The value of a stamp file's key: what its first line holds inside the
// parentheses, blanks trimmed; "(none)" when the key is missing.
std::string KeyValue(const std::string& inFile, const std::string& inKey)
{
    std::istringstream theLines(inFile);
    std::string theLine;
    while (std::getline(theLines, theLine)) {
        // The character after the key must be a blank or an opening parenthesis, so asking for
        // "Page" does not stop at "PageIncrement (3)". A line that is the key and nothing more is
        // passed over before that character is looked at.
        if (theLine.compare(0, inKey.size(), inKey) != 0 || theLine.size() == inKey.size() ||
            (theLine[inKey.size()] != ' ' && theLine[inKey.size()] != '('))
            continue;
        const size_t theOpen = theLine.find('(');
        // Searching from the end keeps parentheses inside the value: "Name (a (b))" gives "a (b)".
        // A carriage return left by getline stands after the closing parenthesis and so drops out.
        const size_t theClose = theLine.rfind(')');
        if (theOpen == std::string::npos || theClose == std::string::npos || theClose < theOpen)
            return "(bad)";
        std::string theValue = theLine.substr(theOpen + 1, theClose - theOpen - 1);
        const size_t theFirst = theValue.find_first_not_of(' ');
        const size_t theLast = theValue.find_last_not_of(' ');
        // "TopMargin ( 20 )" yields " 20 ", with the first and last non-blank at 1 and 2, hence
        // "20". A value of blanks only has no such position and becomes the empty string, which
        // differs from "(none)".
        return theFirst == std::string::npos ? std::string() : theValue.substr(theFirst, theLast - theFirst + 1);
    }
    return "(none)";
}

// Whether the content sets the fill colour to these components (0 to 1).
bool SetsFillColor(const std::string& inContents, double inRed, double inGreen, double inBlue)
{
    std::istringstream theWords(inContents);
    std::vector<std::string> theLast;
    std::string theWord;
    while (theWords >> theWord) {
        // In a PDF content stream the operands come before their operator. For "1 0 0 rg" the last
        // three words collected are the red, green and blue values by the time "rg" is read; with
        // fewer than three words before it the operator is skipped.
        if (theWord == "rg" && theLast.size() >= 3) {
            const double theValues[3] = {std::stod(theLast[theLast.size() - 3]), std::stod(theLast[theLast.size() - 2]),
                                         std::stod(theLast[theLast.size() - 1])};
            // The components are decimal text and may have been rounded, so each may differ by
            // less than 0.01. One match anywhere is enough; later colour changes in the stream do
            // not undo it.
            if (std::abs(theValues[0] - inRed) < 0.01 && std::abs(theValues[1] - inGreen) < 0.01 &&
                std::abs(theValues[2] - inBlue) < 0.01)
                return true;
        }
        theLast.push_back(theWord);
    }
    return false;
}

// ---------------------------------------------------------------------------
// The About box

TEST_F(DialogsCli, AboutPrintsTheLabelAfterMarkerSubstitution)
{
    const TCommandResult theResult = Orvelle({"about"});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // Without a script the command prints the label itself, one line for each line of the label.
    EXPECT_EQ(theResult.mStdout, "Version 2.0\nDec  9 1999\n");
}

TEST_F(DialogsCli, AboutEndsOnItsFirstCommandOfAnyKind)
{
    // The cancel key closes it like OK; a check before shows the substituted label.
    const TCommandResult theResult = Orvelle({"about", "--ui-script", Script("expect enabled 1 1\nkey escape\n")});
    EXPECT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // With a script the dialog is driven rather than printed, so standard output stays empty.
    EXPECT_EQ(theResult.mStdout, "");
}

// ---------------------------------------------------------------------------
// Stamp Parameters (single-stamp mode)

struct TSingleCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and use
    // only characters that googletest accepts there.
    const char* mName;
    // One action on each line; the line numbers in expected error messages count from 1 within
    // this text.
    const char* mScript;
    // Cases that close the dialog without OK expect 0 too: cancelling is no failure. The output
    // PDF is examined only when this is 0.
    int mExitCode;
    const char* mPage1;   // text expected on page 1, or null for none
    const char* mStderr;  // text expected in the error output, or null
};

// googletest finds this overload through the type's namespace and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const TSingleCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.mName;
}

class SingleStampScripts : public DialogsCli, public ::testing::WithParamInterface<TSingleCase> {};

TEST_P(SingleStampScripts, Run)
{
    const TSingleCase& theCase = GetParam();
    const std::string theOut = mDir.File("out.pdf");
    const TCommandResult theResult = SingleStamp(theCase.mScript, theOut);
    EXPECT_EQ(theResult.mExitCode, theCase.mExitCode) << Describe(theResult);
    // Checked whatever the exit code, because a successful run may still print a note, as the case
    // with only a separator does.
    if (theCase.mStderr != nullptr) {
        EXPECT_NE(theResult.mStderr.find(theCase.mStderr), std::string::npos) << Describe(theResult);
    }
    // This also covers the cases closed without stamping: with -o given, such a run must still
    // leave a valid PDF behind.
    if (theCase.mExitCode == 0) {
        ExpectCleanPdf(theOut);
        // Null means that the page text is not looked at, not that the page must be empty.
        if (theCase.mPage1 != nullptr) {
            EXPECT_NE(PageText(theOut, 1).find(theCase.mPage1), std::string::npos) << PageText(theOut, 1);
        }
    }
}

// In these scripts 1 is OK, 3 the text, 4 the list of codes and 5 Insert; 10 and 11 are the grey
// choice and its level, 12 the bar, 18 and 19 the colour chooser and colour choice. List entries
// count from 0. Inserting entries 1 and 35 after "Page " gives "Page %g%%", which stamps "Page 1%"
// on the first page. A level of 150 puts the bar at 100, and a thumb position of 500 ends at 100
// too. An "answer" line must precede the click that opens the chooser.
const TSingleCase kSingleCases[] = {
    {"OkFollowsTheText",
     "expect title Stamp Parameters\n"
     "expect text 3 \n"
     "expect enabled 1 0\n"
     "type 3 Hello\n"
     "expect enabled 1 1\n"
     "type 3\n"
     "expect enabled 1 0\n"
     "type 3 Stamped\n"
     "click 1\n",
     0, "Stamped", nullptr},
    {"ClearShowsTheDefaultsAndDisablesOk",
     "type 3 Something\n"
     "type 9 30\n"
     "click 19\n"
     "click 35\n"
     "expect text 3 \n"
     "expect text 9 12\n"
     "expect checked 10 1\n"
     "expect enabled 1 0\n"
     "close\n",
     0, nullptr, nullptr},
    {"InsertPutsTheCodeAtTheCaret",
     "type 3 Page \n"  // the line keeps no trailing blank
     "type 3 Page\\s\n"
     "select 4 1\n"
     "click 5\n"
     "expect text 3 Page %g\n"
     "select 4 35\n"
     "click 5\n"
     "expect text 3 Page %g%%\n"
     "click 1\n",
     0, "Page 1%", nullptr},
    {"InsertOfASeparatorEnablesOkAndTheRunHasNoText",
     "type 3\n"
     "expect enabled 1 0\n"
     "select 4 4\n"
     "expect text 4 \n"
     "click 5\n"
     "expect text 3 \n"
     "expect enabled 1 1\n"
     "key return\n"  // the default button, the focus staying in the text
     "expect alert At least one stamp had no text.\n",
     0, nullptr, "note: At least one stamp had no text."},
    {"AClickOnOkTakesTheFocusFromTheEmptyTextFirst",
     // Leaving the empty text disables OK before the click arrives.
     "type 3\n"
     "select 4 8\n"
     "click 5\n"
     "expect enabled 1 1\n"
     "click 1\n",
     1, nullptr, ":5: the click on control 1 came to nothing"},
    {"InsertWithoutASelectedCodeDoesNothing",
     "type 3 A\n"
     "click 5\n"
     "expect text 3 A\n"
     "close\n",
     0, nullptr, nullptr},
    {"GrayLevelAboveTheRangePutsTheBarAtItsEnd",
     "click 19\n"
     "type 11 150\n"
     "expect position 12 100\n"
     "expect checked 10 1\n"
     "expect checked 19 0\n"
     "type 3 Gray\n"
     "click 1\n",
     0, "Gray", nullptr},
    {"ScrollingMovesTheEditAndChecksGrey",
     "type 11 40\n"
     "click 19\n"
     "scroll 12 line-down\n"
     "expect text 11 41\n"
     "expect checked 10 1\n"
     "expect checked 19 0\n"
     "scroll 12 page-up\n"
     "expect text 11 40\n"
     "expect position 12 40\n"
     "scroll 12 thumb 75\n"
     "expect text 11 75\n"
     "scroll 12 thumb 500\n"
     "expect text 11 100\n"
     "scroll 12 line-down\n"
     "expect position 12 100\n"
     "close\n",
     0, nullptr, nullptr},
    {"ColorChooserCancelledChangesNothing",
     "expect checked 10 1\n"
     "answer color cancel\n"
     "click 18\n"
     "expect checked 10 1\n"
     "expect checked 19 0\n"
     "expect color 20 0 0 0\n"
     "close\n",
     0, nullptr, nullptr},
    {"RangeIsCheckedByFocusingStartPage",
     "expect checked 25 1\n"
     "expect text 27 1\n"
     "expect text 29 -1\n"
     "focus 27\n"
     "expect checked 26 1\n"
     "expect checked 25 0\n"
     "click 25\n"
     "expect checked 25 1\n"
     "expect checked 26 0\n"
     "close\n",
     0, nullptr, nullptr},
    {"AFailedCheckNamesItsLine",
     "type 3 x\n"
     "expect text 3 y\n"
     "click 1\n",
     1, nullptr, ":2: expected control 3 to show \"y\", it shows \"x\""},
    {"ClickingADisabledOkFails",
     "type 3\n"
     "click 1\n",
     1, nullptr, ":2: control 1 is disabled"},
    {"AnUnknownActionIsRefusedBeforeAnythingRuns",
     "push 1\n",
     1, nullptr, ":1: unknown action \"push\""},
    {"ActionsAfterTheDialogClosedFail",
     "type 3 Done\n"
     "click 1\n"
     "click 1\n",
     1, nullptr, ":3: no dialog is open"},
};

// The generator turns each table entry into a separately named test, such as
// Dialogs/SingleStampScripts.Run/OkFollowsTheText, so one case can be run alone by its name.
INSTANTIATE_TEST_SUITE_P(Dialogs, SingleStampScripts, ::testing::ValuesIn(kSingleCases),
                         [](const ::testing::TestParamInfo<TSingleCase>& inInfo) { return inInfo.param.mName; });

TEST_F(DialogsCli, ColorConfirmedChecksColorAndStampsInThatColor)
{
    const std::string theOut = mDir.File("out.pdf");
    // The answer is set before the click because the chooser opens and returns within that click.
    // Confirming it must move the choice from grey (10) to colour (19) without a further click.
    const TCommandResult theResult = SingleStamp("answer color 255 0 0\n"
                                                 "click 18\n"
                                                 "expect checked 19 1\n"
                                                 "expect checked 10 0\n"
                                                 "expect color 20 255 0 0\n"
                                                 "type 3 Red\n"
                                                 "click 1\n",
                                                 theOut);
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    const std::string theContents = DecodedPageContents(theOut, 0);
    // The chooser's 255 0 0 appears in the content as 1 0 0, since PDF colour components run from
    // 0 to 1.
    EXPECT_TRUE(SetsFillColor(theContents, 1, 0, 0)) << theContents;
}

TEST_F(DialogsCli, RangeStampsOnlyItsPages)
{
    const std::string theOut = mDir.File("out.pdf");
    // The script never clicks the range button: putting the focus in the start page field selects
    // it. Pages 2 to 3 of the four are then stamped.
    const TCommandResult theResult = SingleStamp("type 3 Ranged\ntype 27 2\ntype 29 3\nclick 1\n", theOut);
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // Indexed by page number less one, so pages 2 and 3 are the ones expected to carry the text.
    const bool theExpected[] = {false, true, true, false};
    for (int thePage = 1; thePage <= 4; ++thePage)
        EXPECT_EQ(PageText(theOut, thePage).find("Ranged") != std::string::npos, theExpected[thePage - 1]) << thePage;
}

TEST_F(DialogsCli, EvenPagesStampEvenPageNumbersAndAreForgottenOnRestart)
{
    const std::string theOut = mDir.File("out.pdf");
    const TCommandResult theResult =
        SingleStamp("type 3 Even\nclick 31\nexpect checked 31 1\nexpect checked 30 0\nclick 1\n", theOut);
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // The remainder test expects the text on pages 2 and 4 and its absence on 1 and 3.
    for (int thePage = 1; thePage <= 4; ++thePage)
        EXPECT_EQ(PageText(theOut, thePage).find("Even") != std::string::npos, thePage % 2 == 0) << thePage;

    // Parity has no preference: a new start of the host shows Every Page again,
    // and the text came back from the preferences.
    const TCommandResult theView = Orvelle({"run", "KWEL:DoSingleStamp", mPdf});
    ASSERT_EQ(theView.mExitCode, 0) << Describe(theView);
    EXPECT_NE(theView.mStdout.find("  30 radio \"Ever&y Page\" checked\n"), std::string::npos) << theView.mStdout;
    // The line break right after the label is part of the match: a checked button would have "
    // checked" there, so this proves that the even choice is off.
    EXPECT_NE(theView.mStdout.find("  31 radio \"E&ven Pages\"\n"), std::string::npos) << theView.mStdout;
    EXPECT_NE(theView.mStdout.find("  3 edit \"Even\""), std::string::npos) << theView.mStdout;
}

TEST_F(DialogsCli, CancelKeepsTheRememberedText)
{
    // This run goes through OK and so puts "Kept" into the preferences that the next two runs
    // read. If it failed, the later checks would mean nothing, hence the assertion.
    ASSERT_EQ(SingleStamp("type 3 Kept\nclick 1\n", mDir.File("a.pdf")).mExitCode, 0);
    // Cancel is an ordinary end of the dialog; the item and its text stay as they were.
    const TCommandResult theCancel = SingleStamp("type 3 Dropped\nclick 2\n", mDir.File("b.pdf"));
    EXPECT_EQ(theCancel.mExitCode, 0) << Describe(theCancel);
    const TCommandResult theView = Orvelle({"run", "KWEL:DoSingleStamp", mPdf});
    // Run without a script, the command prints the dialog's state, which shows what the
    // preferences now hold.
    EXPECT_NE(theView.mStdout.find("  3 edit \"Kept\""), std::string::npos) << theView.mStdout;
}

TEST_F(DialogsCli, GrayAboveTheRangeIsStoredAsHundred)
{
    // The level typed is 150, beyond the bar's range of 0 to 100.
    ASSERT_EQ(SingleStamp("type 3 G\ntype 11 150\nclick 1\n", mDir.File("a.pdf")).mExitCode, 0);
    const TCommandResult theView = Orvelle({"run", "KWEL:DoSingleStamp", mPdf});
    // This is a new process, so the 100 comes from what was stored: the value was limited before
    // it was remembered, not merely when the bar was drawn.
    EXPECT_NE(theView.mStdout.find("  11 edit \"100\""), std::string::npos) << theView.mStdout;
    EXPECT_NE(theView.mStdout.find("  12 scroll-bar position 100 range 0..100"), std::string::npos) << theView.mStdout;
}

TEST_F(DialogsCli, AnOverlongTextIsCutToTheControlsRoom)
{
    // 400 characters are well past the control's room, of which 254 are expected to remain.
    const std::string theLong(400, 'x');
    ASSERT_EQ(SingleStamp("type 3 " + theLong + "\nclick 1\n", mDir.File("a.pdf")).mExitCode, 0);
    const TCommandResult theView = Orvelle({"run", "KWEL:DoSingleStamp", mPdf});
    // The quotation marks on both sides of the run of x's make the count exact; 253 or 255
    // characters would not match.
    EXPECT_NE(theView.mStdout.find("  3 edit \"" + std::string(254, 'x') + "\""), std::string::npos)
        << theView.mStdout;
}

// ---------------------------------------------------------------------------
// orvelle single

TEST(DialogsSingle, StampsEveryPageAndRemembersTheText)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    const std::string theInput = CorpusPdf("pagelabels-11p-apex.pdf");
    // Puts the command and the input first and leaves the options to the caller. Both runs use the
    // same preferences folder, which the second run depends on.
    auto theRun = [&](std::vector<std::string> inArgs) {
        inArgs.insert(inArgs.begin(), {"single", theInput});
        return RunOrvelle(std::move(inArgs), theDir.File("home"));
    };
    const std::string theFirst = theDir.File("first.pdf");
    TCommandResult theResult = theRun({"--text", "Page %g of %G", "--position", "bottom", "-o", theFirst});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    const std::string theSecond = theDir.File("second.pdf");
    // No text is given this time, so the page text checked below must come from what the first run
    // remembered. Only the justification is new.
    theResult = theRun({"--justify", "right", "-o", theSecond});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    for (const std::string& theOut : {theFirst, theSecond}) {
        const TCommandResult theCheck = RunCommand({"qpdf", "--check", theOut});
        EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStdout;
        // %g is the page's number and %G the page count, so page 3 reads "Page 3 of 11". The whole
        // phrase is searched for because "Page 1" alone would also be found on pages 10 and 11.
        for (int thePage = 1; thePage <= 11; ++thePage) {
            const std::string theText =
                RunCommand({"pdftotext", "-f", std::to_string(thePage), "-l", std::to_string(thePage), theOut, "-"})
                    .mStdout;
            EXPECT_NE(theText.find("Page " + std::to_string(thePage) + " of 11"), std::string::npos)
                << theOut << " page " << thePage << ": " << theText;
        }
    }
}

TEST(DialogsSingle, OptionsAreCheckedAndAnEmptyTextStampsNothing)
{
    // Only the locked document below comes from the corpus; the other input is written here. The
    // whole test is skipped without the corpus all the same.
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    WriteSimplePdf(theInput, 2);
    auto theRun = [&](std::vector<std::string> inArgs) {
        inArgs.insert(inArgs.begin(), {"single", theInput});
        return RunOrvelle(std::move(inArgs), theDir.File("home"));
    };
    // Exit code 2 stands for options refused as such: an unknown position or font, grey and colour
    // together, or no output. Code 1, further down, is for a run that could not be completed.
    EXPECT_EQ(theRun({"--position", "middle", "-o", theDir.File("x.pdf")}).mExitCode, 2);
    EXPECT_EQ(theRun({"--font", "Comic", "-o", theDir.File("x.pdf")}).mExitCode, 2);
    EXPECT_EQ(theRun({"--gray", "3", "--color", "1,2,3", "-o", theDir.File("x.pdf")}).mExitCode, 2);
    // This refused run must not remember its text, because the next one uses the same preferences
    // folder and counts on finding none.
    EXPECT_EQ(theRun({"--text", "x"}).mExitCode, 2);  // no output named
    // A fresh preferences folder has no text: OK stays disabled, nothing is written.
    const TCommandResult theResult = theRun({"-o", theDir.File("empty.pdf")});
    EXPECT_EQ(theResult.mExitCode, 1) << Describe(theResult);
    // The message is the one a script gets when it clicks a disabled OK, so the command reaches
    // the stamping through the same dialog.
    EXPECT_NE(theResult.mStderr.find("control 1 is disabled"), std::string::npos) << theResult.mStderr;
    // access returns 0 when the file exists, so a nonzero result means that no output was created.
    EXPECT_NE(access(theDir.File("empty.pdf").c_str(), F_OK), 0);
    // A document whose permissions forbid changes: the menu item is disabled.
    const std::string theLocked = CorpusPdf("enc-rc4-128-nomodify-pdfsharp.pdf");
    // Calls RunOrvelle directly because theRun always passes in.pdf as the input.
    const TCommandResult theLockedRun =
        RunOrvelle({"single", theLocked, "--text", "x", "-o", theDir.File("locked.pdf")}, theDir.File("home"));
    EXPECT_EQ(theLockedRun.mExitCode, 1) << Describe(theLockedRun);
    EXPECT_NE(theLockedRun.mStderr.find("Single Stamp... is not available for"), std::string::npos)
        << theLockedRun.mStderr;
    EXPECT_NE(access(theDir.File("locked.pdf").c_str(), F_OK), 0);

    const std::string theStyled = theDir.File("styled.pdf");
    // The font name holds a blank but is passed as one argument, so it needs no quoting.
    const TCommandResult theStyledRun =
        theRun({"--text", "Styled", "--font", "Times Roman", "--size", "20", "--color", "0,0,255", "--layer",
                "underlay", "--odd", "-o", theStyled});
    ASSERT_EQ(theStyledRun.mExitCode, 0) << Describe(theStyledRun);
    const std::string theContents = DecodedPageContents(theStyled, 0);
    // 0,0,255 on the command line is looked for as 0 0 1 in the page content.
    EXPECT_TRUE(SetsFillColor(theContents, 0, 0, 1)) << theContents;
    // The size comes just before the Tf operator. The leading blank keeps a size such as 120 from
    // matching.
    EXPECT_NE(theContents.find(" 20 Tf"), std::string::npos) << theContents;
    // Page index 1 is the second page, which --odd must leave without the text, while index 0
    // above is the first page and has it.
    EXPECT_EQ(DecodedPageContents(theStyled, 1).find("Styled"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Parameter File (file mode)

const char* const kTwoItems =
    "Begin_Options\r\nVersion ( 2 )\r\nTopMargin ( 20 )\r\nBottomMargin ( 12 )\r\nLeftMargin ( 8 )\r\n"
    "RightMargin ( 8 )\r\nEnd_Options\r\n"
    "Begin_Message\r\nName (First)\r\nType (Text)\r\nText (One)\r\nPosition (top)\r\nEnd_Message\r\n"
    "Begin_Message\r\nName (Second)\r\nType (Text)\r\nText (Two)\r\nPosition (bottom)\r\nPageIncrement (3)\r\n"
    "End_Message\r\n";

TEST_F(DialogsCli, NewStampFileOpensOnOneDefaultItem)
{
    // In file mode 41 is the list of items, 40 their number, 38 the file's name and 57 the item's
    // name. The file name is empty because nothing has been saved yet, and OK stays disabled as
    // there is no document to stamp. Delete (43) is enabled even with a single item.
    const TCommandResult theResult = Orvelle({"new-stamp-file", "--ui-script",
                                              Script("expect title New Stamp File\n"
                                                     "expect count 41 1\n"
                                                     "expect entry 41 0 New Item\n"
                                                     "expect selection 41 0\n"
                                                     "expect text 40 1\n"
                                                     "expect text 38 \n"
                                                     "expect text 45 12\nexpect text 47 12\n"
                                                     "expect text 49 8\nexpect text 51 8\n"
                                                     "expect text 57 New Item\n"
                                                     "expect enabled 1 0\n"  // no document
                                                     "expect enabled 43 1\n"
                                                     "close\n")});
    EXPECT_EQ(theResult.mExitCode, 0) << Describe(theResult);
}

TEST_F(DialogsCli, EditAddDeleteAndSaveUnderItsOwnName)
{
    const std::string theFile = WriteFile("items.txt", kTwoItems);
    // Moving to another item stores the edits of the one being left, which is why entry 0 reads
    // "Renamed" only after the selection changes. Adding stores them too, then selects the new
    // item at the end. Deleting drops the shown item with its edits and selects the one before it.
    // Position "bottom" is entry 2 of its list, and control 31 holds the page increment here,
    // though it is the even-pages button in single-stamp mode.
    const TCommandResult theResult =
        Orvelle({"edit-stamp-file", theFile, "--ui-script",
                 Script("expect title Edit Stamp File\n"
                        "expect text 38 items.txt\n"
                        "expect text 45 20\n"
                        "expect text 57 First\n"
                        "expect text 3 One\n"
                        "type 57 Renamed\n"
                        "type 3 Changed\n"
                        "select 41 1\n"
                        "expect entry 41 0 Renamed\n"
                        "expect text 57 Second\n"
                        "expect text 31 3\n"
                        "expect selection 15 2\n"
                        "type 31 0\n"                    // stored as 1
                        "click 42\n"                     // Add
                        "expect count 41 3\n"
                        "expect text 40 3\n"
                        "expect selection 41 2\n"
                        "expect text 57 New Item\n"
                        "type 57 Third\n"
                        "type 3 Three\n"
                        "click 43\n"                     // Delete the new last item: its edits go
                        "expect count 41 2\n"
                        "expect selection 41 1\n"
                        "expect text 57 Second\n"
                        "select 41 0\n"
                        "expect text 3 Changed\n"
                        "click 36\n")});                 // Save: no chooser for a named file
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // The script has ended by now, so the file holds what the Save click wrote, with the edits
    // made to the first item before the selection moved away.
    const std::string theSaved = ReadFileBytes(theFile);
    EXPECT_NE(theSaved.find("(Renamed)"), std::string::npos) << theSaved;
    EXPECT_NE(theSaved.find("(Changed)"), std::string::npos) << theSaved;
    EXPECT_NE(theSaved.find("(Second)"), std::string::npos) << theSaved;
    // The third item was typed in and then deleted before the save, so its name must not reach the
    // file.
    EXPECT_EQ(theSaved.find("(Third)"), std::string::npos) << theSaved;
    EXPECT_EQ(KeyValue(theSaved, "PageIncrement"), "1") << theSaved;
    // The file's own margin of 20, unlike the default of 12, must survive an edit that never
    // touched it.
    EXPECT_EQ(KeyValue(theSaved, "TopMargin"), "20") << theSaved;
}

TEST_F(DialogsCli, DeleteOfTheLastItemLeavesOneDefaultItemAndCancelWritesNothing)
{
    const std::string theFile = WriteFile("one.txt",
                                          "Begin_Options\nVersion ( 2 )\nEnd_Options\n"
                                          "Begin_Message\nName (Only)\nType (Text)\nText (x)\nEnd_Message\n");
    // Kept before the dialog opens, to compare the file byte for byte afterwards.
    const std::string theBefore = ReadFileBytes(theFile);
    // The list is never left empty: deleting the only item puts "New Item" in its place, so the
    // count stays 1 and the selection stays on entry 0.
    const TCommandResult theResult = Orvelle({"edit-stamp-file", theFile, "--ui-script",
                                              Script("click 43\n"
                                                     "expect count 41 1\n"
                                                     "expect entry 41 0 New Item\n"
                                                     "expect selection 41 0\n"
                                                     "expect text 57 New Item\n"
                                                     "expect text 40 1\n"
                                                     "close\n")});
    EXPECT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // The deletion changed only the dialog's own items; closing it without Save must leave the
    // file as written above.
    EXPECT_EQ(ReadFileBytes(theFile), theBefore);
}

TEST_F(DialogsCli, StampWithANewFileWhoseSaveIsCancelledStampsNothing)
{
    const std::string theOut = mDir.File("out.pdf");
    // Does not exist until the second click on OK, when the chooser is answered with this path.
    const std::string theSaved = mDir.File("saved.txt");
    // OK on a file that was never saved asks for a name first. The cancelled chooser must stop the
    // stamping and leave the dialog open with its edits, so the script can click OK again with
    // another answer. Each answer is given before the click that needs it.
    const TCommandResult theResult = Orvelle({"new-stamp-file", mPdf, "-o", theOut, "--ui-script",
                                              Script("expect enabled 1 1\n"
                                                     "type 3 Filed\n"
                                                     "answer cancel\n"
                                                     "click 1\n"
                                                     "expect title New Stamp File\n"   // still open
                                                     "expect selection 41 0\n"
                                                     "expect text 3 Filed\n"
                                                     "answer save " + theSaved + "\n"
                                                     "click 1\n")});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // The second Stamp saved first, then stamped every page with the file.
    EXPECT_NE(ReadFileBytes(theSaved).find("(Filed)"), std::string::npos);
    ExpectCleanPdf(theOut);
    // The new item has no range or parity set, so its text is expected on all four pages.
    for (int thePage = 1; thePage <= 4; ++thePage)
        EXPECT_NE(PageText(theOut, thePage).find("Filed"), std::string::npos) << thePage;
}

TEST_F(DialogsCli, ImageItemKeepsItsDataWhenShownAndEdited)
{
    // The image is 2 by 2 with one byte of grey for each pixel: 4 bytes, written as 8 hexadecimal
    // digits over two lines. It stands first in the file, so KeyValue, which takes the first
    // matching line, reads this item's keys below. The second item is there to have something to
    // switch to.
    const std::string theFile = WriteFile("image.txt",
                                          "Begin_Options\nVersion ( 2 )\nEnd_Options\n"
                                          "Begin_Message\nName (Picture)\nType (Image)\nWidth (2)\nHeight (2)\n"
                                          "BitsPerComponent (8)\nScale (3)\nColorSpace (DeviceGray)\n"
                                          "Filter (ASCIIHexDecode)\nImageData\nBegin_Data\n00ff\nff00\nEnd_Data\n"
                                          "End_Message\n"
                                          "Begin_Message\nName (Words)\nType (Text)\nText (w)\nEnd_Message\n");
    // Going to the other item and back makes the dialog store the image item and load it again.
    // The text controls show defaults for an image, and storing them must not turn it into a text
    // item or lose its data.
    const TCommandResult theResult = Orvelle({"edit-stamp-file", theFile, "--ui-script",
                                              Script("expect text 57 Picture\n"
                                                     "expect text 3 \n"        // a new item's text settings
                                                     "expect text 9 12\n"
                                                     "type 57 Painting\n"
                                                     "type 27 2\n"
                                                     "select 41 1\n"
                                                     "select 41 0\n"
                                                     "expect text 57 Painting\n"
                                                     "expect text 27 2\n"
                                                     "click 36\n")});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    const std::string theSaved = ReadFileBytes(theFile);
    EXPECT_NE(theSaved.find("(Painting)"), std::string::npos) << theSaved;
    EXPECT_EQ(KeyValue(theSaved, "Type"), "Image") << theSaved;
    // The two data lines "00ff" and "ff00" come back joined as one run of digits, so the bytes are
    // the same though the layout differs.
    EXPECT_NE(theSaved.find("00ffff00"), std::string::npos) << theSaved;
    EXPECT_EQ(KeyValue(theSaved, "StartPage"), "2") << theSaved;
    // The saved file must also be readable as a stamp file, which the command's own check confirms
    // in a fresh process.
    const TCommandResult theCheck = Orvelle({"check", theFile});
    EXPECT_EQ(theCheck.mExitCode, 0) << Describe(theCheck);
}

TEST_F(DialogsCli, AddRefusesAtFiveHundredItems)
{
    std::string theText = "Begin_Options\nVersion ( 2 )\nEnd_Options\n";
    // Fills the file exactly to the limit, numbering the items 0 to 499, so that the very next Add
    // is the one refused.
    for (int i = 0; i < 500; ++i)
        theText += "Begin_Message\nName (Item " + std::to_string(i) + ")\nType (Text)\nText (t)\nEnd_Message\n";
    const std::string theFile = WriteFile("full.txt", theText);
    // The alert is checked right after the click that raises it. Control 40 shows 500 while entry
    // 0 is selected, so it gives the number of items and not the position. The refused Add must
    // leave both alone.
    const TCommandResult theResult =
        Orvelle({"edit-stamp-file", theFile, "--ui-script",
                 Script("expect count 41 500\n"
                        "click 42\n"
                        "expect alert The stamp file already holds 500 items; no item was added.\n"
                        "expect count 41 500\n"
                        "expect text 40 500\n"
                        "expect selection 41 0\n"
                        "close\n")});
    EXPECT_EQ(theResult.mExitCode, 0) << Describe(theResult);
}

TEST_F(DialogsCli, NoScriptPrintsTheStateAndCancels)
{
    const std::string theFile = WriteFile("items.txt", kTwoItems);
    const TCommandResult theResult = Orvelle({"edit-stamp-file", theFile});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // The first line of the printed state gives the dialog's number and its title; the controls
    // follow, indented by two blanks.
    EXPECT_NE(theResult.mStdout.find("dialog 4000 \"Edit Stamp File\"\n"), std::string::npos) << theResult.mStdout;
    EXPECT_NE(theResult.mStdout.find("  41 list selection 0 entries [\"First\", \"Second\"]"), std::string::npos)
        << theResult.mStdout;
    // A file that does not exist is an error, unlike one whose content makes no sense, which still
    // opens.
    EXPECT_NE(Orvelle({"edit-stamp-file", mDir.File("missing.txt")}).mExitCode, 0);
    // What cannot be read as a stamp file opens on one default item.
    const std::string theJunk = WriteFile("junk.txt", std::string("\x01\xff(((\0\0Begin_Message\nName (", 27));
    const TCommandResult theJunkRun = Orvelle({"edit-stamp-file", theJunk});
    EXPECT_EQ(theJunkRun.mExitCode, 0) << Describe(theJunkRun);
    EXPECT_NE(theJunkRun.mStdout.find("  41 list selection 0 entries [\"New Item\"]"), std::string::npos)
        << theJunkRun.mStdout;
}

TEST_F(DialogsCli, RunChoosesAnyItemAndAnswersItsChooser)
{
    const std::string theStamped = mDir.File("stamped.pdf");
    const std::string theStampFile = std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt";
    // The menu item asks for its stamp file through a chooser and shows no dialog that needs a
    // click, so the script consists of the answer alone.
    TCommandResult theResult = Orvelle({"run", "KWEL:DoStampFile", mPdf, "-o", theStamped, "--ui-script",
                                        Script("answer open " + theStampFile + "\n")});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // The document has four pages, so the third must read "Page 3 of 4".
    EXPECT_NE(PageText(theStamped, 3).find("Page 3 of 4"), std::string::npos) << PageText(theStamped, 3);
    const std::string theUndone = mDir.File("undone.pdf");
    // Undo runs in a new process on the stamped output, so it cannot rely on anything the stamping
    // run held in memory.
    theResult = Orvelle({"run", "KWEL:DoUndoStamp", theStamped, "-o", theUndone});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // The same phrase that was found after stamping must be gone, and the file must still pass the
    // qpdf check.
    EXPECT_EQ(PageText(theUndone, 3).find("Page 3 of 4"), std::string::npos) << PageText(theUndone, 3);
    ExpectCleanPdf(theUndone);
}

TEST_F(DialogsCli, RunRefusesAnItemThatIsMissingOrDisabled)
{
    // An unknown name is reported as it was typed, with exit code 1.
    TCommandResult theResult = Orvelle({"run", "KWEL:NoSuchThing"});
    EXPECT_EQ(theResult.mExitCode, 1);
    EXPECT_NE(theResult.mStderr.find("no menu item KWEL:NoSuchThing"), std::string::npos) << theResult.mStderr;
    theResult = Orvelle({"run", "KWEL:DoSingleStamp"});  // no document
    EXPECT_EQ(theResult.mExitCode, 1);
    // The item exists but is disabled, so the message uses its menu title instead of the name
    // given on the command line, and it says that a document is lacking.
    EXPECT_NE(theResult.mStderr.find("Single Stamp... is not available without a document"), std::string::npos) << theResult.mStderr;
}

}  // namespace
