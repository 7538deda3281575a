// orvelle-gui [IN.pdf]: the viewer with the plug-in loaded.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvversion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    QApplication theApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvelle"));
    QApplication::setApplicationVersion(QString::fromLatin1(kOrvelleVersion));
    // The desktop entry the package installs, so the desktop shows its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvelle-gui"));
    // QStyleFactory::create gives null for a style Qt does not have; the default style then stays.
    if (QStyle* theStyle = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(theStyle);

    QCommandLineParser theParser;
    theParser.setApplicationDescription(QStringLiteral("Views PDF documents and stamps them with the Orvelle plug-in."));
    theParser.addHelpOption();
    theParser.addVersionOption();
    theParser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("the PDF document to open"), QStringLiteral("[IN.pdf]"));
    // Help, version and unknown options end the process inside this call, so none of them starts
    // the host.
    theParser.process(theApp);
    // showHelp does not return either: two or more files end the process with status 2.
    if (theParser.positionalArguments().size() > 1)
        theParser.showHelp(2);

    TGuiHost::Start();
    int theStatus = 0;
    {
        // The block destroys the window before Stop runs, because its destructor still closes the
        // document and empties the sinks through the host.
        TMainWindow theWindow;
        theWindow.show();
        if (!theParser.positionalArguments().isEmpty())
            theWindow.OpenFile(theParser.positionalArguments().front());
        theStatus = theApp.exec();
    }
    TGuiHost::Stop();
    return theStatus;
}
