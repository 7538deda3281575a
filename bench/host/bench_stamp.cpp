// A stamping run's worth of host calls on every page (about 30 calls a page: page
// box and rotation, resources, fonts and widths, a 150-byte stream with its
// attributes, the page's contents array, a font resource), then a save. Prints the
// time of each phase, the peak memory and the output size, so that the cost of
// the host per page and the choice of writing new streams compressed or not can
// be measured.
//
// usage: orv_bench_host_stamp IN.pdf OUT.pdf [--compress]
#include "host/hostapp.h"
#include "host/hostinternal.h"
#include "host/sdk/piwrappers.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads a steady clock, so a change of the system time during a run cannot distort a phase.
double Seconds(std::chrono::steady_clock::time_point inFrom)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inFrom).count();
}

// ru_maxrss is the highest resident size the process has reached so far, in kilobytes on Linux. It
// never falls, so the difference of two readings is how far the peak rose, not what is in use now.
long PeakKB()
{
    rusage theUsage;
    getrusage(RUSAGE_SELF, &theUsage);
    return theUsage.ru_maxrss;
}

// The callback only ever sets mFound to true, so a fresh record with false is needed for each
// page.
struct TFind {
    const char* mName;
    bool mFound;
};

// Compares the whole name, so a subset font such as ABCDEF+Times-Bold does not count as
// Times-Bold. It returns true even after a hit, so the enumeration goes on through the remaining
// fonts.
ASBool FindFontOnPage(PDFont inFont, const char*, void* inData)
{
    char theName[128];
    PDFontGetName(inFont, theName, sizeof theName);
    auto* theFind = static_cast<TFind*>(inData);
    if (std::strcmp(theName, theFind->mName) == 0) theFind->mFound = true;
    return true;
}

struct TMatch {
    CosObj mDict;
    PDFont mFont;
};

