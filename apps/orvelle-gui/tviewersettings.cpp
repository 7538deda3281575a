/*
 * Keeps the viewer's settings in one per-user INI store and maintains the list of recent files in
 * it; each change reads the list, edits it and writes it back.
 */
#include "apps/orvelle-gui/tviewersettings.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const QString kRecentKey = QStringLiteral("files/recent");
}

QSettings& TViewerSettings::Store()
{
    static QSettings theStore(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orvelle"), QStringLiteral("orvelle-gui"));
    return theStore;
}

QStringList TViewerSettings::RecentFiles()
{
    QStringList theFiles = Store().value(kRecentKey).toStringList();
    // Cleaned on reading, so an edited settings file cannot bring in empty, repeated or surplus
    // entries.
    theFiles.removeAll(QString());
    theFiles.removeDuplicates();
    return theFiles.mid(0, kMaxRecent);
}

void TViewerSettings::AddRecentFile(const QString& inPath)
{
    // Made absolute so that one file opened from different folders is listed once.
    const QString thePath = QFileInfo(inPath).absoluteFilePath();
    QStringList theFiles = RecentFiles();
    theFiles.removeAll(thePath);
    theFiles.prepend(thePath);
    Store().setValue(kRecentKey, theFiles.mid(0, kMaxRecent));
}

// Compares the text as given, so pass a path as RecentFiles returned it.
void TViewerSettings::RemoveRecentFile(const QString& inPath)
{
    QStringList theFiles = RecentFiles();
    if (theFiles.removeAll(inPath) > 0)
        Store().setValue(kRecentKey, theFiles);
}

void TViewerSettings::ClearRecentFiles() { Store().remove(kRecentKey); }
