// The folders a Qt test run keeps its settings in (colour dialog, file dialog
// history, preferences): private to the run, and the offscreen platform unless the
// caller chose one.
#pragma once

#include "tests/qt/qtwait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

inline bool SetUpQtTestHome(const QTemporaryDir& inHome)
{
    if (!inHome.isValid())
        return false;
    for (const char* theName : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString theFolder = inHome.filePath(QString::fromLatin1(theName));
        QDir().mkpath(theFolder);
        QFile::setPermissions(theFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(theName, QFile::encodeName(theFolder));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}
