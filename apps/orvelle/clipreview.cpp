// --preview of the commands that stamp (clipreview.h).
#include "apps/orvelle/clipreview.h"
#include "apps/orvelle/cmdlinked.h"

#include "apps/preview/tpreviewjob.h"
#include "host/hostbytes.h"
#include "host/loader.h"
#include "host/sdk/piwrappers.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using TOutline = std::vector<std::pair<double, double>>;

// Draws chosen pages of a document held in memory into PNG files, through a renderer module opened
// at run time. The TCliPreview constructor takes the options and settles whether the target is a
// file or a folder. Prepare checks that the folder exists, loads the module and keeps its entry
// point. Write turns page numbers into indexes, gives each page its geometry, marks and output
// path, and hands one job to that entry point; it calls Prepare itself if no entry point is held
// yet. Wrong options raise TUsageError, while later failures go to the run's record and come back
// as false.
bool IsFolder(const std::string& inPath)
{
    struct stat theInfo;
    return stat(inPath.c_str(), &theInfo) == 0 && S_ISDIR(theInfo.st_mode);
}

std::string FolderOf(const std::string& inPath)
{
    // A bare "out.png" gives ".", "/out.png" gives "/" (cutting at the slash would leave an empty
    // path), and "a/b.png" gives "a".
    const size_t theSlash = inPath.find_last_of('/');
    if (theSlash == std::string::npos)
        return ".";
    return theSlash == 0 ? std::string("/") : inPath.substr(0, theSlash);
}

// "1,-1,3": page numbers as the user counts them, negative from the end.
std::vector<int32_t> ParsePages(const std::string& inList)
{
    std::vector<int32_t> thePages;
    size_t theStart = 0;
    // The test is <= so that a trailing comma is noticed: "1," leaves theStart equal to the size,
    // and the empty word found there is refused. After the real last word theStart is size + 1 and
    // the loop ends.
    while (theStart <= inList.size()) {
        const size_t theComma = std::min(inList.find(',', theStart), inList.size());
        const std::string theWord = inList.substr(theStart, theComma - theStart);
        char* theEnd = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old value would
        // make a good number look bad.
        errno = 0;
        const long theValue = std::strtol(theWord.c_str(), &theEnd, 10);
        if (theWord.empty() || *theEnd != '\0' || errno != 0 || theValue == 0 || theValue > INT32_MAX || theValue < -INT32_MAX)
            throw TUsageError("--preview-pages: '" + theWord + "' is not a page number (1 is the first page, -1 the last)");
        thePages.push_back(static_cast<int32_t>(theValue));
        theStart = theComma + 1;
    }
    return thePages;
}

// ASFixed holds 16 fraction bits, so 65536 is one point: 40108032 gives 612.0.
double FixedToPoints(ASFixed inValue) { return inValue / 65536.0; }

// The corners run counterclockwise from the lower left; the first is not repeated at the end.
TOutline Outline(double inLeft, double inBottom, double inRight, double inTop)
{
    return {{inLeft, inBottom}, {inRight, inBottom}, {inRight, inTop}, {inLeft, inTop}};
}

// The page as a viewer shows it: the crop box within the media box, and its turn.
void FillGeometry(PDDoc inDoc, int32_t inIndex, TPreviewJobPage& ioPage)
{
    PDPage thePage = PDDocAcquirePage(inDoc, inIndex);
    ASFixedRect theCrop;
    ASFixedRect theMedia;
    PDPageGetCropBox(thePage, &theCrop);
    PDPageGetMediaBox(thePage, &theMedia);
    ioPage.mRotate = PDPageGetRotate(thePage);
    // The boxes and the turn are copied into locals and ioPage by now, so the page can be released
    // before the arithmetic.
    PDPageRelease(thePage);
    // A box may name its corners in either order; taking the lower and the higher of each pair
    // keeps the intersection below right for both.
    auto theLow = [](ASFixed inA, ASFixed inB) { return FixedToPoints(std::min(inA, inB)); };
    auto theHigh = [](ASFixed inA, ASFixed inB) { return FixedToPoints(std::max(inA, inB)); };
    // The intersection takes the larger of the low edges and the smaller of the high ones: a crop
    // box from -10 to 700 in a media box from 0 to 612 gives 0 to 612.
    ioPage.mCropLeft = std::max(theLow(theCrop.left, theCrop.right), theLow(theMedia.left, theMedia.right));
    ioPage.mCropRight = std::min(theHigh(theCrop.left, theCrop.right), theHigh(theMedia.left, theMedia.right));
    ioPage.mCropBottom = std::max(theLow(theCrop.bottom, theCrop.top), theLow(theMedia.bottom, theMedia.top));
    ioPage.mCropTop = std::min(theHigh(theCrop.bottom, theCrop.top), theHigh(theMedia.bottom, theMedia.top));
    if (ioPage.mCropRight <= ioPage.mCropLeft || ioPage.mCropTop <= ioPage.mCropBottom) {
        // A crop box outside the media box: viewers show the media box.
        ioPage.mCropLeft = theLow(theMedia.left, theMedia.right);
        ioPage.mCropRight = theHigh(theMedia.left, theMedia.right);
        ioPage.mCropBottom = theLow(theMedia.bottom, theMedia.top);
        ioPage.mCropTop = theHigh(theMedia.bottom, theMedia.top);
    }
}

}  // namespace

