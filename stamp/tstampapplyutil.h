// Small helpers shared by the page insertion, the stamping run and the undo walks.
#pragma once

#include "host/sdk/piwrappers.h"

// Names used as keys, made once: atoms are stable for the process.
ASAtom AtomContents();
ASAtom AtomSaveStreams();
ASAtom AtomUndoLevel();
ASAtom AtomLength();

// A page acquired for one step of a walk, released on every path out of it.
class TAcquiredPage {
public:
    TAcquiredPage(PDDoc inDoc, ASInt32 inIndex) : mPage(PDDocAcquirePage(inDoc, inIndex)) {}
    TAcquiredPage(const TAcquiredPage&) = delete;
    TAcquiredPage& operator=(const TAcquiredPage&) = delete;
    ~TAcquiredPage()
    {
        // Runs while a host error unwinds too: a failing release must not end the process.
        try {
            if (mPage != nullptr)
                PDPageRelease(mPage);
        } catch (...) {
        }
    }
    PDPage Get() const { return mPage; }

private:
    PDPage mPage;
};
