// The viewer with the plug-in loaded, driven as a user drives it: menus opened and
// clicked, text typed into the dialogs' widgets, buttons clicked; results checked
// in the saved files with pdftotext.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvelle-gui/tpageview.h"
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qttesthome.h"
#include "tests/qt/qtviewerdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace orvqt;

namespace {

// The corpus: $ORVELLE_CORPUS, else ../shared/corpus beside the checkout. The
// functions named Corpus... need it and are skipped, naming both places, without it.
QString DefaultCorpusDir() { return QDir::cleanPath(QStringLiteral(ORV_SOURCE_DIR "/../shared/corpus")); }
QString CorpusDir()
{
    const QString theVariable = qEnvironmentVariable("ORVELLE_CORPUS");
    return theVariable.isEmpty() ? DefaultCorpusDir() : theVariable;
}
QString NoCorpusNote()
{
    const QString theVariable = qEnvironmentVariable("ORVELLE_CORPUS");
    if (!theVariable.isEmpty())
        return QStringLiteral("no corpus: ORVELLE_CORPUS=%1 has no pdf folder (unset, it would be %2)").arg(theVariable, DefaultCorpusDir());
    return QStringLiteral("no corpus: ORVELLE_CORPUS is not set and %1 does not exist").arg(DefaultCorpusDir());
}
#define ORV_QSKIP_WITHOUT_CORPUS()                                                     \
    do {                                                                               \
        if (!QDir(CorpusDir() + QStringLiteral("/pdf")).exists()) QSKIP(qPrintable(NoCorpusNote())); \
    } while (false)

QString Corpus(const char* inName) { return CorpusDir() + QStringLiteral("/pdf/") + QString::fromLatin1(inName); }

// Lets the window finish what opening a document started (the first refresh and the
// drawing of the pages in view), so that counts taken next see only what follows.
void Settle(QWidget& ioWindow)
{
    QCoreApplication::processEvents();
    ioWindow.grab();
    QCoreApplication::processEvents();
}

// pdftotext keeping each line's words in their places, as a reader sees them.
const QStringList kLayout{QStringLiteral("-layout")};

bool QpdfCheck(const QString& inPath)
{
    QProcess theProcess;
    theProcess.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), inPath});
    return theProcess.waitForFinished(30000) && (theProcess.exitCode() == 0 || theProcess.exitCode() == 3);
}

// Opens a menu as a click on the menu bar does, and clicks one of its items.
void ClickMenuItem(QMenu* inMenu, QAction* inAction)
{
    inMenu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(inMenu, orvqt::kEventWait));
    QVERIFY(inMenu->actions().contains(inAction));
    QTest::mouseClick(inMenu, Qt::LeftButton, {}, inMenu->actionGeometry(inAction).center());
}

// The state of a host item as the menu shows it when it opens.
bool IsEnabledWhenMenuOpens(TMainWindow& inWindow, QMenu* inMenu, const char* inItemName)
{
    inMenu->popup(QPoint(10, 10));
    QAction* theAction = inWindow.HostAction(QString::fromLatin1(inItemName));
    const bool theEnabled = theAction && theAction->isEnabled();
    inMenu->hide();
    return theEnabled;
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
    const QStringList& Filters() const { return mFilters; }

private:
    void Try()
    {
        for (QWidget* theWidget : QApplication::topLevelWidgets()) {
            auto* theChooser = qobject_cast<QFileDialog*>(theWidget);
            if (!theChooser || !theChooser->isVisible())
                continue;
            mSeen = true;
            mFilters = theChooser->nameFilters();
            // Twenty tries and the tests' long bound: a loaded machine (the sanitizer
            // build beside other runs) can take longer than twenty ticks.
            if (!mClock.isValid())
                mClock.start();
            if (++mTries > 20 && mClock.elapsed() > orvqt::kEventWait) {
                mTimer.stop();
                theChooser->reject();
                return;
            }
            auto* theName = theChooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* theButtons = theChooser->findChild<QDialogButtonBox*>();
            if (!theName || !theButtons)
                return;
            // Put in whole: typed key by key, the name completer's list can open over
            // the field midway on a loaded machine and take the rest of the keys.
            theName->setText(mPath);
            if (QWidget* thePopup = QApplication::activePopupWidget())
                thePopup->close();
            QPushButton* theAccept = theButtons->button(QDialogButtonBox::Save);
            if (!theAccept)
                theAccept = theButtons->button(QDialogButtonBox::Open);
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
    QElapsedTimer mClock;
    QStringList mFilters;
};

}  // namespace

class TQtViewerTest : public orvqt::TViewerTestBase {
    Q_OBJECT

public:
    TQtViewerTest() : TViewerTestBase({QMessageBox::Ok}) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void DialogUnitsRoundHalfAwayFromZero_data();
    void DialogUnitsRoundHalfAwayFromZero();
    void CorpusOpensAndShowsPages();
    void RefusesWhatIsNoPdf();
    void CorpusOpensEveryDocumentOrSaysWhy();
    void AlertsAreMessageBoxesWithOneOk_data();
    void AlertsAreMessageBoxesWithOneOk();
    void CorpusSingleStampThroughTheWidgets();
    void UndoEnabledThenDisabled();
    void GreyLevelEditAndScrollBarFollowEachOther();
    void ColorChooserShowsAndKeepsTheCustomColors();
    void SaveRevertAndCloseKeepWhatTheUserChose();
    void SaveAppendsAndSaveAsWritesInFull();
    void AnOpenDocumentHoldsTheLockOfInPlaceRuns();
    void ASignedDocumentIsChangedOnlyWhenTheUserSaysSo();
    void CorpusStampUsingFileChosenInTheFileChooser();
    void ParameterFileAddsAnItemAndSaves();
    void AboutBoxClosedByItsOkButton();
    void CorpusStampingDisabledWhenChangesAreForbidden();
    void CorpusUserPasswordIsAskedFor();
    void DialogTextsFitTheirControls();
    void GuiCommandStartsTheViewer();
    void GuiCommandRefusesBadArguments_data();
    void GuiCommandRefusesBadArguments();

private:
    // Runs Single Stamp on the active document with inText on every page.
    void StampEveryPage(const QString& inText);

    // A password question is cancelled unless a function gave an answer.
    std::unique_ptr<orvqt::TPasswordAnswers> mPasswords;
};

void TQtViewerTest::initTestCase()
{
    StartViewer();
    mPasswords = std::make_unique<orvqt::TPasswordAnswers>();
}

void TQtViewerTest::init() { BeginFunction(); }

void TQtViewerTest::cleanup() { EndFunction(); }

void TQtViewerTest::cleanupTestCase()
{
    mPasswords.reset();
    StopViewer();
}

void TQtViewerTest::DialogUnitsRoundHalfAwayFromZero_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 8 << 6 << 4 << 12;
    QTest::newRow("half up") << 5 << 3 << 2 << 8;
    QTest::newRow("half negative") << -5 << 3 << 2 << -8;
    QTest::newRow("below half") << 7 << 1 << 4 << 2;
    QTest::newRow("negative denominator") << 5 << 3 << -2 << -8;
    QTest::newRow("font pixels at 96 dpi") << 8 << 96 << 72 << 11;
}