// The list is built on the first call and kept, so callers may hold the reference.
const std::vector<TCliOption>& CliPreviewOptions()
{
    static const std::vector<TCliOption> theOptions{
        {"preview", "OUT.png",
         "draw the result's pages as they will look into OUT.png (one page) or into a folder (page-N.png each), "
         "the stamps' boxes, the crop box and hidden text marked on top; nothing else is written unless -o or "
         "--in-place asks for it"},
        {"preview-pages", "LIST", "the pages --preview draws, e.g. 1,-1 (-1 is the last page; default: the first and "
                                  "the last page stamped)"},
    };
    return theOptions;
}

std::vector<TCliOption> WithPreviewOptions(std::vector<TCliOption> inOwn)
{
    for (const TCliOption& theOption : CliPreviewOptions())
        inOwn.push_back(theOption);
    return inOwn;
}

TCliPreview::TCliPreview(TCliArgs& ioArgs)
{
    mTarget = ioArgs.TakeValue("preview");
    const std::optional<std::string> thePages = ioArgs.TakeValue("preview-pages");
    // This check must come before the call of back() below, which needs a text that is not empty.
    if (mTarget && mTarget->empty())
        throw TUsageError("--preview needs a file or a folder");
    if (thePages && !mTarget)
        throw TUsageError("--preview-pages without --preview");
    if (thePages)
        mPages = ParsePages(*thePages);
    if (!mTarget)
        return;
    // A trailing slash means a folder even when none exists there; Prepare then reports it as
    // missing.
    mToFolder = mTarget->back() == '/' || IsFolder(*mTarget);
    // The document is not known yet, so the entries are counted as typed: "1,-1" is two pages even
    // for a document of one.
    if (!mToFolder && mPages.size() > 1)
        throw TUsageError("--preview " + *mTarget + " takes one page; give a folder for several");
}

bool TCliPreview::Prepare()
{
    // Without --preview this succeeds, so a command can call it unconditionally.
    if (!Active())
        return true;
    // For a file target it is the folder holding it that must exist; no folder is created here.
    const std::string theFolder = mToFolder ? *mTarget : FolderOf(*mTarget);
    if (!IsFolder(theFolder)) {
        CliRun().Fail(*mTarget + ": cannot write the preview: the folder " + theFolder + " does not exist");
        return false;
    }
    const std::string theModule = HostLibraryFolder() + "/" + kPreviewModuleName;
    // RTLD_NOW resolves the module's functions at once, so a missing one fails here and not in the
    // middle of drawing; RTLD_LOCAL keeps its symbols from libraries loaded later.
    mModule = dlopen(theModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mModule == nullptr) {
        const char* theWhy = dlerror();
        CliRun().Fail("--preview: the preview renderer cannot be loaded (" + std::string(theWhy ? theWhy : theModule) + ")");
        return false;
    }
    mEntry = dlsym(mModule, kPreviewEntryName);
    if (mEntry == nullptr) {
        CliRun().Fail("--preview: " + theModule + " has no " + kPreviewEntryName);
        return false;
    }
    return true;
}

