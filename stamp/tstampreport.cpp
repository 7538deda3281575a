// The report of a stamping run to a host that asked for it (tstampreport.h).
#include "stamp/tstampreport.h"

#include <algorithm>

#include "host/sdk/piwrappers.h"
#include "stamp/tatoms.h"
#include "stamp/tstampitem.h"

namespace {

// Fills one record per item and page and hands it to the host. Constructing a TStampRunReport asks
// the host once whether it wants records; if so, each TPage makes its own record the current one,
// code building the stamp reaches it through CurrentStampReport, Send passes it on, and the
// destructor puts the earlier record back. SetItemIndex counts only for runs constructed after it,
// since the constructor copies the index.
TPageStampReport* gCurrent = nullptr;
int32_t gItemIndex = 0;

}  // namespace

void TPageStampReport::SetBox(double inLeft, double inBottom, double inRight, double inTop)
{
    // Corners run counterclockwise from the lower left as x, y pairs: SetBox(0, 0, 10, 5) gives 0
    // 0, 10 0, 10 5, 0 5.
    const double theQuad[8] = {inLeft, inBottom, inRight, inBottom, inRight, inTop, inLeft, inTop};
    SetQuad(theQuad);
}

void TPageStampReport::SetQuad(const double inQuad[8])
{
    std::copy(inQuad, inQuad + 8, mQuad);
    mFlags |= PDStampHasBox;
}

void TPageStampReport::AddMissing(char32_t inCharacter)
{
    const uint32_t theCode = static_cast<uint32_t>(inCharacter);
    // Keeps each code once, in the order it was first met.
    if (std::find(mMissing.begin(), mMissing.end(), theCode) == mMissing.end())
        mMissing.push_back(theCode);
}

int32_t TPageStampReport::FontKindOf(CosObj inFontDict)
{
    // The stamper never gives a font dictionary a program: the answer holds for the run.
    if (mFontKinds != nullptr && mFontKinds->mKnown && CosObjEqual(mFontKinds->mFont, inFontDict))
        return mFontKinds->mKind;
    int32_t theKind = PDStampFontStandard;
    if (CosObjGetType(inFontDict) == CosDict) {
        // Only a program under the descriptor's font file key counts as embedded; a font without a
        // descriptor stays standard.
        CosObj theDescriptor = CosDictGet(inFontDict, AtomFontDescriptor());
        if (CosObjGetType(theDescriptor) == CosDict && CosDictKnown(theDescriptor, AtomFontFile()))
            theKind = PDStampFontEmbeddedType1;
    }
    if (mFontKinds != nullptr)
        *mFontKinds = TStampFontKindMemo{inFontDict, theKind, true};
    return theKind;
}

TPageStampReport* CurrentStampReport()
{
    return gCurrent;
}

bool IsReportedRun(PDDoc inDoc)
{
    // A host without the procedure never asks.
    return gPDModelHFT != nullptr && gPDModelHFT->PDDocWantsStampReport != nullptr && PDDocWantsStampReport(inDoc) != 0;
}

TStampRunReport::TStampRunReport(PDDoc inDoc, const TStampItem& inItem)
    : mDoc(inDoc), mActive(false), mItemIndex(gItemIndex), mImage(inItem.GetType() == kStampTypeImage),
      mUnderlay(inItem.GetUnderlay() == 1)
{
    mActive = IsReportedRun(inDoc);
    if (mActive) {
        mItemName = inItem.GetName().GetText();
        // Trailing blanks are cut from the copy, so a name padded with spaces is sent without
        // them.
        while (!mItemName.empty() && mItemName.back() == ' ')
            mItemName.pop_back();
    }
}

void TStampRunReport::SetItemIndex(int32_t inIndex)
{
    gItemIndex = inIndex;
}

TStampRunReport::TPage::TPage(TStampRunReport& ioRun, PDPage inPage) : mRun(ioRun)
{
    if (!mRun.mActive)
        return;
    mPageIndex = PDPageGetNumber(inPage);
    if (mRun.mImage)
        mReport.mFlags |= PDStampImage;
    if (mRun.mUnderlay)
        mReport.mFlags |= PDStampUnderlay;
    mReport.mFontKinds = &mRun.mFontKinds;
    mOuter = gCurrent;
    gCurrent = &mReport;
}

TStampRunReport::TPage::~TPage()
{
    // The pointer must leave mReport before that member is destroyed; putting mOuter back lets
    // pages nest.
    if (mRun.mActive)
        gCurrent = mOuter;
}

void TStampRunReport::TPage::Send()
{
    if (!mRun.mActive)
        return;
    // The record borrows its strings and the missing array from the run and this page, so its
    // pointers hold only while both live.
    PDStampReportRec theRecord{};
    theRecord.size = sizeof(theRecord);
    theRecord.itemIndex = mRun.mItemIndex;
    theRecord.itemName = mRun.mItemName.c_str();
    theRecord.pageIndex = mPageIndex;
    theRecord.flags = mReport.mFlags;
    theRecord.text = mReport.mText.c_str();
    theRecord.fontKind = mReport.mFontKind;
    theRecord.fontName = mReport.mFontName.c_str();
    std::copy(mReport.mQuad, mReport.mQuad + 8, theRecord.quad);
    theRecord.numMissing = static_cast<ASInt32>(mReport.mMissing.size());
    theRecord.missing = mReport.mMissing.empty() ? nullptr : mReport.mMissing.data();
    theRecord.refusal = mReport.mRefusal.c_str();
    PDDocReportStamp(mRun.mDoc, &theRecord);
}
