// The Preview button of the plug-in's stamp dialogs in the viewer. Every dialog
// that says it has a preview (platform/ppreview.h) gets the button below its own
// controls; pressing it copies the open document in memory, lets the dialog stamp
// the copy as its OK would, and shows the copy's pages in the page view (at the
// same place) with what the run reported listed under them. The document itself
// is not touched: when the dialog closes the view shows the document again, as
// OK left it or as it was.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/pdialog.h"

class QDialog;
class QDockWidget;
class QListWidget;
class TMainWindow;

class TDialogPreview : public QObject {
    Q_OBJECT
public:
    explicit TDialogPreview(TMainWindow* inWindow);
    ~TDialogPreview() override;

    // The preview of inDialog on a copy of the active document. False, with the
    // reason in the status bar, when there is none to show.
    bool Run(PWindow inDialog);
    // Whether the page view shows a preview now, and what was listed under it.
    bool IsShowing() const { return mShowing; }
    QStringList Findings() const;

private:
    void AddButton(PWindow inDialog, QDialog* inWidget);
    void ShowFindings(const QStringList& inLines);
    void End();

    TMainWindow* mWindow;
    QDockWidget* mDock = nullptr;
    QListWidget* mList = nullptr;
    bool mShowing = false;
};