void TQtViewerTest::DialogUnitsRoundHalfAwayFromZero()
{
    QFETCH(int, value);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(PQtMulDiv(value, numerator, denominator), expected);
}

void TQtViewerTest::CorpusOpensAndShowsPages()
{
    ORV_QSKIP_WITHOUT_CORPUS();
    QVERIFY(mWindow->OpenFile(Corpus("pagelabels-11p-apex.pdf")));
    TPageView* theView = mWindow->PageView();
    QCOMPARE(theView->PageCount(), 11);
    const long theBefore = theView->RenderCount();
    mWindow->grab();
    QVERIFY(theView->RenderCount() > theBefore);
    // Going to the last page shows it; a page far away is not rendered for that.
    theView->GoToPage(10);
    QCOMPARE(theView->CurrentPage(), 10);
    QVERIFY(theView->PageRect(10).intersects(theView->viewport()->rect()));
    QVERIFY(!theView->PageRect(0).intersects(theView->viewport()->rect()));
    auto* thePageNumber = mWindow->findChild<QSpinBox*>(QStringLiteral("orvPageNumber"));
    QVERIFY(thePageNumber);
    QCOMPARE(thePageNumber->value(), 11);
    // Zooming keeps the page in view.
    theView->SetZoom(2.0);
    QCOMPARE(theView->CurrentPage(), 10);
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::RefusesWhatIsNoPdf()
{
    const QString thePath = mTemp->filePath(QStringLiteral("not-a.pdf"));
    QFile theFile(thePath);
    QVERIFY(theFile.open(QIODevice::WriteOnly));
    theFile.write("this is plain text, not a document\n");
    theFile.close();
    QVERIFY(!mWindow->OpenFile(thePath));
    QVERIFY(!mWindow->ActiveDoc());
    const QStringList theAlerts = TakeAlerts();
    QCOMPARE(theAlerts.size(), 1);
    QVERIFY2(theAlerts.front().contains(QStringLiteral("not-a.pdf")), qPrintable(theAlerts.front()));
}

void TQtViewerTest::CorpusOpensEveryDocumentOrSaysWhy()
{
    ORV_QSKIP_WITHOUT_CORPUS();
    const QStringList theFiles = QDir(CorpusDir() + QStringLiteral("/pdf")).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    QVERIFY(theFiles.size() > 20);
    int theOpened = 0;
    for (const QString& theName : theFiles) {
        const QString thePath = CorpusDir() + QStringLiteral("/pdf/") + theName;
        const int thePasswordQuestions = mPasswords->Asked();
        if (!mWindow->OpenFile(thePath)) {
            // Asked for its password, and the question cancelled: nothing more to say.
            if (mPasswords->Asked() > thePasswordQuestions) {
                QVERIFY2(TakeAlerts().isEmpty(), qPrintable(theName));
                QVERIFY(!mWindow->ActiveDoc());
                continue;
            }
            // Refused with one message that names the file.
            const QStringList theAlerts = TakeAlerts();
            QVERIFY2(theAlerts.size() == 1 && theAlerts.front().contains(theName), qPrintable(theName + QStringLiteral(": ") + theAlerts.join(QLatin1Char('|'))));
            QVERIFY(!mWindow->ActiveDoc());
            continue;
        }
        ++theOpened;
        TGuiHost& theHost = TGuiHost::Start();
        const int theHostPages = theHost.Model()->PDDocGetNumPages(theHost.View()->AVDocGetPDDoc(mWindow->ActiveDoc()));
        QVERIFY2(mWindow->PageView()->PageCount() == theHostPages, qPrintable(theName));
        const long theBefore = mWindow->PageView()->RenderCount();
        mWindow->grab();
        QVERIFY2(mWindow->PageView()->RenderCount() > theBefore, qPrintable(theName));
        QVERIFY2(TakeAlerts().isEmpty(), qPrintable(theName));
        QVERIFY(mWindow->CloseDocument());
    }
    QVERIFY(theOpened >= theFiles.size() - 3);
}

void TQtViewerTest::AlertsAreMessageBoxesWithOneOk_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("expected");
    QTest::newRow("error") << 1 << int(QMessageBox::Critical);
    QTest::newRow("notice") << 3 << int(QMessageBox::Information);
}

