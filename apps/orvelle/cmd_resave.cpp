// `orvelle resave IN.pdf -o OUT.pdf | --in-place`: open through the host and save
// through its atomic save. The hidden --acquire-pages also acquires and releases
// every page in between, as a stamping run would (for the host benchmark).
#include "apps/orvelle/cli.h"

#include "host/sdk/ashft.h"

static int RunResave(TCliArgs& ioArgs)
{
    ioArgs.TakeCommonOptions();
    bool theAcquirePages = ioArgs.TakeFlag("acquire-pages");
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

ORV_CLI_COMMAND(resave, "resave IN.pdf -o OUT.pdf | --in-place [--quiet]", RunResave);
