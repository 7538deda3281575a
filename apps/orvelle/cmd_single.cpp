// `orvelle single IN.pdf (-o OUT.pdf | --in-place) [options]`: the Single Stamp
// dialog on the remembered settings, each option applied as the user would apply
// it (typing, choosing list entries, clicking, answering the colour chooser), then
// OK. Options not given keep the remembered settings.
#include <cstdio>
#include <string>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/clipreview.h"
#include "apps/orvelle/cmdlinked.h"
#include "apps/orvelle/menurun.h"
#include "host/sdk/piwrappers.h"
#include "host/loader.h"
#include "stamp/plugin/tresources.h"
#include "stamp/plugin/tstampdialog.h"
#include "stamp/trunreport.h"
#include "stamp/tstampitem.h"

namespace {

// The position of a keyword in a list, or -1.
int IndexOf(const std::string& inWord, std::initializer_list<const char*> inWords)
{
    // The match is exact, case included. Callers add 1 because the script's select counts entries
    // from 1: "Outline" among Solid, Outline, Invisible gives 1 here and selects entry 2.
    int theIndex = 0;
    for (const char* theWord : inWords) {
        if (inWord == theWord)
            return theIndex;
        ++theIndex;
    }
    return -1;
}

// True when the whole word is digits, after one leading minus if inSigned. An empty word, "-",
// "+5" and "5 " are refused. Length and range are not looked at, so a caller that converts the
// word must bound it first.
bool IsNumber(const std::string& inWord, bool inSigned)
{
    // Starting past the minus makes a lone "-" fail the next test: i is 1 and so is the size.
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
    // The backslash is escaped as well, or a text holding "\n" as two typed characters would be
    // read back as a line break. Carriage returns are dropped, so a CR LF pair becomes one "\n".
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
    // Only blanks at the end are rewritten: "DRAFT" followed by two blanks becomes "DRAFT\s\s",
    // while blanks inside the text stay. A text of blanks alone turns into "\s" throughout.
    while (theEnd > 0 && theText[theEnd - 1] == ' ')
        --theEnd;
    std::string theTail;
    for (size_t i = theEnd; i < theText.size(); ++i)
        theTail += "\\s";
    return theText.substr(0, theEnd) + theTail;
}

// A script line acting on a control of the Stamp Parameters dialog.
std::string Line(const char* inVerb, int16_t inId, const std::string& inRest = std::string())
{
    // The blank before inRest is added only when there is something to follow, so a click line has
    // exactly two words; the test for the OK click in RunSingle counts on that.
    return std::string(inVerb) + " " + std::to_string(inId) + (inRest.empty() ? "" : " " + inRest);
}

// The page range the dialog holds when OK is clicked, as the user reads it.
struct TShownRange {
    // Stays false when the script never gets as far as clicking OK; the message then speaks of
    // "the page range" instead.
    bool mSeen = false;
    std::string mText;
};

// Reads the controls and not the command's options, because a range the user did not give comes
// from the remembered settings. Start 3, end -1 and even pages give "pages 3 to last, even pages
// only,".
void ReadRange(PWindow inDialog, TShownRange& outRange)
{
    // A control the dialog does not have counts as unchecked here, and as an empty page number in
    // thePage.
    auto theChecked = [inDialog](int16_t inId) {
        PWindow theControl = PGetDlgItem(inDialog, inId);
        return theControl != nullptr && PButtonGetCheck(theControl);
    };
    auto thePage = [inDialog](int16_t inId) {
        PWindow theControl = PGetDlgItem(inDialog, inId);
        const std::string theText = theControl != nullptr ? PGetWindowTextString(theControl) : std::string();
        return theText == "-1" ? std::string("last") : theText;
    };
    outRange.mSeen = true;
    outRange.mText = theChecked(kIdAll) ? std::string("all pages")
                                        : "pages " + thePage(kIdStartPage) + " to " + thePage(kIdEndPage);
    if (theChecked(kIdEvenPages))
        outRange.mText += ", even pages only,";
    else if (theChecked(kIdOddPages))
        outRange.mText += ", odd pages only,";
}

}  // namespace

