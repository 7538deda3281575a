// The menu-item runner (menurun.h).
#include "apps/orvelle/menurun.h"

#include <cstdio>
#include <map>
#include <set>

#include "apps/orvelle/cli.h"
#include "apps/orvelle/clipreview.h"
#include "apps/orvelle/dialogdump.h"
#include "apps/orvelle/dryrunreport.h"
#include "apps/orvelle/uiexecutor.h"
#include "host/hostapp.h"
#include "host/loader.h"
#include "platform/pchoosers.h"
#include "platform/pheadless.h"

namespace {

// The host's loop while the plug-in's dialogs are open: keyboard navigation to the
// modeless dialogs, everything else dispatched, idle procedures between messages.
void RunDialogLoop()
{
    while (!PGetDialogs().empty()) {
        PMsg theMessage;
        if (!PGetMessage(&theMessage))
            break;
        bool theTaken = false;
        for (PlatformWindow theDialog : HostModelessDialogs()) {
            if (PIsDialogMessage(static_cast<PWindow>(theDialog), &theMessage)) {
                theTaken = true;
                break;
            }
        }
        if (!theTaken && !PTranslateMessage(&theMessage))
            PDispatchMessage(&theMessage);
        HostRunIdleProcs();
    }
}

// Whether a dialog of the template ended with the result asked for.
bool EndedWith(int16_t inTemplate, intptr_t inResult)
{
    bool theEnded = false;
    for (const PDialogEnd& theEnd : PGetEndedDialogs()) {
        if (theEnd.mTemplate == inTemplate)
            theEnded = theEnd.mResult == inResult;
    }
    return theEnded;
}

// What a dry run's report tells a preview: per stamped page the stamps' outlines,
// the hidden text and the other findings' areas.
std::vector<TCliPreviewPage> PreviewPages(const THostStampReport& inReport)
{
    std::map<int32_t, TCliPreviewPage> thePages;
    const auto theOutline = [](const double* inQuad) {
        std::vector<std::pair<double, double>> theOutline;
        for (int i = 0; i < 4; ++i) theOutline.emplace_back(inQuad[2 * i], inQuad[2 * i + 1]);
        return theOutline;
    };
    for (const THostStampRecord& theRecord : inReport.mStamps) {
        TCliPreviewPage& thePage = thePages[theRecord.mPage];
        thePage.mPageIndex = theRecord.mPage;
        if (!theRecord.mHasBox) continue;
        thePage.mStampBoxes.push_back(theOutline(theRecord.mQuad));
    }
    for (const THostFinding& theFinding : inReport.mFindings) {
        if (theFinding.mPage < 0 || theFinding.mArea.IsEmpty()) continue;
        auto thePage = thePages.find(theFinding.mPage);
        if (thePage == thePages.end()) continue;
        const THostRect& theArea = theFinding.mArea;
        const double theQuad[8] = {theArea.mLeft, theArea.mBottom, theArea.mRight, theArea.mBottom,
                                   theArea.mRight, theArea.mTop, theArea.mLeft, theArea.mTop};
        (theFinding.mKind == THostFindingKind::kHidesText ? thePage->second.mHiddenText : thePage->second.mProblems)
            .push_back(theOutline(theQuad));
    }
    std::vector<TCliPreviewPage> theList;
    for (auto& [theIndex, thePage] : thePages) theList.push_back(std::move(thePage));
    return theList;
}

// The end of a dry run: the report taken, completed with what the command and the
// run's own failures say, and printed; the document stays unsaved.
int FinishDryRun(AVDoc inDoc, const TUiRunOptions& inOptions)
{
    TDryRunDocument theResult;
    theResult.mPath = inOptions.mInput.value_or(std::string());
    if (inDoc != nullptr) {
        PDDoc theDoc = CliPDDoc(inDoc);
        try {
            theResult.mReport = HostEndStampReport(theDoc);
            if (inOptions.mDryRunFindings)
                inOptions.mDryRunFindings(inDoc, theResult.mReport);
            AddRunFailures(CliRun(), theResult.mReport);
        } catch (const ASException& theError) {
            CliReportError(theResult.mPath, theError.GetCode());
            AddRunFailures(CliRun(), theResult.mReport);
        }
    } else {
        AddRunFailures(CliRun(), theResult.mReport);
    }
    // One record per stamped page: the report is moved, not copied.
    std::vector<TDryRunDocument> theResults;
    theResults.push_back(std::move(theResult));
    const int theExit = PrintDryRun(theResults, inOptions.mJson);
    // --preview of a dry run: the stamped pages with their boxes and findings marked.
    if (inDoc != nullptr && inOptions.mPreview != nullptr && inOptions.mPreview->Active() &&
        !inOptions.mPreview->Write(inDoc, theResults.front().mPath, PreviewPages(theResults.front().mReport)))
        return kExitFailed;
    return theExit;
}

}  // namespace

