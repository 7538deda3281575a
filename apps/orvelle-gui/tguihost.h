// The host process behind the Qt viewer: the host started once, the Qt face of
// the platform's dialogs set, and the plug-in loaded from the loader's plug-in
// folder (HostPlugInFolder: beside the executable, or lib/orvelle when installed),
// as the command line host does.
#pragma once

#include <QString>

#include <string>

#include "host/sdk/ashft.h"
#include "platform/pchoosers.h"
#include "platform/pdialog.h"

class PQtBackend;

class TGuiHost {
public:
    // Starts the host and the Qt backend (once per process; later calls do nothing).
    // inPlugInFolder: where Orvelle32.api is looked for; empty for the loader's
    // plug-in folder (HostPlugInFolder).
    static TGuiHost& Start(const QString& inPlugInFolder = QString());
    static TGuiHost* Instance();
    // Shuts the host down at the end of the process: after the main window is gone.
    static void Stop();

    PQtBackend& Backend() { return *mBackend; }
    PWindow MainWindow() const { return mMainWindow; }
    // Empty when the plug-in loaded; otherwise why it did not.
    const QString& PlugInProblem() const { return mPlugInProblem; }

    AcroViewHFTRec* View() const { return mView; }
    PDModelHFTRec* Model() const { return mModel; }

private:
    TGuiHost() = default;
    void Init(const QString& inPlugInFolder);

    PQtBackend* mBackend = nullptr;
    PChooserBackend* mChooser = nullptr;
    PWindow mMainWindow = nullptr;
    QString mPlugInProblem;
    QString mPlugInPath;
    AcroViewHFTRec* mView = nullptr;
    PDModelHFTRec* mModel = nullptr;
};