// Turns each option into a line of a dialog script, then runs the Single Stamp item with that
// script as its user. All options are checked while the lines are built, so a usage error is
// thrown before the dialog opens or a document is touched. An option not given adds no line, which
// is what leaves the remembered setting alone. After the run, callbacks find out whether any page
// was marked.
static int RunSingle(TCliArgs& ioArgs)
{
    ioArgs.TakeDryRunOptions();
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
    TCliPreview thePreview(ioArgs);
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1)
        throw TUsageError(theWords.empty() ? "no input file" : "more than one input file");
    const std::string theInput = theWords[0];
    // A preview alone writes the pictures only.
    const bool theSaves = !thePreview.Active() || ioArgs.Output() || ioArgs.InPlace();
    // OutputFor is asked only when something is to be saved, so --preview works without -o or
    // --in-place.
    const std::string theOutput = theSaves ? ioArgs.OutputFor(theInput) : std::string();

    // The dialog carries these lines out in the order they are pushed, so the order of the blocks
    // below matters.
    std::vector<std::string> theLines;
    if (theText) {
        // An empty text would leave OK disabled; say so in the option's own words.
        if (theText->empty())
            throw TUsageError("--text must not be empty");
        theLines.push_back(Line("type", kIdText, ScriptText(*theText)));
    }
    if (theFont) {
        // The dialog lists the standard fonts in the table's order.
        int theIndex = -1;
        // The name must equal the display name exactly. The table counts from 0 and the script
        // from 1, so the first font is selected as 1.
        for (int i = 0; i < kNumStandardFonts; ++i) {
            if (*theFont == FontNameTable[i].mDisplayName)
                theIndex = i;
        }
        if (theIndex < 0)
            throw TUsageError("unknown font '" + *theFont + "' (one of Courier ... Zapf Dingbats, as the dialog names them)");
        theLines.push_back(Line("select", kIdFont, std::to_string(theIndex + 1)));
    }
    if (theSize) {
        // Refused rather than clamped: the user asked for a size that no page can show.
        if (!IsNumber(*theSize, false) || theSize->size() > 9 || std::stoi(*theSize) < 1 || std::stoi(*theSize) > 14400)
            throw TUsageError("--size takes a whole number of points from 1 to 14400");
        theLines.push_back(Line("type", kIdSize, *theSize));
    }
    if (theMode) {
        // The words stand in the order of the dialog's list, since their position is what gets
        // selected; a new mode has to be added at its place in that list.
        const int theIndex = IndexOf(*theMode, {"Solid", "Outline", "Invisible"});
        if (theIndex < 0)
            throw TUsageError("--mode takes Solid, Outline or Invisible");
        theLines.push_back(Line("select", kIdTextMode, std::to_string(theIndex + 1)));
    }
    if (theGray && theColor)
        throw TUsageError("--gray and --color exclude each other");
    if (theGray) {
        if (!IsNumber(*theGray, true))
            throw TUsageError("--gray takes a level from 0 (black) to 100 (white)");
        theLines.push_back(Line("type", kIdGrayLevel, *theGray));
    }
    if (theColor) {
        // The %c catches anything after the third number: "255,0,0" converts 3 values and is
        // taken, "255,0,0x" converts 4 and "255,0" only 2, and both are refused. A minus sign
        // wraps to a huge unsigned value, which the limit of 255 refuses.
        unsigned theRed = 0, theGreen = 0, theBlue = 0;
        char theTail = 0;
        if (std::sscanf(theColor->c_str(), "%u,%u,%u%c", &theRed, &theGreen, &theBlue, &theTail) != 3 ||
            theRed > 255 || theGreen > 255 || theBlue > 255)
            throw TUsageError("--color takes R,G,B with each from 0 to 255");
        // The answer is queued before the click that opens the colour chooser, so it is already
        // waiting when the chooser asks.
        theLines.push_back("answer color " + std::to_string(theRed) + " " + std::to_string(theGreen) + " " +
                           std::to_string(theBlue));
        theLines.push_back(Line("click", kIdSetColor));
    }
    if (thePosition) {
        // The position in this list picks the entry: top selects 1, diag-bottomleft selects 4.
        const int theIndex = IndexOf(*thePosition, {"top", "bottom", "diag-topleft", "diag-bottomleft"});
        if (theIndex < 0)
            throw TUsageError("--position takes top, bottom, diag-topleft or diag-bottomleft");
        theLines.push_back(Line("select", kIdPosition, std::to_string(theIndex + 1)));
    }
    if (theJustify) {
        // The dialog lists Left, Right, Center.
        const int theIndex = IndexOf(*theJustify, {"left", "right", "center"});
        if (theIndex < 0)
            throw TUsageError("--justify takes left, center or right");
        theLines.push_back(Line("select", kIdJustification, std::to_string(theIndex + 1)));
    }
    if (theLayer) {
        const int theIndex = IndexOf(*theLayer, {"overlay", "underlay"});
        if (theIndex < 0)
            throw TUsageError("--layer takes overlay or underlay");
        theLines.push_back(Line("select", kIdLayer, std::to_string(theIndex + 1)));
    }
    // Checked before either is turned into lines, since both act on the same choice in the dialog
    // and the later one would win.
    if (thePages && (theStart || theEnd))
        throw TUsageError("--pages all and --start/--end exclude each other");
    if (thePages) {
        if (*thePages != "all")
            throw TUsageError("--pages takes all (or give --start N --end M)");
        theLines.push_back(Line("click", kIdAll));
    }
    if (theStart) {
        if (!IsNumber(*theStart, true))
            throw TUsageError("--start takes a page number counted from 1");
        theLines.push_back(Line("type", kIdStartPage, *theStart));  // its focus checks Range
    }
    // Typed as given, so -1 reaches the dialog and stands for the last page. With --end alone, the
    // start page remains the remembered one.
    if (theEnd) {
        if (!IsNumber(*theEnd, true))
            throw TUsageError("--end takes a page number counted from 1 (-1: the last page)");
        theLines.push_back(Line("type", kIdEndPage, *theEnd));
    }
    // Adding the flags up as numbers catches any two of them at once; a sum of 0 is fine and keeps
    // the remembered choice.
    if (static_cast<int>(theEvery) + static_cast<int>(theEven) + static_cast<int>(theOdd) > 1)
        throw TUsageError("--every, --even and --odd exclude each other");
    if (theEvery)
        theLines.push_back(Line("click", kIdEveryPage));
    if (theEven)
        theLines.push_back(Line("click", kIdEvenPages));
    if (theOdd)
        theLines.push_back(Line("click", kIdOddPages));
    // OK comes last because it ends the dialog, and it is added even when no option was given: the
    // remembered stamp is then applied as it is.
    theLines.push_back(Line("click", kIdOk));

    // The lines are parsed before the run, so a line the script refuses is still reported as a
    // usage error.
    TUiScript theScript;
    std::string theError;
    for (const std::string& theLine : theLines) {
        if (!theScript.AddLine(theLine, theError))
            throw TUsageError(theError);
    }

    // The options hold pointers to thePreview and theScript, and the callbacks capture locals by
    // reference; all of them must stay alive until RunMenuItemWithDialogs returns.
    TUiRunOptions theOptions;
    theOptions.mMenuItem = "KWEL:DoSingleStamp";
    theOptions.mInput = theInput;
    if (theSaves)
        theOptions.mOutput = theOutput;
    theOptions.mPreview = &thePreview;
    theOptions.mScript = &theScript;
    theOptions.mQuiet = ioArgs.Quiet();
    // The run has to see this dialog end with OK; mRequiredWhy is the message for when it does
    // not, as a disabled OK button would otherwise go unnoticed.
    theOptions.mRequiredTemplate = kStampParametersTemplate;
    theOptions.mRequiredResult = kIdOk;
    theOptions.mRequiredWhy =
        theInput + ": the Single Stamp dialog did not stamp (was OK disabled by an empty text?)";
    TShownRange theRange;
    // The range is read just before the OK click, when all other lines have been applied and the
    // dialog's controls can still be asked.
    theOptions.mBeforeAction = [&theRange](const TUiLine& inLine, PWindow inDialog) {
        if (inLine.mWords.size() == 2 && inLine.mWords[0] == "click" && inLine.mWords[1] == std::to_string(kIdOk))
            ReadRange(inDialog, theRange);
    };
    // A run that marked no page stamped none: the range selected no page. It is
    // not saved, so the document keeps the previous run's marks.
    // A dry run says so as its finding.
    std::string theNoPages;
    // An enabled Undo Stamp item is the sign that pages were marked. Otherwise theNoPages is
    // filled: a real run then fails and answers false, while a dry run answers true and leaves the
    // text for mDryRunFindings to report.
    theOptions.mAfterRun = [&theRange, &theInput, &theNoPages, &ioArgs](AVDoc inView) {
        if (HostMenuItemIsEnabled("KWEL:DoUndoStamp"))
            return true;
        // The plug-in says so itself (the run has then failed before this); this
        // is for a plug-in that does not.
        const int32_t theNumPages = CliImportHostTables() ? PDDocGetNumPages(AVDocGetPDDoc(inView)) : 0;
        // The page count is 0 when the host tables cannot be imported, and the text is made all
        // the same.
        theNoPages = NoPageSelectedText(theRange.mSeen ? theRange.mText : std::string("the page range"), theNumPages);
        if (ioArgs.DryRun())
            return true;
        CliRun().Fail(theInput + ": " + theNoPages + "; nothing was stamped or written");
        return false;
    };
    theOptions.mDryRun = ioArgs.DryRun();
    theOptions.mJson = ioArgs.Json();
    // Relies on mAfterRun having run first, since theNoPages is still empty before that. The
    // finding is marked as failing, to match the real run, which fails in the same case.
    theOptions.mDryRunFindings = [&theNoPages](AVDoc, THostStampReport& ioReport) {
        // A refused text marks no page either: the report knows whether pages were visited.
        if (theNoPages.empty() || !ioReport.mStamps.empty())
            return;
        THostFinding theFinding;
        theFinding.mKind = THostFindingKind::kNoPages;
        theFinding.mItem = 0;
        theFinding.mFails = true;
        theFinding.mText = theNoPages + "; a real run stamps nothing and writes nothing";
        ioReport.mFindings.push_back(std::move(theFinding));
    };
    return RunMenuItemWithDialogs(theOptions);
}

