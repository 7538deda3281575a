// Undo Last Stamp. The document carries its own history: every stamp stream of the
// last run has the key "UndoLevel" in its dictionary, and a new run first clears
// the marks of the one before it.
#pragma once

#include <vector>

#include "host/sdk/astypes.h"

// Removes every mark of the document; the stamps themselves stay.
void ClearUndoMarks(PDDoc inDoc);

// A stamping run's clearing of the marks the run before it left. Made where the
// run starts, it has the same effect as ClearUndoMarks there, in one walk instead
// of two: a page the run changes loses its old marks just before its first change
// (BeforePageChange), and the pages the run never changed lose theirs when the run
// ends, also when it ends early with an error. Scopes nest; the outermost one of
// a document does the work.
class TUndoMarksScope {
public:
    explicit TUndoMarksScope(PDDoc inDoc);
    TUndoMarksScope(const TUndoMarksScope&) = delete;
    TUndoMarksScope& operator=(const TUndoMarksScope&) = delete;
    // Clears the pages not yet cleared; host errors are swallowed here (the run is
    // already ending with an error, or Finish raised them).
    ~TUndoMarksScope();

    // The normal end of the run: the pages not yet cleared are cleared; host errors
    // are raised. An inner scope does nothing.
    void Finish();

    // Page inPageIndex of inDoc is about to be changed by the run: its old marks go
    // now, once per run. Outside any scope of inDoc this does nothing (the caller
    // cleared the marks itself).
    static void BeforePageChange(PDDoc inDoc, PDPage inPage, ASInt32 inPageIndex);
    // inStream was put into a page by this run: it is none of the old marks.
    static void StampAdded(PDDoc inDoc, CosObj inStream);

private:
    static TUndoMarksScope* OwnerFor(PDDoc inDoc);
    void ClearRest();

    PDDoc mDoc;
    TUndoMarksScope* mOuter;
    std::vector<bool> mCleared;
    std::vector<CosObj> mAdded;
    bool mFinished;
};

// True when at least one marked stream stands in a page's content.
ASBool CanUndo(PDDoc inDoc);

// The number of pages with at least one marked stream: the pages the last run stamped.
ASInt32 CountMarkedPages(PDDoc inDoc);

// Removes every marked stream from its page's content.
void UndoLastStamp(PDDoc inDoc);

// The menu item's procedures: enabled when the active document has a mark; the
// execute procedure passes host errors on to the host.
ASBool CanUndoLastStamp(void* inClientData);
void DoUndoLastStamp(void* inClientData);
