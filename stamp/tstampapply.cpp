// Putting a rendered stamp into a page, and the stamping run of one item.
#include "stamp/tstampapply.h"

#include <cstdint>
#include <string>

#include "comonpi/talerts.h"
#include "comonpi/tmemorystream.h"
#include "host/sdk/piwrappers.h"
#include "stamp/timagecheck.h"
#include "stamp/tprogress.h"
#include "stamp/trunstamps.h"
#include "stamp/tstampapplyutil.h"
#include "stamp/tstampitem.h"
#include "stamp/tstampreport.h"
#include "stamp/tstamprender.h"
#include "stamp/ttextfontrun.h"
#include "stamp/tundo.h"

namespace {

constexpr char kSaveBytes[] = " q ";
constexpr char kRestoreBytes[] = " Q ";
constexpr ASTCount kWrapperLength = 3;

// One of the two bracketing streams: three bytes, no filter, only "Length".
CosObj NewWrapperStream(CosDoc inCosDoc, const char* inBytes)
{
    CosObj theDict = CosNewDict(inCosDoc, false, 1);
    CosDictPut(theDict, AtomLength(), CosNewInteger(inCosDoc, false, kWrapperLength));
    TMemoryStream theStream(inBytes, kWrapperLength);
    return CosNewStream(inCosDoc, true, theStream.Get(), 0, false, theDict, CosNewNull(), kWrapperLength);
}

// A page's "SaveStreams" dictionary: a new q and Q stream under "q" and "Q".
CosObj NewSaveStreams(CosDoc inCosDoc)
{
    CosObj theSaveStreams = CosNewDict(inCosDoc, false, 2);
    CosDictPut(theSaveStreams, AtomSave(), NewWrapperStream(inCosDoc, kSaveBytes));
    CosDictPut(theSaveStreams, AtomRestore(), NewWrapperStream(inCosDoc, kRestoreBytes));
    return theSaveStreams;
}

bool IsStream(CosObj inObj)
{
    return CosObjGetType(inObj) == CosStream;
}

// The page's content as an array the page owns, ready to take more streams: a
// single stream becomes the first element of a new array, no content gives an
// empty array. An array kept as its own object may be shared with other pages,
// so it is copied: a stamp put into it would appear on every page sharing it.
CosObj PageContentsArray(CosObj inPageDict, CosDoc inCosDoc, ASTCount inRoom)
{
    CosObj theContents = CosDictGet(inPageDict, AtomContents());
    switch (CosObjGetType(theContents)) {
    case CosStream: {
        CosObj theArray = CosNewArray(inCosDoc, false, inRoom);
        CosArrayInsert(theArray, 0, theContents);
        return theArray;
    }
    case CosNull:
        return CosNewArray(inCosDoc, false, inRoom - 1);
    case CosArray: {
        if (!CosObjIsIndirect(theContents))
            return theContents;
        const ASTCount theLength = CosArrayLength(theContents);
        CosObj theCopy = CosNewArray(inCosDoc, false, theLength + inRoom);
        for (ASTCount i = 0; i < theLength; ++i)
            CosArrayInsert(theCopy, i, CosArrayGet(theContents, i));
        return theCopy;
    }
    default:
        ASRaise(kErrBadContents);
    }
}

}  // namespace

