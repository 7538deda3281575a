// `orvelle check FILE.txt...`: reads each stamp file as Stamp Using File does, with the
// plug-in's own reader linked in, and tells what it found: the version, the
// margins, one line per item and, when the reader stopped early, where and why.
// Exit status 0 when every item of every file was read, 1 when reading stopped at a
// bad item, a file held no item or could not be read (not a regular file), 2 for
// a wrong command line.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/cmdlinked.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"

namespace {

// A text on one line: line breaks and other control characters shown escaped.
std::string Printable(const char* inText)
{
    std::string theOut;
    for (const char* p = inText; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n')
            theOut += "\\n";
        else if (c == '\r')
            theOut += "\\r";
        else if (c == '\t')
            theOut += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char theHex[8];
            std::snprintf(theHex, sizeof(theHex), "\\x%02x", c);
            theOut += theHex;
        } else
            theOut += static_cast<char>(c);
    }
    return theOut;
}

std::string PageText(int32_t inPage)
{
    return inPage < 0 ? std::string("last") : std::to_string(static_cast<long>(inPage) + 1);
}

const char* TypeName(int32_t inType)
{
    switch (inType) {
    case kStampTypeText:
        return "Text";
    case kStampTypeImage:
        return "Image";
    case kStampTypePostscript:
        return "Postscript";
    }
    return "unknown";
}

const char* PositionName(int32_t inPosition)
{
    static const char* const kNames[4] = {"top", "bottom", "diag-topleft", "diag-bottomleft"};
    return kNames[(inPosition >= 0 && inPosition <= 3) ? inPosition : 0];
}

std::string StopText(const TReadReport& inReport)
{
    std::string theText;
    if (inReport.mLineNumber > 0)
        theText += "line " + std::to_string(inReport.mLineNumber) + ": ";
    theText += "\"" + Printable(inReport.mLine.GetText()) + "\": ";
    switch (inReport.mReason) {
    case TReadStop::kMissingEnd:
        theText += inReport.mLine.IsEqual("Begin_Options")  ? "no \"End_Options\" before the end of the data"
                   : inReport.mLine.IsEqual("Begin_Data") ? "no \"End_Data\" before the end of the data"
                                                          : "no \"End_Message\" before the end of the data";
        break;
    case TReadStop::kMissingDataBlock:
        theText += "no data block \"Begin_Data\" number " + std::to_string(inReport.mItemIndex + 1) +
                   " for this item";
        break;
    default:
        theText += ReadStopText(inReport.mReason);
        break;
    }
    return theText;
}

