// The viewer's main window: one document at a time, its pages in a TPageView, the
// File menu of the viewer itself, the host's "Document" menu as the plug-in filled
// it, and the "AboutExtensions" items under Help > About Plug-ins.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <memory>

#include "host/sdk/astypes.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSpinBox;
class TPageView;
class THostFileLock;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* inParent = nullptr);
    ~TMainWindow() override;

    // Opens a PDF as the active document (closing the one before, asking first when
    // it changed). Answers false when it was not opened; the reason was shown.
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
    QMenu* DocumentMenu() const { return mDocumentMenu; }
    QMenu* AboutPlugInsMenu() const { return mAboutMenu; }
    // The action of a host menu item by its item name (e.g. "KWEL:DoSingleStamp"),
    // as the menus were last shown; null when absent.
    QAction* HostAction(const QString& inItemName) const;
    // Re-reads the host's menus and their enable procedures (what opening a menu does).
    void UpdateHostMenus();

    // Draws the document again from the host's bytes when they changed (or always,
    // with inForce); only the visible pages are rendered again.
    void RefreshView(bool inForce = false);
    // How often the view took new bytes from the host (tests, benchmarks).
    int ViewReloads() const { return mViewReloads; }

protected:
    void closeEvent(QCloseEvent* inEvent) override;

private:
    void MakeMenus();
    void FillHostMenu(QMenu* inMenu, const char* inHostMenuName);
    void ExecuteHostItem(AVMenuItem inItem);
    void InstallSinks();
    void ScheduleRefresh();
    void ShowDocument(bool inKeepPosition, bool inForce = false);
    void UpdateTitle();
    void UpdateFileActions();
    void ShowError(const QString& inText);
    bool AskToKeepChanges();  // true: go on (saved or discarded), false: cancel
    // Before a command changes a signed document: true when the user lets it (once
    // per document); from then on every save is incremental, keeping the signed revision.
    bool AskToChangeSigned();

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

    TPageView* mPageView = nullptr;
    QMenu* mDocumentMenu = nullptr;
    QMenu* mAboutMenu = nullptr;
    QAction* mSaveAction = nullptr;
    QAction* mSaveAsAction = nullptr;
    QAction* mRevertAction = nullptr;
    QAction* mCloseAction = nullptr;
    QLabel* mPageLabel = nullptr;
    QSpinBox* mPageBox = nullptr;
    QLabel* mZoomLabel = nullptr;
    QProgressBar* mProgress = nullptr;
    QElapsedTimer mProgressPaint;
    bool mWaitCursor = false;
};
