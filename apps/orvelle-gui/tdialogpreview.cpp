#include "apps/orvelle-gui/tdialogpreview.h"

#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvelle-gui/tpageview.h"
#include "host/hostapp.h"
#include "host/hostbytes.h"
#include "host/hostscratch.h"
#include "host/hoststampreport.h"
#include "platform/ppreview.h"
#include "platform/qt/pqtbackend.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <exception>
#include <string>

namespace {

// Dialog units of the button and the room around it, as the templates' buttons.
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kMargin = 7;

QString ErrorText(ASErrorCode inCode) { return QString::fromStdString(HostErrorText(inCode)); }

QString PageWord(int32_t inPage) { return QCoreApplication::translate("TDialogPreview", "Page %1").arg(inPage + 1); }

// What the list under the page says: every finding, with the page it concerns;
// then each stamp on the page in view (its text as expanded there and its font).
QStringList FindingLines(const THostStampReport& inReport, int inCurrentPage)
{
    QStringList theLines;
    for (const THostFinding& theFinding : inReport.mFindings) {
        QString theLine = QString::fromStdString(theFinding.mText);
        if (theFinding.mPage >= 0)
            theLine = PageWord(theFinding.mPage) + QStringLiteral(": ") + theLine;
        if (theFinding.mFails)
            theLine = QCoreApplication::translate("TDialogPreview", "Stamping would fail: %1").arg(theLine);
        if (!theLines.contains(theLine))
            theLines << theLine;
    }
    if (theLines.isEmpty())
        theLines << QCoreApplication::translate("TDialogPreview", "No findings: the stamps go on as shown.");
    for (const THostStampRecord& theRecord : inReport.mStamps) {
        if (theRecord.mPage != inCurrentPage || !theRecord.mHasBox)
            continue;
        const QString theWhat = theRecord.mImage ? QCoreApplication::translate("TDialogPreview", "an image")
                                                 : QStringLiteral("\u201C%1\u201D").arg(QString::fromStdString(theRecord.mText));
        QString theLine = QCoreApplication::translate("TDialogPreview", "%1: %2").arg(PageWord(theRecord.mPage), theWhat);
        if (!theRecord.mImage)
            theLine += QCoreApplication::translate("TDialogPreview", " in %1 (%2)")
                           .arg(QString::fromStdString(theRecord.mFontName), QString::fromLatin1(HostStampFontName(theRecord.mFont)));
        theLine += QCoreApplication::translate("TDialogPreview", ", %1 %2 x %3 pt")
                       .arg(theRecord.mUnderlay ? QCoreApplication::translate("TDialogPreview", "under the page,")
                                                : QCoreApplication::translate("TDialogPreview", "over the page,"))
                       .arg(qRound(theRecord.mBox.Width()))
                       .arg(qRound(theRecord.mBox.Height()));
        theLines << theLine;
    }
    return theLines;
}

}  // namespace

TDialogPreview::TDialogPreview(TMainWindow* inWindow) : QObject(inWindow), mWindow(inWindow)
{
    mDock = new QDockWidget(tr("Preview"), inWindow);
    mDock->setObjectName(QStringLiteral("orvPreviewFindings"));
    mDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    mList = new QListWidget(mDock);
    mList->setObjectName(QStringLiteral("orvPreviewList"));
    // A few lines: the page stays the larger part of the window.
    mList->setMaximumHeight(mList->fontMetrics().lineSpacing() * 7);
    mDock->setWidget(mList);
    inWindow->addDockWidget(Qt::BottomDockWidgetArea, mDock);
    mDock->hide();
    TGuiHost::Start().Backend().SetFirstShowHook([this](PWindow inDialog, QDialog* inWidget) { AddButton(inDialog, inWidget); });
}

TDialogPreview::~TDialogPreview()
{
    if (TGuiHost* theHost = TGuiHost::Instance())
        theHost->Backend().SetFirstShowHook({});
}

void TDialogPreview::AddButton(PWindow inDialog, QDialog* inWidget)
{
    // A dialog is shown while its object is still being made: it is asked whether
    // it has a preview once the command that opened it has returned.
    QTimer::singleShot(0, inWidget, [this, inDialog, inWidget] {
        const PDialogTemplate* theTemplate = PIsWindow(inDialog) ? PGetDialogTemplate(inDialog) : nullptr;
        if (theTemplate == nullptr || PSendMessage(inDialog, kPMPreview, 0, 0) == 0)
            return;
        // A row of its own below the template's controls, at the right, so that no
        // control of the dialog moves.
        const PQtDialogUnits theUnits = PQtTemplateUnits(theTemplate->mFontName, theTemplate->mFontSize, inWidget->font());
        auto* theButton = new QPushButton(tr("Previe&w"), inWidget);
        theButton->setObjectName(QStringLiteral("orvPreview"));
        theButton->setToolTip(tr("Shows the current page as this stamp would leave it; the document changes only with OK"));
        theButton->setFocusPolicy(Qt::NoFocus);
        theButton->setAutoDefault(false);
        theButton->setGeometry(theUnits.X(theTemplate->mWidth - kMargin - kButtonWidth), theUnits.Y(theTemplate->mHeight),
                               theUnits.X(kButtonWidth), theUnits.Y(kButtonHeight));
        const int theExtra = theUnits.Y(theTemplate->mHeight + kButtonHeight + kMargin) - inWidget->height();
        inWidget->setFixedSize(inWidget->width(), inWidget->height() + theExtra);
        inWidget->move(inWidget->x(), inWidget->y() - theExtra / 2);  // still centred on its parent
        PQtBackend::KeepOnScreen(inWidget);
        theButton->show();
        connect(theButton, &QPushButton::clicked, this, [this, inDialog] { Run(inDialog); });
        // The dialog's end shows the document again, whichever button ended it.
        connect(inWidget, &QObject::destroyed, this, [this] { End(); });
    });
}