// Looks for the very dictionary in mDict instead of a name, so another Times-Bold in the document
// is passed over. False ends the enumeration at the hit; mFont stays null if there is none.
ASBool MatchFont(PDFont inFont, void* inData)
{
    auto* theMatch = static_cast<TMatch*>(inData);
    if (!CosObjEqual(PDFontGetCosObj(inFont), theMatch->mDict)) return true;
    theMatch->mFont = inFont;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN.pdf OUT.pdf [--compress]\n", argv[0]);
        return 2;
    }
    bool theCompress = argc > 3 && std::strcmp(argv[3], "--compress") == 0;
    HostInit();
    HostSetCompressNewStreams(theCompress);
    PIImportNewestTables(HostGetCoreHFT());

    try {
        auto theStart = std::chrono::steady_clock::now();
        AVDoc theView = HostOpenDocument(argv[1]);
        PDDoc theDoc = AVDocGetPDDoc(theView);
        CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
        double theOpen = Seconds(theStart);
        long theAfterOpen = PeakKB();

        theStart = std::chrono::steady_clock::now();
        // Both callbacks are made once for the whole run, so their creation is not repeated per
        // page; they are destroyed only after the document is closed.
        ASCallback theFontProc = ASCallbackCreateProto(nullptr, &FindFontOnPage);
        ASCallback theMatchProc = ASCallbackCreateProto(nullptr, &MatchFont);
        ASAtom theContentsKey = ASAtomFromString("Contents");
        ASAtom theLengthKey = ASAtomFromString("Length");
        ASAtom theUndoKey = ASAtomFromString("UndoLevel");
        // Indirect, so that every page given this font refers to one shared object, which is also
        // what MatchFont later recognises.
        CosObj theNewFont = CosNewDict(theCosDoc, true, 5);
        CosDictPut(theNewFont, ASAtomFromString("Type"), CosNewName(theCosDoc, false, ASAtomFromString("Font")));
        CosDictPut(theNewFont, ASAtomFromString("Subtype"), CosNewName(theCosDoc, false, ASAtomFromString("Type1")));
        CosDictPut(theNewFont, ASAtomFromString("BaseFont"), CosNewName(theCosDoc, false, ASAtomFromString("Times-Bold")));
        ASInt32 theCount = PDDocGetNumPages(theDoc);
        for (ASInt32 theIndex = 0; theIndex < theCount; ++theIndex) {
            PDPage thePage = PDDocAcquirePage(theDoc, theIndex);
            CosObj thePageDict = PDPageGetCosObj(thePage);
            ASFixedRect theBox;
            PDPageGetCropBox(thePage, &theBox);
            (void)PDPageGetRotate(thePage);
            TFind theFind{"Times-Bold", false};
            PDResourceEnumMonitorRec theMonitor{20, theFontProc, nullptr, nullptr, nullptr};
            PDPageEnumResources(thePage, &theMonitor, &theFind);
            if (!theFind.mFound) PDPageAddCosResource(thePage, "Font", "NewFont:0", theNewFont);
            TMatch theMatch{theNewFont, nullptr};
            PDDocEnumFonts(theDoc, 0, -1, theMatchProc, &theMatch, nullptr, nullptr);
            // Null as long as no enumerated font is theNewFont, for example when the pages so far
            // had a Times-Bold of their own; the width and metrics calls are then left out of the
            // timing.
            if (theMatch.mFont) {
                ASInt16 theWidths[256];
                PDFontMetrics theMetrics;
                PDFontGetWidths(theMatch.mFont, theWidths);
                PDFontGetMetrics(theMatch.mFont, &theMetrics, sizeof theMetrics);
            }
            char theText[160];
            // The template has 107 fixed characters plus five numbers: on page 1 of 9 with the box
            // corner at 0,0 these are 36, 20, 1, 9 and 000001, which gives 119 bytes. The second
            // line is a PDF comment, so it adds size without drawing. The return value serves as
            // the stream length, so a longer template must still fit theText.
            int theLength = std::snprintf(theText, sizeof theText,
                                          "q BT /NewFont:0 12 Tf 1 0 0 1 %d %d Tm (Page %d of %d - Bates ORV%06d) Tj ET Q\n"
                                          "%% padding to a typical stamp size ......",
                                          ASFixedRoundToInt32(theBox.left) + 36, ASFixedRoundToInt32(theBox.bottom) + 20,
                                          theIndex + 1, theCount, theIndex + 1);
            ASStm theStm = ASMemStmRdOpen(theText, static_cast<ASSize_t>(theLength));
            CosObj theAttributes = CosNewDict(theCosDoc, false, 5);
            CosDictPut(theAttributes, theLengthKey, CosNewInteger(theCosDoc, false, theLength));
            CosDictPut(theAttributes, theUndoKey, CosNewInteger(theCosDoc, false, 1));
            // Made indirect because PDF allows a stream only as an indirect object. The source
            // bytes are plain, so Length is simply theLength.
            CosObj theStream = CosNewStream(theCosDoc, true, theStm, 0, false, theAttributes, CosNewNull(), -1);
            ASStmClose(theStm);
            CosObj theContents = CosDictGet(thePageDict, theContentsKey);
            // The new stream goes last, so the stamp is drawn over the existing content. An array
            // is extended in place; a single stream is first wrapped, giving [old new]; a page
            // without contents gets [new].
            if (CosObjGetType(theContents) == CosArray) {
                CosArrayInsert(theContents, CosArrayLength(theContents), theStream);
            } else {
                CosObj theArray = CosNewArray(theCosDoc, false, 2);
                if (CosObjGetType(theContents) == CosStream) CosArrayInsert(theArray, 0, theContents);
                CosArrayInsert(theArray, CosArrayLength(theArray), theStream);
                CosDictPut(thePageDict, theContentsKey, theArray);
            }
            // The contents were changed through the page's dictionary, not through the page
            // object, so the page has to be told.
            PDPageNotifyContentsDidChange(thePage);
            PDPageRelease(thePage);
        }
        double theStamp = Seconds(theStart);
        // Read before the save, so that memory used for writing the file is not charged to the
        // pages.
        long theAfterStamp = PeakKB();

        // What the host itself keeps per call: the slots of handed-out direct objects.
        auto* theHostDoc = reinterpret_cast<orvhost::THostDoc*>(theDoc);
        // Has to be read while the document is open, since theHostDoc points to the same object as
        // theDoc.
        size_t theSlots = theHostDoc->mDirect.LiveCount();

        theStart = std::chrono::steady_clock::now();
        HostSaveDocument(theView, argv[2]);
        // Taken before the close, so tearing the document down is not counted as saving.
        double theSave = Seconds(theStart);
        HostCloseDocument(theView);
        ASCallbackDestroy(theFontProc);
        ASCallbackDestroy(theMatchProc);
        struct stat theInfo;
        stat(argv[2], &theInfo);
        std::printf("new streams: %s\n", theCompress ? "compressed one by one" : "written as they are");
        // An empty document prints 0.0 instead of dividing by zero. With 2000 pages and 0.6 s the
        // figure is 300.0 us a page.
        std::printf("pages: %d\nopen: %.3f s\nstamping calls: %.3f s (%.1f us a page)\nsave: %.3f s\n", theCount, theOpen,
                    theStamp, theCount ? 1e6 * theStamp / theCount : 0.0, theSave);
        std::printf("total: %.3f s\noutput: %lld bytes\n", theOpen + theStamp + theSave,
                    static_cast<long long>(theInfo.st_size));
        // A rise from 50000 to 58000 KB over 1000 pages prints as +8.0 KB a page. If opening
        // peaked higher than stamping ever did, the rise is 0.
        std::printf("peak memory: after open %ld KB, after stamping %ld KB (+%.1f KB a page), at end %ld KB\n",
                    theAfterOpen, theAfterStamp, theCount ? double(theAfterStamp - theAfterOpen) / theCount : 0.0,
                    PeakKB());
        std::printf("direct objects handed out: %zu (%.1f a page)\n", theSlots,
                    theCount ? double(theSlots) / theCount : 0.0);
    } catch (const ASException& theError) {
        // The error text is fetched before HostShutdown, while the host is still up.
        std::fprintf(stderr, "bench: host error 0x%08x: %s\n", static_cast<unsigned>(theError.GetCode()),
                     HostErrorText(theError.GetCode()).c_str());
        HostShutdown();
        return 1;
    }
    HostShutdown();
    return 0;
}