// The option names written out here must match those RunSingle takes. An entry with nullptr is
// taken as a flag, one with a value name through TakeValue.
static const TCliRegistrar gSingle({
    .mName = "single",
    .mArguments = "IN.pdf (-o OUT.pdf | --in-place | --dry-run [--json]) [--text T]",
    .mSummary = "stamp one text on a document (Single Stamp)",
    .mDescription =
        "Opens the Single Stamp dialog on the settings it remembers, applies each option as a user would (typing, "
        "choosing list entries, clicking, answering the colour chooser), then clicks OK. Options not given keep the "
        "remembered settings, and what was stamped is remembered for the next time.\n"
        "A range that selects no page of the document fails, and nothing is written.\n"
        "With --dry-run the stamp is made in memory and reported (text, box, font, findings) as orvelle stamp "
        "--dry-run does; nothing is written, but the settings are remembered as OK remembers them.",
    .mOptions = WithPreviewOptions(
        {
            {"text", "T", "the stamp's text, with codes such as %g (page number) or %J (Bates number); not empty"},
            {"font", "NAME", "one of the standard fonts as the dialog names them (Courier ... Zapf Dingbats)"},
            {"size", "N", "the size in points, 1 to 14400"},
            {"mode", "Solid|Outline|Invisible", "how the text is drawn"},
            {"gray", "N", "a gray level from 0 (black) to 100 (white)"},
            {"color", "R,G,B", "an RGB colour, each from 0 to 255 (not with --gray)"},
            {"position", "top|bottom|diag-topleft|diag-bottomleft", "where on the page"},
            {"justify", "left|center|right", "how the lines are aligned"},
            {"layer", "overlay|underlay", "over or under the page's content"},
            {"pages", "all", "every page of the document (not with --start/--end)"},
            {"start", "N", "the first page, counted from 1"},
            {"end", "M", "the last page, counted from 1 (-1: the last page of the document)"},
            {"every", nullptr, "every page of the range"},
            {"even", nullptr, "even pages of the range only"},
            {"odd", nullptr, "odd pages of the range only"},
            kCliDryRunOption,
            kCliJsonOption,
        }),
    .mSaving = true,
    .mExamples = {"orvelle single examples/sample.pdf --text 'Page %g of %G' --position bottom -o out/single.pdf",
                  "orvelle single in.pdf --in-place --text DRAFT --position diag-bottomleft --size 72 --gray 80 --layer underlay"},
    .mExits = {kCliDryRunFindingsExit},
    .mRun = RunSingle,
});
