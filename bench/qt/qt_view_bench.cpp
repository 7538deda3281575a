// qt_view_bench IN.pdf [REPEATS [STAMPED-OUT.pdf]]: opens IN.pdf in the viewer's main window (under
// any Qt platform, offscreen by default) and prints how long it took until the
// first page was on the screen (with the thumbnails in view); then how long a redraw
// from the host's bytes takes and how many pages and thumbnails it rendered, and what
// the window's refresh after a command that changed nothing costs (a second later, when
// bytes written with an ID from the clock would differ). Last, it stamps every page through the Stamp
// Parameters dialog (typed and clicked) and prints how long the run took, how
// often the window could repaint during it, and what the redraw after it rendered.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvelle-gui/tpageview.h"
#include "apps/orvelle-gui/tthumbnailstrip.h"
#include "platform/qt/pqtbackend.h"

#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qt_view_bench IN.pdf [REPEATS [STAMPED-OUT.pdf]]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication theApp(argc, argv);
    const int theRepeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    TGuiHost::Start();
    auto theWindowHolder = std::make_unique<TMainWindow>();
    TMainWindow& theWindow = *theWindowHolder;
    theWindow.resize(900, 1000);
    theWindow.show();
    QApplication::processEvents();

    std::vector<double> theOpenTimes;
    std::vector<double> theRedrawTimes;
    std::vector<double> theUnchangedTimes;
    int theUnchangedReloads = 0;
    long theRendersPerRedraw = 0;
    long theThumbnailsPerOpen = 0;
    long theThumbnailsPerRedraw = 0;
    int thePages = 0;
    for (int i = 0; i < theRepeats; ++i) {
        QElapsedTimer theTimer;
        const long theThumbnailsBefore = theWindow.Thumbnails()->RenderCount();
        theTimer.start();
        if (!theWindow.OpenFile(QString::fromLocal8Bit(argv[1])))
            return 1;
        // Painting the window draws the first page: then it is on the screen.
        const QImage theShot = theWindow.grab().toImage();
        theOpenTimes.push_back(theTimer.nsecsElapsed() / 1e6);
        thePages = theWindow.PageView()->PageCount();
        theThumbnailsPerOpen = theWindow.Thumbnails()->RenderCount() - theThumbnailsBefore;
        (void)theShot;

        // A redraw as after a stamp: new bytes from the host, visible pages only.
        const long theRendersBefore = theWindow.PageView()->RenderCount();
        const long theThumbnailsBeforeRedraw = theWindow.Thumbnails()->RenderCount();
        theTimer.restart();
        theWindow.RefreshView(true);
        theWindow.grab();
        theRedrawTimes.push_back(theTimer.nsecsElapsed() / 1e6);
        theRendersPerRedraw = theWindow.PageView()->RenderCount() - theRendersBefore;
        theThumbnailsPerRedraw = theWindow.Thumbnails()->RenderCount() - theThumbnailsBeforeRedraw;

        // The refresh after a command that changed nothing.
        QTest::qWait(1100);
        const int theReloadsBefore = theWindow.ViewReloads();
        theTimer.restart();
        theWindow.RefreshView();
        theWindow.grab();
        theUnchangedTimes.push_back(theTimer.nsecsElapsed() / 1e6);
        theUnchangedReloads += theWindow.ViewReloads() - theReloadsBefore;
        theWindow.CloseDocument();
    }
    std::sort(theOpenTimes.begin(), theOpenTimes.end());
    std::sort(theRedrawTimes.begin(), theRedrawTimes.end());
    std::printf("document: %s, %d pages\n", argv[1], thePages);
    std::printf("open to first page shown: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs)\n",
                theOpenTimes[theOpenTimes.size() / 2], theOpenTimes.front(), theOpenTimes.back(), theRepeats);
    std::printf("redraw from the host's bytes: median %.1f ms, %ld pages rendered of %d\n",
                theRedrawTimes[theRedrawTimes.size() / 2], theRendersPerRedraw, thePages);
    std::printf("thumbnails rendered: %ld on opening, %ld on a redraw, of %d\n", theThumbnailsPerOpen, theThumbnailsPerRedraw,
                thePages);
    std::sort(theUnchangedTimes.begin(), theUnchangedTimes.end());
    std::printf("refresh after a command that changed nothing: median %.1f ms, %d reloads in %d runs\n",
                theUnchangedTimes[theUnchangedTimes.size() / 2], theUnchangedReloads, theRepeats);

    // A stamping run over every page, from the dialog.
    if (!theWindow.OpenFile(QString::fromLocal8Bit(argv[1])))
        return 1;
    theWindow.grab();
    QMenu* theMenu = theWindow.DocumentMenu();
    theMenu->popup(QPoint(10, 10));
    QAction* theSingle = theWindow.HostAction(QStringLiteral("KWEL:DoSingleStamp"));
    if (!theSingle || !theSingle->isEnabled())
        return std::fprintf(stderr, "qt_view_bench: Single Stamp is not available\n"), 1;
    QTest::mouseClick(theMenu, Qt::LeftButton, {}, theMenu->actionGeometry(theSingle).center());
    QDialog* theDialog = nullptr;
    for (int i = 0; i < 200 && !theDialog; ++i) {
        QTest::qWait(10);
        for (QWidget* theWidget : QApplication::topLevelWidgets())
            if (theWidget->isVisible() && theWidget->objectName() == QStringLiteral("orvDialog2000"))
                theDialog = qobject_cast<QDialog*>(theWidget);
    }
    if (!theDialog)
        return std::fprintf(stderr, "qt_view_bench: no Stamp Parameters dialog\n"), 1;
    auto* theText = theDialog->findChild<QPlainTextEdit*>(PQtBackend::ObjectNameForId(3));
    auto* theOk = theDialog->findChild<QPushButton*>(PQtBackend::ObjectNameForId(1));
    auto* theAll = theDialog->findChild<QWidget*>(PQtBackend::ObjectNameForId(25));
    if (!theText || !theOk || !theAll)
        return 1;
    QTest::mouseClick(theText, Qt::LeftButton);
    QTest::keyClick(theText, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(theText, QStringLiteral("Bench page %g of %G"));
    QTest::mouseClick(theAll, Qt::LeftButton);

    // A timer that the window's event loop runs: the gaps between its ticks show
    // how long the window could not repaint.
    QElapsedTimer theClock;
    std::vector<qint64> theTicks;
    QTimer theTicker;
    QObject::connect(&theTicker, &QTimer::timeout, [&] { theTicks.push_back(theClock.elapsed()); });
    theTicker.start(10);
    const int theReloads = theWindow.ViewReloads();
    const long theRenders = theWindow.PageView()->RenderCount();
    theClock.start();
    QTest::mouseClick(theOk, Qt::LeftButton);
    const qint64 theRunEnd = theClock.elapsed();
    for (int i = 0; i < 500 && theWindow.ViewReloads() == theReloads; ++i)
        QTest::qWait(10);
    theWindow.grab();
    const qint64 theShown = theClock.elapsed();
    theTicker.stop();
    qint64 theWorstGap = 0;
    qint64 thePrevious = 0;
    int theTicksInRun = 0;
    for (qint64 theTick : theTicks) {
        if (theTick > theRunEnd)
            break;
        theWorstGap = std::max(theWorstGap, theTick - thePrevious);
        thePrevious = theTick;
        ++theTicksInRun;
    }
    theWorstGap = std::max(theWorstGap, theRunEnd - thePrevious);
    std::printf("stamping every page from the dialog: %lld ms; the window's loop ran %d times meanwhile, longest pause %lld ms\n",
                static_cast<long long>(theRunEnd), theTicksInRun, static_cast<long long>(theWorstGap));
    std::printf("stamped pages on the screen %lld ms after OK; the redraw rendered %ld pages of %d\n",
                static_cast<long long>(theShown), theWindow.PageView()->RenderCount() - theRenders, thePages);

    if (argc > 3 && !theWindow.SaveAs(QString::fromLocal8Bit(argv[3])))
        return 1;

    theWindowHolder.reset();
    TGuiHost::Stop();
    return 0;
}
