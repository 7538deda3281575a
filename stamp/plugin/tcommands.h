// The seven menu items' procedures. Execute procedures are called by the host on
// its user-interface thread; enable procedures answer whether an item may be
// chosen now. The commands that open a window take no arguments: the frame hands
// the host small adapters of the host's execute signature.
//
// Where each item's procedures are defined (the menu is made in piframe.cpp):
//   "KWEL:StampDivider"     a divider, no procedures
//   "KWEL:DoSingleStamp"    DoSingleStamp            stamp/plugin/tstampdialog.cpp
//   "KWEL:DoStampFile"      StampUsingFile           stamp/tstampusingfile.cpp
//   "KWEL:DoEditStampFile"  DoEditStampFile          stamp/plugin/tstampdialog.cpp
//   "KWEL:DoNewStampFile"   DoNewStampFile           stamp/plugin/tstampdialog.cpp
//   "KWEL:DoUndoStamp"      DoUndoLastStamp, CanUndoLastStamp   stamp/tundo.cpp
//   "KWEL:DoAboutOrvelle"   ShowAbout                stamp/plugin/tabout.cpp
//   enable rules            EnableIfEditableDoc, EnableIfNoDocOrEditable   stamp/plugin/piframe.cpp
#pragma once

#include "host/sdk/astypes.h"
#include "stamp/tstampusingfile.h"  // StampUsingFile (execute, "KWEL:DoStampFile")
#include "stamp/tundo.h"            // CanUndoLastStamp, DoUndoLastStamp ("KWEL:DoUndoStamp")

// Enable rules of the "Document" items.
// False without an active document; otherwise true when it may be edited.
ASBool EnableIfEditableDoc(void* inClientData);
// True without an active document; otherwise as EnableIfEditableDoc.
ASBool EnableIfNoDocOrEditable(void* inClientData);

// "Single Stamp...": the Stamp Parameters dialog on the default stamp item.
void DoSingleStamp();
// "Edit Stamp File..." and "New Stamp File...": the Parameter File dialog.
void DoEditStampFile();
void DoNewStampFile();
// "Orvelle...": the About box with the version and build date texts.
void ShowAbout();
