// Finding, choosing and opening files: the plug-ins folder of the host, the
// platform's open and save choosers (answering host path names), the name part of
// a path, and opening a file through the host. All file access goes through host
// path names on the host's default file system.
#pragma once

#include <cstdint>

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

// The file-type list of the next chooser: pairs of zero-terminated texts
// (description, pattern), then one more zero byte.
inline constexpr int kFileFiltersRoom = 1024;
extern char gFileFilters[kFileFiltersRoom];
extern uint16_t gFileFiltersCount;  // bytes in use, the closing zero not counted

void ResetFileFilters();
// A pair that does not fit the list (with its closing zero) is not added.
void AddFileFilter(const char* inDescription, const char* inPattern);

// Result codes of the choosers: 0 confirmed (a path name is given back),
// kErrUserCancelled when cancelled or failed, else the host code that was raised.
ASErrorCode ChooseFileToOpen(const TString& inTitle, ASPathName* outPath, const char* inInitialFolder);
ASErrorCode ChooseFile(ASPathName* outPath);
ASErrorCode ChooseFileToSave(const TString& inTitle, const TString& inProposedName, ASPathName* outPath,
                             const char* inDefaultExtension, bool inAskBeforeReplacing);

// The host path name of a platform path text, or none (after the host's alert).
ASPathName PathFromPlatformText(const char* inText);

// Releases a path name an object owns and forgets it; a failure is alerted (for
// destructors, which cannot raise).
void ReleaseOwnedPath(ASPathName& ioPath);
// The host path name of inFileName in the host's plug-ins folder; none when the
// folder is not known.
ASPathName PluginFolderPath(const char* inFileName);
// Copies the last part of the path's device-independent form into outBuffer when it
// fits with its terminator (otherwise the buffer is not written). 0, or the host
// code raised (after its alert).
ASErrorCode FileNameFromPath(ASPathName inPath, char* outBuffer, int32_t inSize);
// Opens through the default file system; none (after the host's alert) on failure.
ASFile OpenHostFile(ASPathName inPath, ASUns16 inMode);
// The same without an alert: the host's code comes back in outError.
ASFile OpenHostFileQuietly(ASPathName inPath, ASUns16 inMode, ASErrorCode* outError);
