/*
 * Drives the viewer from test and picture programs through mouse clicks, typed keys and triggered
 * menu actions, and reads back what it shows. Dialogs are found among the visible top-level
 * windows by an object name built from their template number, and their controls by id. Timers
 * answer password questions and message boxes, because those may run event loops of their own
 * while the calling code waits. The test base holds one window, a temporary folder per test
 * function and the alerts seen so far; StartViewer must come first, since it starts the host and
 * the timer that answers alerts.
 */
#include "tests/qt/qtviewerdriver.h"

#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tpageview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

namespace orvqt {

namespace {

// The Stamp Parameters dialog and the controls StampEveryPageFromDialog uses.
enum : int { kStampParameters = 2000, kParameterFile = 4000, kOk = 1, kCancel = 2, kText = 3, kAllPages = 25 };

}  // namespace

QString OnePagePdf() { return QStringLiteral(ORV_TEST_DATA_DIR "/one-page.pdf"); }

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray FileBytes(const QString& inPath)
{
    QFile theFile(inPath);
    return theFile.open(QIODevice::ReadOnly) ? theFile.readAll() : QByteArray();
}

// Runs pdftotext with the options ahead of the path; the final "-" sends the text to standard
// output. A failure comes back as marker text, so a comparison in a test fails and shows the
// reason.
QString PdfText(const QString& inPath, const QStringList& inOptions)
{
    QProcess theProcess;
    theProcess.start(QStringLiteral("pdftotext"), QStringList(inOptions) << inPath << QStringLiteral("-"));
    if (!theProcess.waitForFinished(30000) || theProcess.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(theProcess.readAllStandardError()));
    return QString::fromUtf8(theProcess.readAllStandardOutput());
}

// Template 2000 is looked up as "orvDialog2000". Hidden dialogs do not count, so a null result
// also tells callers that a dialog has closed.
QDialog* FindDialog(int inTemplate)
{
    for (QWidget* theWidget : QApplication::topLevelWidgets())
        if (theWidget->isVisible() && theWidget->objectName() == QStringLiteral("orvDialog%1").arg(inTemplate))
            return qobject_cast<QDialog*>(theWidget);
    return nullptr;
}

QDialog* WaitForDialog(int inTemplate)
{
    QDialog* theDialog = nullptr;
    if (!QTest::qWaitFor([&] { return (theDialog = FindDialog(inTemplate)) != nullptr; }, 5000))
        return nullptr;
    (void)QTest::qWaitForWindowExposed(theDialog);
    // Exposed means only that the window is on the screen; the pause lets pending layout and paint
    // events run.
    QTest::qWait(200);
    return theDialog;
}

// Answers -1 when the program may go on, otherwise its exit code: 2 for wrong arguments, 1 for a
// plug-in problem. The QApplication must exist already, and a caller that goes on must stop the
// host at its end.
int StartPictureProgram(int argc, char** argv, const char* inName, QString& outFolder)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.pdf OUT-FOLDER\n", inName);
        return 2;
    }
    if (QStyle* theStyle = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(theStyle);
    outFolder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outFolder);
    TGuiHost& theHost = TGuiHost::Start();
    if (!theHost.PlugInProblem().isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", inName, qPrintable(theHost.PlugInProblem()));
        return 1;
    }
    return -1;
}

// A failed QVERIFY returns from this helper only, so the calling test runs on unless it checks for
// the failure itself.
void ChooseComboEntry(QComboBox* inCombo, int inIndex)
{
    QVERIFY(inCombo);
    inCombo->showPopup();
    QAbstractItemView* theView = inCombo->view();
    QVERIFY(QTest::qWaitForWindowExposed(theView->window(), kEventWait));
    const QModelIndex theIndex = theView->model()->index(inIndex, 0);
    // An entry scrolled out of sight has its rectangle outside the viewport, and the click would
    // miss it.
    theView->scrollTo(theIndex);
    QTest::mouseClick(theView->viewport(), Qt::LeftButton, {}, theView->visualRect(theIndex).center());
    QTRY_VERIFY(!theView->window()->isVisible());
}