void TQtViewerTest::AlertsAreMessageBoxesWithOneOk()
{
    QFETCH(int, icon);
    QFETCH(int, expected);
    // As the plug-in calls it: one button "OK", no others, no beep.
    const ASInt32 theAnswer = TGuiHost::Start().View()->AVAlert(icon, "Something to say.", "OK", nullptr, nullptr, false);
    QCOMPARE(theAnswer, 1);
    QCOMPARE(TakeAlerts(), QStringList{QStringLiteral("Something to say.")});
    QCOMPARE(mAlertIcons, QList<QMessageBox::Icon>{QMessageBox::Icon(expected)});
    QCOMPARE(mAlertButtons, QList<qsizetype>{1});
}

void TQtViewerTest::CorpusSingleStampThroughTheWidgets()
{
    ORV_QSKIP_WITHOUT_CORPUS();
    QVERIFY(mWindow->OpenFile(Corpus("pagelabels-11p-apex.pdf")));
    Settle(*mWindow);
    QVERIFY(IsEnabledWhenMenuOpens(*mWindow, mWindow->DocumentMenu(), "KWEL:DoSingleStamp"));
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    QDialog* theDialog = nullptr;
    QTRY_VERIFY((theDialog = FindDialog(2000)) != nullptr);
    QCOMPARE(theDialog->windowTitle(), QStringLiteral("Stamp Parameters"));

    auto* theText = Control<QPlainTextEdit>(theDialog, 3);
    auto* theOk = Control<QPushButton>(theDialog, 1);
    QVERIFY(theText && theOk);
    // OK follows the text: disabled when empty, enabled by typing.
    ReplaceText(theText, QString());
    QTRY_VERIFY(!theOk->isEnabled());
    QTest::keyClicks(theText, QStringLiteral("Qt stamp on page "));
    QVERIFY(theOk->isEnabled());
    // The code goes in at the caret: after the typed text.
    auto* theCodes = Control<QComboBox>(theDialog, 4);
    QVERIFY(theCodes);
    QCOMPARE(theCodes->itemText(0), QStringLiteral("Page Number"));
    ChooseComboEntry(theCodes, 0);
    QTest::mouseClick(Control<QPushButton>(theDialog, 5), Qt::LeftButton);
    QCOMPARE(theText->toPlainText(), QStringLiteral("Qt stamp on page %g"));
    // Every page.
    QTest::mouseClick(Control<QRadioButton>(theDialog, 25), Qt::LeftButton);
    QVERIFY(Control<QRadioButton>(theDialog, 25)->isChecked());
    QVERIFY(!Control<QRadioButton>(theDialog, 26)->isChecked());

    // The run shows its progress in the status bar, under the wait cursor.
    auto* theProgress = mWindow->findChild<QProgressBar*>(QStringLiteral("orvProgress"));
    QVERIFY(theProgress);
    int theLastStep = -1;
    int theSteps = 0;
    bool theWaitCursor = true;
    connect(theProgress, &QProgressBar::valueChanged, this, [&](int inValue) {
        theLastStep = inValue;
        ++theSteps;
        const QCursor* theCursor = QApplication::overrideCursor();
        theWaitCursor = theWaitCursor && theCursor && theCursor->shape() == Qt::WaitCursor;
    });
    const int theReloads = mWindow->ViewReloads();
    const long theRendersBefore = mWindow->PageView()->RenderCount();
    QTest::mouseClick(theOk, Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(2000));
    disconnect(theProgress, &QProgressBar::valueChanged, this, nullptr);
    QVERIFY(theSteps >= 2);
    QCOMPARE(theLastStep, theProgress->maximum());
    QVERIFY(theWaitCursor);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!theProgress->isVisible());
    // The stamped pages are on the screen without asking.
    QTRY_VERIFY(mWindow->ViewReloads() > theReloads);
    QVERIFY(mWindow->IsDocumentChanged());
    QVERIFY(mWindow->windowTitle().contains(QLatin1Char('*')));
    // Drawing the stamped document renders the pages in view, not all eleven.
    mWindow->grab();
    int theVisible = 0;
    for (int i = 0; i < mWindow->PageView()->PageCount(); ++i)
        if (mWindow->PageView()->PageRect(i).intersects(mWindow->PageView()->viewport()->rect()))
            ++theVisible;
    const long theRendered = mWindow->PageView()->RenderCount() - theRendersBefore;
    QVERIFY(theVisible >= 1 && theVisible < 11);
    QVERIFY2(theRendered >= 1 && theRendered <= theVisible, qPrintable(QString::number(theRendered)));

    const QString theOut = mTemp->filePath(QStringLiteral("stamped.pdf"));
    QVERIFY(mWindow->SaveAs(theOut));
    QVERIFY(!mWindow->IsDocumentChanged());
    QVERIFY(QpdfCheck(theOut));
    const QString theStamped = PdfText(theOut, kLayout);
    QVERIFY2(theStamped.contains(QStringLiteral("Qt stamp on page 1")), qPrintable(theStamped.left(400)));
    QVERIFY2(theStamped.contains(QStringLiteral("Qt stamp on page 11")), qPrintable(theStamped.right(400)));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::UndoEnabledThenDisabled()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    QVERIFY(!IsEnabledWhenMenuOpens(*mWindow, mWindow->DocumentMenu(), "KWEL:DoUndoStamp"));
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    QDialog* theDialog = nullptr;
    QTRY_VERIFY((theDialog = FindDialog(2000)) != nullptr);
    ReplaceText(Control<QPlainTextEdit>(theDialog, 3), QStringLiteral("Undo me"));
    QTest::mouseClick(Control<QPushButton>(theDialog, 1), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(2000));

    QVERIFY(IsEnabledWhenMenuOpens(*mWindow, mWindow->DocumentMenu(), "KWEL:DoUndoStamp"));
    const int theReloads = mWindow->ViewReloads();
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoUndoStamp")));
    QTRY_VERIFY(mWindow->ViewReloads() > theReloads);
    QVERIFY(!IsEnabledWhenMenuOpens(*mWindow, mWindow->DocumentMenu(), "KWEL:DoUndoStamp"));

    const QString theOut = mTemp->filePath(QStringLiteral("undone.pdf"));
    QVERIFY(mWindow->SaveAs(theOut));
    QVERIFY(!PdfText(theOut, kLayout).contains(QStringLiteral("Undo me")));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::GreyLevelEditAndScrollBarFollowEachOther()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    QDialog* theDialog = nullptr;
    QTRY_VERIFY((theDialog = FindDialog(2000)) != nullptr);
    auto* theLevel = Control<QLineEdit>(theDialog, 11);
    auto* theBar = Control<QScrollBar>(theDialog, 12);
    auto* theGrey = Control<QRadioButton>(theDialog, 10);
    auto* theColor = Control<QRadioButton>(theDialog, 19);
    QVERIFY(theLevel && theBar && theGrey && theColor);

    QTest::mouseClick(theColor, Qt::LeftButton);
    QVERIFY(theColor->isChecked());
    QVERIFY(!theGrey->isChecked());
    // Typing a level moves the bar (to its end for a level beyond it) and checks Grey.
    ReplaceText(theLevel, QStringLiteral("150"));
    QCOMPARE(theBar->value(), 100);
    QVERIFY(theGrey->isChecked());
    QVERIFY(!theColor->isChecked());
    ReplaceText(theLevel, QStringLiteral("40"));
    QCOMPARE(theBar->value(), 40);
    // A click on the bar's left arrow moves it by one and writes the level back.
    QTest::mouseClick(theBar, Qt::LeftButton, {}, QPoint(3, theBar->height() / 2));
    QCOMPARE(theBar->value(), 39);
    QCOMPARE(theLevel->text(), QStringLiteral("39"));
    // A click beside the thumb pages, and a page is one step as well.
    QTest::mouseClick(theBar, Qt::LeftButton, {}, QPoint(theBar->width() - 14, theBar->height() / 2));
    QCOMPARE(theBar->value(), 40);
    QCOMPARE(theLevel->text(), QStringLiteral("40"));

    QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(2000));
    QVERIFY(!mWindow->IsDocumentChanged());
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::StampEveryPage(const QString& inText)
{
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    orvqt::StampEveryPageFromDialog(*mWindow, inText);
}