bool TDialogPreview::Run(PWindow inDialog)
{
    AVDoc theView = mWindow->ActiveDoc();
    if (theView == nullptr || !PIsWindow(inDialog) || PSendMessage(inDialog, kPMPreview, 0, 0) == 0) {
        mWindow->statusBar()->showMessage(tr("There is nothing to preview: no document is open"));
        return false;
    }
    TGuiHost& theHost = TGuiHost::Start();
    QStringList theLines;
    std::string theBytes;
    PDDoc theCopy = nullptr;
    // What the run would tell the user in an alert is listed instead.
    const THostAlertSink theAlerts = HostGetAlertSink();
    HostSetAlertSink([&theLines](ASInt32, const char* inMessage) -> ASInt32 {
        theLines << QString::fromUtf8(inMessage ? inMessage : "");
        return 1;
    });
    QStringList theFindings;
    try {
        theCopy = HostMakeScratchCopy(theHost.View()->AVDocGetPDDoc(theView));
        // The same report a dry run makes: the page text an overlay would hide is
        // read from the file the document came from.
        THostReportInput theInput;
        theInput.mPath = HostDocumentPath(theView);
        HostBeginStampReport(theCopy, theInput);
        bool theDone = false;
        try {
            theDone = PSendMessage(inDialog, kPMPreview, 0, reinterpret_cast<intptr_t>(theCopy)) != 0;
        } catch (...) {
            (void)HostEndStampReport(theCopy);
            throw;
        }
        const THostStampReport theReport = HostEndStampReport(theCopy);
        if (theDone) {
            theBytes = HostDocumentBytes(theCopy);
            theFindings = FindingLines(theReport, mWindow->PageView()->CurrentPage());
        }
    } catch (const ASException& inError) {
        theLines << tr("The preview failed: %1").arg(ErrorText(inError.GetCode()));
    } catch (const std::exception& inError) {
        theLines << tr("The preview failed: %1").arg(QString::fromLocal8Bit(inError.what()));
    }
    HostSetAlertSink(theAlerts);
    if (theCopy != nullptr) {
        try {
            HostCloseScratchCopy(theCopy);
        } catch (const ASException&) {
        }
    }
    if (theBytes.empty()) {
        ShowFindings(theLines);
        return false;
    }
    QString theProblem;
    if (!mWindow->PageView()->SetDocument(QByteArray(theBytes.data(), static_cast<qsizetype>(theBytes.size())), true, &theProblem)) {
        theLines << tr("The preview cannot be shown: %1").arg(theProblem);
        ShowFindings(theLines);
        mShowing = false;
        mWindow->HoldView(false);
        mWindow->RefreshView(true);
        return false;
    }
    mShowing = true;
    // The window's own refreshes (the end of the run's progress) leave the preview.
    mWindow->HoldView(true);
    // The findings first; then what the run would say in its alerts, when the
    // findings do not say it already.
    QStringList theShown = theFindings;
    for (const QString& theLine : theLines)
        if (!theShown.contains(theLine))
            theShown << theLine;
    theLines = theShown;
    if (theLines.isEmpty())
        theLines << tr("Nothing to report: the stamp goes on as shown.");
    ShowFindings(theLines);
    mWindow->statusBar()->showMessage(tr("Preview: the document itself is changed only with OK"));
    return true;
}

void TDialogPreview::ShowFindings(const QStringList& inLines)
{
    mList->clear();
    mList->addItems(inLines);
    mDock->show();
}

QStringList TDialogPreview::Findings() const
{
    QStringList theLines;
    for (int i = 0; i < mList->count(); ++i)
        theLines << mList->item(i)->text();
    return theLines;
}

void TDialogPreview::End()
{
    mDock->hide();
    mList->clear();
    if (!mShowing)
        return;
    mShowing = false;
    mWindow->HoldView(false);
    mWindow->statusBar()->clearMessage();
    // The document as it is now: stamped by OK, or as it was.
    mWindow->RefreshView(true);
}
