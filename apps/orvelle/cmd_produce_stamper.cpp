// Stamping one document of a production (cmd_produce_stamper.h).
#include "apps/orvelle/cmd_produce_stamper.h"

#include <filesystem>
#include <fstream>

#include "apps/orvelle/clirun.h"
#include "apps/orvelle/cmdlinked.h"
#include "host/hostapp.h"
#include "host/hoststampreport.h"
#include "host/loader.h"
#include "host/sdk/piwrappers.h"
#include "platform/pchoosers.h"
#include "production/tbatescodes.h"
#include "production/trun.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"

namespace fs = std::filesystem;

namespace {

// The production number alone at the bottom right, 10 pt Helvetica, in the margins
// of the shipped examples.
constexpr const char* kDefaultStamp =
    "Begin_Options\nVersion (2)\nTopMargin (12)\nBottomMargin (18)\nLeftMargin (8)\nRightMargin (24)\nEnd_Options\n"
    "Begin_Message\nName (Production number)\nType (Text)\nStartPage (1)\nEndPage (-1)\nPageIncrement (1)\n"
    "Text (%J)\nFont (Helvetica)\nSize (10)\nColorSpace (DeviceGray)\nColor (0)\nPosition (bottom)\n"
    "Justification (right)\nUnderlay (no)\nEnd_Message\n";

// The ASPathName made here is also released here, so callers deal in plain path strings; the items
// are read by Prepare's call to Read.
std::unique_ptr<TStampFile> OpenStampFile(const std::string& inPath)
{
    ASPathName thePathName = ASPathFromPlatformPath(inPath.c_str());
    auto theFile = std::make_unique<TStampFile>(thePathName);
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePathName);
    return theFile;
}

}  // namespace

// Defined here and not in the header, because destroying the unique_ptr needs TStampFile complete,
// and the header only declares it.
TProduceStamper::TProduceStamper() = default;
TProduceStamper::~TProduceStamper() = default;

// Checks run in order and the first problem is answered; an empty text means success. The plan is
// kept as a pointer, so it must outlive the stamper's use, and both DryRunDocument and
// StampDocument rely on mPlan, mWorkFolder and mStampFile as set here.
std::string TProduceStamper::Prepare(const TPlan& inPlan, const std::optional<std::string>& inStampFile,
                                     const std::string& inOutFolder, const std::string& inWorkFolder)
{
    mPlan = &inPlan;
    mWorkFolder = inWorkFolder.empty() ? (fs::path(inOutFolder) / kStateFolder / "work").string() : inWorkFolder;
    if (!CliImportHostTables()) return "the host does not offer the tables the stamping needs";
    std::string theMessage;
    if (LoadOrvellePlugIn(&theMessage) != 0) return theMessage;
    HostSetDeterministicID(true);
    std::string theStampPath;
    if (inStampFile) {
        // With the error_code overload, a path that cannot be examined gives the message below
        // instead of an exception.
        std::error_code theError;
        if (!fs::is_regular_file(*inStampFile, theError)) return *inStampFile + ": cannot use the stamp file: not a readable file";
        theStampPath = fs::absolute(*inStampFile).string();
    } else {
        // The default stamp goes through a file too, so it is read and checked by the same steps
        // as a stamp file the user names.
        theStampPath = mWorkFolder + "/production-number.txt";
        try {
            WriteFileAtomically(theStampPath, kDefaultStamp);
        } catch (const std::exception& theError) {
            return theError.what();
        }
    }
    try {
        mStampFile = OpenStampFile(theStampPath);
        if (!mStampFile->Read()) return theStampPath + ": the stamp file cannot be read";
    } catch (const ASException& theError) {
        return theStampPath + ": " + HostErrorText(theError.GetCode());
    }
    mStampFile->CloseParamFile();
    const TReadReport& theStop = mStampFile->GetReadReport().mItems;
    // Read can succeed and still have stopped partway; without this check a production would go
    // out with only the items before the stop.
    if (theStop.mReason != TReadStop::kNone)
        return theStampPath + ": reading stopped at line " + std::to_string(theStop.mLineNumber) + " (" +
               ReadStopText(theStop.mReason) + "); a production stamps whole stamp files only";
    // Only text items are searched, the same ones whose codes ResolveStampFile replaces. One item
    // with a code is enough.
    bool theHasBates = false;
    TStampItem theItem;
    for (int32_t i = 0; i < mStampFile->GetNumItems(); ++i) {
        mStampFile->GetItem(i, theItem);
        if (theItem.GetType() == kStampTypeText && HasBatesCode(theItem.GetText().GetText())) theHasBates = true;
    }
    if (!theHasBates) return theStampPath + ": no item holds a Bates code (%J), so no page would carry its number";
    return std::string();
}

