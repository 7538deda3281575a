// Driving the viewer as a user does, for the Qt tests: finding the plug-in's
// dialogs and their controls, clicking menu items, choosing combo entries,
// typing, and answering the file chooser.
#pragma once

#include "platform/qt/pqtbackend.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace orvqt {

// The visible dialog made from a template, or null.
inline QDialog* FindDialog(int inTemplate)
{
    for (QWidget* theWidget : QApplication::topLevelWidgets())
        if (theWidget->isVisible() && theWidget->objectName() == QStringLiteral("orvDialog%1").arg(inTemplate))
            return qobject_cast<QDialog*>(theWidget);
    return nullptr;
}

template <typename T>
T* Control(QWidget* inDialog, int inId)
{
    return inDialog ? inDialog->findChild<T*>(PQtBackend::ObjectNameForId(inId)) : nullptr;
}

// Opens a menu as a click on the menu bar does, and clicks one of its items.
inline void ClickMenuItem(QMenu* inMenu, QAction* inAction)
{
    inMenu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(inMenu));
    QVERIFY(inMenu->actions().contains(inAction));
    QTest::mouseClick(inMenu, Qt::LeftButton, {}, inMenu->actionGeometry(inAction).center());
}

// Chooses entry inIndex of a combo box through its drop-down list.
inline void ChooseComboEntry(QComboBox* inCombo, int inIndex)
{
    inCombo->showPopup();
    QAbstractItemView* theView = inCombo->view();
    QVERIFY(QTest::qWaitForWindowExposed(theView->window()));
    const QModelIndex theIndex = theView->model()->index(inIndex, 0);
    theView->scrollTo(theIndex);
    QTest::mouseClick(theView->viewport(), Qt::LeftButton, {}, theView->visualRect(theIndex).center());
    QTRY_VERIFY(!theView->window()->isVisible());
}

// Clicks into a field, selects all of it and types inText over it.
inline void ReplaceText(QWidget* inEdit, const QString& inText, int inDelay = -1)
{
    QTest::mouseClick(inEdit, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(inEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(inEdit, Qt::Key_Delete);
    QTest::keyClicks(inEdit, inText, Qt::NoModifier, inDelay);
}

// Answers the next file chooser by typing inPath into its name field and pressing
// its accept button; tries again while the chooser stays up, and at last gives up
// (cancels) so that a test fails instead of waiting for ever.
class TChooserAnswer : public QObject {
public:
    explicit TChooserAnswer(const QString& inPath) : mPath(inPath)
    {
        connect(&mTimer, &QTimer::timeout, this, [this] { Try(); });
        mTimer.start(100);
    }
    bool Seen() const { return mSeen; }

private:
    void Try()
    {
        for (QWidget* theWidget : QApplication::topLevelWidgets()) {
            auto* theChooser = qobject_cast<QFileDialog*>(theWidget);
            if (!theChooser || !theChooser->isVisible())
                continue;
            mSeen = true;
            if (++mTries > 20) {
                mTimer.stop();
                theChooser->reject();
                return;
            }
            auto* theName = theChooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* theButtons = theChooser->findChild<QDialogButtonBox*>();
            if (!theName || !theButtons)
                return;
            theName->clear();
            QTest::keyClicks(theName, mPath);
            // The name completer may have opened its list over the field.
            if (QWidget* thePopup = QApplication::activePopupWidget())
                thePopup->close();
            QPushButton* theAccept = theButtons->button(QDialogButtonBox::Open);
            if (!theAccept)
                theAccept = theButtons->button(QDialogButtonBox::Save);
            if (theAccept && theAccept->isEnabled())
                QTest::mouseClick(theAccept, Qt::LeftButton);
            return;
        }
        if (mSeen)
            mTimer.stop();
    }

    QString mPath;
    QTimer mTimer;
    bool mSeen = false;
    int mTries = 0;
};

}  // namespace orvqt
