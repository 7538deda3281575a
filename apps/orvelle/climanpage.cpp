// The manual page orvelle(1), written from the command tables, the stamp file's
// key table and the stamp codes' table, so that it lists what the parser and the
// reader take (clihelp.h). The build writes it with `orvelle --print-manual-page`.
#include <cstring>
#include <stdexcept>
#include <string>

#include "apps/orvelle/clihelp.h"
#include "apps/orvversion.h"
#include "stamp/tstampcodes.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitemkeys.h"

namespace {

// Text for a line of groff: the escape character doubled, a line never starting
// with a control character.
std::string Text(const std::string& inText)
{
    // The escaping is done in one pass before the guard at the start is added, because the guard
    // brings a backslash of its own that must reach groff as it is. A backslash in the input
    // becomes \e, which groff prints as a backslash instead of reading the next letter as part of
    // an escape.
    std::string theOut;
    for (const char c : inText) {
        if (c == '\\')
            theOut += "\\e";
        else
            theOut += c;
    }
    // groff takes a line that opens with a dot or an apostrophe as a request and would swallow the
    // text. The prefix \& has no width and prints nothing, so ".pdf files" goes out as "\&.pdf
    // files" and reads as before. Empty text is tested first and stays empty.
    if (!theOut.empty() && (theOut[0] == '.' || theOut[0] == '\''))
        theOut = "\\&" + theOut;
    return theOut;
}

// Text that is typed (commands, options, file names): its hyphens are minus signs,
// so a copied option still works.
std::string Code(const std::string& inText)
{
    // Text has to run first: its pass over the backslashes would turn a finished "\-" into "\e-".
    // What Text inserts holds no hyphen, so the second pass leaves it alone. "--stamp-file" comes
    // out as "\-\-stamp\-file".
    std::string theOut;
    for (const char c : Text(inText)) {
        if (c == '-')
            theOut += "\\-";
        else
            theOut += c;
    }
    return theOut;
}

// Prints the text as filled paragraphs, with a break between two of them and none before the first
// or after the last. The caller's heading has already started a paragraph.
void Paragraphs(FILE* inStream, const char* inText)
{
    bool theFirst = true;
    for (const std::string& theParagraph : CliParagraphs(inText)) {
        // Written from the second paragraph on, so a text of one paragraph gets no .PP at all.
        if (!theFirst) std::fprintf(inStream, ".PP\n");
        std::fprintf(inStream, "%s\n", Text(theParagraph).c_str());
        theFirst = false;
    }
}

// Prints one tagged entry per option. It serves a command's own options as well as the shared
// lists of saving and global options, so the three look alike on the page.
void Options(FILE* inStream, const std::vector<TCliOption>& inOptions)
{
    for (const TCliOption& theOption : inOptions) {
        // An option without help text stays off the page. The test also keeps the null pointer
        // from Text, which would build a std::string from it.
        if (theOption.mHelp == nullptr) continue;
        // The table holds the name without its dashes, and the length picks them: "o" becomes
        // "-o", "quiet" becomes "--quiet".
        const std::string theName = (std::strlen(theOption.mName) == 1 ? "-" : "--") + std::string(theOption.mName);
        // .TP takes the whole next input line as the tag, so name and value must share that line.
        // That is why the fonts change with \fB, \fI and \fR inside the line and not with .B and
        // .I, and why the line end is held back until the value is out.
        std::fprintf(inStream, ".TP\n\\fB%s\\fR", Code(theName).c_str());
        // A null value marks an option that takes none; its tag is then the bare name.
        if (theOption.mValue != nullptr) std::fprintf(inStream, " \\fI%s\\fR", Code(theOption.mValue).c_str());
        std::fprintf(inStream, "\n%s\n", Text(theOption.mHelp).c_str());
    }
}

void Example(FILE* inStream, const char* inExample)
{
    std::fprintf(inStream, ".PP\n.RS\n.EX\n%s\n.EE\n.RE\n", Code(inExample).c_str());
}

// Joins a whole keyword table with ", ". The array is taken by reference so that its length N
// comes from the type, and an entry added to the table appears on the page without a change here.
template <size_t N>
std::string Keywords(const TKeywordEntry (&inTable)[N])
{
    std::string theList;
    // The separator goes before every entry but the first, which is the one that finds the list
    // still empty.
    for (const TKeywordEntry& theEntry : inTable) theList += (theList.empty() ? "" : ", ") + std::string(theEntry.mKeyword);
    return theList;
}

// Like Keywords, for a table of plain strings, and able to stop after the first inCount names. A
// count larger than the table is cut to N, so it cannot read past the end.
template <size_t N>
std::string Names(const char* const (&inNames)[N], size_t inCount = N)
{
    std::string theList;
    for (size_t i = 0; i < inCount && i < N; ++i) theList += (theList.empty() ? "" : ", ") + std::string(inNames[i]);
    return theList;
}

// What each key of an item means; the page fails to build when the reader's table
// has a key this list does not describe, so a new key cannot be left out.
std::string KeyMeaning(const TItemKey& inKey)
{
    // The comparisons below are exact, case included, although stamp files may spell keys in
    // either case. The names here must therefore match the table's spelling letter for letter.
    const std::string theKey = inKey.mKeyword;
    // ColorSpace has two meanings, one for images and one for the rest, and the keyword alone
    // cannot tell them apart. The group decides between the two tests for it below.
    const bool theImage = inKey.mGroup == TItemKeyGroup::kImage;
    if (theKey == "Name") return "the item's name, shown in the dialogs and in messages";
    if (theKey == "PageIncrement") return "stamp every Nth page of the range (1: every page)";
    if (theKey == "StartPage") return "the first page of the range (from 1 in version 2 files)";
    if (theKey == "EndPage") return "the last page of the range; -1 is the last page of the document";
    // This list and those for TextMode, Position and Justification are read from the keyword
    // tables at run time, so there is no second copy to keep in step.
    if (theKey == "Type") return "the kind of stamp: " + Keywords(kTypeKeywords);
    if (theKey == "Size") return "the text's size in points";
    // Names just the first two entries of kColorSpaceNames, while the image form further down
    // names the whole table. Reordering that table changes what the page says about text.
    if (theKey == "ColorSpace" && !theImage) return "the text's colour space: " + Names(kColorSpaceNames, 2);
    if (theKey == "Color") return "with DeviceGray, the gray level in percent (0 is black)";
    // One sentence serves three keys, with the colour's name put in by the nested choice.
    if (theKey == "Red" || theKey == "Green" || theKey == "Blue")
        return "with DeviceRGB, the " + std::string(theKey == "Red" ? "red" : theKey == "Green" ? "green" : "blue") +
               " component, 0 to 255";
    if (theKey == "Font") return "the font's name: a standard font (Helvetica Bold, Times Roman, ...) or the name of FontFile's font";
    if (theKey == "FontFile") return "a font file to embed: OpenType (TrueType or CFF outlines) or Type 1 (PFM with its PFB)";
    if (theKey == "TextMode") return "how the text is drawn: " + Keywords(kTextModeKeywords);
    if (theKey == "Text") return "the text, with the codes below; \\n breaks the line";
    if (theKey == "Position") return "where on the page: " + Keywords(kPositionKeywords);
    if (theKey == "Justification") return "how the lines are aligned: " + Keywords(kJustificationKeywords);
    if (theKey == "Width") return "the image's width in samples";
    if (theKey == "Height") return "the image's height in samples";
    if (theKey == "BitsPerComponent") return "bits per sample component: 1, 2, 4, 8 or 16";
    if (theKey == "Scale") return "points on the page per sample (default 1)";
    if (theKey == "ColorSpace" && theImage) return "the image's colour space: " + Names(kColorSpaceNames);
    if (theKey == "Filter") return "how ImageData is encoded: " + Names(kFilterNames);
    if (theKey == "ImageData") return "the samples, in the Begin_Data ... End_Data block that follows the key";
    if (theKey == "Underlay") return "under the page's content (yes) or over it (no)";
    // Nothing in this file catches the exception, so it leaves CliWriteManPage with the sections
    // before this key already written to the stream. A caller must not take the partial output for
    // a page.
    throw std::logic_error("the manual page does not describe the stamp file key " + theKey);
}

// Gives the words put in parentheses before a key's meaning. A group without a case of its own is
// described as "every item", so a group added to the enum needs a case here if that is not true of
// it.
const char* GroupName(TItemKeyGroup inGroup)
{
    switch (inGroup) {
    case TItemKeyGroup::kText:
        return "text items";
    case TItemKeyGroup::kImage:
        return "image items";
    default:
        return "every item";
    }
}

// Writes the STAMP FILES section: fixed text on the file's layout, then the item keys from
// kItemKeys, then the codes from StampCodeTable, and last the codes that take numbers.
void StampFiles(FILE* inStream)
{
    // The text passes through "%s", so a percent sign in it would print as it stands. It stops in
    // the middle of a sentence, which the next call finishes with the limit.
    std::fprintf(inStream, "%s",
                 ".SH \"STAMP FILES\"\n"
                 "A stamp file is plain text (UTF-8, or Windows-1252 when it is not valid UTF-8). Lines starting with\n"
                 ".B #\n"
                 "are comments, blank lines are ignored, and every other line is a key followed by its value in\n"
                 "parentheses. Keys and keywords are compared without regard to case.\n"
                 ".PP\n"
                 "The file starts with its options between\n.B Begin_Options\nand\n.BR End_Options :\n"
                 ".B Version\n(2: pages count from 1) and the margins in points that keep every stamp that far inside\n"
                 "the page edges,\n.BR TopMargin ,\n.BR BottomMargin ,\n.B LeftMargin\nand\n.BR RightMargin .\n"
                 "Each stamp item follows between\n.B Begin_Message\nand\n.BR End_Message ;\n"
                 "the samples of an image item stand between\n.B Begin_Data\nand\n.BR End_Data .\n"
                 "A file holds at most ");
    std::fprintf(inStream, "%d items. The keys of an item:\n", kMaxStampItems);
    // The keys appear in the table's order, and each must have an answer in KeyMeaning or the loop
    // ends with its exception.
    for (size_t i = 0; i < kNumItemKeys; ++i) {
        const TItemKey& theKey = kItemKeys[i];
        std::fprintf(inStream, ".TP\n.B %s\n(%s) %s\n", theKey.mKeyword, GroupName(theKey.mGroup), Text(KeyMeaning(theKey)).c_str());
    }
    std::fprintf(inStream, ".SS Codes\nA stamp's text may hold codes, expanded for each page it is stamped on:\n");
    for (const TStampCodeEntry& theCode : StampCodeTable) {
        if (*theCode.mCode == '\0') continue;  // a separator of the dialog's list
        // The code is something the reader types, so it goes through Code; its label is prose and
        // goes through Text.
        std::fprintf(inStream, ".TP\n.B %s\n%s\n", Code(theCode.mCode).c_str(), Text(theCode.mLabel).c_str());
    }
    // Here the text itself is the format, since two numbers are filled in, so each percent sign
    // that should print is doubled. .BI sets its arguments in bold and italic by turns and joins
    // them without blanks: "% N . D J" prints as %N.DJ with N and D in italics.
    std::fprintf(inStream,
                 ".TP\n.BI %% N g\nthe page number counted from N on the item's start page\n"
                 ".TP\n.BI %% N J\nthe Bates number counted from N on the item's start page, six digits\n"
                 ".TP\n.BI %% N . D J\nthe same with at least D digits (1 to %d)\n"
                 ".TP\n.B %%n\na line break\n"
                 ".PP\nAn expansion holds at most %d characters. The dates and times are those of the stamping run,\n"
                 "or of\n.B SOURCE_DATE_EPOCH\nwhen it is set.\n"
                 "The commented examples in\n.I /usr/share/doc/orvelle/examples/\nshow every kind of item.\n",
                 kMaxBatesDigits, kStampCodeRoom - 1);
}

}  // namespace