void WrapPageContents(PDPage inPage)
{
    CosObj thePageDict = PDPageGetCosObj(inPage);
    CosDoc theCosDoc = CosObjGetDoc(thePageDict);

    // The q and Q streams are made once per page and reused by every later stamp.
    // An entry that does not hold both of them (damaged, or written by something
    // else) is replaced: putting a missing object into the content would break the page.
    CosObj theSave = CosNewNull();
    CosObj theRestore = CosNewNull();
    CosObj theSaveStreams = CosDictGet(thePageDict, AtomSaveStreams());
    if (CosObjGetType(theSaveStreams) == CosDict) {
        theSave = CosDictGet(theSaveStreams, AtomSave());
        theRestore = CosDictGet(theSaveStreams, AtomRestore());
    }
    if (!IsStream(theSave) || !IsStream(theRestore)) {
        if (!TWrapperScope::SharedSaveStreams(theCosDoc, &NewSaveStreams, theSaveStreams))
            theSaveStreams = NewSaveStreams(theCosDoc);
        theSave = CosDictGet(theSaveStreams, AtomSave());
        theRestore = CosDictGet(theSaveStreams, AtomRestore());
        CosDictPut(thePageDict, AtomSaveStreams(), theSaveStreams);
    }

    CosObj theArray = PageContentsArray(thePageDict, theCosDoc, 3);
    CosArrayInsert(theArray, 0, theSave);
    CosArrayInsert(theArray, CosArrayLength(theArray), theRestore);
    CosDictPut(thePageDict, AtomContents(), theArray);
}

void InsertContent(const TStampItem& inItem, PDPage inPage, CosObj inContent)
{
    InsertStampStream(inPage, inContent, inItem.GetUnderlay() == 1);
}

void InsertStampStream(PDPage inPage, CosObj inContent, bool inUnderlay)
{
    PDDoc theDoc = PDPageGetDoc(inPage);
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    CosObj thePageDict = PDPageGetCosObj(inPage);

    if (!CosObjIsIndirect(inContent) || !IsStream(inContent))
        ASRaise(kErrCannotCreateObject);

    CosObj theArray = PageContentsArray(thePageDict, theCosDoc, 2);
    if (inUnderlay)
        CosArrayInsert(theArray, 0, inContent);
    else
        CosArrayInsert(theArray, CosArrayLength(theArray), inContent);
    CosDictRemove(thePageDict, AtomContents());
    CosDictPut(thePageDict, AtomContents(), theArray);
}

namespace {

// First and last page index of an item's range on a document of inNumPages pages,
// before the parity moves the first one.
struct TPageRange {
    int32_t mFirst;
    int32_t mLast;
};

TPageRange ItemPageRange(int32_t inStartPage, int32_t inEndPage, int32_t inNumPages)
{
    TPageRange theRange;
    theRange.mFirst = inStartPage < 0 ? inNumPages - 1 : inStartPage;
    theRange.mLast = (inEndPage < 0 || inEndPage >= inNumPages) ? inNumPages - 1 : inEndPage;
    return theRange;
}

}  // namespace

int32_t GetNumStampPages(const TStampItem& inItem, PDDoc inDoc)
{
    const int32_t theNumPages = PDDocGetNumPages(inDoc);
    // A document without pages has nothing to visit; -1 would stand for a page that is not there.
    if (theNumPages <= 0)
        return 0;
    const TPageRange theRange = ItemPageRange(inItem.GetStartPage(), inItem.GetEndPage(), theNumPages);
    if (theRange.mLast < theRange.mFirst)
        return 0;
    return theRange.mLast - theRange.mFirst + 1;
}

TItemVisits ItemVisits(const TStampItem& inItem, int32_t inNumPages)
{
    TItemVisits theVisits{0, -1, 1, false};
    if (inNumPages <= 0)
        return theVisits;
    const TPageRange theRange = ItemPageRange(inItem.GetStartPage(), inItem.GetEndPage(), inNumPages);
    theVisits.mFirst = theRange.mFirst;
    theVisits.mLast = theRange.mLast;
    if (inItem.GetPageParity() == 1 && theVisits.mFirst % 2 == 0)
        theVisits.mFirst += 1;
    else if (inItem.GetPageParity() == 2 && theVisits.mFirst % 2 != 0)
        theVisits.mFirst += 1;
    theVisits.mIncrement = inItem.GetPageIncrement();

    // A Postscript item has no content builder: its pages are left alone, but they
    // still count for the progress. An image needs no text of its own (the working
    // item may hold an earlier item's text); without data or filter there is
    // nothing sound to draw.
    if (inItem.GetType() == kStampTypeText)
        theVisits.mDraws = !inItem.GetText().IsEmpty();
    else if (inItem.GetType() == kStampTypeImage)
        theVisits.mDraws =
            inItem.GetImageData() && inItem.GetImageData()->GetLength() > 0 && !inItem.GetFilter().IsEmpty();
    return theVisits;
}

