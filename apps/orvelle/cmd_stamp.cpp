// `orvelle stamp IN.pdf --stamp-file FILE.txt (-o OUT.pdf | --in-place)`: Stamp
// Using File on IN.pdf through the loaded plug-in's menu item, the chooser
// answered with FILE.txt; the result is saved only when the command succeeded.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <memory>
#include <string>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/clipreview.h"
#include "apps/orvelle/cmdlinked.h"
#include "apps/orvelle/menurun.h"
#include "host/sdk/piwrappers.h"
#include "stamp/trunreport.h"
#include "stamp/tstampapply.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"

namespace {

// The stamp file must be a file we can read; the command says which one is wrong
// before it opens anything.
bool CheckStampFile(const std::string& inPath, std::string& outAbsolute)
{
    struct stat theStat;
    if (stat(inPath.c_str(), &theStat) != 0) {
        CliReportError(inPath + ": cannot use the stamp file: " + std::strerror(errno));
        return false;
    }
    if (!S_ISREG(theStat.st_mode)) {
        CliReportError(inPath + ": cannot use the stamp file: not a regular file");
        return false;
    }
    char theBuffer[PATH_MAX];
    outAbsolute = realpath(inPath.c_str(), theBuffer) != nullptr ? theBuffer : inPath;
    return true;
}

// The stamp file as the plug-in will read it, read first by the same reader
// linked in: the CLI refuses a file without items and a run that would stamp no
// page, before the run clears the previous run's marks, and tells where a
// reading that stopped early stopped.
class TStampFileLook {
public:
    // inPath as the plug-in gets it; inShown as the user gave it.
    TStampFileLook(const std::string& inPath, const std::string& inShown) : mPath(inPath), mShown(inShown)
    {
        ASPathName thePathName = ASPathFromPlatformPath(inPath.c_str());
        mFile = std::make_unique<TStampFile>(thePathName);
        ASFileSysReleasePath(ASGetDefaultFileSys(), thePathName);
        mRead = mFile->Read() != 0;
        mFile->CloseParamFile();
    }

    // False after reporting a file that cannot be read or holds no item.
    bool CheckItems() const
    {
        if (!mRead)
            return false;  // the reader said why
        if (mFile->GetNumItems() == 0) {
            CliRun().Fail("no stamp items in " + mShown);
            return false;
        }
        return true;
    }

    // False after reporting that no item's pages select a page of the document.
    bool CheckPages(AVDoc inView, const std::string& inInput) const
    {
        PDDoc theDoc = AVDocGetPDDoc(inView);
        const int32_t theNumPages = PDDocGetNumPages(theDoc);
        TStampItem theItem;
        std::string theRanges;
        for (int32_t i = 0; i < mFile->GetNumItems(); ++i) {
            mFile->GetItem(i, theItem);
            if (GetNumStampPages(theItem, theDoc) > 0)
                return true;
            const std::string theRange = PageSelectionText(theItem.GetStartPage(), theItem.GetEndPage());
            theRanges += (mFile->GetNumItems() == 1 ? theRange
                                                    : (theRanges.empty() ? "" : ", ") + ("item " +
                                                      std::to_string(i + 1) + ": " + theRange));
        }
        const std::string theOf = "of the document's " + std::to_string(theNumPages);
        if (mFile->GetNumItems() == 1)
            CliRun().Fail(inInput + ": " + NoPageSelectedText(theRanges + " of " + mShown, theNumPages) +
                          "; nothing was stamped or written");
        else
            CliRun().Fail(inInput + ": no item of " + mShown + " selects a page " + theOf + " (" + theRanges +
                          "); nothing was stamped or written");
        return false;
    }

    // A dry run's findings for the items whose range selects no page; the real run
    // fails when no item selects one.
    void AddNoPageFindings(AVDoc inView, THostStampReport& ioReport) const
    {
        PDDoc theDoc = AVDocGetPDDoc(inView);
        const int32_t theNumPages = PDDocGetNumPages(theDoc);
        TStampItem theItem;
        std::vector<THostFinding> theFindings;
        for (int32_t i = 0; i < mFile->GetNumItems(); ++i) {
            mFile->GetItem(i, theItem);
            if (GetNumStampPages(theItem, theDoc) > 0)
                continue;
            THostFinding theFinding;
            theFinding.mKind = THostFindingKind::kNoPages;
            theFinding.mItem = i;
            theFinding.mText = NoPageSelectedText(
                PageSelectionText(theItem.GetStartPage(), theItem.GetEndPage(), theItem.GetPageParity()), theNumPages);
            theFindings.push_back(std::move(theFinding));
        }
        const bool theNone = static_cast<int32_t>(theFindings.size()) == mFile->GetNumItems();
        for (THostFinding& theFinding : theFindings) {
            theFinding.mFails = theNone;
            if (theNone)
                theFinding.mText += "; no item selects a page, so a real run stamps nothing and writes nothing";
            ioReport.mFindings.push_back(std::move(theFinding));
        }
    }

