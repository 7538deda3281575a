/*
 * Turns the no-text bits of a run into alerts, and lets pages of one document share one
 * dictionary. Live scopes form a linked stack headed by a global pointer, so they must end in the
 * reverse order of their making.
 */
#include "stamp/tstampapplyutil.h"

#include <cstdio>

#include "comonpi/talerts.h"
#include "stamp/tstampcodes.h"
#include "stamp/tstampitem.h"

void AlertNoTextNotices(uint16_t inNoText)
{
    // The bits are tested independently, so one run can show both alerts.
    if ((inNoText & kNoTextSkipped) != 0)
        AlertNotice("At least one stamp had no text.");
    if ((inNoText & kNoTextRoomEmptied) != 0) {
        char theText[160];
        // The room includes the terminating zero: 512 is reported as 511.
        std::snprintf(theText, sizeof(theText),
                      "At least one stamp came out empty: its text with the codes expanded is longer than %d "
                      "characters.",
                      static_cast<int>(kStampCodeRoom - 1));
        AlertNotice(theText);
    }
}

namespace {
TWrapperScope* gInnermostScope = nullptr;
}

TWrapperScope::TWrapperScope(CosDoc inDoc) : mDoc(inDoc), mMade(false), mSaveStreams(), mOuter(gInnermostScope)
{
    gInnermostScope = this;
}

TWrapperScope::~TWrapperScope()
{
    gInnermostScope = mOuter;
}

bool TWrapperScope::SharedSaveStreams(CosDoc inDoc, CosObj (*inMake)(CosDoc), CosObj& outSaveStreams)
{
    // The outermost scope of the document keeps it, so that every item of a stamp
    // file run uses the same one.
    TWrapperScope* theOwner = nullptr;
    // There is no break at a match because the walk runs outward and the last match must win: with
    // scopes opened for documents A, B, A, the first A is the owner.
    for (TWrapperScope* theScope = gInnermostScope; theScope != nullptr; theScope = theScope->mOuter) {
        if (theScope->mDoc == inDoc)
            theOwner = theScope;
    }
    if (theOwner == nullptr)
        return false;
    // A flag records the making, so the handle's value is never tested; once it is set, a later
    // caller's inMake is ignored.
    if (!theOwner->mMade) {
        theOwner->mSaveStreams = inMake(inDoc);
        theOwner->mMade = true;
    }
    outSaveStreams = theOwner->mSaveStreams;
    return true;
}