// Writes the page from top to bottom in one pass and keeps nothing back, so the order of the calls
// is the order of the sections. References such as "below" and "above" in the fixed text depend on
// it.
void CliWriteManPage(FILE* inStream)
{
    // The two %s take the release date and then the version, the order in which .TH wants them. A
    // literal percent sign added to this text would have to be doubled.
    std::fprintf(inStream,
                 ".\\\" Made by orvelle --print-manual-page from the command tables; edit those, not this.\n"
                 ".TH ORVELLE 1 \"%s\" \"orvelle %s\" \"User Commands\"\n"
                 // Left-aligned and unhyphenated: long paths and option values would stretch
                 // justified lines, and a broken path cannot be copied.
                 ".ad l\n.nh\n"
                 ".SH NAME\n"
                 "orvelle \\- stamp PDF documents with page and Bates numbers, dates, texts and images\n"
                 ".SH SYNOPSIS\n"
                 ".B orvelle\n.I COMMAND\n.RI [ ARGUMENT ...]\n.RI [ OPTION ...]\n.br\n"
                 ".B orvelle help\n.I COMMAND\n.br\n"
                 ".B orvelle \\-\\-version\n"
                 ".SH DESCRIPTION\n"
                 ".B orvelle\nputs text stamps (page and Bates numbers, the page count, dates, document information, the\n"
                 "file name) and small image stamps on the pages of PDF documents, over or under the existing content,\n"
                 "and takes the last stamping run off again. It is a host without a screen for the Orvelle plug-in:\n"
                 "each command opens the document, loads the plug-in, runs one of its menu items with the dialogs\n"
                 "answered from the command line, and saves the result only when the command succeeded, through an\n"
                 "atomic save (a temporary file beside the target, renamed over it). The input changes only with\n"
                 ".BR \\-\\-in\\-place .\n"
                 ".PP\n"
                 "Messages go to standard error, each naming the command and the file:\n"
                 ".IR \"orvelle: stamp: IN.pdf: reason\" .\n"
                 "A progress bar is drawn when standard error is a terminal.\n",
                 kOrvelleReleaseDate, kOrvelleVersion);

    std::fprintf(inStream, ".SH COMMANDS\n");
    // Hidden commands are left out here and again in the loop over the examples; the two tests
    // must agree, or the page would show examples of a command it does not describe.
    for (const TCliCommand& theCommand : CliCommands()) {
        if (theCommand.mHidden) continue;
        // The quotes make the usage line a single argument of .SS, blanks included.
        std::fprintf(inStream, ".SS \"%s\"\n", Code(CliUsageLine(theCommand)).c_str());
        Paragraphs(inStream, theCommand.mDescription);
        Options(inStream, theCommand.mOptions);
        // The saving options are the same for these commands, so they are printed once in a
        // section of their own and each command just points to it.
        if (theCommand.mSaving)
            std::fprintf(inStream, ".PP\nIt takes the options of the commands that write a document (below).\n");
        // A command without exit statuses of its own is covered by the EXIT STATUS section. One
        // that has some gets the full merged list from CliExits, so its reader need not combine
        // two places.
        if (!theCommand.mExits.empty()) {
            std::fprintf(inStream, ".PP\nExit status:\n");
            for (const TCliExit& theExit : CliExits(theCommand))
                std::fprintf(inStream, ".TP\n.B %d\n%s\n", theExit.mCode, Text(theExit.mMeaning).c_str());
        }
    }
    std::fprintf(inStream, ".SH \"OPTIONS OF THE COMMANDS THAT WRITE A DOCUMENT\"\n");
    Options(inStream, CliSavingOptions());
    // This text is the format string itself, so a percent sign added to it must be doubled.
    std::fprintf(inStream,
                 ".PP\nA save never leaves a half-written file: on any failure (a full disk, a size limit) the command\n"
                 "exits 1 naming the file and the reason, and the file is as it was. A symbolic link is followed and\n"
                 "kept; the new file keeps the old one's mode and group. An output that is not a regular file is\n"
                 "refused as a usage error.\n");
    std::fprintf(inStream, ".SH \"OPTIONS OF EVERY COMMAND\"\nThey may stand before or after the command's name.\n");
    Options(inStream, CliGlobalOptions());
    StampFiles(inStream);

    // Passed through "%s" like the start of the stamp file section, so its text is not read as a
    // format.
    std::fprintf(inStream, "%s",
                 ".SH ENVIRONMENT\n"
                 ".TP\n.B ORVELLE_HOME\nthe folder whose\n.I plug_ins\nfolder holds the preferences document\n.IR Orvelle.pdf .\n"
                 ".TP\n.B XDG_DATA_HOME\nwithout ORVELLE_HOME, the preferences are in\n"
                 ".IR $XDG_DATA_HOME/orvelle/plug_ins/ ,\nby default\n.IR ~/.local/share/orvelle/plug_ins/ .\n"
                 ".TP\n.B SOURCE_DATE_EPOCH\nseconds since 1970: \"now\" for the date and time codes, and saved document\n"
                 "IDs made from the content, so that a run can be repeated byte for byte.\n"
                 ".TP\n.BR SLURM_ARRAY_TASK_ID \", \" SLURM_ARRAY_TASK_COUNT \", \" SLURM_ARRAY_TASK_MIN\n"
                 "the shard of\n.B orvelle produce run\nwithout\n.BR \\-\\-shard .\n"
                 ".TP\n.B JOB_COMPLETION_INDEX\nthe shard of\n.B orvelle produce run \\-\\-shard\\-count\n.IR N .\n"
                 ".TP\n.B ORVELLE_SYSTEM_MALLOC\nwhen set, every object is taken from the C library's malloc, not from\n"
                 "orvelle's own pools of small objects: for heap profilers that watch malloc (the run then needs\n"
                 "more memory).\n"
                 ".SH FILES\n"
                 ".TP\n.I /usr/lib/orvelle/plug_ins/Orvelle32.api\nthe plug-in (in a build tree,\n.I plug_ins/\n"
                 "beside the executable).\n"
                 ".TP\n.I ~/.local/share/orvelle/plug_ins/Orvelle.pdf\nthe preferences document: the settings the dialogs\n"
                 "remember. One that cannot be read is moved aside to\n.I Orvelle.pdf.bad\nand made anew.\n"
                 ".TP\n.I /usr/share/doc/orvelle/examples/\ncommented stamp files and a sample document.\n"
                 ".SH \"EXIT STATUS\"\n"
                 ".TP\n.B 0\nsuccess; a note may be printed and the status is still 0.\n"
                 ".TP\n.B 1\nthe command failed: standard error says why, naming the file; nothing was written.\n"
                 ".TP\n.B 2\na wrong command line; the message ends with the command's usage.\n"
                 ".PP\nCommands with other meanings say so above.\n"
                 ".SH EXAMPLES\n"
                 "The files named\n.I examples/\nare in\n.I /usr/share/doc/orvelle/examples/\n"
                 "(and in the source tree).\n");
    // A second walk over the commands gathers their examples under one EXAMPLES heading, in the
    // same order as the COMMANDS section. The heading was the last thing the call above wrote.
    for (const TCliCommand& theCommand : CliCommands()) {
        if (theCommand.mHidden) continue;
        for (const char* theExample : theCommand.mExamples) Example(inStream, theExample);
    }
    std::fprintf(inStream, "%s",
                 ".SH \"SEE ALSO\"\n"
                 ".BR orvelle\\-gui (1),\n"
                 ".BR qpdf (1),\n"
                 ".BR pdftotext (1)\n");
}
