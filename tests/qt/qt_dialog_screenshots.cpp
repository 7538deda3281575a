// qt_dialog_screenshots IN.pdf OUT-FOLDER: the Single Stamp dialog as a user on a
// small screen sees it: the dialog, then each of its drop-down lists open, and
// the keyboard focus on a radio button, and the dialog over a tiny main window
// in the screen's corner. The screen itself
// is pictured, so that the open lists (windows of their own) are in the
// pictures. Run under a display (Xvfb in scripts/screenshots); answers 1 when a
// step did not come about.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qtviewerdriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <memory>

using orvqt::Control;
using orvqt::WaitForDialog;

namespace {

QString gOut;
int gFailures = 0;

void Fail(const char* inWhat)
{
    std::fprintf(stderr, "qt_dialog_screenshots: %s\n", inWhat);
    ++gFailures;
}

QDialog* OpenSingleStamp(TMainWindow& inWindow)
{
    QMenu* theMenu = inWindow.DocumentMenu();
    QAction* theAction = inWindow.HostAction(QStringLiteral("KWEL:DoSingleStamp"));
    if (!theAction)
        return nullptr;
    theMenu->popup(inWindow.mapToGlobal(QPoint(20, 20)));
    (void)QTest::qWaitForWindowExposed(theMenu);
    QTest::mouseClick(theMenu, Qt::LeftButton, {}, theMenu->actionGeometry(theAction).center());
    QDialog* theDialog = WaitForDialog(2000);
    if (theDialog) {
        theDialog->activateWindow();
        (void)QTest::qWaitForWindowActive(theDialog);
    }
    return theDialog;
}

// The part of the screen that holds inArea, written as inName.
void SaveScreen(const QRect& inArea, const QString& inName)
{
    QTest::qWait(150);
    QScreen* theScreen = QGuiApplication::primaryScreen();
    const QRect theArea = inArea.intersected(theScreen->geometry());
    const QPixmap thePicture = theScreen->grabWindow(0, theArea.x(), theArea.y(), theArea.width(), theArea.height());
    const QString thePath = QDir(gOut).filePath(inName);
    if (thePicture.isNull() || !thePicture.save(thePath))
        Fail("a picture could not be written");
    else
        std::printf("%s\n", qPrintable(thePath));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication theApp(argc, argv);
    if (const int theExit = orvqt::StartPictureProgram(argc, argv, "qt_dialog_screenshots", gOut); theExit >= 0)
        return theExit;
    auto theWindowHolder = std::make_unique<TMainWindow>();
    TMainWindow& theWindow = *theWindowHolder;
    const QRect theScreen = QGuiApplication::primaryScreen()->availableGeometry();
    theWindow.setGeometry(theScreen.adjusted(40, 40, -40, -40));
    theWindow.show();
    theWindow.activateWindow();
    (void)QTest::qWaitForWindowExposed(&theWindow);
    if (!theWindow.OpenFile(QString::fromLocal8Bit(argv[1])))
        return 1;

    QDialog* theDialog = OpenSingleStamp(theWindow);
    if (!theDialog)
        return Fail("no Stamp Parameters dialog"), 1;
    SaveScreen(theDialog->frameGeometry(), QStringLiteral("single-stamp-1280x800.png"));

    // Each list open, the longest entry chosen first so that the field shows it.
    const struct {
        int mId;
        const char* mName;
    } theLists[] = {{4, "codes"}, {21, "font"}, {22, "text-mode"}, {15, "position"}, {16, "justification"}, {17, "layer"}};
    for (const auto& theList : theLists) {
        auto* theCombo = Control<QComboBox>(theDialog, theList.mId);
        if (!theCombo) {
            Fail("a list of the dialog is missing");
            continue;
        }
        int theLongest = 0;
        for (int i = 1; i < theCombo->count(); ++i)
            if (theCombo->itemText(i).size() > theCombo->itemText(theLongest).size())
                theLongest = i;
        theCombo->showPopup();
        QWidget* thePopup = theCombo->view()->window();
        if (!QTest::qWaitForWindowExposed(thePopup)) {
            Fail("a list did not open");
            continue;
        }
        QTest::mouseClick(theCombo->view()->viewport(), Qt::LeftButton, {}, theCombo->view()->visualRect(theCombo->view()->model()->index(theLongest, 0)).center());
        QTest::qWait(100);
        theCombo->showPopup();
        (void)QTest::qWaitForWindowExposed(thePopup);
        SaveScreen(theDialog->frameGeometry().united(thePopup->frameGeometry()).adjusted(-4, -4, 4, 4),
                   QStringLiteral("single-stamp-list-%1.png").arg(QString::fromLatin1(theList.mName)));
        theCombo->hidePopup();
        QTest::qWait(100);
    }
    // The keyboard focus on the Grey radio button, reached by Tab.
    for (int i = 0; i < 40 && QApplication::focusWidget() != Control<QWidget>(theDialog, 10); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(20);
    }
    if (QApplication::focusWidget() != Control<QWidget>(theDialog, 10))
        Fail("Tab did not reach the Grey button");
    SaveScreen(theDialog->frameGeometry(), QStringLiteral("single-stamp-focus-grey.png"));
    QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
    QTest::qWait(300);

    // A tiny main window in the top left corner: the dialog still wholly on the screen.
    theWindow.setMinimumSize(0, 0);
    theWindow.setGeometry(QRect(theScreen.topLeft() + QPoint(0, 0), QSize(200, 150)));
    QTest::qWait(300);
    theDialog = OpenSingleStamp(theWindow);
    if (!theDialog)
        return Fail("no Stamp Parameters dialog over the small window"), 1;
    SaveScreen(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("single-stamp-tiny-main-window.png"));
    QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
    QTest::qWait(200);

    // The document is the caller's copy: it is closed unsaved with the window.
    theWindowHolder.reset();
    TGuiHost::Stop();
    return gFailures == 0 ? 0 : 1;
}