void StampDocument(TStampItem& ioItem, PDDoc inDoc, int32_t inTop, int32_t inBottom, int32_t inLeft, int32_t inRight,
                   TProgress* inProgress)
{
    ioItem.SetNoText(0);
    const int32_t theNumPages = PDDocGetNumPages(inDoc);
    if (theNumPages <= 0)
        return;
    TWrapperScope theWrappers(PDDocGetCosDoc(inDoc));
    TTextFontRun theFonts(inDoc);
    const TItemVisits theVisits = ItemVisits(ioItem, theNumPages);

    const bool theIsText = ioItem.GetType() == kStampTypeText;
    const bool theIsImage = ioItem.GetType() == kStampTypeImage;
    const bool theHasNothing = (theIsText || theIsImage) && !theVisits.mDraws;

    // An image whose data is not what it claims is refused before any page is
    // touched, named, so that the run is not taken for a success.
    if (theIsImage && !theHasNothing) {
        const std::string theWhy = CheckImageData(ioItem);
        if (!theWhy.empty()) {
            AlertMessage(theWhy.c_str());
            return;
        }
    }

    // An increment below 1 would never reach the end: such an item stamps its first page only.
    const bool theFirstOnly = theVisits.mIncrement < 1;
    TStampRunReport theReport(inDoc, ioItem);
    for (int64_t i = theVisits.mFirst; i <= theVisits.mLast; i += theVisits.mIncrement) {
        if (theHasNothing) {
            ioItem.SetNoText(ioItem.HadNoText() | kNoTextSkipped);
        } else if (theIsText || theIsImage) {
            const ASInt32 theIndex = static_cast<ASInt32>(i);
            TAcquiredPage thePage(inDoc, theIndex);
            TStampRunReport::TPage theReportPage(theReport, thePage.Get());
            try {
                TUndoMarksScope::BeforePageChange(inDoc, thePage.Get(), theIndex);
                if (TRunStamps::JoinsOnPage(inDoc, thePage.Get(), theIndex)) {
                    if (TRunStamps::FirstOnPage(inDoc, theIndex))
                        WrapPageContents(thePage.Get());
                    std::string theBytes =
                        theIsText ? BuildTextBytes(ioItem, inDoc, thePage.Get(), inTop, inBottom, inLeft, inRight)
                                  : BuildImageBytes(ioItem, thePage.Get(), inTop, inBottom, inLeft, inRight);
                    TRunStamps::AddStamp(inDoc, thePage.Get(), theIndex, ioItem, std::move(theBytes));
                } else {
                    WrapPageContents(thePage.Get());
                    CosObj theContent =
                        theIsText ? BuildTextContent(ioItem, inDoc, thePage.Get(), inTop, inBottom, inLeft, inRight)
                                  : BuildImageContent(ioItem, inDoc, thePage.Get(), inTop, inBottom, inLeft, inRight);
                    InsertContent(ioItem, thePage.Get(), theContent);
                    TUndoMarksScope::StampAdded(inDoc, theContent);
                }
                PDPageNotifyContentsDidChange(thePage.Get());
            } catch (const ASException& theError) {
                // A reported run goes on past a refused text, so that every page it
                // would refuse is named; the host knows the real run stops at the first.
                if (!theReport.IsActive() || theError.GetCode() != kErrTextNotDrawable)
                    throw;
            }
            theReportPage.Send();
        }
        if (inProgress != nullptr)
            inProgress->Step();
        if (theFirstOnly)
            break;
    }
    theFonts.Finish();
}
