#include "apps/orvelle-gui/tmainwindow.h"

#include "apps/orvelle-gui/tdialogpreview.h"
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tpageview.h"
#include "host/hostapp.h"
#include "host/hostbytes.h"
#include "host/hostlock.h"
#include "platform/qt/pqtbackend.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <vector>

namespace {

QString ErrorText(ASErrorCode inCode) { return QString::fromStdString(HostErrorText(inCode)); }

QMessageBox::Icon IconOf(ASInt32 inIcon)
{
    switch (inIcon) {
    case 0:
    case 1: return QMessageBox::Critical;
    case 2: return QMessageBox::Warning;
    case 3: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

TMainWindow::TMainWindow(QWidget* inParent) : QMainWindow(inParent)
{
    TGuiHost& theHost = TGuiHost::Start();
    setObjectName(QStringLiteral("orvMainWindow"));
    mPageView = new TPageView(this);
    mPageView->setObjectName(QStringLiteral("orvPageView"));
    setCentralWidget(mPageView);
    theHost.Backend().SetMainWidget(theHost.MainWindow(), this);
    connect(&theHost.Backend(), &PQtBackend::MainEnabledChanged, this, [this](bool inEnabled) {
        menuBar()->setEnabled(inEnabled);
        mPageView->setEnabled(inEnabled);
    });

    MakeMenus();
    // The stamp dialogs' Preview button, and the list under the page it fills.
    new TDialogPreview(this);

    mPageBox = new QSpinBox(this);
    mPageBox->setObjectName(QStringLiteral("orvPageNumber"));
    mPageBox->setRange(0, 0);
    mPageBox->setKeyboardTracking(false);
    mPageLabel = new QLabel(this);
    mZoomLabel = new QLabel(this);
    mProgress = new QProgressBar(this);
    mProgress->setObjectName(QStringLiteral("orvProgress"));
    mProgress->setMaximumWidth(220);
    mProgress->setVisible(false);
    statusBar()->addPermanentWidget(mProgress);
    statusBar()->addPermanentWidget(new QLabel(tr("Page"), this));
    statusBar()->addPermanentWidget(mPageBox);
    statusBar()->addPermanentWidget(mPageLabel);
    statusBar()->addPermanentWidget(mZoomLabel);
    connect(mPageBox, &QSpinBox::valueChanged, this, [this](int inPage) {
        if (inPage >= 1 && inPage - 1 != mPageView->CurrentPage())
            mPageView->GoToPage(inPage - 1);
    });
    connect(mPageView, &TPageView::CurrentPageChanged, this, [this](int inPage, int inCount) {
        QSignalBlocker theBlocker(mPageBox);
        mPageBox->setRange(inCount > 0 ? 1 : 0, inCount);
        mPageBox->setValue(inPage + 1);
        mPageLabel->setText(tr("of %1").arg(inCount));
    });
    connect(mPageView, &TPageView::ZoomChanged, this, [this](double inZoom) { mZoomLabel->setText(tr("%1 %").arg(qRound(inZoom * 100))); });
    mZoomLabel->setText(tr("%1 %").arg(qRound(mPageView->Zoom() * 100)));
    mPageLabel->setText(tr("of %1").arg(0));

    InstallSinks();
    UpdateTitle();
    UpdateFileActions();
    resize(900, 1000);
    if (!theHost.PlugInProblem().isEmpty())
        statusBar()->showMessage(theHost.PlugInProblem());
}

TMainWindow::~TMainWindow()
{
    HostSetAlertSink({});
    HostSetProgressSink({});
    HostSetCursorSink({});
    HostSetRedrawSink({});
    if (mDoc)
        HostCloseDocument(mDoc);
    if (TGuiHost* theHost = TGuiHost::Instance())
        theHost->Backend().SetMainWidget(theHost->MainWindow(), nullptr);
    if (mWaitCursor)
        QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------
// Menus

void TMainWindow::MakeMenus()
{
    QMenu* theFile = menuBar()->addMenu(tr("&File"));
    theFile->setObjectName(QStringLiteral("orvFileMenu"));
    QAction* theOpen = theFile->addAction(tr("&Open..."), this, [this] {
        const QString thePath = QFileDialog::getOpenFileName(this, tr("Open"), QFileInfo(DocumentPath()).absolutePath(),
                                                             tr("PDF documents (*.pdf);;All files (*)"));
        if (!thePath.isEmpty())
            OpenFile(thePath);
    });
    theOpen->setShortcut(QKeySequence::Open);
    mSaveAction = theFile->addAction(tr("&Save"), this, [this] { Save(); });
    mSaveAction->setShortcut(QKeySequence::Save);
    mSaveAsAction = theFile->addAction(tr("Save &As..."), this, [this] { SaveAs(); });
    mSaveAsAction->setShortcut(QKeySequence::SaveAs);
    mRevertAction = theFile->addAction(tr("&Revert"), this, [this] { Revert(); });
    mCloseAction = theFile->addAction(tr("&Close"), this, [this] { CloseDocument(); });
    mCloseAction->setShortcut(QKeySequence::Close);
    theFile->addSeparator();
    QAction* theQuit = theFile->addAction(tr("&Quit"), this, [this] { close(); });
    theQuit->setShortcut(QKeySequence::Quit);
    connect(theFile, &QMenu::aboutToShow, this, [this] { UpdateFileActions(); });

    QMenu* theViewMenu = menuBar()->addMenu(tr("&View"));
    theViewMenu->addAction(tr("Zoom &In"), QKeySequence::ZoomIn, this, [this] { mPageView->SetZoom(mPageView->Zoom() * 1.25); });
    theViewMenu->addAction(tr("Zoom &Out"), QKeySequence::ZoomOut, this, [this] { mPageView->SetZoom(mPageView->Zoom() / 1.25); });
    theViewMenu->addAction(tr("&Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { mPageView->SetZoom(1.0); });
    theViewMenu->addAction(tr("Fit &Width"), this, [this] { mPageView->FitWidth(); });
    theViewMenu->addSeparator();
    theViewMenu->addAction(tr("&Next Page"), QKeySequence(Qt::Key_PageDown), this, [this] { mPageView->GoToPage(mPageView->CurrentPage() + 1); });
    theViewMenu->addAction(tr("&Previous Page"), QKeySequence(Qt::Key_PageUp), this, [this] { mPageView->GoToPage(mPageView->CurrentPage() - 1); });

    mDocumentMenu = menuBar()->addMenu(tr("&Document"));
    mDocumentMenu->setObjectName(QStringLiteral("orvDocumentMenu"));
    connect(mDocumentMenu, &QMenu::aboutToShow, this, [this] { FillHostMenu(mDocumentMenu, "Document"); });

    QMenu* theHelp = menuBar()->addMenu(tr("&Help"));
    theHelp->setObjectName(QStringLiteral("orvHelpMenu"));
    mAboutMenu = theHelp->addMenu(tr("About &Plug-ins"));
    mAboutMenu->setObjectName(QStringLiteral("orvAboutPlugInsMenu"));
    connect(mAboutMenu, &QMenu::aboutToShow, this, [this] { FillHostMenu(mAboutMenu, "AboutExtensions"); });
    theHelp->addAction(tr("About &Qt"), qApp, &QApplication::aboutQt);
    // The menus exist before they are first opened, so that their actions can be found.
    UpdateHostMenus();
}

void TMainWindow::UpdateHostMenus()
{
    FillHostMenu(mDocumentMenu, "Document");
    FillHostMenu(mAboutMenu, "AboutExtensions");
}

void TMainWindow::FillHostMenu(QMenu* inMenu, const char* inHostMenuName)
{
    TGuiHost& theHost = TGuiHost::Start();
    const std::vector<AVMenuItem> theItems = HostListMenuItems(inHostMenuName);
    // The actions stay as long as the host's items do; only their state is asked again.
    std::vector<AVMenuItem> theShown;
    for (QAction* theAction : inMenu->actions())
        theShown.push_back(static_cast<AVMenuItem>(theAction->data().value<void*>()));
    if (theShown != theItems || theItems.empty()) {
        inMenu->clear();
        for (AVMenuItem theItem : theItems) {
            const QString theTitle = QString::fromUtf8(HostMenuItemTitle(theItem).c_str());
            QAction* theAction = nullptr;
            if (theTitle == QLatin1String("-")) {
                theAction = inMenu->addSeparator();
            } else {
                QString theText = theTitle;
                theText.replace(QLatin1Char('&'), QLatin1String("&&"));
                theAction = inMenu->addAction(theText);
                connect(theAction, &QAction::triggered, this, [this, theItem] { ExecuteHostItem(theItem); });
            }
            theAction->setObjectName(QString::fromLatin1(HostMenuItemName(theItem).c_str()));
            theAction->setData(QVariant::fromValue(static_cast<void*>(theItem)));
        }
        if (theItems.empty()) {
            QAction* theNone = inMenu->addAction(tr("(none)"));
            theNone->setEnabled(false);
        }
    }
    for (QAction* theAction : inMenu->actions()) {
        auto theItem = static_cast<AVMenuItem>(theAction->data().value<void*>());
        if (!theItem || theAction->isSeparator())
            continue;
        bool theEnabled = false;
        try {
            theEnabled = theHost.View()->AVMenuItemIsEnabled(theItem);
        } catch (const ASException&) {
            theEnabled = false;
        }
        theAction->setEnabled(theEnabled);
    }
}

QAction* TMainWindow::HostAction(const QString& inItemName) const
{
    for (QMenu* theMenu : {mDocumentMenu, mAboutMenu})
        for (QAction* theAction : theMenu->actions())
            if (theAction->objectName() == inItemName)
                return theAction;
    return nullptr;
}

bool TMainWindow::AskToChangeSigned()
{
    if (!mDoc || mSignedAllowed)
        return true;
    std::vector<THostSignature> theSignatures;
    try {
        theSignatures = HostFindSignatures(TGuiHost::Start().View()->AVDocGetPDDoc(mDoc));
    } catch (const ASException&) {
        return true;  // the command itself will say what is wrong
    }
    if (theSignatures.empty())
        return true;
    QMessageBox theBox(QMessageBox::Warning, QStringLiteral("Orvelle"),
                       tr("The document is signed: %1.\nA stamp in the page content would invalidate the signature.\n\n"
                          "Change it anyway? It is then saved as an incremental update, which keeps the signed revision.")
                           .arg(QString::fromUtf8(HostSignaturesText(theSignatures).c_str())),
                       QMessageBox::Yes | QMessageBox::No, this);
    theBox.setObjectName(QStringLiteral("orvAskSigned"));
    theBox.setDefaultButton(QMessageBox::No);
    mSignedAllowed = theBox.exec() == QMessageBox::Yes;
    return mSignedAllowed;
}

void TMainWindow::ExecuteHostItem(AVMenuItem inItem)
{
    // The Document menu's items change the document; the About items do not.
    bool theChanges = false;
    for (QAction* theAction : mDocumentMenu->actions())
        theChanges |= theAction->data().value<void*>() == static_cast<void*>(inItem);
    if (theChanges && !AskToChangeSigned())
        return;
    try {
        TGuiHost::Start().View()->AVMenuItemExecute(inItem);
    } catch (const ASException& inError) {
        ShowError(ErrorText(inError.GetCode()));
    } catch (const std::exception& inError) {
        ShowError(tr("The command failed: %1").arg(QString::fromLocal8Bit(inError.what())));
    }
    // A command may have changed the document without asking for a redraw.
    ScheduleRefresh();
    UpdateTitle();
}

// ---------------------------------------------------------------------------
// The host's sinks

void TMainWindow::InstallSinks()
{
    HostSetAlertSink([this](ASInt32 inIcon, const char* inMessage) -> ASInt32 {
        QMessageBox theBox(IconOf(inIcon), QStringLiteral("Orvelle"), QString::fromUtf8(inMessage ? inMessage : ""), QMessageBox::Ok,
                           QApplication::activeWindow() ? QApplication::activeWindow() : this);
        theBox.setObjectName(QStringLiteral("orvAlert"));
        theBox.exec();
        return 1;
    });
    THostProgressSink theProgress;
    theProgress.mBegin = [this] {
        mProgress->setRange(0, 0);
        mProgress->setValue(0);
        mProgress->setVisible(true);
        mProgressPaint.start();
    };
    theProgress.mEnd = [this] {
        mProgress->setVisible(false);
        statusBar()->clearMessage();
        ScheduleRefresh();
    };
    theProgress.mSetDuration = [this](ASInt32 inDuration) { mProgress->setRange(0, std::max(0, static_cast<int>(inDuration))); };
    theProgress.mSetValue = [this](ASInt32 inValue) {
        mProgress->setValue(static_cast<int>(inValue));
        // The run holds the thread: let the window repaint now and then, without input.
        if (!mProgressPaint.isValid() || mProgressPaint.elapsed() >= 50) {
            mProgressPaint.restart();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    theProgress.mSetText = [this](const char* inText) { statusBar()->showMessage(QString::fromUtf8(inText ? inText : "")); };
    HostSetProgressSink(theProgress);
    HostSetCursorSink([this](ASInt32 inCursorId) {
        const bool theWait = inCursorId == kAVCursorWait;
        if (theWait && !mWaitCursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!theWait && mWaitCursor)
            QApplication::restoreOverrideCursor();
        mWaitCursor = theWait;
    });
    HostSetRedrawSink([this](AVDoc inDoc, bool) {
        if (inDoc == mDoc)
            ScheduleRefresh();
    });
}

void TMainWindow::ScheduleRefresh()
{
    if (mRefreshScheduled || !mDoc)
        return;
    mRefreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        mRefreshScheduled = false;
        // Not in the middle of a stamping run: the document is drawn when it ends.
        if (mProgress->isVisible())
            return;
        RefreshView();
    });
}

void TMainWindow::RefreshView(bool inForce)
{
    if (!mDoc)
        return;
    ShowDocument(true, inForce);
    UpdateTitle();
}

void TMainWindow::ShowDocument(bool inKeepPosition, bool inForce)
{
    QByteArray theBytes;
    try {
        const std::string theData = HostDocumentBytes(mDoc);
        theBytes = QByteArray(theData.data(), static_cast<qsizetype>(theData.size()));
    } catch (const ASException& inError) {
        ShowError(tr("The document cannot be drawn: %1").arg(ErrorText(inError.GetCode())));
        return;
    }
    if (!inForce && inKeepPosition && theBytes == mShownBytes && mPageView->HasDocument())
        return;
    QString theProblem;
    ++mViewReloads;
    if (!mPageView->SetDocument(theBytes, inKeepPosition, &theProblem))
        statusBar()->showMessage(tr("The pages cannot be shown: %1").arg(theProblem));
    mShownBytes = theBytes;
}

// ---------------------------------------------------------------------------
// Files

bool TMainWindow::OpenFile(const QString& inPath)
{
    if (mDoc && !CloseDocument())
        return false;
    const QString thePath = QFileInfo(inPath).absoluteFilePath();
    // Locked before reading, so that no run changes the file between the two.
    TakeLock(thePath);
    try {
        mDoc = HostOpenDocument(QFile::encodeName(thePath).constData());
        mSignedAllowed = false;
    } catch (const ASException& inError) {
        ShowError(tr("%1 cannot be opened: %2").arg(QDir::toNativeSeparators(thePath), ErrorText(inError.GetCode())));
        mLock.reset();
        mLockedOut = false;
        UpdateTitle();
        UpdateFileActions();
        return false;
    }
    mShownBytes.clear();
    ShowDocument(false);
    UpdateTitle();
    UpdateFileActions();
    return true;
}

bool TMainWindow::Save()
{
    if (!mDoc)
        return false;
    if (DocumentPath().isEmpty())
        return SaveAs();
    if (mLockedOut) {
        ShowError(tr("%1 is being changed by another orvelle and was not saved; Save As writes a copy.")
                      .arg(QDir::toNativeSeparators(DocumentPath())));
        return false;
    }
    try {
        THostSaveOptions theOptions;
        theOptions.mIncremental = true;
        HostSaveDocument(mDoc, nullptr, theOptions);
    } catch (const THostSaveError& inError) {
        ShowError(QString::fromStdString(inError.Text()));
        return false;
    } catch (const ASException& inError) {
        ShowError(tr("%1 was not saved: %2").arg(QDir::toNativeSeparators(DocumentPath()), ErrorText(inError.GetCode())));
        return false;
    }
    // A save that wrote a new file renamed it into place: the lock goes with it.
    TakeLock(DocumentPath());
    UpdateTitle();
    return true;
}

bool TMainWindow::SaveAs(const QString& inPath)
{
    if (!mDoc)
        return false;
    QString thePath = inPath;
    if (thePath.isEmpty()) {
        thePath = QFileDialog::getSaveFileName(this, tr("Save As"), DocumentPath(), tr("PDF documents (*.pdf);;All files (*)"));
        if (thePath.isEmpty())
            return false;
    }
    thePath = QFileInfo(thePath).absoluteFilePath();
    try {
        THostSaveOptions theOptions;
        theOptions.mIncremental = mSignedAllowed;
        HostSaveDocument(mDoc, QFile::encodeName(thePath).constData(), theOptions);
    } catch (const THostSaveError& inError) {
        ShowError(QString::fromStdString(inError.Text()));
        return false;
    } catch (const ASException& inError) {
        ShowError(tr("%1 was not saved: %2").arg(QDir::toNativeSeparators(thePath), ErrorText(inError.GetCode())));
        return false;
    }
    TakeLock(thePath);
    UpdateTitle();
    return true;
}

bool TMainWindow::Revert()
{
    if (!mDoc || DocumentPath().isEmpty())
        return false;
    if (IsDocumentChanged()) {
        const auto theAnswer = QMessageBox::question(this, tr("Revert"),
                                                     tr("Discard the changes to %1 and read it again from disk?").arg(QFileInfo(DocumentPath()).fileName()),
                                                     QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
        if (theAnswer != QMessageBox::Discard)
            return false;
    }
    const ASErrorCode theError = HostRevertDocument(mDoc);
    if (theError != 0) {
        ShowError(tr("%1 cannot be read again: %2").arg(QDir::toNativeSeparators(DocumentPath()), ErrorText(theError)));
        return false;
    }
    ShowDocument(true);
    UpdateTitle();
    return true;
}

bool TMainWindow::AskToKeepChanges()
{
    if (!mDoc || !IsDocumentChanged())
        return true;
    QMessageBox theBox(QMessageBox::Warning, tr("Orvelle"),
                       tr("Save the changes to %1 before closing?").arg(DocumentPath().isEmpty() ? tr("the document") : QFileInfo(DocumentPath()).fileName()),
                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    theBox.setObjectName(QStringLiteral("orvAskSave"));
    theBox.setDefaultButton(QMessageBox::Save);
    switch (theBox.exec()) {
    case QMessageBox::Save: return Save();
    case QMessageBox::Discard: return true;
    default: return false;
    }
}

bool TMainWindow::CloseDocument()
{
    if (!mDoc)
        return true;
    if (!AskToKeepChanges())
        return false;
    AVDoc theDoc = mDoc;
    mDoc = nullptr;
    mShownBytes.clear();
    mPageView->ClearDocument();
    HostCloseDocument(theDoc);
    mLock.reset();
    mLockedOut = false;
    UpdateTitle();
    UpdateFileActions();
    return true;
}

bool TMainWindow::IsDocumentChanged() const
{
    if (!mDoc)
        return false;
    try {
        TGuiHost& theHost = TGuiHost::Start();
        return (theHost.Model()->PDDocGetFlags(theHost.View()->AVDocGetPDDoc(mDoc)) & PDDocNeedsSave) != 0;
    } catch (const ASException&) {
        return false;
    }
}

QString TMainWindow::DocumentPath() const
{
    if (!mDoc)
        return {};
    try {
        return QFile::decodeName(HostDocumentPath(mDoc).c_str());
    } catch (const ASException&) {
        return {};
    }
}

void TMainWindow::UpdateTitle()
{
    if (!mDoc) {
        setWindowTitle(tr("Orvelle"));
        return;
    }
    const QString theName = DocumentPath().isEmpty() ? tr("Untitled") : QFileInfo(DocumentPath()).fileName();
    setWindowTitle(tr("%1%2 - Orvelle").arg(theName, IsDocumentChanged() ? QStringLiteral("*") : QString()));
}

void TMainWindow::TakeLock(const QString& inPath)
{
    std::unique_ptr<THostFileLock> theLock;
    const THostFileLock::TResult theResult =
        THostFileLock::Acquire(QFile::encodeName(inPath).toStdString(), false, {}, theLock);
    // The new lock first, then the old one goes (it may be on the file a save replaced).
    mLock = std::move(theLock);
    mLockedOut = theResult == THostFileLock::TResult::kBusy;
    if (mLockedOut)
        statusBar()->showMessage(tr("%1 is being changed by another orvelle: Save is off, Save As writes a copy")
                                     .arg(QDir::toNativeSeparators(inPath)));
    UpdateFileActions();
}

void TMainWindow::UpdateFileActions()
{
    const bool theOpen = mDoc != nullptr;
    mSaveAction->setEnabled(theOpen && !mLockedOut);
    mSaveAsAction->setEnabled(theOpen);
    mRevertAction->setEnabled(theOpen && !DocumentPath().isEmpty());
    mCloseAction->setEnabled(theOpen);
}

void TMainWindow::ShowError(const QString& inText)
{
    QMessageBox theBox(QMessageBox::Critical, tr("Orvelle"), inText, QMessageBox::Ok, this);
    theBox.setObjectName(QStringLiteral("orvAlert"));
    theBox.exec();
}

void TMainWindow::closeEvent(QCloseEvent* inEvent)
{
    // A plug-in dialog is modal to this window: it is answered first.
    for (PWindow theDialog : PGetDialogs()) {
        if (!PIsWindowVisible(theDialog))
            continue;
        if (QWidget* theWidget = TGuiHost::Start().Backend().WidgetOf(theDialog)) {
            theWidget->raise();
            theWidget->activateWindow();
        }
        inEvent->ignore();
        return;
    }
    if (CloseDocument())
        inEvent->accept();
    else
        inEvent->ignore();
}