// The click gives the field the focus; then Ctrl+A and Delete empty it, so the new text does not
// join the old.
void ReplaceText(QWidget* inEdit, const QString& inText, int inDelay)
{
    QTest::mouseClick(inEdit, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(inEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(inEdit, Qt::Key_Delete);
    QTest::keyClicks(inEdit, inText, Qt::NoModifier, inDelay);
}

// Suits dialogs that return control at once. One that runs its own loop would hold trigger() until
// it closed; AnswerModalDialog is for those. Null can also mean that the dialog opened but did not
// become active in time.
QDialog* OpenHostDialog(TMainWindow& inWindow, const char* inItemName, int inTemplate)
{
    inWindow.UpdateHostMenus();
    QAction* theAction = inWindow.HostAction(QString::fromLatin1(inItemName));
    if (!theAction || !theAction->isEnabled())
        return nullptr;
    theAction->trigger();
    QDialog* theDialog = nullptr;
    if (!WaitFor([&] { return (theDialog = FindDialog(inTemplate)) != nullptr; }) ||
        !QTest::qWaitForWindowExposed(theDialog, kEventWait))
        return nullptr;
    // Typed keys go to the focused control of the active window, as on a desktop.
    theDialog->activateWindow();
    return QTest::qWaitForWindowActive(theDialog, kEventWait) ? theDialog : nullptr;
}

// Expects the Stamp Parameters dialog to be opened by the caller, and returns once the view has
// reloaded.
void StampEveryPageFromDialog(TMainWindow& inWindow, const QString& inText)
{
    QDialog* theDialog = nullptr;
    QTRY_VERIFY((theDialog = FindDialog(kStampParameters)) != nullptr);
    auto* theText = Control<QPlainTextEdit>(theDialog, kText);
    QVERIFY(theText);
    ReplaceText(theText, inText);
    QTest::mouseClick(Control<QRadioButton>(theDialog, kAllPages), Qt::LeftButton);
    // Read before OK is clicked; read later, the count could already include the reload being
    // waited for.
    const int theReloads = inWindow.ViewReloads();
    QTest::mouseClick(Control<QPushButton>(theDialog, kOk), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(kStampParameters));
    QTRY_VERIFY(inWindow.ViewReloads() > theReloads);
}

// inStart blocks inside the dialog's own loop, where this timer still fires. The click on OK ends
// that loop and lets inStart return. False means that no such dialog was seen before inStart
// returned.
bool AnswerModalDialog(int inTemplate, const std::function<void()>& inStart, const std::function<void(QDialog*)>& inLook)
{
    bool theSeen = false;
    QTimer theAnswer;
    QObject::connect(&theAnswer, &QTimer::timeout, [&] {
        QDialog* theDialog = FindDialog(inTemplate);
        if (!theDialog)
            return;
        // Stopped before inLook, which may run the event loop itself; another tick would then
        // handle the same dialog again.
        theAnswer.stop();
        theSeen = true;
        if (inLook)
            inLook(theDialog);
        QTest::mouseClick(Control<QPushButton>(theDialog, kOk), Qt::LeftButton);
    });
    theAnswer.start(50);
    inStart();
    theAnswer.stop();
    return theSeen;
}

QImage ShownPage(TMainWindow& inWindow)
{
    TPageView* theView = inWindow.PageView();
    QCoreApplication::processEvents();
    const QImage theImage = theView->viewport()->grab().toImage();
    // Before there is a current page the index can be negative, so it is raised to 0. Only the
    // part of the page inside the viewport is kept.
    const QRect thePage = theView->PageRect(std::max(0, theView->CurrentPage())).intersected(theView->viewport()->rect());
    return theImage.copy(thePage);
}

// Each tick answers at most one password dialog and uses up one answer. When the answers run out
// the dialog is cancelled, so a repeated question cannot leave the test hanging.
TPasswordAnswers::TPasswordAnswers(QStringList inAnswers) : mAnswers(std::move(inAnswers))
{
    connect(&mTimer, &QTimer::timeout, this, [this] {
        for (QWidget* theWidget : QApplication::topLevelWidgets()) {
            auto* theDialog = qobject_cast<QInputDialog*>(theWidget);
            if (!theDialog || !theDialog->isVisible() || theDialog->objectName() != QStringLiteral("orvPasswordDialog"))
                continue;
            auto* theField = theDialog->findChild<QLineEdit*>();
            ++mAsked;
            // One field that shows its text makes this false for good, whatever later dialogs do.
            mHidden = mHidden && theField && theField->echoMode() == QLineEdit::Password;
            mLabels << theDialog->labelText();
            const QString theAnswer = mAnswers.isEmpty() ? QStringLiteral("<cancel>") : mAnswers.takeFirst();
            if (theAnswer == QStringLiteral("<cancel>") || !theField) {
                theDialog->reject();
                return;
            }
            QTest::keyClicks(theField, theAnswer);
            // displayText is what the field draws, so a hidden password is recorded as mask
            // characters.
            mShown << theField->displayText();
            theDialog->accept();
            return;
        }
    });
    mTimer.start(30);
}

TViewerTestBase::TViewerTestBase(QList<QMessageBox::StandardButton> inDefaultAnswers)
    : mDefaultAnswers(std::move(inDefaultAnswers))
{
    connect(&mAlertWatch, &QTimer::timeout, this, [this] { AnswerMessageBoxes(); });
}

void TViewerTestBase::AnswerMessageBoxes()
{
    for (QWidget* theWidget : QApplication::topLevelWidgets()) {
        auto* theBox = qobject_cast<QMessageBox*>(theWidget);
        if (!theBox || !theBox->isVisible())
            continue;
        mAlerts << theBox->text();
        mAlertIcons << theBox->icon();
        mAlertButtons << theBox->buttons().size();
        // A prepared answer is used up only by a box that has that button. For another box it
        // stays first in line and the defaults apply.
        if (!mAnswers.isEmpty() && theBox->button(mAnswers.front())) {
            theBox->button(mAnswers.takeFirst())->click();
            continue;
        }
        // The defaults are tried in their given order; a box with none of them is rejected.
        QAbstractButton* theDefault = nullptr;
        for (QMessageBox::StandardButton theButton : mDefaultAnswers)
            if ((theDefault = theBox->button(theButton)) != nullptr)
                break;
        if (theDefault)
            theDefault->click();
        else
            theBox->reject();
    }
}

void TViewerTestBase::StartViewer(bool inWindow)
{
    const QString theProblem = TGuiHost::Start().PlugInProblem();
    QVERIFY2(theProblem.isEmpty(), qPrintable(theProblem));
    // Started before the window is made, so that a message box coming up meanwhile is answered.
    mAlertWatch.start(50);
    if (inWindow)
        NewWindow();
}

void TViewerTestBase::StopViewer()
{
    mAlertWatch.stop();
    mWindow.reset();
}

void TViewerTestBase::BeginFunction()
{
    mTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(mTemp->isValid());
    mAlerts.clear();
    mAlertIcons.clear();
    mAlertButtons.clear();
    mAnswers.clear();
}

// Dialogs are cancelled before their document closes, and the temporary folder goes last, since
// the document may lie in it.
void TViewerTestBase::EndFunction()
{
    for (int theTemplate : {kStampParameters, kParameterFile})
        if (QDialog* theDialog = FindDialog(theTemplate))
            if (auto* theCancel = Control<QPushButton>(theDialog, kCancel))
                theCancel->click();
    if (mWindow && mWindow->ActiveDoc()) {
        // Closing may ask about unsaved changes; the alert timer then clicks Discard, so it must
        // still be running here.
        mAnswers = {QMessageBox::Discard};
        QVERIFY(mWindow->CloseDocument());
    }
    mTemp.reset();
}

void TViewerTestBase::NewWindow()
{
    if (mWindow && mWindow->ActiveDoc()) {
        mAnswers = {QMessageBox::Discard};
        QVERIFY(mWindow->CloseDocument());
    }
    // The old window is destroyed first; the assignment alone would build the new one while the
    // old still existed.
    mWindow.reset();
    mWindow = std::make_unique<TMainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get(), kEventWait));
}

