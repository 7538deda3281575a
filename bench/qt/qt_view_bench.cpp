// qt_view_bench IN.pdf [REPEATS]: opens IN.pdf in the viewer's main window (under
// any Qt platform, offscreen by default) and prints how long it took until the
// first page was on the screen; then how long a redraw from the host's bytes takes
// and how many pages it rendered.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvelle-gui/tpageview.h"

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
        std::fprintf(stderr, "usage: qt_view_bench IN.pdf [REPEATS]\n");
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
    long theRendersPerRedraw = 0;
    int thePages = 0;
    for (int i = 0; i < theRepeats; ++i) {
        QElapsedTimer theTimer;
        theTimer.start();
        if (!theWindow.OpenFile(QString::fromLocal8Bit(argv[1])))
            return 1;
        // Painting the window draws the first page: then it is on the screen.
        const QImage theShot = theWindow.grab().toImage();
        theOpenTimes.push_back(theTimer.nsecsElapsed() / 1e6);
        thePages = theWindow.PageView()->PageCount();
        (void)theShot;

        // A redraw as after a stamp: new bytes from the host, visible pages only.
        const long theRendersBefore = theWindow.PageView()->RenderCount();
        theTimer.restart();
        theWindow.RefreshView(true);
        theWindow.grab();
        theRedrawTimes.push_back(theTimer.nsecsElapsed() / 1e6);
        theRendersPerRedraw = theWindow.PageView()->RenderCount() - theRendersBefore;
        theWindow.CloseDocument();
    }
    std::sort(theOpenTimes.begin(), theOpenTimes.end());
    std::sort(theRedrawTimes.begin(), theRedrawTimes.end());
    std::printf("document: %s, %d pages\n", argv[1], thePages);
    std::printf("open to first page shown: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs)\n",
                theOpenTimes[theOpenTimes.size() / 2], theOpenTimes.front(), theOpenTimes.back(), theRepeats);
    std::printf("redraw from the host's bytes: median %.1f ms, %ld pages rendered of %d\n",
                theRedrawTimes[theRedrawTimes.size() / 2], theRendersPerRedraw, thePages);
    theWindowHolder.reset();
    TGuiHost::Stop();
    return 0;
}
