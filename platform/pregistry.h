// The registry of the operating-system stand-in. It answers the few keys through
// which a plug-in finds the host's installation folder; every one of them gives
// the same folder, which is the per-user data folder unless a caller or the
// environment (ORVELLE_HOME) points it elsewhere.
#pragma once

#include <cstddef>
#include <string>

enum class PRegRoot { kLocalMachine, kClassesRoot, kCurrentUser };

typedef struct PRegKeyRec* PRegKey;

// Opens a key; false (and no key) when there is none under that root.
bool PRegOpenKey(PRegRoot inRoot, const char* inSubKey, PRegKey* outKey);
// Reads a value of an open key into a zero-terminated buffer; a null or empty
// name reads the key's default value. False when the value is missing or does
// not fit with its terminator (the buffer is then left as it was).
bool PRegQueryValue(PRegKey inKey, const char* inValueName, char* outBuffer, size_t inBufferSize);
void PRegCloseKey(PRegKey inKey);

// The host's installation folder that the keys answer: the folder set with
// PRegSetInstallFolder, else $ORVELLE_HOME, else $XDG_DATA_HOME/orvelle, else
// $HOME/.local/share/orvelle. Empty when none of them can be found.
std::string PRegGetInstallFolder();
// An empty folder goes back to the environment's answer.
void PRegSetInstallFolder(const std::string& inFolder);

// Stand-in for an installation whose registry lacks the keys: while hidden, no
// key opens.
void PRegSetKeysHidden(bool inHidden);