// Taking the texts empties the list, so a later call reports only newer alerts. The icons and
// button counts stay until BeginFunction.
QStringList TViewerTestBase::TakeAlerts()
{
    QStringList theAlerts;
    theAlerts.swap(mAlerts);
    return theAlerts;
}

void StopHost() { TGuiHost::Stop(); }

// Turns a first argument "corpus" or "rest" into test function names: "corpus -v2" becomes
// "CorpusA -v2" if CorpusA is the one matching slot. Other arguments pass unchanged.
QStringList TestArguments(int argc, char** argv, const QMetaObject& inTests)
{
    QStringList theArguments;
    for (int i = 0; i < argc; ++i)
        theArguments << QString::fromLocal8Bit(argv[i]);
    if (theArguments.size() < 2 || (theArguments[1] != QStringLiteral("corpus") && theArguments[1] != QStringLiteral("rest")))
        return theArguments;
    // The word is removed because QTest would take it for the name of a test function.
    const bool theCorpus = theArguments.takeAt(1) == QStringLiteral("corpus");
    QStringList theFunctions;
    // Starting at methodOffset leaves out inherited methods. As in QTest, only private slots count
    // as tests, without data, init and cleanup functions.
    for (int i = inTests.methodOffset(); i < inTests.methodCount(); ++i) {
        const QMetaMethod theMethod = inTests.method(i);
        const QString theName = QString::fromLatin1(theMethod.name());
        if (theMethod.access() != QMetaMethod::Private || theMethod.methodType() != QMetaMethod::Slot ||
            theName.endsWith(QStringLiteral("_data")) || theName.startsWith(QStringLiteral("init")) ||
            theName.startsWith(QStringLiteral("cleanup")))
            continue;
        if (theName.startsWith(QStringLiteral("Corpus")) == theCorpus)
            theFunctions << theName;
    }
    for (int i = 0; i < theFunctions.size(); ++i)
        theArguments.insert(1 + i, theFunctions[i]);
    return theArguments;
}

}  // namespace orvqt
