// The settings kept in the preferences document: the default stamp item, the
// default and font directories and the 16 custom colours, each under a fixed key.
// All are read once at initialisation and written back together when the Single
// Stamp dialog closes.
#pragma once

class TPrefsFile;
class TStampItem;

void LoadPreferences(TStampItem& ioItem);
void SavePreferences();  // from the default stamp item of the frame

// The 48 custom-colour keys ("DefaultRed0" .. "DefaultBlue15").
void LoadCustomColors(TPrefsFile& inPrefs);
void SaveCustomColors(TPrefsFile& inPrefs);

// The same as SavePreferences for a given item (the frame's item is the usual one).
void SavePreferencesFrom(const TStampItem& inItem);