void TQtViewerTest::SaveRevertAndCloseKeepWhatTheUserChose()
{
    // A copy of a corpus file, so that saving over it is allowed.
    const QString thePath = mTemp->filePath(QStringLiteral("doc.pdf"));
    QVERIFY(QFile::copy(OnePagePdf(), thePath));
    QVERIFY(mWindow->OpenFile(thePath));
    StampEveryPage(QStringLiteral("First stamp"));
    QVERIFY(mWindow->Save());
    QVERIFY(!mWindow->IsDocumentChanged());
    QVERIFY(QpdfCheck(thePath));
    QVERIFY(PdfText(thePath, kLayout).contains(QStringLiteral("First stamp")));
    // No half-written file is left beside it.
    QCOMPARE(QDir(mTemp->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("doc.pdf")});

    // Revert asks, then reads the saved file again: the second stamp is gone, and
    // with it the run that Undo would take back.
    StampEveryPage(QStringLiteral("Second stamp"));
    QVERIFY(mWindow->IsDocumentChanged());
    mAnswers = {QMessageBox::Discard};
    QVERIFY(mWindow->Revert());
    QCOMPARE(TakeAlerts().size(), 1);
    QVERIFY(!IsEnabledWhenMenuOpens(*mWindow, mWindow->DocumentMenu(), "KWEL:DoUndoStamp"));
    const QString theReverted = mTemp->filePath(QStringLiteral("reverted.pdf"));
    QVERIFY(mWindow->SaveAs(theReverted));
    QVERIFY(PdfText(theReverted, kLayout).contains(QStringLiteral("First stamp")));
    QVERIFY(!PdfText(theReverted, kLayout).contains(QStringLiteral("Second stamp")));
    // Back to the first file for the rest.
    QVERIFY(mWindow->OpenFile(thePath));

    // Closing a changed document asks: Cancel keeps it open, Discard closes it
    // and leaves the file as last saved.
    StampEveryPage(QStringLiteral("Third stamp"));
    mAnswers = {QMessageBox::Cancel};
    QVERIFY(!mWindow->CloseDocument());
    QVERIFY(mWindow->ActiveDoc());
    mAnswers = {QMessageBox::Discard};
    QVERIFY(mWindow->CloseDocument());
    QVERIFY(!mWindow->ActiveDoc());
    QCOMPARE(TakeAlerts().size(), 2);
    const QString theText = PdfText(thePath, kLayout);
    QVERIFY(theText.contains(QStringLiteral("First stamp")));
    QVERIFY(!theText.contains(QStringLiteral("Second stamp")));
    QVERIFY(!theText.contains(QStringLiteral("Third stamp")));
}

