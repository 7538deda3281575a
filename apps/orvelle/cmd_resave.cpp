// `orvelle resave IN.pdf -o OUT.pdf | --in-place`: open through the host and save
// through its atomic save. The hidden --acquire-pages also acquires and releases
// every page in between, as a stamping run would (for the host benchmark).
#include "apps/orvelle/cli.h"

#include "host/sdk/ashft.h"

static int RunResave(TCliArgs& ioArgs)
{
    ioArgs.TakeCommonOptions();
    const bool theAcquirePages = ioArgs.TakeFlag("acquire-pages");
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() != 1) throw TUsageError(theWords.empty() ? "no input file" : "more than one input file");
    const std::string& theInput = theWords[0];
    std::string theOutput = ioArgs.OutputFor(theInput);
    CliInstallFrontEnd(ioArgs.Quiet());
    AVDoc theDoc = CliOpenDocument(theInput);
    // Written anew, a signed document loses its signed revision; appended to, it
    // keeps it (nothing changes).
    if (!theDoc || !CliAllowChange(theDoc, theInput, !ioArgs.Option("incremental"))) return kExitFailed;
    if (theAcquirePages) {
        auto* thePDModel = static_cast<PDModelHFTRec*>(HostGetTable(kPDModelHFTName, kPDModelHFTVersion));
        auto* theAcroView = static_cast<AcroViewHFTRec*>(HostGetTable(kAcroViewHFTName, kAcroViewHFTVersion));
        try {
            PDDoc thePDDoc = theAcroView->AVDocGetPDDoc(theDoc);
            ASInt32 theCount = thePDModel->PDDocGetNumPages(thePDDoc);
            for (ASInt32 theIndex = 0; theIndex < theCount; ++theIndex) {
                PDPage thePage = thePDModel->PDDocAcquirePage(thePDDoc, theIndex);
                (void)thePDModel->PDPageGetNumber(thePage);
                thePDModel->PDPageRelease(thePage);
            }
        } catch (const ASException& theError) {
            return CliReportError(theInput, theError.GetCode());
        }
    }
    return CliSaveDocument(theDoc, theOutput) ? kExitOk : kExitFailed;
}

static const TCliRegistrar gResave({
    .mName = "resave",
    .mArguments = "IN.pdf (-o OUT.pdf | --in-place)",
    .mSummary = "open a document and save it again through the host",
    .mDescription =
        "Opens IN.pdf and saves it in full (or, with --incremental, appends nothing but a new revision), through the "
        "same atomic save every command uses. A full save drops the earlier revisions of a file saved incrementally.",
    // --acquire-pages is the host benchmark's: every page acquired and released, as a stamping run would.
    .mOptions = {{"acquire-pages", nullptr, nullptr}},
    .mSaving = true,
    .mExamples = {"orvelle resave in.pdf -o out.pdf"},
    .mRun = RunResave,
});