// Overwrites the texts in mStampFile itself, so the codes are gone afterwards: a second document
// resolved with the same stamper in the same process would carry the first one's numbers. Each
// document therefore needs its own copy of the prepared state, as a forked worker has. outPath is
// set before anything can fail, so the caller and the message can name it.
std::string TProduceStamper::ResolveStampFile(const TPlanDocument& inDoc, std::string& outPath)
{
    // Each item's codes show the document's numbers from its own start page on.
    outPath = mWorkFolder + "/" + inDoc.mOutput + ".txt";
    try {
        TStampItem theItem;
        for (int32_t i = 0; i < mStampFile->GetNumItems(); ++i) {
            mStampFile->GetItem(i, theItem);
            if (theItem.GetType() != kStampTypeText) continue;
            // Start pages count from 0 here and a negative one means the last page. With mFirst
            // 101 and 10 pages, start page 0 resolves to 101, 2 to 103 and -1 to 110.
            const int64_t theStart = theItem.GetStartPage() < 0 ? inDoc.mPages - 1 : theItem.GetStartPage();
            const std::string theText = ResolveBatesCodes(theItem.GetText().GetText(), mPlan->mPrefix, mPlan->mDigits,
                                                          inDoc.mFirst + theStart);
            theItem.SetText(TString(theText.c_str()));
            mStampFile->SetItem(i, theItem);
        }
        ASPathName thePathName = ASPathFromPlatformPath(outPath.c_str());
        mStampFile->SaveAs(thePathName, true);
        ASFileSysReleasePath(ASGetDefaultFileSys(), thePathName);
    } catch (const ASException& theError) {
        return outPath + ": " + HostErrorText(theError.GetCode());
    }
    return std::string();
}

// Answers a report in every case: failures on the way are noted in CliRun and added as findings at
// the end, where StampDocument would return at the first one.
TDryRunDocument TProduceStamper::DryRunDocument(const TPlanDocument& inDoc, const std::string& inInput)
{
    TDryRunDocument theResult;
    theResult.mPath = inDoc.mSourcePath;
    theResult.mFirstNumber = mPlan->Bates(inDoc.mFirst);
    std::string theResolved;
    const std::string theFailure = ResolveStampFile(inDoc, theResolved);
    if (!theFailure.empty()) {
        CliRun().Fail(theFailure);
        AddRunFailures(CliRun(), theResult.mReport);
        return theResult;
    }
    // Failures are to name the source, not inInput, which for a slip sheet is a temporary file of
    // the work folder.
    CliRun().SetDocument(inDoc.mSourcePath);
    AVDoc theView = nullptr;
    try {
        theView = HostOpenDocument(inInput.c_str());
        THostReportInput theInput;
        theInput.mPath = inInput;
        theInput.mAllowSigned = mAllowSigned;
        theInput.mIncremental = mIncremental;
        // The report must be begun before the menu item runs, so that it covers what the item does
        // to the document.
        HostBeginStampReport(AVDocGetPDDoc(theView), theInput);
        PHeadlessChooser& theChooser = PGetHeadlessChooser();
        // Clearing first leaves the resolved stamp file as the only path waiting when the plug-in
        // asks for one.
        theChooser.Clear();
        theChooser.PushPath(theResolved);
        switch (HostExecuteMenuItemIfEnabled("KWEL:DoStampFile")) {
        case TMenuItemRun::kDone:
            break;
        case TMenuItemRun::kDisabled:
            CliRun().Fail("Stamp Using File... is not available: the document may not be edited");
            break;
        case TMenuItemRun::kMissing:
            CliRun().Fail("the plug-in offers no Stamp Using File... item");
            break;
        }
    } catch (const ASException& theError) {
        CliRun().Fail(HostErrorText(theError.GetCode()), theError.GetCode());
    }
    // The report is also ended when the menu item threw, so what was gathered up to then is kept;
    // only a document that never opened has none.
    if (theView != nullptr) {
        try {
            theResult.mReport = HostEndStampReport(AVDocGetPDDoc(theView));
        } catch (const ASException& theError) {
            CliRun().Fail(HostErrorText(theError.GetCode()), theError.GetCode());
        }
    }
    // Must follow HostEndStampReport, whose result replaces the whole report and would drop
    // findings added earlier.
    AddRunFailures(CliRun(), theResult.mReport);
    std::remove(theResolved.c_str());
    return theResult;
}