void TQtViewerTest::SaveAppendsAndSaveAsWritesInFull()
{
    const QString thePath = mTemp->filePath(QStringLiteral("doc.pdf"));
    QVERIFY(QFile::copy(OnePagePdf(), thePath));
    QVERIFY(QFile::setPermissions(thePath, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray theOriginal = FileBytes(thePath);
    QVERIFY(mWindow->OpenFile(thePath));
    StampEveryPage(QStringLiteral("Appended stamp"));
    QVERIFY(mWindow->Save());
    const QByteArray theSaved = FileBytes(thePath);
    QVERIFY(theSaved.size() > theOriginal.size());
    QVERIFY(theSaved.startsWith(theOriginal));
    QVERIFY(QpdfCheck(thePath));
    QVERIFY(PdfText(thePath, kLayout).contains(QStringLiteral("Appended stamp")));
    const QString theCopy = mTemp->filePath(QStringLiteral("copy.pdf"));
    QVERIFY(mWindow->SaveAs(theCopy));
    QVERIFY(!FileBytes(theCopy).startsWith(theOriginal));
    QVERIFY(PdfText(theCopy, kLayout).contains(QStringLiteral("Appended stamp")));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::AnOpenDocumentHoldsTheLockOfInPlaceRuns()
{
    const QString thePath = mTemp->filePath(QStringLiteral("locked.pdf"));
    QVERIFY(QFile::copy(OnePagePdf(), thePath));
    QVERIFY(QFile::setPermissions(thePath, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray theOriginal = FileBytes(thePath);
    // While the viewer has the document open, an --in-place run does not get in.
    QVERIFY(mWindow->OpenFile(thePath));
    QProcess theRun;
    theRun.start(QStringLiteral(ORV_BIN_DIR "/orvelle"),
                 {QStringLiteral("resave"), thePath, QStringLiteral("--in-place"), QStringLiteral("--no-wait")});
    QVERIFY(theRun.waitForFinished(orvqt::kEventWait));
    QCOMPARE(theRun.exitCode(), 1);
    QVERIFY(theRun.readAllStandardError().contains("is being changed by another orvelle"));
    QCOMPARE(FileBytes(thePath), theOriginal);
    QVERIFY(mWindow->CloseDocument());

    // Held by another run when the viewer opens it: it may be looked at, not saved over.
    const int theHeld = open(QFile::encodeName(thePath).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(theHeld >= 0);
    QCOMPARE(flock(theHeld, LOCK_EX), 0);
    QVERIFY(mWindow->OpenFile(thePath));
    QVERIFY(!mWindow->Save());
    QTRY_VERIFY(!mAlerts.isEmpty());
    const QString theAlert = TakeAlerts().front();
    QVERIFY2(theAlert.contains(QStringLiteral("is being changed by another orvelle")), qPrintable(theAlert));
    QCOMPARE(FileBytes(thePath), theOriginal);
    close(theHeld);
    // Opened again once the other run is done, it saves.
    QVERIFY(mWindow->CloseDocument());
    QVERIFY(mWindow->OpenFile(thePath));
    QVERIFY(mWindow->Save());
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::ASignedDocumentIsChangedOnlyWhenTheUserSaysSo()
{
    // A signature field holding a signature dictionary is what the viewer looks for.
    const QString thePath = mTemp->filePath(QStringLiteral("signed.pdf"));
    {
        QPDF theQPDF;
        theQPDF.processFile(QFile::encodeName(OnePagePdf()).constData());
        QPDFObjectHandle theSig =
            theQPDF.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Sig /Filter /Adobe.PPKLite /Name (Ana) >>"));
        QPDFObjectHandle theField = QPDFObjectHandle::parse("<< /FT /Sig /T (Approval) >>");
        theField.replaceKey("/V", theSig);
        QPDFObjectHandle theForm = QPDFObjectHandle::parse("<< /Fields [ ] >>");
        theForm.getKey("/Fields").appendItem(theQPDF.makeIndirectObject(theField));
        theQPDF.getRoot().replaceKey("/AcroForm", theForm);
        const QByteArray theName = QFile::encodeName(thePath);  // the writer keeps the pointer
        QPDFWriter theWriter(theQPDF, theName.constData());
        theWriter.write();
    }
    const QByteArray theOriginal = FileBytes(thePath);
    QVERIFY(mWindow->OpenFile(thePath));
    mAnswers = {QMessageBox::No};
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    QTRY_COMPARE(mAlerts.size(), 1);
    const QString theQuestion = TakeAlerts().front();
    QVERIFY2(theQuestion.contains(QStringLiteral("\"Approval\" signed by Ana")), qPrintable(theQuestion));
    QVERIFY(theQuestion.contains(QStringLiteral("invalidate")));
    QTest::qWait(200);
    QVERIFY(!FindDialog(2000));
    QVERIFY(!mWindow->IsDocumentChanged());

    // Allowed once, the document takes the stamp, and even Save As appends.
    mAnswers = {QMessageBox::Yes};
    StampEveryPage(QStringLiteral("Signed stamp"));
    QCOMPARE(TakeAlerts().size(), 1);
    const QString theCopy = mTemp->filePath(QStringLiteral("copy.pdf"));
    QVERIFY(mWindow->SaveAs(theCopy));
    QVERIFY(FileBytes(theCopy).startsWith(theOriginal));
    QVERIFY(PdfText(theCopy, kLayout).contains(QStringLiteral("Signed stamp")));
    StampEveryPage(QStringLiteral("Second signed stamp"));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::CorpusStampUsingFileChosenInTheFileChooser()
{
    ORV_QSKIP_WITHOUT_CORPUS();
    QVERIFY(mWindow->OpenFile(Corpus("pagelabels-11p-apex.pdf")));
    Settle(*mWindow);
    const QString theStampFile = QStringLiteral(ORV_SOURCE_DIR "/examples/page-of-pages.txt");
    QVERIFY(QFile::exists(theStampFile));
    TChooserAnswer theAnswer(theStampFile);
    const int theReloads = mWindow->ViewReloads();
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoStampFile")));
    QVERIFY(theAnswer.Seen());
    const QString theFilters = theAnswer.Filters().join(QLatin1Char('|'));
    QVERIFY2(theFilters.contains(QStringLiteral("*.txt")), qPrintable(theFilters));
    QTRY_VERIFY(mWindow->ViewReloads() > theReloads);
    QTRY_VERIFY(mWindow->IsDocumentChanged());
    const QString theOut = mTemp->filePath(QStringLiteral("stamped.pdf"));
    QVERIFY(mWindow->SaveAs(theOut));
    const QString theText = PdfText(theOut, kLayout);
    QVERIFY2(theText.contains(QStringLiteral("Page 1 of 11")), qPrintable(theText.left(300)));
    QVERIFY(theText.contains(QStringLiteral("Page 11 of 11")));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::ColorChooserShowsAndKeepsTheCustomColors()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    QDialog* theDialog = nullptr;
    QTRY_VERIFY((theDialog = FindDialog(2000)) != nullptr);
    auto* theGrey = Control<QRadioButton>(theDialog, 10);
    auto* theColor = Control<QRadioButton>(theDialog, 19);
    auto* theSample = Control<QWidget>(theDialog, 20);
    QVERIFY(theGrey && theColor && theSample);
    QTest::mouseClick(theGrey, Qt::LeftButton);
    QVERIFY(theGrey->isChecked());

    // Answers the chooser when it comes up: inAnswer sees it, then OK or Cancel.
    auto theAnswerChooser = [&](std::function<void(QColorDialog*)> inAnswer, bool inConfirm) {
        bool theSeen = false;
        QTimer theTimer;
        connect(&theTimer, &QTimer::timeout, this, [&] {
            for (QWidget* theWidget : QApplication::topLevelWidgets())
                if (auto* theChooser = qobject_cast<QColorDialog*>(theWidget); theChooser && theChooser->isVisible()) {
                    theTimer.stop();
                    theSeen = true;
                    inAnswer(theChooser);
                    auto* theButtons = theChooser->findChild<QDialogButtonBox*>();
                    QVERIFY(theButtons);
                    QTest::mouseClick(theButtons->button(inConfirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
                }
        });
        theTimer.start(50);
        QTest::mouseClick(Control<QPushButton>(theDialog, 18), Qt::LeftButton);
        QVERIFY(theSeen);
    };

    const QColor theChosen(200, 30, 40);
    const QColor theCustom(1, 2, 3);
    theAnswerChooser([&](QColorDialog* inChooser) {
        QColorDialog::setCustomColor(5, theCustom);
        inChooser->setCurrentColor(theChosen);
    }, true);
    QVERIFY(theColor->isChecked());
    QVERIFY(!theGrey->isChecked());
    QTRY_COMPARE(theSample->palette().color(QPalette::Window).rgb(), theChosen.rgb());

    // The next chooser starts at the sample's colour with the custom colours the
    // plug-in kept, whatever Qt's own list holds meanwhile.
    QColorDialog::setCustomColor(5, Qt::white);
    QRgb theStart = 0;
    QRgb theKept = 0;
    theAnswerChooser([&](QColorDialog* inChooser) {
        theStart = inChooser->currentColor().rgb();
        theKept = QColorDialog::customColor(5).rgb();
        inChooser->setCurrentColor(Qt::blue);
    }, false);
    QCOMPARE(theStart, theChosen.rgb());
    QCOMPARE(theKept, theCustom.rgb());
    // Cancelled: nothing changes.
    QVERIFY(theColor->isChecked());
    QCOMPARE(theSample->palette().color(QPalette::Window).rgb(), theChosen.rgb());

    QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(2000));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::ParameterFileAddsAnItemAndSaves()
{
    QVERIFY(IsEnabledWhenMenuOpens(*mWindow, mWindow->DocumentMenu(), "KWEL:DoNewStampFile"));
    ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QStringLiteral("KWEL:DoNewStampFile")));
    QDialog* theDialog = nullptr;
    QTRY_VERIFY((theDialog = FindDialog(4000)) != nullptr);
    QCOMPARE(theDialog->windowTitle(), QStringLiteral("New Stamp File"));

    // A new file starts with one item; its fields are edited, then Add keeps the
    // edits in that item and starts another.
    auto* theList = Control<QListWidget>(theDialog, 41);
    auto* theName = Control<QLineEdit>(theDialog, 57);
    QVERIFY(theList && theName);
    QCOMPARE(theList->count(), 1);
    QCOMPARE(theName->text(), QStringLiteral("New Item"));
    ReplaceText(theName, QStringLiteral("Confidential"));
    ReplaceText(Control<QPlainTextEdit>(theDialog, 3), QStringLiteral("CONFIDENTIAL %g"));
    QTest::mouseClick(Control<QPushButton>(theDialog, 42), Qt::LeftButton);
    QTRY_COMPARE(theList->count(), 2);
    QCOMPARE(theList->item(0)->text(), QStringLiteral("Confidential"));
    QCOMPARE(theList->item(1)->text(), QStringLiteral("New Item"));
    QCOMPARE(theList->currentRow(), 1);
    QCOMPARE(theName->text(), QStringLiteral("New Item"));
    QCOMPARE(Control<QLabel>(theDialog, 40)->text(), QStringLiteral("2"));

    // Save asks for a file: the chooser is answered by typing its name.
    const QString thePath = mTemp->filePath(QStringLiteral("stamps.txt"));
    TChooserAnswer theAnswer(thePath);
    QTest::mouseClick(Control<QPushButton>(theDialog, 36), Qt::LeftButton);
    QTRY_VERIFY(theAnswer.Seen());
    QTRY_VERIFY(QFile::exists(thePath));
    QFile theFile(thePath);
    QVERIFY(theFile.open(QIODevice::ReadOnly));
    const QString theContents = QString::fromLatin1(theFile.readAll());
    QVERIFY2(theContents.contains(QStringLiteral("(Confidential)")), qPrintable(theContents));
    QVERIFY2(theContents.contains(QStringLiteral("(CONFIDENTIAL %g)")), qPrintable(theContents));
    QVERIFY2(theContents.contains(QStringLiteral("(New Item)")), qPrintable(theContents));
    // Saving finishes the dialog.
    QTRY_VERIFY(!FindDialog(4000));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::AboutBoxClosedByItsOkButton()
{
    QAction* theAbout = mWindow->HostAction(QStringLiteral("KWEL:DoAboutOrvelle"));
    QVERIFY(theAbout);
    QCOMPARE(theAbout->text(), QStringLiteral("Orvelle..."));
    // The About box runs its own loop: the click returns once it has ended.
    QString theLabels;
    const bool theClosed = AnswerModalDialog(
        3000, [&] { ClickMenuItem(mWindow->AboutPlugInsMenu(), theAbout); },
        [&](QDialog* inBox) {
            for (QLabel* theLabel : inBox->findChildren<QLabel*>())
                theLabels += theLabel->text();
        });
    QVERIFY(theClosed);
    QVERIFY(!FindDialog(3000));
    QVERIFY2(theLabels.contains(QStringLiteral("Version 2.0\nDec  9 1999")), qPrintable(theLabels));
    QTRY_VERIFY(mWindow->menuBar()->isEnabled());
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::CorpusStampingDisabledWhenChangesAreForbidden()
{
    ORV_QSKIP_WITHOUT_CORPUS();
    QVERIFY(mWindow->OpenFile(Corpus("enc-rc4-128-nomodify-pdfsharp.pdf")));
    QMenu* theMenu = mWindow->DocumentMenu();
    QVERIFY(!IsEnabledWhenMenuOpens(*mWindow, theMenu, "KWEL:DoSingleStamp"));
    QVERIFY(!IsEnabledWhenMenuOpens(*mWindow, theMenu, "KWEL:DoStampFile"));
    QVERIFY(!IsEnabledWhenMenuOpens(*mWindow, theMenu, "KWEL:DoEditStampFile"));
    QVERIFY(!IsEnabledWhenMenuOpens(*mWindow, theMenu, "KWEL:DoNewStampFile"));
    // The same items come back when a document that may be changed is open.
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    QVERIFY(IsEnabledWhenMenuOpens(*mWindow, theMenu, "KWEL:DoSingleStamp"));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::CorpusUserPasswordIsAskedFor()
{
    ORV_QSKIP_WITHOUT_CORPUS();
    // A writer's file that opens with a user password only ("openpassword", as its
    // source says): asked for, opened, and its pages drawn.
    mPasswords->Answer({QStringLiteral("openpassword")});
    const int theQuestions = mPasswords->Asked();
    const bool theOpened = mWindow->OpenFile(Corpus("enc-user-password-required-libreoffice.pdf"));
    mPasswords->Answer({});
    QVERIFY(theOpened);
    QCOMPARE(mPasswords->Asked(), theQuestions + 1);
    QVERIFY(mPasswords->Hidden());
    QVERIFY(mWindow->PageView()->PageCount() >= 1);
    const long theBefore = mWindow->PageView()->RenderCount();
    mWindow->grab();
    QVERIFY(mWindow->PageView()->RenderCount() > theBefore);
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::DialogTextsFitTheirControls()
{
    // Both stamp dialogs, as the user sees them: no label or button text cut off.
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    for (const char* theItem : {"KWEL:DoSingleStamp", "KWEL:DoNewStampFile"}) {
        ClickMenuItem(mWindow->DocumentMenu(), mWindow->HostAction(QString::fromLatin1(theItem)));
        QDialog* theDialog = nullptr;
        QTRY_VERIFY((theDialog = FindDialog(QByteArray(theItem) == "KWEL:DoSingleStamp" ? 2000 : 4000)) != nullptr);
        for (QLabel* theLabel : theDialog->findChildren<QLabel*>()) {
            const QString theText = QString(theLabel->text()).remove(QLatin1Char('&'));
            if (theText.isEmpty())
                continue;
            const int theWidth = theLabel->fontMetrics().horizontalAdvance(theText);
            QVERIFY2(theWidth <= theLabel->width(), qPrintable(QStringLiteral("%1: %2 > %3").arg(theText).arg(theWidth).arg(theLabel->width())));
            QVERIFY(theDialog->rect().contains(theLabel->geometry()));
        }
        for (QAbstractButton* theButton : theDialog->findChildren<QAbstractButton*>()) {
            if (!theButton->isVisible())
                continue;
            QVERIFY2(theDialog->rect().contains(theButton->geometry()), qPrintable(theButton->text()));
            const int theWidth = theButton->fontMetrics().horizontalAdvance(QString(theButton->text()).remove(QLatin1Char('&')));
            QVERIFY2(theWidth < theButton->width(), qPrintable(theButton->text()));
        }
        QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
        QTRY_VERIFY(!theDialog->isVisible());
    }
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtViewerTest::GuiCommandStartsTheViewer()
{
    // orvelle gui hands over to the viewer, which stays up with the document.
    QProcess theViewer;
    theViewer.setProcessChannelMode(QProcess::MergedChannels);
    theViewer.start(QStringLiteral(ORV_BIN_DIR "/orvelle"), {QStringLiteral("gui"), OnePagePdf()});
    QVERIFY(theViewer.waitForStarted(orvqt::kEventWait));
    QVERIFY2(!theViewer.waitForFinished(1500), qPrintable(QString::fromLocal8Bit(theViewer.readAll())));
    theViewer.terminate();
    if (!theViewer.waitForFinished(10000)) {
        theViewer.kill();
        theViewer.waitForFinished(10000);
    }
}

void TQtViewerTest::GuiCommandRefusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QStringList{QStringLiteral("gui"), QStringLiteral("/nonexistent/missing.pdf")} << 1
                                  << QStringLiteral("missing.pdf");
    QTest::newRow("a folder") << QStringList{QStringLiteral("gui"), QStringLiteral(ORV_SOURCE_DIR)} << 1 << QStringLiteral("folder");
    QTest::newRow("two files") << QStringList{QStringLiteral("gui"), QStringLiteral("a.pdf"), QStringLiteral("b.pdf")} << 2
                               << QStringLiteral("usage");
}

void TQtViewerTest::GuiCommandRefusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QProcess theCli;
    theCli.start(QStringLiteral(ORV_BIN_DIR "/orvelle"), arguments);
    QVERIFY(theCli.waitForFinished(orvqt::kEventWait));
    QCOMPARE(theCli.exitCode(), status);
    const QString theError = QString::fromLocal8Bit(theCli.readAllStandardError());
    QVERIFY2(theError.contains(message), qPrintable(theError));
}

// "corpus" and "rest" split the functions in two runs (see TestArguments).
int main(int argc, char** argv) { return RunViewerTests<TQtViewerTest>(argc, argv); }

#include "tqtviewer_test.moc"
