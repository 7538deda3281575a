// The "Stamp Using File..." command: stamps the active document with every item of
// a stamp file the user picks, without showing the stamp file dialog.
#pragma once

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

// The menu item's execute procedure. Host errors are passed on to the host.
void StampUsingFile(void* inClientData);

// The folder part of a host path name in the platform's form, with its trailing
// separator ("/home/a/b.txt" gives "/home/a/"); empty when the path has none.
TString FolderOfPath(ASPathName inPath);