// An empty outcome means the output was saved. The second member is true for failures around the
// files written here, the resolved stamp file and the output; failures of the document itself
// leave it unset.
TStampOutcome TProduceStamper::StampDocument(const TPlanDocument& inDoc, const std::string& inInput,
                                           const std::string& inOutput)
{
    std::string theResolved;
    const std::string theFailure = ResolveStampFile(inDoc, theResolved);
    if (!theFailure.empty()) return {theFailure, true};
    CliRun().SetDocument(inInput);
    AVDoc theView = nullptr;
    try {
        theView = HostOpenDocument(inInput.c_str());
    } catch (const ASException& theError) {
        return {HostErrorText(theError.GetCode())};
    }
    THostSaveOptions theSave;
    theSave.mIncremental = mIncremental;
    try {
        // Signatures are looked for before the stamping, so a refused document is never changed.
        // With --allow-signed a signed document is saved incrementally even if --incremental was
        // not given, because a full rewrite would lose the signed revision.
        std::vector<THostSignature> theSignatures = HostFindSignatures(AVDocGetPDDoc(theView));
        if (!theSignatures.empty() && !mAllowSigned)
            return {"the document is signed: " + HostSignaturesText(theSignatures) +
                   ". A stamp in the page content would invalidate the signature; give --allow-signed to stamp it "
                   "as an incremental update that keeps the signed revision"};
        if (!theSignatures.empty()) theSave.mIncremental = true;
    } catch (const ASException& theError) {
        return {HostErrorText(theError.GetCode())};
    }
    PHeadlessChooser& theChooser = PGetHeadlessChooser();
    theChooser.Clear();
    theChooser.PushPath(theResolved);
    try {
        switch (HostExecuteMenuItemIfEnabled("KWEL:DoStampFile")) {
        case TMenuItemRun::kDone:
            break;
        case TMenuItemRun::kDisabled:
            return {"Stamp Using File... is not available: the document may not be edited"};
        case TMenuItemRun::kMissing:
            return {"the plug-in offers no Stamp Using File... item"};
        }
    } catch (const ASException& theError) {
        return {HostErrorText(theError.GetCode())};
    }
    // The plug-in can report a failure without throwing, while the item still counts as done; this
    // has to be asked before the save, or a failed stamping would be written out.
    if (CliRun().Failed()) return {"the stamping failed (see above)"};
    try {
        HostSaveDocument(theView, inOutput.c_str(), theSave);
    } catch (const ASException& theError) {
        return {inOutput + ": " + HostErrorText(theError.GetCode()), true};
    }
    std::remove(theResolved.c_str());
    return {};
}
