#include "apps/orvelle-gui/tguihost.h"

#include "host/loader.h"
#include "host/hostapp.h"
#include "platform/qt/pqtbackend.h"
#include "platform/qt/pqtchooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
TGuiHost* gGuiHost = nullptr;
}

TGuiHost& TGuiHost::Start(const QString& inPlugInFolder)
{
    if (!gGuiHost) {
        gGuiHost = new TGuiHost;
        gGuiHost->Init(inPlugInFolder);
    }
    return *gGuiHost;
}

TGuiHost* TGuiHost::Instance() { return gGuiHost; }

void TGuiHost::Stop()
{
    if (!gGuiHost)
        return;
    // Dialogs still open are cancelled, so that they finish and free themselves.
    for (int theRound = 0; theRound < 3 && !PGetDialogs().empty(); ++theRound)
        for (PWindow theDialog : PGetDialogs())
            if (PIsWindow(theDialog))
                PUserClose(theDialog);
    PSetChooserBackend(nullptr);
    PSetBackend(nullptr);
    if (PIsWindow(gGuiHost->mMainWindow))
        PDestroyWindow(gGuiHost->mMainWindow);
    HostShutdown();
    delete gGuiHost->mChooser;
    delete gGuiHost->mBackend;
    delete gGuiHost;
    gGuiHost = nullptr;
}

void TGuiHost::Init(const QString& inPlugInFolder)
{
    HostInit();
    mView = static_cast<AcroViewHFTRec*>(HostGetTable(kAcroViewHFTName, kAcroViewHFTVersion));
    mModel = static_cast<PDModelHFTRec*>(HostGetTable(kPDModelHFTName, kPDModelHFTVersion));
    mBackend = new PQtBackend;
    PSetBackend(mBackend);
    mChooser = new PQtChooser(mBackend);
    PSetChooserBackend(mChooser);
    // The main window stays out of the dialogs' parent chain: the tree counts a
    // dialog whose parent is disabled as unreachable, and the plug-in disables the
    // parent of its modal dialogs. The Qt side keeps the dialogs modal instead.
    mMainWindow = PCreateMainWindow("Orvelle");

    const QString theFolder =
        inPlugInFolder.isEmpty() ? QString::fromStdString(HostPlugInFolder()) : inPlugInFolder;
    mPlugInPath = QDir(theFolder).filePath(QStringLiteral("Orvelle32.api"));
    if (!QFileInfo::exists(mPlugInPath)) {
        mPlugInProblem = QCoreApplication::translate("TGuiHost", "The plug-in %1 is missing.").arg(QDir::toNativeSeparators(mPlugInPath));
        return;
    }
    TPlugInLoadResult theResult;
    const ASErrorCode theError = LoadPlugInFile(QFile::encodeName(mPlugInPath).toStdString(), &theResult);
    if (theError != 0) {
        const std::string theStep = theResult.mDetail.empty() ? theResult.mStep : theResult.mStep + ": " + theResult.mDetail;
        mPlugInProblem = QCoreApplication::translate("TGuiHost", "The plug-in %1 did not start (%2: %3).")
                             .arg(QDir::toNativeSeparators(mPlugInPath), QString::fromStdString(theStep),
                                  QString::fromStdString(HostErrorText(theError)));
    }
}
