/*
 * Shows one PDF document held by the host and carries the user's commands to it. The document's
 * bytes are taken from the host and handed to the page view when a refresh finds them changed or
 * is forced; the thumbnails follow the page view. Plug-in menu items become Qt actions shared by
 * menu and toolbar, and the host answers through sinks for alerts, progress, cursor and redraws.
 * Redraw requests are gathered into one refresh on the event loop. Opening, saving and closing
 * keep a file lock in step with the document, and a lock held elsewhere turns Save off.
 */
#include "apps/orvelle-gui/tmainwindow.h"

#include "apps/orvelle-gui/tdialogpreview.h"
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tpageview.h"
#include "apps/orvelle-gui/tthumbnailstrip.h"
#include "apps/orvelle-gui/tviewersettings.h"
#include "host/hostapp.h"
#include "host/hostbytes.h"
#include "host/hostlock.h"
#include "platform/qt/pqtbackend.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

QString ErrorText(ASErrorCode inCode) { return QString::fromStdString(HostErrorText(inCode)); }

// The size the first window asks for, when the screen has room for it.
constexpr int kFirstWidth = 900;
constexpr int kFirstHeight = 1000;
// What a window manager's frame takes around the window, as a rough allowance.
constexpr int kFrameAllowanceX = 16;
// Both allowances are totals for two sides: RestorePlace takes them off the free screen area, and
// FitOnScreen spreads them around the window until the real frame is known.
constexpr int kFrameAllowanceY = 48;

// These names are what the stored values are found by: after a rename the next start falls back to
// the first-run size, layout and zoom.
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kStateKey = QStringLiteral("window/state");
const QString kZoomKey = QStringLiteral("view/zoom");

// The host items the toolbar shows, in its order.
const char* const kToolBarItems[] = {"KWEL:DoSingleStamp", "KWEL:DoStampFile", "KWEL:DoUndoStamp"};

// The first local file among dropped or dragged URLs; empty when there is none.
QString DroppedFile(const QMimeData* inData)
{
    if (!inData || !inData->hasUrls())
        return {};
    for (const QUrl& theUrl : inData->urls())
        if (theUrl.isLocalFile())
            return theUrl.toLocalFile();
    return {};
}