bool TCliPreview::Write(AVDoc inDoc, const std::string& inInput, const std::vector<TCliPreviewPage>& inStamped)
{
    if (!Active())
        return true;
    if (mEntry == nullptr && !Prepare())
        return false;
    // Fail answers kExitFailed, so comparing it with kExitOk reports the error and yields false in
    // one expression.
    if (!CliImportHostTables())
        return CliRun().Fail("the host does not offer the tables the preview needs") == kExitOk;
    PDDoc theDoc = AVDocGetPDDoc(inDoc);
    const int32_t theCount = PDDocGetNumPages(theDoc);

    // The pages to draw, counted from 0, each once, in the order asked.
    std::vector<int32_t> theIndexes;
    if (mPages.empty()) {
        std::vector<int32_t> theStamped;
        for (const TCliPreviewPage& thePage : inStamped)
            theStamped.push_back(thePage.mPageIndex);
        // After sorting, front and back are the lowest and highest stamped pages, whatever order
        // the caller listed them in.
        std::sort(theStamped.begin(), theStamped.end());
        // With nothing stamped the document's own ends stand in; for a single page both are 0, and
        // the test below keeps it from being drawn twice.
        if (theStamped.empty())
            theStamped = {0, theCount - 1};
        theIndexes = {theStamped.front()};
        if (mToFolder && theStamped.back() != theStamped.front())
            theIndexes.push_back(theStamped.back());
    } else {
        for (int32_t thePage : mPages) {
            // In a document of 10 pages, 3 becomes index 2 and -1 becomes 9; -11 becomes -1 and is
            // refused below.
            const int32_t theIndex = thePage > 0 ? thePage - 1 : theCount + thePage;
            if (theIndex < 0 || theIndex >= theCount)
                return CliRun().Fail(inInput + ": --preview-pages " + std::to_string(thePage) + ": the document has " +
                                     std::to_string(theCount) + (theCount == 1 ? " page" : " pages")) == kExitOk;
            // Different numbers can mean one page, as 1 and -1 do in a document of one page; it is
            // drawn once.
            if (std::find(theIndexes.begin(), theIndexes.end(), theIndex) == theIndexes.end())
                theIndexes.push_back(theIndex);
        }
    }

    TPreviewJob theJob;
    theJob.mPdfBytes = HostDocumentBytes(inDoc);
    for (int32_t theIndex : theIndexes) {
        TPreviewJobPage thePage;
        thePage.mPageIndex = theIndex;
        FillGeometry(theDoc, theIndex, thePage);
        // The outline uses the box FillGeometry has just worked out, so it must come after that
        // call.
        thePage.mMarks.push_back({TPreviewMarkKind::kCropBox, Outline(thePage.mCropLeft, thePage.mCropBottom, thePage.mCropRight,
                                                                       thePage.mCropTop)});
        // The search does not stop at the first match: several entries may name the same page, and
        // the marks of all of them are gathered.
        for (const TCliPreviewPage& theKnown : inStamped) {
            if (theKnown.mPageIndex != theIndex)
                continue;
            for (const TOutline& theBox : theKnown.mStampBoxes)
                thePage.mMarks.push_back({TPreviewMarkKind::kStampBox, theBox});
            for (const TOutline& theArea : theKnown.mHiddenText)
                thePage.mMarks.push_back({TPreviewMarkKind::kHiddenText, theArea});
            for (const TOutline& theArea : theKnown.mProblems)
                thePage.mMarks.push_back({TPreviewMarkKind::kProblem, theArea});
            thePage.mStampColors.insert(thePage.mStampColors.end(), theKnown.mStampColors.begin(), theKnown.mStampColors.end());
        }
        // File names count from 1, so index 0 becomes page-1.png; a slash is added only when the
        // target does not end in one.
        thePage.mOutPath = mToFolder ? (mTarget->back() == '/' ? *mTarget : *mTarget + "/") + "page-" +
                                           std::to_string(theIndex + 1) + ".png"
                                     : *mTarget;
        theJob.mPages.push_back(std::move(thePage));
    }
    std::string theWhy;
    // dlsym gives an untyped pointer; taking the type from the declaration of OrvPreviewRunJob
    // keeps this call in step with that header.
    auto theRun = reinterpret_cast<decltype(&OrvPreviewRunJob)>(mEntry);
    if (theRun(&theJob, &theWhy) != 0)
        return CliRun().Fail(theWhy) == kExitOk;
    for (const TPreviewJobPage& thePage : theJob.mPages)
        std::fprintf(stderr, "orvelle: %s: preview of page %d written to %s\n", CliRun().Command().c_str(),
                     static_cast<int>(thePage.mPageIndex + 1), thePage.mOutPath.c_str());
    return true;
}