    // A reading that stopped at a bad item stamps only the items before it, and
    // the plug-in stays silent about that: the CLI tells where it stopped.
    void NoteEarlyStop() const
    {
        const TReadReport& theStop = mFile->GetReadReport().mItems;
        if (theStop.mReason == TReadStop::kNone)
            return;
        CliRun().Notice(mPath + ": reading stopped at line " + std::to_string(theStop.mLineNumber) + " (" +
                        ReadStopText(theStop.mReason) + "); " + std::to_string(mFile->GetNumItems()) +
                        " item(s) before it were stamped, nothing after it (orvelle check " + mPath +
                        " tells more)");
    }

private:
    std::string mPath;
    std::string mShown;
    std::unique_ptr<TStampFile> mFile;
    bool mRead = false;
};

int RunStamp(TCliArgs& ioArgs)
{
    ioArgs.TakeDryRunOptions();
    ioArgs.TakeCommonOptions();
    std::optional<std::string> theStampFile = ioArgs.TakeValue("stamp-file");
    TCliPreview thePreview(ioArgs);
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1)
        throw TUsageError(theWords.empty() ? "no input file" : "more than one input file");
    if (!theStampFile || theStampFile->empty())
        throw TUsageError("no stamp file: give --stamp-file FILE.txt");
    const std::string& theInput = theWords[0];
    // A preview alone writes the pictures only.
    const bool theSaves = !thePreview.Active() || ioArgs.Output() || ioArgs.InPlace();
    const std::string theOutput = theSaves ? ioArgs.OutputFor(theInput) : std::string();

    CliInstallFrontEnd(ioArgs.Quiet());
    std::string theStampPath;
    if (!CheckStampFile(*theStampFile, theStampPath))
        return kExitFailed;
    if (!CliImportHostTables())
        return CliReportError("the host does not offer the tables the stamping needs");
    const TStampFileLook theLook(theStampPath, *theStampFile);
    if (!theLook.CheckItems())
        return kExitFailed;

    TUiRunOptions theOptions;
    theOptions.mMenuItem = "KWEL:DoStampFile";
    theOptions.mInput = theInput;
    if (theSaves)
        theOptions.mOutput = theOutput;
    theOptions.mPreview = &thePreview;
    theOptions.mQuiet = ioArgs.Quiet();
    theOptions.mOpenAnswers.push_back(theStampPath);
    theOptions.mDisabledWhy = theInput + ": Stamp Using File... is not available: the document may not be edited";
    theOptions.mDryRun = ioArgs.DryRun();
    theOptions.mJson = ioArgs.Json();
    if (ioArgs.DryRun())
        theOptions.mDryRunFindings = [&](AVDoc inView, THostStampReport& ioReport) {
            theLook.AddNoPageFindings(inView, ioReport);
        };
    else
        theOptions.mBeforeRun = [&](AVDoc inView) { return theLook.CheckPages(inView, theInput); };
    theOptions.mAfterRun = [&](AVDoc) {
        theLook.NoteEarlyStop();
        return true;
    };
    return RunMenuItemWithDialogs(theOptions);
}

}  // namespace

static const TCliRegistrar gStamp({
    .mName = "stamp",
    .mArguments = "IN.pdf --stamp-file FILE.txt (-o OUT.pdf | --in-place | --dry-run [--json])",
    .mSummary = "stamp a document with a stamp file (Stamp Using File)",
    .mDescription =
        "Stamps IN.pdf with the items of the stamp file FILE.txt, as the plug-in's Stamp Using File does, and saves "
        "the result only when the run succeeded. The marks of the previous run are cleared first, so undo takes off "
        "this run alone.\n"
        "A stamp file without items, or whose items select no page of the document, fails and nothing is written; "
        "a file whose reading stopped at a bad item stamps the items before it, with a note naming the line "
        "(orvelle check tells more).\n"
        "With --dry-run the run goes through the plug-in in memory and nothing is written: per item and run of "
        "pages with the same outcome it prints the expanded text of the first and last page, the stamp's box, the "
        "font, and what it found (a stamp outside the crop or trim box, an underlay the page hides, an overlay over "
        "the page's own text, characters the font cannot show, a signed or PDF/A document, broken page content, an "
        "empty text, a range that selects no page, a Bates number outgrowing its digits).",
    .mOptions = WithPreviewOptions({{"stamp-file", "FILE.txt", "the stamp file whose items are stamped (required)"},
                                    kCliDryRunOption,
                                    kCliJsonOption}),
    .mSaving = true,
    .mExamples = {"orvelle stamp examples/sample.pdf --stamp-file examples/bates-bottom-right.txt -o out/bates.pdf",
                  "orvelle stamp examples/sample.pdf --stamp-file examples/bates-bottom-right.txt --dry-run"},
    .mExits = {kCliDryRunFindingsExit},
    .mRun = RunStamp,
});
