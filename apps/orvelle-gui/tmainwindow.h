// The viewer's main window: one document at a time, its pages in a TPageView with a
// strip of thumbnails beside it, the File and View menus of the viewer itself, the
// host's "Document" menu as the plug-in filled it, the "AboutExtensions" items under
// Help > About Plug-ins, and a toolbar. The toolbar and the shortcuts trigger the
// very actions the menus show, so they follow the plug-in's enabled state.
// What the window remembers between runs is kept by TViewerSettings.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <string>

#include "host/sdk/astypes.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QSpinBox;
class QToolBar;
class TPageView;
class TThumbnailStrip;
class THostFileLock;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* inParent = nullptr);
    ~TMainWindow() override;

    // Opens a PDF as the active document. The new file is opened first; only when it
    // opened is the one before closed (asking first when it changed). Answers false
    // when the new file was not opened (the reason was shown; the document before
    // stays as it was) or the user kept the one before.
    bool OpenFile(const QString& inPath);
    // Save appends the changes to the file as an incremental update (as desktop
    // editors do); Save As writes the document in full to a chosen or given path,
    // except for a signed document whose change the user allowed.
    bool Save();
    bool SaveAs(const QString& inPath = QString());
    bool Revert();
    // Closes the document; asks first when it changed. False when the user kept it.
    bool CloseDocument();

    AVDoc ActiveDoc() const { return mDoc; }
    bool IsDocumentChanged() const;
    QString DocumentPath() const;
    TPageView* PageView() const { return mPageView; }
    TThumbnailStrip* Thumbnails() const { return mThumbnails; }
    QToolBar* ToolBar() const { return mToolBar; }
    QMenu* DocumentMenu() const { return mDocumentMenu; }
    QMenu* RecentMenu() const { return mRecentMenu; }
    QMenu* AboutPlugInsMenu() const { return mAboutMenu; }
    // The action of a host menu item by its item name (e.g. "KWEL:DoSingleStamp"),
    // as the menus were last shown; null when absent.
    QAction* HostAction(const QString& inItemName) const;
    // Re-reads the host's menus and their enable procedures (what opening a menu does).
    void UpdateHostMenus();

    // Draws the document again from the host's bytes when they changed (or always,
    // with inForce); only the visible pages are rendered again. The same document
    // gives the same bytes, so a command that changed nothing draws nothing.
    void RefreshView(bool inForce = false);
    // How often the view took new bytes from the host (tests, benchmarks).
    int ViewReloads() const { return mViewReloads; }
    // While held (a preview is shown), only a forced refresh draws the document.
    void HoldView(bool inHold) { mViewHeld = inHold; }

protected:
    void closeEvent(QCloseEvent* inEvent) override;
    void dragEnterEvent(QDragEnterEvent* inEvent) override;
    void dropEvent(QDropEvent* inEvent) override;
    bool event(QEvent* inEvent) override;
    void showEvent(QShowEvent* inEvent) override;

private:
    void MakeMenus();
    void MakeToolBar();
    void MakeThumbnails();
    void FillHostMenu(QMenu* inMenu, const char* inHostMenuName);
    QAction* ActionForHostItem(AVMenuItem inItem);
    void ExecuteHostItem(AVMenuItem inItem);
    void InstallSinks();
    void ScheduleRefresh();
    void ShowDocument(bool inKeepPosition, bool inForce = false);
    void UpdateTitle();
    void UpdateFileActions();
    void FillRecentMenu();
    void OpenChosen();
    // Reads a file as a new document view; asks for its password when it needs one
    // (up to three tries). Null when it was not opened: the reason was shown, or the
    // user gave up asking.
    AVDoc ReadDocument(const QString& inPath);
    // Asks for the password of inPath in a field that does not show it. False when
    // the user cancelled. inTry counts from 1; from 2 on the last one was wrong.
    bool AskPassword(const QString& inPath, int inTry, std::string& outPassword);
    void ShowError(const QString& inText);
    bool AskToKeepChanges();  // true: go on (saved or discarded), false: cancel
    // Before a command changes a signed document: true when the user lets it (once
    // per document); from then on every save is incremental, keeping the signed revision.
    bool AskToChangeSigned();
    // Why the Document items are off for the active document; empty when its
    // permissions allow changes.
    QString ForbiddenChangesText() const;
    // The first window fits the screen's free area; later ones come back where the
    // user left them (moved inside the screen when it is smaller now).
    void RestorePlace();
    void SavePlace();
    // Moves and shrinks the window, frame and all, into the free area of the screen
    // that holds most of it.
    void FitOnScreen();
    bool mShownOnce = false;

    AVDoc mDoc = nullptr;
    // The lock a CLI --in-place run takes too, held while the document is open for
    // change; mLockedOut when another orvelle held it at opening (then Save is off).
    std::unique_ptr<THostFileLock> mLock;
    bool mLockedOut = false;
    void TakeLock(const QString& inPath);
    bool mSignedAllowed = false;
    QByteArray mShownBytes;
    bool mRefreshScheduled = false;
    int mViewReloads = 0;
    bool mViewHeld = false;
    // While a plug-in dialog is up the window takes no input, shortcuts included.
    bool mInputBlocked = false;
    QPointer<QWidget> mFocusBeforeBlock;

    TPageView* mPageView = nullptr;
    TThumbnailStrip* mThumbnails = nullptr;
    QDockWidget* mThumbnailDock = nullptr;
    QToolBar* mToolBar = nullptr;
    QMenu* mDocumentMenu = nullptr;
    QMenu* mRecentMenu = nullptr;
    QMenu* mAboutMenu = nullptr;
    // One action per host item, shared by the menu, the toolbar and the shortcuts.
    std::map<AVMenuItem, QAction*> mHostActions;
    QAction* mOpenAction = nullptr;
    QAction* mSaveAction = nullptr;
    QAction* mSaveAsAction = nullptr;
    QAction* mRevertAction = nullptr;
    QAction* mCloseAction = nullptr;
    QList<QAction*> mViewActions;  // zoom and paging
    QLabel* mPageLabel = nullptr;
    QSpinBox* mPageBox = nullptr;
    QLabel* mZoomLabel = nullptr;
    QProgressBar* mProgress = nullptr;
    QElapsedTimer mProgressPaint;
    bool mWaitCursor = false;
};
