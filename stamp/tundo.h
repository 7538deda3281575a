// Undo Last Stamp. The document carries its own history: every stamp stream of the
// last run has the key "UndoLevel" in its dictionary, and a new run first clears
// the marks of the one before it.
#pragma once

#include "host/sdk/astypes.h"

// Removes every mark of the document; the stamps themselves stay.
void ClearUndoMarks(PDDoc inDoc);

// True when at least one marked stream stands in a page's content.
ASBool CanUndo(PDDoc inDoc);

// Removes every marked stream from its page's content.
void UndoLastStamp(PDDoc inDoc);

// The menu item's procedures: enabled when the active document has a mark; the
// execute procedure passes host errors on to the host.
ASBool CanUndoLastStamp(void* inClientData);
void DoUndoLastStamp(void* inClientData);