QMessageBox::Icon IconOf(ASInt32 inIcon)
{
    // The host's icon numbers 0 and 1 both give the critical icon; a number outside 0 to 3 gives a
    // box without an icon.
    switch (inIcon) {
    case 0:
    case 1: return QMessageBox::Critical;
    case 2: return QMessageBox::Warning;
    case 3: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

// The order of the steps counts: the page view comes before what connects to it, the menus before
// the toolbar that reuses their actions, and the widgets before the sinks that write to them.
TMainWindow::TMainWindow(QWidget* inParent) : QMainWindow(inParent)
{
    TGuiHost& theHost = TGuiHost::Start();
    setObjectName(QStringLiteral("orvMainWindow"));
    mPageView = new TPageView(this);
    mPageView->setObjectName(QStringLiteral("orvPageView"));
    setCentralWidget(mPageView);
    setAcceptDrops(true);
    theHost.Backend().SetMainWidget(theHost.MainWindow(), this);
    // Follows the backend's reports that the main window is disabled or enabled again, as happens
    // around a modal plug-in dialog. The lambda touches the toolbar, thumbnails and actions made
    // further down, so the signal must not arrive until the constructor has made them.
    connect(&theHost.Backend(), &PQtBackend::MainEnabledChanged, this, [this](bool inEnabled) {
        // Disabling the page view would hand its focus to the page number box.
        if (!inEnabled)
            mFocusBeforeBlock = focusWidget();
        // Set before UpdateFileActions and UpdateHostMenus below, since both read it to decide
        // what is grey.
        mInputBlocked = !inEnabled;
        menuBar()->setEnabled(inEnabled);
        mToolBar->setEnabled(inEnabled);
        mPageView->setEnabled(inEnabled);
        mThumbnails->setEnabled(inEnabled);
        for (QAction* theAction : mViewActions)
            theAction->setEnabled(inEnabled);
        mOpenAction->setEnabled(inEnabled);
        UpdateFileActions();
        UpdateHostMenus();
        // The dialog is gone: the window takes the keys again, as the desktop gives
        // them back to a dialog's parent.
        if (inEnabled && isVisible()) {
            activateWindow();
            // The remembered widget may be gone, or there may have been none; the page view then
            // takes the focus, as it does when the remembered widget is still disabled.
            QWidget* theFocus = mFocusBeforeBlock ? mFocusBeforeBlock.data() : mPageView;
            (theFocus->isEnabled() ? theFocus : mPageView)->setFocus();
        }
    });

    // MakeToolBar looks up the open, save, view and plug-in actions that MakeMenus creates, and
    // MakeThumbnails finds the View menu by its object name, so MakeMenus has to come first.
    MakeMenus();
    MakeToolBar();
    MakeThumbnails();
    // The stamp dialogs' Preview button, and the list under the page it fills.
    new TDialogPreview(this);

    mPageBox = new QSpinBox(this);
    mPageBox->setObjectName(QStringLiteral("orvPageNumber"));
    // Without a document the box can hold nothing but 0; CurrentPageChanged opens the range from 1
    // to the page count.
    mPageBox->setRange(0, 0);
    // The value is reported when the entry is finished and not at each key: typing 12 goes to page
    // 12 without a stop at page 1.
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
    // The box counts from 1 and the page view from 0, so 5 in the box asks for page 4. The value 0
    // means no document, and the page already in view is not asked for again.
    connect(mPageBox, &QSpinBox::valueChanged, this, [this](int inPage) {
        if (inPage >= 1 && inPage - 1 != mPageView->CurrentPage())
            mPageView->GoToPage(inPage - 1);
    });
    connect(mPageView, &TPageView::CurrentPageChanged, this, [this](int inPage, int inCount) {
        // Without the blocker, setRange or setValue would send valueChanged back to the page view.
        // Going from 10 pages to 3 with 8 in the box, for example, setRange alone cuts the value
        // to 3 and would cause a jump.
        QSignalBlocker theBlocker(mPageBox);
        mPageBox->setRange(inCount > 0 ? 1 : 0, inCount);
        mPageBox->setValue(inPage + 1);
        mPageLabel->setText(tr("of %1").arg(inCount));
    });
    // Each change of zoom goes to the settings at once, so the next start finds the last one used.
    // A zoom of 1.25 is shown as 125.
    connect(mPageView, &TPageView::ZoomChanged, this, [this](double inZoom) {
        mZoomLabel->setText(tr("%1 %").arg(qRound(inZoom * 100)));
        TViewerSettings::Store().setValue(kZoomKey, inZoom);
    });
    // A stored value that is not a number reads as 0 and, like a negative one, is passed over; the
    // page view then keeps the zoom it has.
    const double theZoom = TViewerSettings::Store().value(kZoomKey, 1.0).toDouble();
    if (theZoom > 0)
        mPageView->SetZoom(theZoom);
    // Set from the zoom in force and not left to ZoomChanged, since SetZoom may not have been
    // called above.
    mZoomLabel->setText(tr("%1 %").arg(qRound(mPageView->Zoom() * 100)));
    mPageLabel->setText(tr("of %1").arg(0));

    // The sinks use the progress bar and the status bar, so they are installed once both are
    // filled.
    InstallSinks();
    UpdateTitle();
    UpdateFileActions();
    // restoreState matches toolbars and docks by object name, so all of them have to exist by now
    // with their names set.
    RestorePlace();
    // The keys of the window (Home, End, Ctrl+Z) go to the pages, not the page box.
    mPageView->setFocus();
    if (!theHost.PlugInProblem().isEmpty())
        statusBar()->showMessage(theHost.PlugInProblem());
}

TMainWindow::~TMainWindow()
{
    // The sinks capture this window. They are emptied first so that nothing the host does while
    // closing the document calls into a window being destroyed.
    HostSetAlertSink({});
    HostSetProgressSink({});
    HostSetCursorSink({});
    HostSetRedrawSink({});
    if (mDoc)
        HostCloseDocument(mDoc);
    // Instance is asked here and not Start, which would create a host again if it had already been
    // stopped. The backend must not keep a pointer to this window.
    if (TGuiHost* theHost = TGuiHost::Instance())
        theHost->Backend().SetMainWidget(theHost->MainWindow(), nullptr);
    // Override cursors are a stack of the whole application: the one pushed by the cursor sink has
    // to be taken off again, or it would outlast the window.
    if (mWaitCursor)
        QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------
// Menus

void TMainWindow::MakeMenus()
{
    // Shortcuts are spelled out: the platform's standard keys differ between
    // desktops (some have none for Save As).
    QMenu* theFile = menuBar()->addMenu(tr("&File"));
    theFile->setObjectName(QStringLiteral("orvFileMenu"));
    mOpenAction = theFile->addAction(tr("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), this, [this] { OpenChosen(); });
    mOpenAction->setObjectName(QStringLiteral("orvOpen"));
    mOpenAction->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    mRecentMenu = theFile->addMenu(tr("Open &Recent"));
    mRecentMenu->setObjectName(QStringLiteral("orvRecentMenu"));
    connect(mRecentMenu, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
    FillRecentMenu();
    mSaveAction = theFile->addAction(tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this, [this] { Save(); });
    mSaveAction->setObjectName(QStringLiteral("orvSave"));
    mSaveAction->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    mSaveAsAction = theFile->addAction(tr("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this, [this] { SaveAs(); });
    mSaveAsAction->setObjectName(QStringLiteral("orvSaveAs"));
    mRevertAction = theFile->addAction(tr("Re&vert"), this, [this] { Revert(); });
    mRevertAction->setObjectName(QStringLiteral("orvRevert"));
    mCloseAction = theFile->addAction(tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), this, [this] { CloseDocument(); });
    mCloseAction->setObjectName(QStringLiteral("orvClose"));
    theFile->addSeparator();
    QAction* theQuit = theFile->addAction(tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { close(); });
    theQuit->setObjectName(QStringLiteral("orvQuit"));
    connect(theFile, &QMenu::aboutToShow, this, [this] { UpdateFileActions(); });

    QMenu* theViewMenu = menuBar()->addMenu(tr("&View"));
    theViewMenu->setObjectName(QStringLiteral("orvViewMenu"));
    // Adds one action to the View menu and also collects it in mViewActions, through which the
    // window blocks these actions behind a dialog and MakeToolBar picks its buttons.
    auto theViewAction = [&](const QString& inText, const char* inName, QList<QKeySequence> inKeys, auto inDo) {
        QAction* theAction = theViewMenu->addAction(inText, this, inDo);
        theAction->setObjectName(QString::fromLatin1(inName));
        theAction->setShortcuts(inKeys);
        mViewActions << theAction;
        return theAction;
    };
    // Ctrl+= as well: on most keyboards "+" needs Shift.
    theViewAction(tr("Zoom &In"), "orvZoomIn", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                  [this] { mPageView->SetZoom(mPageView->Zoom() * 1.25); });
    // Divides by the factor Zoom In multiplies by, so that a step each way comes back to where it
    // began: 1.0, 1.25, 1.0.
    theViewAction(tr("Zoom &Out"), "orvZoomOut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
                  [this] { mPageView->SetZoom(mPageView->Zoom() / 1.25); });
    theViewAction(tr("&Actual Size"), "orvActualSize", {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { mPageView->SetZoom(1.0); });
    theViewAction(tr("Fit &Width"), "orvFitWidth", {}, [this] { mPageView->FitWidth(); });
    theViewMenu->addSeparator();
    theViewAction(tr("&First Page"), "orvFirstPage", {QKeySequence(Qt::Key_Home)}, [this] { mPageView->GoToPage(0); });
    // The page actions pass their number unchecked: on the first page this asks for page -1, and
    // the next-page action on the last page asks for the page count. GoToPage therefore has to
    // accept numbers outside the document.
    theViewAction(tr("&Previous Page"), "orvPreviousPage", {QKeySequence(Qt::Key_PageUp)},
                  [this] { mPageView->GoToPage(mPageView->CurrentPage() - 1); });
    theViewAction(tr("&Next Page"), "orvNextPage", {QKeySequence(Qt::Key_PageDown)},
                  [this] { mPageView->GoToPage(mPageView->CurrentPage() + 1); });
    theViewAction(tr("&Last Page"), "orvLastPage", {QKeySequence(Qt::Key_End)},
                  [this] { mPageView->GoToPage(mPageView->PageCount() - 1); });

    mDocumentMenu = menuBar()->addMenu(tr("&Document"));
    mDocumentMenu->setObjectName(QStringLiteral("orvDocumentMenu"));
    // A grey item says why in its tooltip.
    mDocumentMenu->setToolTipsVisible(true);
    // Asked again at each opening, because the host's items and their enabled state can change
    // between two openings.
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

void TMainWindow::MakeToolBar()
{
    // The toolbar adds the very actions the menus hold, so enabling, text and shortcuts are set
    // once for both. Plug-in items that were not found are left out, which leaves a shorter
    // toolbar when the plug-in did not load.
    mToolBar = addToolBar(tr("Toolbar"));
    mToolBar->setObjectName(QStringLiteral("orvToolBar"));
    mToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mToolBar->addAction(mOpenAction);
    mToolBar->addAction(mSaveAction);
    mToolBar->addSeparator();
    // The plug-in's own items, the same actions as in the Document menu.
    for (const char* theName : kToolBarItems)
        if (QAction* theAction = HostAction(QString::fromLatin1(theName)))
            mToolBar->addAction(theAction);
    // The shortcut belongs to the shared action, so it shows in the Document menu as well, and a
    // grey Undo does not answer to the key.
    if (QAction* theUndo = HostAction(QStringLiteral("KWEL:DoUndoStamp")))
        theUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    mToolBar->addSeparator();
    // The buttons come in the order of mViewActions, which is Zoom In, Zoom Out, Fit Width, and
    // not in the order of the names tested here.
    for (QAction* theAction : mViewActions)
        if (theAction->objectName() == QLatin1String("orvZoomOut") || theAction->objectName() == QLatin1String("orvZoomIn") ||
            theAction->objectName() == QLatin1String("orvFitWidth"))
            mToolBar->addAction(theAction);
}

void TMainWindow::MakeThumbnails()
{
    mThumbnails = new TThumbnailStrip(this);
    mThumbnails->setObjectName(QStringLiteral("orvThumbnails"));
    mThumbnailDock = new QDockWidget(tr("Pages"), this);
    mThumbnailDock->setObjectName(QStringLiteral("orvThumbnailDock"));
    mThumbnailDock->setWidget(mThumbnails);
    // Floating is left out of the features: the strip can be closed or moved between the left and
    // right sides but not torn off as a window.
    mThumbnailDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    mThumbnailDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, mThumbnailDock);
    // The menu is a local of MakeMenus, so it is found by object name; the name here must stay the
    // same as the one set there.
    if (QMenu* theViewMenu = menuBar()->findChild<QMenu*>(QStringLiteral("orvViewMenu"))) {
        theViewMenu->addSeparator();
        QAction* theToggle = mThumbnailDock->toggleViewAction();
        theToggle->setText(tr("&Thumbnails"));
        theViewMenu->addAction(theToggle);
    }
    // The strip gets the document first and the page after it, since a page number means something
    // only for the pages the strip already has.
    connect(mPageView, &TPageView::DocumentChanged, this, [this] {
        mThumbnails->SetDocument(mPageView->Document(), mPageView->PageSizes());
        mThumbnails->SetCurrentPage(mPageView->CurrentPage());
    });
    // The two views steer each other: a click in the strip goes to GoToPage, and the page change
    // that follows comes back here to mark the thumbnail.
    connect(mPageView, &TPageView::CurrentPageChanged, mThumbnails, [this](int inPage, int) { mThumbnails->SetCurrentPage(inPage); });
    connect(mThumbnails, &TThumbnailStrip::PageClicked, mPageView, &TPageView::GoToPage);
}

void TMainWindow::UpdateHostMenus()
{
    // Called also when no menu is opening: the toolbar shares these actions, so its buttons would
    // otherwise keep an old state until someone opened the menu.
    FillHostMenu(mDocumentMenu, "Document");
    FillHostMenu(mAboutMenu, "AboutExtensions");
}

QAction* TMainWindow::ActionForHostItem(AVMenuItem inItem)
{
    // One action is made for each host item and then reused, so that the menu, the toolbar and the
    // undo shortcut all speak of the same object.
    auto theIt = mHostActions.find(inItem);
    if (theIt != mHostActions.end())
        return theIt->second;
    const QString theTitle = QString::fromUtf8(HostMenuItemMenuText(inItem).c_str());
    // Owned by the window, not the menu: a menu filled again keeps the toolbar's actions.
    auto* theAction = new QAction(this);
    // A title of "-" is how the host's menus mark a separator; it gets no handler, and
    // FillHostMenu leaves its state alone.
    if (theTitle == QLatin1String("-")) {
        theAction->setSeparator(true);
    } else {
        theAction->setText(theTitle);
        connect(theAction, &QAction::triggered, this, [this, inItem] { ExecuteHostItem(inItem); });
    }
    // HostAction looks actions up by this name, so it carries the host's item name and not the
    // visible title.
    theAction->setObjectName(QString::fromLatin1(HostMenuItemName(inItem).c_str()));
    // The item pointer stored here is what FillHostMenu compares with the host's list and what
    // ExecuteHostItem uses to tell which menu an item belongs to.
    theAction->setData(QVariant::fromValue(static_cast<void*>(inItem)));
    mHostActions[inItem] = theAction;
    return theAction;
}

void TMainWindow::FillHostMenu(QMenu* inMenu, const char* inHostMenuName)
{
    TGuiHost& theHost = TGuiHost::Start();
    const std::vector<AVMenuItem> theItems = HostListMenuItems(inHostMenuName);
    // The actions stay as long as the host's items do; only their state is asked again.
    std::vector<AVMenuItem> theShown;
    // The "(none)" action has no data and so gives a null entry, which makes the list differ as
    // soon as the host has a real item.
    for (QAction* theAction : inMenu->actions())
        theShown.push_back(static_cast<AVMenuItem>(theAction->data().value<void*>()));
    // An empty list always rebuilds: on the first fill both lists are empty and therefore equal,
    // yet "(none)" still has to be added.
    if (theShown != theItems || theItems.empty()) {
        // Deletes actions the menu owns, such as "(none)"; the host actions are owned by the
        // window and survive for the toolbar.
        inMenu->clear();
        for (AVMenuItem theItem : theItems)
            inMenu->addAction(ActionForHostItem(theItem));
        if (theItems.empty()) {
            QAction* theNone = inMenu->addAction(tr("(none)"));
            theNone->setEnabled(false);
        }
    }
    const bool theDocumentMenu = inMenu == mDocumentMenu;
    // Asked for the Document menu alone: the document's permissions are no reason for an About
    // item to be grey.
    const QString theForbidden = theDocumentMenu ? ForbiddenChangesText() : QString();
    for (QAction* theAction : inMenu->actions()) {
        auto theItem = static_cast<AVMenuItem>(theAction->data().value<void*>());
        if (!theItem || theAction->isSeparator())
            continue;
        // Stays false while a dialog or a run blocks the items. The test of mProgress is for the
        // first fill, which MakeMenus makes before the constructor creates the bar.
        bool theEnabled = false;
        // Not while a stamping run holds the document, nor behind a plug-in dialog.
        if (!mInputBlocked && !(mProgress && mProgress->isVisible())) {
            try {
                // An item whose state cannot be asked is shown grey, and the loop goes on with the
                // next one.
                theEnabled = theHost.View()->AVMenuItemIsEnabled(theItem);
            } catch (const ASException&) {
                theEnabled = false;
            }
        } else {
            theEnabled = false;
        }
        theAction->setEnabled(theEnabled);
        // The tooltip of a grey item says why, when the document is what forbids it.
        theAction->setToolTip(!theEnabled && !theForbidden.isEmpty() ? theForbidden : QString());
    }
}

QAction* TMainWindow::HostAction(const QString& inItemName) const
{
    // Searches the actions made so far, so it finds nothing until FillHostMenu has run for the
    // item's menu. Null is an ordinary answer, which callers have to test for.
    for (const auto& [theItem, theAction] : mHostActions)
        if (theAction->objectName() == inItemName)
            return theAction;
    return nullptr;
}

// Gives the reason a document cannot be stamped, or an empty string when editing is permitted, no
// document is open or the permissions cannot be read. Callers take an empty string as nothing to
// tell the user.
QString TMainWindow::ForbiddenChangesText() const
{
    if (!mDoc)
        return {};
    try {
        TGuiHost& theHost = TGuiHost::Start();
        if ((theHost.Model()->PDDocGetPermissions(theHost.View()->AVDocGetPDDoc(mDoc)) & pdPermEdit) != 0)
            return {};
    } catch (const ASException&) {
        return {};
    }
    const QString theName = DocumentPath().isEmpty() ? tr("The document") : QFileInfo(DocumentPath()).fileName();
    return tr("%1 does not allow changes (its permissions forbid them), so it cannot be stamped.").arg(theName);
}

bool TMainWindow::AskToChangeSigned()
{
    // A yes is remembered for the open document until it is reverted or another one is opened; a
    // no is not, so the next command asks again.
    if (!mDoc || mSignedAllowed)
        return true;
    std::vector<THostSignature> theSignatures;
    try {
        theSignatures = HostFindSignatures(TGuiHost::Start().View()->AVDocGetPDDoc(mDoc));
    } catch (const ASException&) {
        return true;  // the command itself will say what is wrong
    }
    // Leaves mSignedAllowed false although the change may go on: SaveAs reads that member to
    // choose an incremental save, which an unsigned document does not need.
    if (theSignatures.empty())
        return true;
    QMessageBox theBox(QMessageBox::Warning, QStringLiteral("Orvelle"),
                       tr("The document is signed: %1.\nA stamp in the page content would invalidate the signature.\n\n"
                          "Change it anyway? It is then saved as an incremental update, which keeps the signed revision.")
                           .arg(QString::fromUtf8(HostSignaturesText(theSignatures).c_str())),
                       QMessageBox::Yes | QMessageBox::No, this);
    theBox.setObjectName(QStringLiteral("orvAskSigned"));
    // Enter alone answers No, so that the signature is not lost by a key pressed in haste.
    theBox.setDefaultButton(QMessageBox::No);
    mSignedAllowed = theBox.exec() == QMessageBox::Yes;
    return mSignedAllowed;
}

void TMainWindow::ExecuteHostItem(AVMenuItem inItem)
{
    // The Document menu's items change the document; the About items do not.
    bool theChanges = false;
    // A toolbar button runs the same item as its menu entry, so looking among the Document menu's
    // actions covers both ways of starting a command.
    for (QAction* theAction : mDocumentMenu->actions())
        theChanges |= theAction->data().value<void*>() == static_cast<void*>(inItem);
    if (theChanges && !AskToChangeSigned())
        return;
    // Called from a Qt signal, and exceptions must not travel through Qt's signal delivery: both
    // kinds end here as a message.
    try {
        TGuiHost::Start().View()->AVMenuItemExecute(inItem);
    } catch (const ASException& inError) {
        ShowError(ErrorText(inError.GetCode()));
    } catch (const std::exception& inError) {
        ShowError(tr("The command failed: %1").arg(QString::fromLocal8Bit(inError.what())));
    }
    // A command may have changed the document without asking for a redraw.
    ScheduleRefresh();
    // Reached after a failed command too, because it may have changed the document or its flags
    // before it failed.
    UpdateTitle();
    UpdateHostMenus();
}

// ---------------------------------------------------------------------------
// The host's sinks

void TMainWindow::InstallSinks()
{
    // The host's call waits until the box is closed and gets 1 however that happens. The active
    // window is the parent, so an alert raised by a plug-in dialog appears above that dialog.
    // TDialogPreview swaps this sink for its own during a preview and then puts it back.
    HostSetAlertSink([this](ASInt32 inIcon, const char* inMessage) -> ASInt32 {
        QMessageBox theBox(IconOf(inIcon), QStringLiteral("Orvelle"), QString::fromUtf8(inMessage ? inMessage : ""), QMessageBox::Ok,
                           QApplication::activeWindow() ? QApplication::activeWindow() : this);
        theBox.setObjectName(QStringLiteral("orvAlert"));
        theBox.exec();
        return 1;
    });
    THostProgressSink theProgress;
    theProgress.mBegin = [this] {
        // A range of 0 to 0 makes Qt show a busy bar until the run tells its duration. The bar's
        // visibility also serves as the sign that a run is going on: FillHostMenu and
        // ScheduleRefresh both test it.
        mProgress->setRange(0, 0);
        mProgress->setValue(0);
        mProgress->setVisible(true);
        mProgressPaint.start();
    };
    theProgress.mEnd = [this] {
        // Hidden before the two calls below, since a visible bar would keep the plug-in's items
        // grey.
        mProgress->setVisible(false);
        statusBar()->clearMessage();
        ScheduleRefresh();
        UpdateHostMenus();
    };
    // A negative duration is raised to 0, which leaves the busy bar in place.
    theProgress.mSetDuration = [this](ASInt32 inDuration) { mProgress->setRange(0, std::max(0, static_cast<int>(inDuration))); };
    theProgress.mSetValue = [this](ASInt32 inValue) {
        mProgress->setValue(static_cast<int>(inValue));
        // The run holds the thread: let the window repaint now and then, without input.
        if (!mProgressPaint.isValid() || mProgressPaint.elapsed() >= 50) {
            // At most one round of events in 50 ms: with values at 10, 30 and 55 ms after the
            // start, the window repaints at 55. User input is held back, but timers still fire
            // here, so a scheduled refresh can come due in the middle of a run.
            mProgressPaint.restart();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    theProgress.mSetText = [this](const char* inText) { statusBar()->showMessage(QString::fromUtf8(inText ? inText : "")); };
    HostSetProgressSink(theProgress);
    HostSetCursorSink([this](ASInt32 inCursorId) {
        // mWaitCursor keeps at most one cursor of this window on Qt's override stack: asking for
        // the wait cursor twice pushes it once, and one other cursor takes it off.
        const bool theWait = inCursorId == kAVCursorWait;
        if (theWait && !mWaitCursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!theWait && mWaitCursor)
            QApplication::restoreOverrideCursor();
        mWaitCursor = theWait;
    });
    HostSetRedrawSink([this](AVDoc inDoc, bool) {
        // Requests for another document are dropped, such as one that OpenFile has read but not
        // yet put in mDoc.
        if (inDoc == mDoc)
            ScheduleRefresh();
    });
}

void TMainWindow::ScheduleRefresh()
{
    // Ten redraw requests within one command set one timer and give one refresh, made when control
    // is back in the event loop.
    if (mRefreshScheduled || !mDoc)
        return;
    mRefreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the test below, so that the end of the run can schedule the refresh that
        // is skipped here.
        mRefreshScheduled = false;
        // Not in the middle of a stamping run: the document is drawn when it ends.
        if (mProgress->isVisible())
            return;
        RefreshView();
    });
}

void TMainWindow::RefreshView(bool inForce)
{
    // While a preview holds the view, ordinary refreshes stop here. A forced one goes through,
    // which is how TDialogPreview brings the real document back.
    if (!mDoc || (mViewHeld && !inForce))
        return;
    ShowDocument(true, inForce);
    UpdateTitle();
}

void TMainWindow::ShowDocument(bool inKeepPosition, bool inForce)
{
    // Needs mDoc to be set. When the bytes cannot be had, the pages already on screen stay as they
    // are.
    QByteArray theBytes;
    try {
        const std::string theData = HostDocumentBytes(mDoc);
        theBytes = QByteArray(theData.data(), static_cast<qsizetype>(theData.size()));
    } catch (const ASException& inError) {
        ShowError(tr("The document cannot be drawn: %1").arg(ErrorText(inError.GetCode())));
        return;
    }
    // The same bytes are not loaded twice. A preview replaces the pages without touching
    // mShownBytes, so an unchanged document would look as if it were still shown; that is why the
    // return from a preview has to be forced. A newly opened document passes inKeepPosition as
    // false and is always loaded.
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

void TMainWindow::OpenChosen()
{
    const QString theStart = mDoc ? QFileInfo(DocumentPath()).absolutePath() : QString();
    const QString thePath = QFileDialog::getOpenFileName(this, tr("Open"), theStart, tr("PDF documents (*.pdf);;All files (*)"));
    if (!thePath.isEmpty())
        OpenFile(thePath);
}

// Tries without a password first and asks for one only when the error code calls for it. On null
// the user has already been told why or has cancelled, so callers add no message of their own.
AVDoc TMainWindow::ReadDocument(const QString& inPath)
{
    const QByteArray theFile = QFile::encodeName(inPath);
    const QString theShown = QDir::toNativeSeparators(inPath);
    // One try: the document, or null with outCode set (the reason shown unless it is
    // about the password).
    auto theTry = [&](const std::string* inPassword, ASErrorCode& outCode) -> AVDoc {
        outCode = 0;
        try {
            return inPassword ? HostOpenDocument(theFile.constData(), *inPassword) : HostOpenDocument(theFile.constData());
        } catch (const THostOpenError& inError) {
            outCode = inError.GetCode();
            if (outCode == kErrPDFEncryption)
                ShowError(QString::fromStdString(inError.Text(theShown.toStdString())));
        } catch (const ASException& inError) {
            outCode = inError.GetCode();
        }
        // Password codes are left to the code below, which asks or counts tries; kErrPDFEncryption
        // is left out because the THostOpenError handler shows it with its own text.
        if (outCode != kErrPDFPassword && outCode != kErrPDFWrongPassword && outCode != kErrPDFEncryption)
            ShowError(tr("%1 cannot be opened: %2").arg(theShown, ErrorText(outCode)));
        return nullptr;
    };
    ASErrorCode theCode = 0;
    if (AVDoc theDoc = theTry(nullptr, theCode))
        return theDoc;
    // For any other failure asking for a password would not help, so it ends here.
    if (theCode != kErrPDFPassword && theCode != kErrPDFWrongPassword)
        return nullptr;
    constexpr int kTries = 3;
    for (int theNumber = 1; theNumber <= kTries; ++theNumber) {
        std::string thePassword;
        if (!AskPassword(inPath, theNumber, thePassword))
            return nullptr;  // the user gave up: nothing to say
        AVDoc theDoc = theTry(&thePassword, theCode);
        // Not kept: the open document holds what it needs.
        std::fill(thePassword.begin(), thePassword.end(), '\0');
        // Success ends the loop, and so does a failure that is not about the password, such as the
        // file having gone between two tries. Only the two password codes lead to another
        // question.
        if (theDoc || (theCode != kErrPDFWrongPassword && theCode != kErrPDFPassword))
            return theDoc;
    }
    ShowError(tr("%1 was not opened: the password was not correct (%2 tries).").arg(theShown).arg(kTries));
    return nullptr;
}

// Fills outPassword only when the dialog is accepted; false means the user cancelled. An empty
// password that is accepted is tried like any other.
bool TMainWindow::AskPassword(const QString& inPath, int inTry, std::string& outPassword)
{
    QInputDialog theDialog(this);
    theDialog.setObjectName(QStringLiteral("orvPasswordDialog"));
    theDialog.setWindowTitle(tr("Password"));
    theDialog.setInputMode(QInputDialog::TextInput);
    theDialog.setTextEchoMode(QLineEdit::Password);
    const QString theName = QFileInfo(inPath).fileName();
    // The 3 in the second text is written out, so it has to be changed together with kTries in
    // ReadDocument.
    theDialog.setLabelText(inTry == 1 ? tr("%1 is protected by a password.\nPassword:").arg(theName)
                                      : tr("The password is not correct. Try again (try %1 of 3).\nPassword of %2:").arg(inTry).arg(theName));
    theDialog.setOkButtonText(tr("Open"));
    const bool theAnswered = theDialog.exec() == QDialog::Accepted;
    QString theText = theDialog.textValue();
    if (theAnswered)
        outPassword = theText.toStdString();
    // Wiped where this code can reach: the field and the copy taken of it.
    theText.fill(QChar(u'\0'));
    if (auto* theField = theDialog.findChild<QLineEdit*>())
        theField->clear();
    return theAnswered;
}

// Replaces the open document, or leaves it as it was and returns false. The order is lock, read,
// ask about the old document, close it, take over the new one: each step that can fail or be
// refused comes before the old document is given up.
bool TMainWindow::OpenFile(const QString& inPath)
{
    const QString thePath = QFileInfo(inPath).absoluteFilePath();
    // Locked before reading, so that no run changes the file between the two.
    std::unique_ptr<THostFileLock> theLock;
    // The result is looked at further down: a busy file is still opened, with Save turned off. On
    // an early return the new lock goes with theLock.
    const THostFileLock::TResult theLockResult =
        THostFileLock::Acquire(QFile::encodeName(thePath).toStdString(), false, {}, theLock);
    // The new file is read first: when it cannot be, the document before stays.
    AVDoc theNew = ReadDocument(thePath);
    if (!theNew) {
        // Only a file that no longer exists leaves the recent list; one refused for its password
        // or content stays there.
        if (!QFileInfo::exists(thePath))
            TViewerSettings::RemoveRecentFile(thePath);
        UpdateHostMenus();
        return false;
    }
    // Only now is the one before given up, when the user lets it go.
    const bool theSameFile = mDoc && QFileInfo(DocumentPath()) == QFileInfo(thePath);
    // Noted before the question, because a save clears the changed state. Changed before and
    // unchanged after means the user chose Save; after Discard the document still counts as
    // changed, and the copy already read matches the disk.
    const bool theOldChanged = IsDocumentChanged();
    if (mDoc && !AskToKeepChanges()) {
        HostCloseDocument(theNew);  // the one before is the active view again
        UpdateHostMenus();
        return false;
    }
    // Saved over the very file just read: read it again, with what was saved.
    if (theSameFile && theOldChanged && !IsDocumentChanged()) {
        HostCloseDocument(theNew);
        theNew = ReadDocument(thePath);
        if (!theNew) {
            UpdateHostMenus();
            return false;
        }
    }
    if (mDoc) {
        // mDoc is emptied before the host closes the document, so that a redraw or refresh
        // arriving during the close finds nothing to work on.
        AVDoc theOld = mDoc;
        mDoc = nullptr;
        mPageView->ClearDocument();
        HostCloseDocument(theOld);
        mLock.reset();
    }
    mDoc = theNew;
    // The consent was given for the signatures of the document before, not for this one.
    mSignedAllowed = false;
    mLock = std::move(theLock);
    // Only kBusy turns Save off; with any other result Save stays available.
    mLockedOut = theLockResult == THostFileLock::TResult::kBusy;
    // The same file open before held the lock itself: taken again now that it is free.
    if (mLockedOut)
        TakeLock(thePath);
    mShownBytes.clear();
    ShowDocument(false);
    mPageView->setFocus();
    TViewerSettings::AddRecentFile(thePath);
    UpdateTitle();
    UpdateFileActions();
    UpdateHostMenus();
    if (mLockedOut)
        statusBar()->showMessage(tr("%1 is being changed by another orvelle: Save is off, Save As writes a copy")
                                     .arg(QDir::toNativeSeparators(thePath)));
    else if (const QString theForbidden = ForbiddenChangesText(); !theForbidden.isEmpty())
        statusBar()->showMessage(theForbidden);
    else
        statusBar()->clearMessage();
    return true;
}

bool TMainWindow::Save()
{
    if (!mDoc)
        return false;
    // A document without a file has nowhere to be saved to, so the user is asked for a place.
    if (DocumentPath().isEmpty())
        return SaveAs();
    if (mLockedOut) {
        ShowError(tr("%1 is being changed by another orvelle and was not saved; Save As writes a copy.")
                      .arg(QDir::toNativeSeparators(DocumentPath())));
        return false;
    }
    // Nothing the user changed: the file stays as it is (what the plug-in tidied by
    // itself, such as its marks after a revert, is written with the user's next change).
    if (!IsDocumentChanged())
        return true;
    try {
        THostSaveOptions theOptions;
        // Written as an incremental update, which is what AskToChangeSigned promises for a signed
        // document.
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

// An empty inPath asks the user for the name, and giving none returns false with nothing written.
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
        // Incremental only after the user agreed to change a signed document, so that the signed
        // revision is kept in the new file too.
        theOptions.mIncremental = mSignedAllowed;
        HostSaveDocument(mDoc, QFile::encodeName(thePath).constData(), theOptions);
    } catch (const THostSaveError& inError) {
        ShowError(QString::fromStdString(inError.Text()));
        return false;
    } catch (const ASException& inError) {
        ShowError(tr("%1 was not saved: %2").arg(QDir::toNativeSeparators(thePath), ErrorText(inError.GetCode())));
        return false;
    }
    // The lock moves to the file just written. When it is obtained, Save is on again, even if the
    // earlier file was held by another process.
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
    // Failure comes back here as a code and not as an exception; the document is then neither
    // redrawn nor marked unchanged.
    const ASErrorCode theError = HostRevertDocument(mDoc);
    if (theError != 0) {
        ShowError(tr("%1 cannot be read again: %2").arg(QDir::toNativeSeparators(DocumentPath()), ErrorText(theError)));
        return false;
    }
    // The document is as on disk again. The plug-in clears its marks when a document
    // is read again; that is no change of the user's, so the window is clean.
    try {
        TGuiHost& theHost = TGuiHost::Start();
        theHost.Model()->PDDocClearFlags(theHost.View()->AVDocGetPDDoc(mDoc), PDDocNeedsSave);
    } catch (const ASException&) {
    }
    mSignedAllowed = false;
    // Keeps the place in the pages, and loads nothing when the bytes equal those already shown.
    ShowDocument(true);
    UpdateTitle();
    UpdateHostMenus();
    return true;
}

// True means the caller may give the document up. It is true at once when nothing changed.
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
    // Save's own result is passed on, so a failed or cancelled save counts as Cancel and keeps the
    // document open.
    case QMessageBox::Save: return Save();
    case QMessageBox::Discard: return true;
    // Cancel, Escape and closing the box all end up here.
    default: return false;
    }
}

// True means that no document is open any more, also when there was none to begin with.
bool TMainWindow::CloseDocument()
{
    if (!mDoc)
        return true;
    if (!AskToKeepChanges())
        return false;
    AVDoc theDoc = mDoc;
    // Emptied before the host closes it, for the same reason as in OpenFile; the lock is held
    // until the file is no longer in use.
    mDoc = nullptr;
    mShownBytes.clear();
    mPageView->ClearDocument();
    HostCloseDocument(theDoc);
    mLock.reset();
    mLockedOut = false;
    UpdateTitle();
    UpdateFileActions();
    UpdateHostMenus();
    statusBar()->clearMessage();
    return true;
}

bool TMainWindow::IsDocumentChanged() const
{
    if (!mDoc)
        return false;
    try {
        TGuiHost& theHost = TGuiHost::Start();
        // The host's own flag is read each time instead of keeping one in the window, so changes
        // made by the plug-in count without being reported here.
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
        // decodeName turns the host's file name bytes back into text, the reverse of encodeName
        // where paths are handed over. An empty result also covers a document without a file and a
        // failed call.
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
    // A changed a.pdf gives "a.pdf* - Orvelle". Both values go in with one arg call, so a "%2"
    // within a file name is not mistaken for the second place.
    setWindowTitle(tr("%1%2 - Orvelle").arg(theName, IsDocumentChanged() ? QStringLiteral("*") : QString()));
}

// Makes inPath the file this window has locked and sets mLockedOut and the Save action from the
// outcome. A save calls it after writing; OpenFile calls it when its first attempt found the file
// busy.
void TMainWindow::TakeLock(const QString& inPath)
{
    std::unique_ptr<THostFileLock> theLock;
    const std::string thePath = QFile::encodeName(inPath).toStdString();
    THostFileLock::TResult theResult = THostFileLock::Acquire(thePath, false, {}, theLock);
    // The file an update was appended to is the one already locked: the lock held is
    // what stands in the way, so it goes first.
    if (theResult == THostFileLock::TResult::kBusy && mLock) {
        mLock.reset();
        // If this attempt is busy as well, some other holder has the file: the window is left
        // without a lock and Save goes off.
        theResult = THostFileLock::Acquire(thePath, false, {}, theLock);
    }
    // Otherwise the new lock first, then the old one goes (it may be on the file a
    // save replaced).
    mLock = std::move(theLock);
    mLockedOut = theResult == THostFileLock::TResult::kBusy;
    if (mLockedOut)
        statusBar()->showMessage(tr("%1 is being changed by another orvelle: Save is off, Save As writes a copy")
                                     .arg(QDir::toNativeSeparators(inPath)));
    UpdateFileActions();
}

void TMainWindow::UpdateFileActions()
{
    const bool theOpen = mDoc != nullptr && !mInputBlocked;
    // Save As stays on when the file is locked elsewhere, since it can write to another one;
    // Revert needs a file to read again.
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
        // The close is refused even when the dialog has no widget to bring to the front.
        if (QWidget* theWidget = TGuiHost::Start().Backend().WidgetOf(theDialog)) {
            theWidget->raise();
            theWidget->activateWindow();
        }
        inEvent->ignore();
        return;
    }
    if (CloseDocument()) {
        // The place is stored once the close is certain; a cancelled question or a failed save
        // leaves the settings alone.
        SavePlace();
        inEvent->accept();
    } else {
        inEvent->ignore();
    }
}

// ---------------------------------------------------------------------------
// Window place, recent files, drops

void TMainWindow::RestorePlace()
{
    QSettings& theStore = TViewerSettings::Store();
    const QByteArray theGeometry = theStore.value(kGeometryKey).toByteArray();
    // Taken on the first start, and when Qt does not accept the stored bytes.
    if (theGeometry.isEmpty() || !restoreGeometry(theGeometry)) {
        QScreen* theScreen = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect theFree = theScreen ? theScreen->availableGeometry() : QRect(0, 0, kFirstWidth, kFirstHeight);
        // With 1920 x 1040 free this gives 900 x 992: the width fits as wished, the height is 1040
        // less 48. Unless the window's minimum is larger, it is then placed at left (1920 - 900) /
        // 2 = 510 and top 0.
        const QSize theSize(std::min(kFirstWidth, theFree.width() - kFrameAllowanceX),
                            std::min(kFirstHeight, theFree.height() - kFrameAllowanceY));
        resize(theSize.expandedTo(minimumSizeHint()).boundedTo(theFree.size()));
        move(theFree.left() + (theFree.width() - width()) / 2, theFree.top() + std::max(0, (theFree.height() - height() - kFrameAllowanceY) / 2));
    }
    // Empty bytes, as on a first start, are refused by Qt, and the layout made by the constructor
    // stays.
    restoreState(theStore.value(kStateKey).toByteArray());
    FitOnScreen();
}

void TMainWindow::FitOnScreen()
{
    // Before the window is shown its frame is not known: a rough allowance stands in.
    QRect theFrame = frameGeometry();
    // The allowance is spread as 8 at the left, right and bottom and 48 - 8 = 40 at the top, where
    // the title bar is.
    if (!mShownOnce)
        theFrame = geometry().adjusted(-kFrameAllowanceX / 2, -(kFrameAllowanceY - kFrameAllowanceX / 2), kFrameAllowanceX / 2,
                                       kFrameAllowanceX / 2);
    QScreen* theScreen = nullptr;
    // Starts below zero so that a window lying off every screen, sharing an area of 0 with each,
    // still gets the first one, for example after a monitor was unplugged.
    int theMost = -1;
    for (QScreen* theCandidate : QGuiApplication::screens()) {
        const QRect theShared = theCandidate->availableGeometry().intersected(theFrame);
        const int theArea = theShared.isEmpty() ? 0 : theShared.width() * theShared.height();
        if (theArea > theMost) {
            theMost = theArea;
            theScreen = theCandidate;
        }
    }
    if (!theScreen)
        return;
    const QRect theFree = theScreen->availableGeometry();
    if (theFree.contains(theFrame))
        return;
    // The frame's thickness on each side, 8, 40, 8 and 8 with the allowance. It is needed because
    // resize takes the size without the frame while move places the frame.
    const QMargins theMargins(geometry().left() - theFrame.left(), geometry().top() - theFrame.top(),
                              theFrame.right() - geometry().right(), theFrame.bottom() - geometry().bottom());
    // On a free area of 1920 x 1040 with that allowance, 1904 x 992 is left for the window.
    // boundedTo only ever makes it smaller.
    const QSize theRoom = theFree.size().shrunkBy(theMargins);
    const QSize theSize = size().boundedTo(theRoom);
    if (theSize != size())
        resize(theSize);
    QPoint theTopLeft = theFrame.topLeft();
    const QSize theFrameSize = theSize.grownBy(theMargins);
    // The + 1 is there because QRect's right is left + width - 1: on a free width of 1920 from 0,
    // a frame 916 wide may start at 1004 at most. The size was cut to fit first, so the upper
    // bound is not below the lower one, as std::clamp requires.
    theTopLeft.setX(std::clamp(theTopLeft.x(), theFree.left(), theFree.right() + 1 - theFrameSize.width()));
    theTopLeft.setY(std::clamp(theTopLeft.y(), theFree.top(), theFree.bottom() + 1 - theFrameSize.height()));
    move(theTopLeft);  // a top-level window moves by its frame
}

void TMainWindow::showEvent(QShowEvent* inEvent)
{
    QMainWindow::showEvent(inEvent);
    if (!mShownOnce) {
        // Set before the call, since FitOnScreen reads it to use the real frame instead of the
        // allowance. Later shows skip this and leave the window where the user put it.
        mShownOnce = true;
        // Now the frame is known: make sure all of it is on the screen.
        FitOnScreen();
    }
}

void TMainWindow::SavePlace()
{
    QSettings& theStore = TViewerSettings::Store();
    theStore.setValue(kGeometryKey, saveGeometry());
    theStore.setValue(kStateKey, saveState());
    // Written out now instead of waiting for Qt to do it later, as the process is usually about to
    // end.
    theStore.sync();
}

void TMainWindow::FillRecentMenu()
{
    mRecentMenu->clear();
    const QStringList theFiles = TViewerSettings::RecentFiles();
    for (int i = 0; i < theFiles.size(); ++i) {
        const QString& thePath = theFiles[i];
        QString theName = QFileInfo(thePath).fileName();
        // A doubled "&" shows as one character; a single one would be taken for an access key. The
        // number is put in before the name, so a "%" in the name is not replaced.
        theName.replace(QLatin1Char('&'), QLatin1String("&&"));
        // 1..9 and 0 as access keys, the whole path in the tooltip and status bar.
        QAction* theAction = mRecentMenu->addAction(tr("&%1 %2").arg((i + 1) % 10).arg(theName));
        theAction->setData(thePath);
        theAction->setToolTip(QDir::toNativeSeparators(thePath));
        theAction->setStatusTip(QDir::toNativeSeparators(thePath));
        // The path is copied into the handler, because the list it comes from ends with this
        // function.
        connect(theAction, &QAction::triggered, this, [this, thePath] { OpenFile(thePath); });
    }
    mRecentMenu->setToolTipsVisible(true);
    if (!theFiles.isEmpty()) {
        mRecentMenu->addSeparator();
        mRecentMenu->addAction(tr("&Clear Menu"), this, [] { TViewerSettings::ClearRecentFiles(); });
    }
    mRecentMenu->setEnabled(!theFiles.isEmpty());
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* inEvent)
{
    // Qt delivers a drop only if the drag was accepted, so refusing here also shows the user that
    // the file will not be taken.
    if (!mInputBlocked && !DroppedFile(inEvent->mimeData()).isEmpty())
        inEvent->acceptProposedAction();
    else
        inEvent->ignore();
}

void TMainWindow::dropEvent(QDropEvent* inEvent)
{
    // Asked again at the drop: a plug-in dialog may have blocked the window since the drag came
    // in.
    const QString thePath = mInputBlocked ? QString() : DroppedFile(inEvent->mimeData());
    if (thePath.isEmpty()) {
        inEvent->ignore();
        return;
    }
    inEvent->acceptProposedAction();
    // Opened once the drop is over: opening may ask questions, and the source of the
    // drag waits for the drop to end.
    QTimer::singleShot(0, this, [this, thePath] { OpenFile(thePath); });
}

bool TMainWindow::event(QEvent* inEvent)
{
    // Coming back to the window, the plug-in's items are asked again (a file may
    // have changed meanwhile), as a menu asks when it opens.
    if (inEvent->type() == QEvent::WindowActivate && mDocumentMenu)
        UpdateHostMenus();
    return QMainWindow::event(inEvent);
}
