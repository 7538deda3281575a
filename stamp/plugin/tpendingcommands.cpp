// TEMPORARY: commands whose real execute procedures are not in the tree yet. Each
// answers with an alert so that the module links and its menu items can be shown;
// whoever provides the real procedure deletes its definition here.
//
// None is pending: Single Stamp, Edit Stamp File and New Stamp File are in
// tstampdialog.cpp, the About box in tabout.cpp.
#include "stamp/plugin/tcommands.h"
