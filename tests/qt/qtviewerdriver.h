// Driving the viewer as a user does, for the Qt tests: finding the plug-in's
// dialogs and their controls, choosing combo entries and typing.
#pragma once

#include "platform/qt/pqtbackend.h"
#include "tests/qt/qtwait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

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

// Chooses entry inIndex of a combo box through its drop-down list.
inline void ChooseComboEntry(QComboBox* inCombo, int inIndex)
{
    inCombo->showPopup();
    QAbstractItemView* theView = inCombo->view();
    QVERIFY(QTest::qWaitForWindowExposed(theView->window(), orvqt::kEventWait));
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

}  // namespace orvqt