int RunMenuItemWithDialogs(const TUiRunOptions& inOptions)
{
    CliInstallFrontEnd(inOptions.mQuiet);
    static PWindow theMainWindow = PCreateMainWindow("Orvelle");
    HostSetMainWindow(theMainWindow);

    if (inOptions.mPreview != nullptr && !inOptions.mPreview->Prepare())
        return kExitFailed;
    // --preview of a run that is no dry run: the run reports its stamps all the
    // same, for the marks; the report ends with the run, whatever its end.
    struct TPreviewReport {
        PDDoc mDoc = nullptr;
        ~TPreviewReport()
        {
            if (mDoc != nullptr && HostStampReportActive(mDoc))
                (void)HostEndStampReport(mDoc);
        }
    } thePreviewReport;
    const bool thePreviewed = inOptions.mPreview != nullptr && inOptions.mPreview->Active() && !inOptions.mDryRun;
    AVDoc theDoc = nullptr;
    if (inOptions.mInput) {
        theDoc = CliOpenDocument(*inOptions.mInput);
        if (theDoc == nullptr && inOptions.mDryRun)
            return FinishDryRun(nullptr, inOptions);
        // A command that saves its result changes the document: not a signed one unasked.
        if (theDoc == nullptr || (inOptions.mOutput && !inOptions.mDryRun && !CliAllowChange(theDoc, *inOptions.mInput)))
            return kExitFailed;
        // From here on what the plug-in reports is about this document.
        CliRun().SetDocument(*inOptions.mInput);
        if (inOptions.mDryRun || thePreviewed)
            HostBeginStampReport(CliPDDoc(theDoc), CliReportInput(*inOptions.mInput));
        if (thePreviewed)
            thePreviewReport.mDoc = CliPDDoc(theDoc);
    }
    std::string theMessage;
    if (LoadOrvellePlugIn(&theMessage) != 0)
        return CliReportError(theMessage);

    const char* theName = inOptions.mMenuItem.c_str();
    AVMenuItem theItem = HostFindMenuItem(theName);
    if (theItem == nullptr)
        return CliReportError("there is no menu item " + inOptions.mMenuItem);
    if (inOptions.mGateItem != nullptr && !HostMenuItemIsEnabled(inOptions.mGateItem))
        return CliReportError(inOptions.mGateWhy);
    if (!HostMenuItemIsEnabled(theName)) {
        if (!inOptions.mDisabledWhy.empty())
            return CliReportError(inOptions.mDisabledWhy);
        return CliReportError(HostMenuItemTitle(theItem) + " is not available " +
                              (theDoc != nullptr ? "for " + *inOptions.mInput : std::string("without a document")));
    }
    if (inOptions.mBeforeRun && !inOptions.mBeforeRun(theDoc))
        return inOptions.mDryRun ? FinishDryRun(theDoc, inOptions) : kExitFailed;

    PGetHeadlessChooser().Clear();
    for (const std::string& thePath : inOptions.mOpenAnswers)
        PGetHeadlessChooser().PushPath(thePath);

    // The user's input: the script, or a look at the dialog and a close.
    std::optional<TUiExecutor> theExecutor;
    if (inOptions.mScript != nullptr)
        theExecutor.emplace(*inOptions.mScript, inOptions.mBeforeAction);
    std::set<PWindow> theShown;
    auto theView = inOptions.mNoScriptView;
    PGetHeadlessBackend().SetInputSource([&theShown, &theExecutor, theView]() {
        if (theExecutor)
            return theExecutor->Step();
        PWindow theDialog = PGetActiveDialog();
        if (theDialog != nullptr && theShown.insert(theDialog).second) {
            if (theView != nullptr)
                theView(theDialog);
            else
                PrintDialogState(stdout, theDialog);
        }
        return false;
    });

    if (theExecutor)
        theExecutor->RunLeadingAnswers();
    try {
        HostExecuteMenuItemIfEnabled(theName);
        RunDialogLoop();
    } catch (const ASException& theError) {
        if (inOptions.mInput)
            CliReportError(*inOptions.mInput, theError.GetCode());
        else
            CliReportError(HostErrorText(theError.GetCode()));
    }
    PGetHeadlessBackend().SetInputSource(nullptr);
    std::fflush(stdout);

    if (theExecutor) {
        theExecutor->RunRest();
        if (theExecutor->Failed())
            CliReportError(theExecutor->Failure());
    }
    if (CliRun().Failed())
        return inOptions.mDryRun ? FinishDryRun(theDoc, inOptions) : kExitFailed;
    if (inOptions.mRequiredTemplate != 0 && !EndedWith(inOptions.mRequiredTemplate, inOptions.mRequiredResult)) {
        CliReportError(inOptions.mRequiredWhy.empty() ? "the dialog was cancelled" : inOptions.mRequiredWhy);
        return inOptions.mDryRun ? FinishDryRun(theDoc, inOptions) : kExitFailed;
    }
    if (inOptions.mAfterRun && !inOptions.mAfterRun(theDoc))
        return inOptions.mDryRun ? FinishDryRun(theDoc, inOptions) : kExitFailed;
    if (inOptions.mDryRun)
        return FinishDryRun(theDoc, inOptions);
    // Without a script a dialog was only looked at and cancelled: nothing is written.
    const bool theCancelledView = !theExecutor && !theShown.empty();
    if (theDoc != nullptr && thePreviewed && !theCancelledView) {
        const THostStampReport theReport = HostEndStampReport(thePreviewReport.mDoc);
        thePreviewReport.mDoc = nullptr;
        if (!inOptions.mPreview->Write(theDoc, *inOptions.mInput, PreviewPages(theReport)))
            return kExitFailed;
    }
    if (theDoc != nullptr && inOptions.mOutput && !theCancelledView) {
        if (!CliSaveDocument(theDoc, *inOptions.mOutput))
            return kExitFailed;
    }
    return CliRun().ExitStatus();
}

bool LoadUiScriptOption(const std::optional<std::string>& inPath, TUiScript& ioScript, TUiRunOptions& ioOptions)
{
    if (!inPath)
        return true;
    std::string theError;
    if (!ioScript.LoadFile(*inPath, theError)) {
        CliInstallFrontEnd(true);
        CliReportError(theError);
        return false;
    }
    ioOptions.mScript = &ioScript;
    return true;
}