int CheckOne(const std::string& thePath)
{
    struct stat theInfo;
    if (stat(thePath.c_str(), &theInfo) != 0)
        return CliReportError(thePath, errno == ENOENT ? kErrFileNotFound : kErrFileIO);
    if (S_ISDIR(theInfo.st_mode))
        return CliReportError(thePath + ": is a folder, not a stamp file");
    // A device or a pipe is refused before it is opened, as stamp refuses it: one
    // may never end (/dev/zero), another never start (a FIFO nobody writes).
    if (!S_ISREG(theInfo.st_mode))
        return CliReportError(thePath + ": cannot use the stamp file: not a regular file");

    ASPathName thePathName = ASPathFromPlatformPath(thePath.c_str());
    TStampFile theFile(thePathName);
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePathName);
    if (!theFile.Read())
        return CliReportError(thePath + ": the stamp file could not be read");

    std::printf("%s: version %ld, margins top %ld, bottom %ld, left %ld, right %ld\n", thePath.c_str(),
                static_cast<long>(theFile.GetVersion()), static_cast<long>(theFile.GetTopMargin()),
                static_cast<long>(theFile.GetBottomMargin()), static_cast<long>(theFile.GetLeftMargin()),
                static_cast<long>(theFile.GetRightMargin()));
    const TStampFileReadReport& theReport = theFile.GetReadReport();
    if (theReport.mOptions.mReason != TReadStop::kNone)
        std::printf("  options: reading of the options stopped at %s\n", StopText(theReport.mOptions).c_str());

    TStampItem theItem;
    for (int32_t i = 0; i < theFile.GetNumItems(); ++i) {
        theFile.GetItem(i, theItem);
        std::string theLine = "  item " + std::to_string(i + 1) + ": \"" + Printable(theItem.GetName().GetText()) +
                              "\", " + TypeName(theItem.GetType()) + ", pages " + PageText(theItem.GetStartPage()) +
                              " to " + PageText(theItem.GetEndPage());
        if (theItem.GetPageIncrement() != 1)
            theLine += " every " + std::to_string(theItem.GetPageIncrement());
        if (theItem.GetType() == kStampTypeText) {
            theLine += std::string(", ") + PositionName(theItem.GetPosition()) + ", text \"" +
                       Printable(theItem.GetText().GetText()) + "\"";
        } else if (theItem.GetType() == kStampTypeImage) {
            const auto& theData = theItem.GetImageData();
            theLine += ", centred, " + std::to_string(theItem.GetWidth()) + " x " +
                       std::to_string(theItem.GetHeight()) + " samples, " +
                       std::to_string(theData == nullptr ? 0 : theData->GetLength()) + " bytes of data";
        }
        if (theItem.GetUnderlay() == 1)
            theLine += ", under the content";
        std::printf("%s\n", theLine.c_str());
    }
    const TReadReport& theStop = theReport.mItems;
    if (theStop.mReason == TReadStop::kNone) {
        std::printf("%ld item%s read\n", static_cast<long>(theFile.GetNumItems()),
                    theFile.GetNumItems() == 1 ? "" : "s");
        // A file without items stamps nothing: stamp refuses it, and so does check.
        if (theFile.GetNumItems() == 0) {
            std::fflush(stdout);
            return CliReportError("no stamp items in " + thePath);
        }
        return kExitOk;
    }
    std::printf("%ld item%s read; reading stopped at item %ld, %s\n", static_cast<long>(theFile.GetNumItems()),
                theFile.GetNumItems() == 1 ? "" : "s", static_cast<long>(theStop.mItemIndex + 1),
                StopText(theStop).c_str());
    if (theStop.mReason != TReadStop::kTooManyItems)
        std::printf("  that item and every later one are not used\n");
    else
        std::printf("  a stamp file holds at most %d items\n", kMaxStampItems);
    return CliRun().FailTold(thePath + ": reading stopped at item " + std::to_string(theStop.mItemIndex + 1));
}

int RunCheck(TCliArgs& ioArgs)
{
    const bool theQuiet = ioArgs.TakeFlag("quiet");
    if (ioArgs.TakeValue("o") || ioArgs.TakeValue("output") || ioArgs.TakeFlag("in-place"))
        throw TUsageError("check writes no file");
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.empty())
        throw TUsageError("no stamp file");
    CliInstallFrontEnd(theQuiet);
    // The plug-in code linked into the CLI calls the host through the same tables a
    // loaded plug-in imports.
    if (!CliImportHostTables())
        return CliReportError("the host does not offer the tables the stamp file reader needs");
    // Every file is checked; the status is that of the worst one.
    int theStatus = kExitOk;
    for (const std::string& thePath : theWords) {
        std::fflush(stdout);
        if (CheckOne(thePath) != kExitOk)
            theStatus = kExitFailed;
        std::fflush(stdout);
    }
    return theStatus;
}

}  // namespace

static const TCliRegistrar gCheck({
    .mName = "check",
    .mArguments = "FILE.txt...",
    .mSummary = "read stamp files and report their items",
    .mDescription =
        "Reads each stamp file with the plug-in's own reader and prints what it found: the version, the margins, "
        "one line per item (name, type, pages, position, text) and, when reading stopped early, the line and the "
        "reason. Nothing is stamped.",
    // Taken only to say that check writes nothing.
    .mOptions = {kCliQuietOption, {"o", "OUT.pdf", nullptr}, {"output", "OUT.pdf", nullptr}, {"in-place", nullptr, nullptr}},
    .mExamples = {"orvelle check examples/*.txt"},
    .mExits = {{0, "every item of every file was read"},
               {1, "reading stopped at a bad item, a file holds no item, or a file is no regular file"}},
    .mRun = RunCheck,
});
