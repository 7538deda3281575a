// Small helpers shared by the page insertion, the stamping run and the undo walks.
#pragma once

#include "comonpi/thosthandle.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tatoms.h"

// The notices of a finished run from the HadNoText bits of its items.
void AlertNoTextNotices(uint16_t inNoText);

// While one exists, the pages of a stamping run that get their bracketing streams
// new all share one pair: " q " and " Q " never change, and two objects less per
// page make the document smaller and quicker to save and to open again. They share
// the "SaveStreams" dictionary that holds the pair as well: one object in memory
// instead of one per page (about half a kilobyte each), while the saved file has it
// in every page as that page's own. Nothing changes it once made (a page whose entry
// is damaged gets a new entry, the dictionary is never mended in place). Scopes
// nest; the outermost one for a document owns them.
class TWrapperScope {
public:
    explicit TWrapperScope(CosDoc inDoc);
    TWrapperScope(const TWrapperScope&) = delete;
    TWrapperScope& operator=(const TWrapperScope&) = delete;
    ~TWrapperScope();

    // The shared dictionary for inDoc inside a scope for it (made by inMake on first
    // use); false outside any scope, where each page gets its own.
    static bool SharedSaveStreams(CosDoc inDoc, CosObj (*inMake)(CosDoc), CosObj& outSaveStreams);

private:
    CosDoc mDoc;
    bool mMade;
    CosObj mSaveStreams;
    TWrapperScope* mOuter;
};

// A page acquired for one step of a walk, released on every path out of it.
class TAcquiredPage : public THeldPage {
public:
    TAcquiredPage(PDDoc inDoc, ASInt32 inIndex) : THeldPage(PDDocAcquirePage(inDoc, inIndex)) {}
};
