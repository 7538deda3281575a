// Small helpers shared by the page insertion, the stamping run and the undo walks.
#pragma once

#include "comonpi/thosthandle.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tatoms.h"

// The notices of a finished run from the HadNoText bits of its items.
void AlertNoTextNotices(uint16_t inNoText);

// While one exists, the pages of a stamping run that get their bracketing streams
// new all share one pair: " q " and " Q " never change, and two objects less per
// page make the document smaller and quicker to save and to open again. Scopes
// nest; the outermost one for a document owns the pair.
class TWrapperScope {
public:
    explicit TWrapperScope(CosDoc inDoc);
    TWrapperScope(const TWrapperScope&) = delete;
    TWrapperScope& operator=(const TWrapperScope&) = delete;
    ~TWrapperScope();

    // The shared pair for inDoc inside a scope for it (made on first use); false
    // outside any scope, where each page gets its own pair.
    static bool SharedWrappers(CosDoc inDoc, CosObj (*inMake)(CosDoc, const char*), const char* inSaveBytes,
                               const char* inRestoreBytes, CosObj& outSave, CosObj& outRestore);

private:
    CosDoc mDoc;
    bool mMade;
    CosObj mSave;
    CosObj mRestore;
    TWrapperScope* mOuter;
};

// A page acquired for one step of a walk, released on every path out of it.
class TAcquiredPage : public THeldPage {
public:
    TAcquiredPage(PDDoc inDoc, ASInt32 inIndex) : THeldPage(PDDocAcquirePage(inDoc, inIndex)) {}
};
