// What the viewer remembers between runs for its user: the window's place and size,
// the zoom, the recently opened files. One settings file per user, in the user's
// configuration folder ($XDG_CONFIG_HOME/orvelle/orvelle-gui.ini, else
// ~/.config/orvelle/orvelle-gui.ini), apart from the plug-in's own preferences.
#pragma once

#include <QString>
#include <QStringList>

class QSettings;

class TViewerSettings {
public:
    // The settings of this process's user; made on first use.
    static QSettings& Store();

    // The files opened last, newest first, at most kMaxRecent.
    static constexpr int kMaxRecent = 10;
    static QStringList RecentFiles();
    // inPath goes to the front (once), the oldest beyond kMaxRecent drops off.
    static void AddRecentFile(const QString& inPath);
    static void RemoveRecentFile(const QString& inPath);
    static void ClearRecentFiles();
};
