// libFuzzer target for PDF input: any bytes as a document, opened by the host,
// stamped by the plug-in's own stamping run (an image item under the content, a
// text item with codes over it), saved through the host's atomic save (in full or
// as an incremental update), and opened again. A document the host opens must
// never crash, hang, leak or hit undefined behaviour, whatever it holds; a
// document it saved must open again with the same number of pages and the run's
// marks, and undo must take them off. A third of the inputs are stamped as a dry
// run does it, reporting: the report's pages and findings must lie in the document.
//
// The host and the plug-in's code run in this process, as the tests link them:
// the plug-in side's tables point at the host's.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/hostapp.h"
#include "host/hoststampreport.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tstampfile.h"
#include "stamp/tundo.h"

namespace {

// A small image under the content and text with codes that read the document
// (page numbers, count, information, file name) over it.
// (An item's image data is the data block of its number: the image comes first.)
const char kStamps[] =
    "Begin_Options\nVersion (2)\nEnd_Options\n"
    "Begin_Message\nType (Image)\nWidth (2)\nHeight (2)\nBitsPerComponent (8)\nScale (10)\n"
    "ColorSpace (DeviceGray)\nFilter (ASCIIHexDecode)\nUnderlay (yes)\nImageData ()\nBegin_Data\n00FF\nFF00>\n"
    "End_Data\nEnd_Message\n"
    "Begin_Message\nText (Page %g of %G %i{Title} %F)\nPosition (bottom)\nEnd_Message\n";

struct TPlace {
    std::string mFolder;
    std::string mInput;
    std::string mOutput;
    std::string mStamps;
};

const TPlace& Place()
{
    static const TPlace thePlace = [] {
        char theTemplate[] = "/tmp/orvelle-pdf-fuzz-XXXXXX";
        if (mkdtemp(theTemplate) == nullptr)
            std::abort();
        TPlace theResult{theTemplate, std::string(theTemplate) + "/in.pdf", std::string(theTemplate) + "/out.pdf",
                         std::string(theTemplate) + "/stamps.txt"};
        std::ofstream(theResult.mStamps) << kStamps;
        HostInit();
        if (!PIImportNewestTables(HostGetCoreHFT()))
            std::abort();
        HostSetAlertSink([](ASInt32, const char*) { return 1; });
        return theResult;
    }();
    return thePlace;
}

void Check(bool inCondition, const char* inWhat)
{
    if (!inCondition) {
        std::fprintf(stderr, "pdf fuzz: %s\n", inWhat);
        std::abort();
    }
}

// The view of a document opened from inPath, closed at the end of the block.
class TOpened {
public:
    explicit TOpened(const std::string& inPath) : mView(HostOpenDocument(inPath.c_str())) {}
    ~TOpened()
    {
        try {
            HostCloseDocument(mView);
        } catch (const ASException&) {
        }
    }
    TOpened(const TOpened&) = delete;
    TOpened& operator=(const TOpened&) = delete;
    AVDoc View() const { return mView; }
    PDDoc Doc() const { return AVDocGetPDDoc(mView); }

private:
    AVDoc mView;
};

// Opens inPath again: it must open, with inPages pages, marked when inMarked.
void CheckSaved(const std::string& inPath, ASInt32 inPages, bool inMarked)
{
    try {
        TOpened theSaved(inPath);
        Check(PDDocGetNumPages(theSaved.Doc()) == inPages, "a saved document has another number of pages");
        Check((CanUndo(theSaved.Doc()) != 0) == inMarked, "a saved document lost or gained the run's marks");
    } catch (const ASException&) {
        Check(false, "a document the host saved cannot be opened again");
    }
}

// A report speaks of the document's pages only.
void CheckReport(const THostStampReport& inReport, ASInt32 inPages)
{
    Check(inReport.mNumPages == inPages, "the report counts other pages");
    for (const THostStampRecord& theRecord : inReport.mStamps)
        Check(theRecord.mPage >= 0 && theRecord.mPage < inPages && inReport.mPages.count(theRecord.mPage) == 1,
              "a stamp is reported on a page the document does not have");
    for (const THostFinding& theFinding : inReport.mFindings)
        Check(theFinding.mPage >= -1 && theFinding.mPage < inPages, "a finding names a page the document does not have");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    const TPlace& thePlace = Place();
    {
        std::ofstream theFile(thePlace.mInput, std::ios::binary | std::ios::trunc);
        theFile.write(reinterpret_cast<const char*>(inData), static_cast<std::streamsize>(inSize));
    }
    unlink(thePlace.mOutput.c_str());

    ASInt32 thePages = 0;
    bool theMarked = false;
    try {
        TOpened theInput(thePlace.mInput);
        PDDoc theDoc = theInput.Doc();
        thePages = PDDocGetNumPages(theDoc);
        try {
            ASPathName thePath = ASPathFromPlatformPath(thePlace.mStamps.c_str());
            TStampFile theStamps(thePath);
            ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
            Check(theStamps.Read() != 0 && theStamps.GetNumItems() == 2, "the fuzz target's stamp file did not read");
            if (inSize % 3 == 0)
                HostBeginStampReport(theDoc, THostReportInput{thePlace.mInput, false, false});
            theStamps.StampDocument(theDoc, nullptr);
        } catch (const ASException&) {
            // A document the stamping refuses (contents of a wrong type, a page
            // that cannot be read) may still be saved: whatever was done stays.
        }
        if (HostStampReportActive(theDoc))
            CheckReport(HostEndStampReport(theDoc), thePages);
        theMarked = CanUndo(theDoc) != 0;
        // Half the inputs saved in full, half as the input's bytes with an update.
        THostSaveOptions theOptions;
        theOptions.mIncremental = inSize % 2 == 1;
        HostSaveDocument(theInput.View(), thePlace.mOutput.c_str(), theOptions);
    } catch (const ASException&) {
        return 0;  // refused at open or at save: nothing was written
    }
    CheckSaved(thePlace.mOutput, thePages, theMarked);

    // Undo on the saved document takes every mark off.
    if (theMarked) {
        try {
            TOpened theSaved(thePlace.mOutput);
            UndoLastStamp(theSaved.Doc());
            Check(CanUndo(theSaved.Doc()) == 0, "undo left a mark");
            HostSaveDocument(theSaved.View(), thePlace.mInput.c_str());
        } catch (const ASException&) {
            return 0;
        }
        CheckSaved(thePlace.mInput, thePages, false);
    }
    return 0;
}
