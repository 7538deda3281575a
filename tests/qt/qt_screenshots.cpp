// qt_screenshots IN.pdf OUT-FOLDER: drives the viewer as a user would and writes
// pictures of it: the main window with a stamped page, the main window with its
// toolbar and thumbnails, the Stamp Parameters dialog, the Parameter File dialog
// and the About box. Run under a display (Xvfb
// in scripts/screenshots); answers 1 when a step did not come about.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvelle-gui/tpageview.h"
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qtviewerdriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using orvqt::Control;
using orvqt::WaitForDialog;
using orvqt::FindDialog;

namespace {

QString gOut;
int gFailures = 0;

void Fail(const char* inWhat)
{
    std::fprintf(stderr, "qt_screenshots: %s\n", inWhat);
    ++gFailures;
}

bool ClickMenuItem(QMenu* inMenu, QAction* inAction)
{
    if (!inAction)
        return false;
    inMenu->popup(QPoint(40, 40));
    (void)QTest::qWaitForWindowExposed(inMenu);
    QTest::mouseClick(inMenu, Qt::LeftButton, {}, inMenu->actionGeometry(inAction).center());
    return true;
}

void Type(QWidget* inEdit, const QString& inText)
{
    if (inEdit)
        orvqt::ReplaceText(inEdit, inText);
}

void Save(QWidget* inWidget, const char* inName)
{
    QTest::qWait(100);
    const QString thePath = QDir(gOut).filePath(QString::fromLatin1(inName));
    if (!inWidget->grab().save(thePath))
        Fail("a picture could not be written");
    else
        std::printf("%s\n", qPrintable(thePath));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication theApp(argc, argv);
    if (const int theExit = orvqt::StartPictureProgram(argc, argv, "qt_screenshots", gOut); theExit >= 0)
        return theExit;
    auto theWindowHolder = std::make_unique<TMainWindow>();
    TMainWindow& theWindow = *theWindowHolder;
    theWindow.resize(820, 900);
    theWindow.show();
    theWindow.activateWindow();
    (void)QTest::qWaitForWindowExposed(&theWindow);
    if (!theWindow.OpenFile(QString::fromLocal8Bit(argv[1])))
        return 1;

    // The Stamp Parameters dialog, filled in.
    ClickMenuItem(theWindow.DocumentMenu(), theWindow.HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    QDialog* theStamp = WaitForDialog(2000);
    if (!theStamp)
        return Fail("no Stamp Parameters dialog"), 1;
    auto* theText = Control<QPlainTextEdit>(theStamp, 3);
    Type(theText, QStringLiteral("CONFIDENTIAL"));
    QTest::keyClick(theText, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(theText, QStringLiteral("Page %g of %G"));
    Save(theStamp, "stamp-parameters.png");
    QTest::mouseClick(Control<QPushButton>(theStamp, 1), Qt::LeftButton);
    QTest::qWait(300);
    if (FindDialog(2000))
        Fail("the Stamp Parameters dialog stayed open");

    // The main window with the stamped page.
    theWindow.PageView()->FitWidth();
    QTest::qWait(300);
    Save(&theWindow, "main-window-stamped.png");

    // The toolbar and the thumbnails, the strip following the second page.
    theWindow.resize(1100, 860);
    QTest::qWait(200);
    theWindow.PageView()->FitWidth();
    theWindow.PageView()->GoToPage(1);
    QTest::qWait(300);
    Save(&theWindow, "main-window-toolbar-thumbnails.png");

    // The Parameter File dialog with one item added.
    ClickMenuItem(theWindow.DocumentMenu(), theWindow.HostAction(QStringLiteral("KWEL:DoNewStampFile")));
    QDialog* theFile = WaitForDialog(4000);
    if (!theFile)
        return Fail("no Parameter File dialog"), 1;
    Type(Control<QLineEdit>(theFile, 57), QStringLiteral("Bates"));
    Type(Control<QPlainTextEdit>(theFile, 3), QStringLiteral("ACME %J"));
    QTest::mouseClick(Control<QPushButton>(theFile, 42), Qt::LeftButton);
    Type(Control<QLineEdit>(theFile, 57), QStringLiteral("Draft"));
    Type(Control<QPlainTextEdit>(theFile, 3), QStringLiteral("DRAFT"));
    QTest::mouseClick(Control<QPushButton>(theFile, 42), Qt::LeftButton);
    QTest::qWait(200);
    Save(theFile, "parameter-file.png");
    QTest::mouseClick(Control<QPushButton>(theFile, 2), Qt::LeftButton);
    QTest::qWait(200);

    // The About box runs its own loop: pictured and closed from a timer inside it.
    const bool theAboutSeen = orvqt::AnswerModalDialog(
        3000, [&] { ClickMenuItem(theWindow.AboutPlugInsMenu(), theWindow.HostAction(QStringLiteral("KWEL:DoAboutOrvelle"))); },
        [](QDialog* inBox) {
            QTest::qWait(200);
            Save(inBox, "about-box.png");
        });
    if (!theAboutSeen)
        Fail("no About box");

    // The document is the caller's copy: it is closed unsaved with the window.
    theWindowHolder.reset();
    TGuiHost::Stop();
    return gFailures == 0 ? 0 : 1;
}
