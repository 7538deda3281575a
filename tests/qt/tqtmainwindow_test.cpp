// The viewer's main window as a desktop user meets it: opening by drop and from the
// recent files, the toolbar and the keys, the title, what is remembered between
// runs, the thumbnails, sharp pages on a high-density screen, a failed open, Revert,
// documents that may not be changed. Two screens side by side: 1280x900 at one
// device pixel per pixel (the first, where windows start) and the same at two.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvelle-gui/tpageview.h"
#include "apps/orvelle-gui/tthumbnailstrip.h"
#include "apps/orvelle-gui/tviewersettings.h"
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qttesthome.h"
#include "tests/qt/qtviewerdriver.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <memory>

using namespace orvqt;

namespace {

// The two screens of the run, by the names main() gives them (their order in the
// list is not fixed).
QScreen* Screen(const char* inName)
{
    for (QScreen* theScreen : QGuiApplication::screens())
        if (theScreen->name() == QLatin1String(inName))
            return theScreen;
    return nullptr;
}

// A document of inPages letter pages, each with its number in large type; with
// inForbidChanges encrypted (no user password) so that it may not be changed.
void WritePdf(const QString& inPath, int inPages, bool inForbidChanges = false, const char* inUserPassword = "")
{
    QPDF theQPDF;
    theQPDF.emptyPDF();
    QPDFObjectHandle theFont = theQPDF.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFPageDocumentHelper thePages(theQPDF);
    for (int i = 1; i <= inPages; ++i) {
        const std::string theContent = "BT /F1 72 Tf 200 400 Td (" + std::to_string(i) + ") Tj ET";
        QPDFObjectHandle thePage = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << >> >> >>");
        thePage.getKey("/Resources").getKey("/Font").replaceKey("/F1", theFont);
        thePage.replaceKey("/Contents", QPDFObjectHandle::newStream(&theQPDF, theContent));
        thePages.addPage(QPDFPageObjectHelper(theQPDF.makeIndirectObject(thePage)), false);
    }
    const QByteArray theName = QFile::encodeName(inPath);  // the writer keeps the pointer
    QPDFWriter theWriter(theQPDF, theName.constData());
    if (inForbidChanges)
        theWriter.setR6EncryptionParameters(inUserPassword, "owner", true, true, false, false, false, false, qpdf_r3p_full, true);
    else if (*inUserPassword)
        theWriter.setR6EncryptionParameters(inUserPassword, "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    theWriter.write();
}

QToolButton* ToolButton(TMainWindow& inWindow, QAction* inAction)
{
    return inAction ? qobject_cast<QToolButton*>(inWindow.ToolBar()->widgetForAction(inAction)) : nullptr;
}

// The file chooser that comes up next is cancelled; Seen() says whether one came.
class TChooserCancel : public QObject {
public:
    TChooserCancel()
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            for (QWidget* theWidget : QApplication::topLevelWidgets())
                if (auto* theChooser = qobject_cast<QFileDialog*>(theWidget); theChooser && theChooser->isVisible()) {
                    mSeen = true;
                    mAcceptMode = theChooser->acceptMode();
                    theChooser->reject();
                }
        });
        mTimer.start(50);
    }
    bool Seen() const { return mSeen; }
    QFileDialog::AcceptMode AcceptMode() const { return mAcceptMode; }

private:
    QTimer mTimer;
    bool mSeen = false;
    QFileDialog::AcceptMode mAcceptMode = QFileDialog::AcceptOpen;
};

}  // namespace

class TQtMainWindowTest : public TViewerTestBase {
    Q_OBJECT

public:
    TQtMainWindowTest() : TViewerTestBase({QMessageBox::Ok}) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void FirstWindowFitsTheScreen();
    void PlaceSizeAndZoomAreRemembered();
    void TitleNamesTheFileAndMarksAChange();
    void OpenRecentHoldsTheLastTenFiles();
    void ADroppedFileOpens();
    void ToolBarAndUndoKeyFollowTheMenuItems();
    void KeysOfTheWindow();
    void KeysAreOffWhileAPlugInDialogIsUp();
    void ThumbnailsRenderLazilyAndFollowThePage();
    void HighDensityScreenGetsSharpPages();
    void AFailedOpenKeepsTheDocument();
    void ReplacingAChangedDocumentAsksAfterTheNewOneOpened();
    void RevertLeavesTheWindowClean();
    void OnlyACommandThatChangesTheDocumentDrawsItAgain();
    void GreyItemsSayWhyOnAProtectedDocument();
    void APasswordIsAskedForUpToThreeTimes_data();
    void APasswordIsAskedForUpToThreeTimes();

private:
    // Runs Single Stamp on the active document with inText on every page, started
    // from inAction (the menu's or the toolbar's).
    void StampEveryPage(const QString& inText, const std::function<void()>& inStart = {});
};

void TQtMainWindowTest::initTestCase()
{
    // Each function makes its own window.
    StartViewer(false);
    QVERIFY(Screen("plain") && Screen("dense"));
}

void TQtMainWindowTest::init()
{
    BeginFunction();
    // Every function starts as a first run: nothing remembered.
    TViewerSettings::Store().clear();
    TViewerSettings::Store().sync();
    NewWindow();
}

void TQtMainWindowTest::cleanup()
{
    EndFunction();
    mWindow.reset();
}

void TQtMainWindowTest::cleanupTestCase() { StopViewer(); }

// Stamps land at one place; one word each keeps them apart in pdftotext's output.
void TQtMainWindowTest::StampEveryPage(const QString& inText, const std::function<void()>& inStart)
{
    if (inStart) {
        inStart();
    } else {
        // As the Document menu does when it opens.
        mWindow->UpdateHostMenus();
        QAction* theItem = mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp"));
        QVERIFY(theItem && theItem->isEnabled());
        theItem->trigger();
    }
    StampEveryPageFromDialog(*mWindow, inText);
}

void TQtMainWindowTest::FirstWindowFitsTheScreen()
{
    // The window made by init() is a first run's: wholly inside its screen's free
    // area, status bar included, and not a postage stamp either.
    const QRect theFree = mWindow->screen()->availableGeometry();
    QVERIFY2(theFree.contains(mWindow->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(mWindow->frameGeometry().x()).arg(mWindow->frameGeometry().y())
                            .arg(mWindow->frameGeometry().width()).arg(mWindow->frameGeometry().height())));
    QVERIFY(mWindow->statusBar()->isVisible());
    QVERIFY(theFree.contains(mWindow->statusBar()->mapToGlobal(mWindow->statusBar()->rect().bottomRight())));
    QVERIFY(mWindow->height() >= theFree.height() / 2);
}

void TQtMainWindowTest::PlaceSizeAndZoomAreRemembered()
{
    mWindow->setGeometry(QRect(140, 90, 700, 560));
    mWindow->PageView()->SetZoom(1.5);
    QTRY_COMPARE(mWindow->geometry(), QRect(140, 90, 700, 560));
    QVERIFY(mWindow->close());
    NewWindow();
    QCOMPARE(mWindow->geometry(), QRect(140, 90, 700, 560));
    QCOMPARE(mWindow->PageView()->Zoom(), 1.5);

    // Left partly below the screens' bottom edge, the window comes back wholly on a screen.
    mWindow->setGeometry(QRect(300, 600, 700, 560));
    QTRY_COMPARE(mWindow->geometry().topLeft(), QPoint(300, 600));
    QVERIFY(mWindow->close());
    NewWindow();
    const QRect theFrame = mWindow->frameGeometry();
    QVERIFY2(mWindow->screen()->availableGeometry().contains(theFrame),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(theFrame.x()).arg(theFrame.y()).arg(theFrame.width()).arg(theFrame.height())));
    QCOMPARE(mWindow->size(), QSize(700, 560));
}

void TQtMainWindowTest::TitleNamesTheFileAndMarksAChange()
{
    const QString thePath = mTemp->filePath(QStringLiteral("title test.pdf"));
    QVERIFY(QFile::copy(OnePagePdf(), thePath));
    QVERIFY(mWindow->OpenFile(thePath));
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("title test.pdf - Orvelle"));
    StampEveryPage(QStringLiteral("Titled"));
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("title test.pdf* - Orvelle"));
    QVERIFY(mWindow->Save());
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("title test.pdf - Orvelle"));
    QVERIFY(mWindow->CloseDocument());
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("Orvelle"));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtMainWindowTest::OpenRecentHoldsTheLastTenFiles()
{
    QStringList theFiles;
    for (int i = 1; i <= 12; ++i) {
        theFiles << mTemp->filePath(QStringLiteral("recent-%1.pdf").arg(i));
        QVERIFY(QFile::copy(OnePagePdf(), theFiles.back()));
        QVERIFY(mWindow->OpenFile(theFiles.back()));
    }
    // Opening one again brings it to the front, once.
    QVERIFY(mWindow->OpenFile(theFiles[5]));
    const QStringList theExpected = {theFiles[5], theFiles[11], theFiles[10], theFiles[9], theFiles[8],
                                     theFiles[7], theFiles[6], theFiles[4], theFiles[3], theFiles[2]};
    // Kept for the next run, which shows them in its File menu, newest first.
    QVERIFY(mWindow->CloseDocument());
    NewWindow();
    QMenu* theMenu = mWindow->RecentMenu();
    emit theMenu->aboutToShow();
    QStringList theShown;
    QList<QAction*> theEntries;
    for (QAction* theAction : theMenu->actions())
        if (!theAction->data().toString().isEmpty()) {
            theShown << theAction->data().toString();
            theEntries << theAction;
        }
    QCOMPARE(theShown, theExpected);
    QVERIFY(theEntries[1]->text().contains(QStringLiteral("recent-12.pdf")));

    // An entry opens its file.
    theEntries[1]->trigger();
    QTRY_COMPARE(mWindow->DocumentPath(), theFiles[11]);
    // A file gone since is said so and leaves the list.
    QVERIFY(QFile::remove(theFiles[2]));
    emit theMenu->aboutToShow();
    QAction* theGone = nullptr;
    for (QAction* theAction : theMenu->actions())
        if (theAction->data().toString() == theFiles[2])
            theGone = theAction;
    QVERIFY(theGone);
    theGone->trigger();
    QTRY_COMPARE(mAlerts.size(), 1);
    QVERIFY2(TakeAlerts().front().contains(QStringLiteral("recent-3.pdf")), "the message names the file");
    QCOMPARE(mWindow->DocumentPath(), theFiles[11]);
    QVERIFY(!TViewerSettings::RecentFiles().contains(theFiles[2]));
    QCOMPARE(TViewerSettings::RecentFiles().size(), 9);
}

void TQtMainWindowTest::ADroppedFileOpens()
{
    const QString thePath = mTemp->filePath(QStringLiteral("dropped.pdf"));
    QVERIFY(QFile::copy(OnePagePdf(), thePath));
    // Dragged over the window, a file is welcome; a web address is not.
    struct TCase {
        QList<QUrl> mUrls;
        bool mAccepted;
    };
    const TCase theCases[] = {
        {{QUrl::fromLocalFile(thePath)}, true},
        {{QUrl(QStringLiteral("https://example.org/a.pdf"))}, false},
        {{QUrl(QStringLiteral("https://example.org/a.pdf")), QUrl::fromLocalFile(thePath)}, true},
    };
    for (const TCase& theCase : theCases) {
        QMimeData theData;
        theData.setUrls(theCase.mUrls);
        QDragEnterEvent theEnter(QPoint(200, 200), Qt::CopyAction, &theData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(mWindow.get(), &theEnter);
        QCOMPARE(theEnter.isAccepted(), theCase.mAccepted);
    }
    QMimeData theData;
    theData.setUrls({QUrl::fromLocalFile(thePath)});
    QDropEvent theDrop(QPointF(200, 200), Qt::CopyAction, &theData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(mWindow.get(), &theDrop);
    QVERIFY(theDrop.isAccepted());
    QTRY_COMPARE(mWindow->DocumentPath(), thePath);
    QCOMPARE(mWindow->PageView()->PageCount(), 1);
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtMainWindowTest::ToolBarAndUndoKeyFollowTheMenuItems()
{
    QToolBar* theBar = mWindow->ToolBar();
    QVERIFY(theBar && theBar->isVisible());
    QStringList theTexts;
    for (QAction* theAction : theBar->actions())
        if (!theAction->isSeparator())
            theTexts << theAction->iconText();
    QCOMPARE(theTexts, (QStringList{QStringLiteral("Open"), QStringLiteral("Save"), QStringLiteral("Single Stamp"),
                                    QStringLiteral("Stamp Using File"), QStringLiteral("Undo Last Stamp"), QStringLiteral("Zoom In"),
                                    QStringLiteral("Zoom Out"), QStringLiteral("Fit Width")}));
    QToolButton* theSingle = ToolButton(*mWindow, mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    QToolButton* theUndo = ToolButton(*mWindow, mWindow->HostAction(QStringLiteral("KWEL:DoUndoStamp")));
    QVERIFY(theSingle && theUndo);
    // No document: nothing to stamp, nothing to undo.
    QVERIFY(!theSingle->isEnabled());
    QVERIFY(!theUndo->isEnabled());

    const QString thePath = mTemp->filePath(QStringLiteral("doc.pdf"));
    QVERIFY(QFile::copy(OnePagePdf(), thePath));
    QVERIFY(mWindow->OpenFile(thePath));
    QVERIFY(theSingle->isEnabled());
    QVERIFY(!theUndo->isEnabled());
    // Ctrl+Z does nothing while Undo Last Stamp is grey.
    QTest::keyClick(mWindow.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::qWait(100);
    QVERIFY(!mWindow->IsDocumentChanged());

    // The toolbar's button runs the plug-in's Single Stamp; then Undo comes on.
    StampEveryPage(QStringLiteral("ToolbarStamp"), [&] { QTest::mouseClick(theSingle, Qt::LeftButton); });
    QVERIFY(mWindow->IsDocumentChanged());
    QVERIFY(theUndo->isEnabled());
    // The keys are the pages' again, not the page number box's.
    QTRY_COMPARE(QApplication::focusWidget(), mWindow->PageView());
    // Ctrl+Z takes the stamp back, and Undo goes grey again.
    const int theReloads = mWindow->ViewReloads();
    QTest::keyClick(mWindow.get(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(mWindow->ViewReloads() > theReloads);
    QVERIFY(!theUndo->isEnabled());
    const QString theOut = mTemp->filePath(QStringLiteral("undone.pdf"));
    QVERIFY(mWindow->SaveAs(theOut));
    QVERIFY(!PdfText(theOut).contains(QStringLiteral("ToolbarStamp")));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtMainWindowTest::KeysOfTheWindow()
{
    const QString thePath = mTemp->filePath(QStringLiteral("pages.pdf"));
    WritePdf(thePath, 6);
    QVERIFY(mWindow->OpenFile(thePath));
    TPageView* theView = mWindow->PageView();
    QCOMPARE(theView->PageCount(), 6);
    theView->setFocus();

    // Paging: each key and the page it leads to from the one before.
    struct TPageKey {
        Qt::Key mKey;
        int mPage;
    };
    for (const TPageKey& theCase : {TPageKey{Qt::Key_End, 5}, TPageKey{Qt::Key_PageUp, 4}, TPageKey{Qt::Key_Home, 0},
                                    TPageKey{Qt::Key_PageDown, 1}, TPageKey{Qt::Key_PageDown, 2}}) {
        QTest::keyClick(mWindow.get(), theCase.mKey);
        QTRY_COMPARE(theView->CurrentPage(), theCase.mPage);
    }
    // Zoom: in by Ctrl+plus (or Ctrl+= without Shift), out by Ctrl+minus.
    struct TZoomKey {
        Qt::Key mKey;
        double mFactor;
    };
    for (const TZoomKey& theCase : {TZoomKey{Qt::Key_Plus, 1.25}, TZoomKey{Qt::Key_Equal, 1.25}, TZoomKey{Qt::Key_Minus, 0.8}}) {
        const double theBefore = theView->Zoom();
        QTest::keyClick(mWindow.get(), theCase.mKey, Qt::ControlModifier);
        QVERIFY2(qAbs(theView->Zoom() - theBefore * theCase.mFactor) < 1e-9, qPrintable(QString::number(theView->Zoom())));
    }

    // Ctrl+O and Ctrl+Shift+S ask for a file (cancelled here).
    {
        TChooserCancel theChooser;
        QTest::keyClick(mWindow.get(), Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(theChooser.Seen());
        QCOMPARE(theChooser.AcceptMode(), QFileDialog::AcceptOpen);
    }
    StampEveryPage(QStringLiteral("SavedByKey"));
    {
        TChooserCancel theChooser;
        QTest::keyClick(mWindow.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(theChooser.Seen());
        QCOMPARE(theChooser.AcceptMode(), QFileDialog::AcceptSave);
    }
    QVERIFY(mWindow->IsDocumentChanged());
    // No window manager here gives the keys back after a chooser.
    mWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mWindow.get(), orvqt::kEventWait));
    // Ctrl+S saves in place.
    QTest::keyClick(mWindow.get(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!mWindow->IsDocumentChanged());
    QVERIFY(PdfText(thePath).contains(QStringLiteral("SavedByKey")));
    // Ctrl+W closes the document, Ctrl+Q the window.
    QTest::keyClick(mWindow.get(), Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!mWindow->ActiveDoc());
    QTest::keyClick(mWindow.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!mWindow->isVisible());
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtMainWindowTest::KeysAreOffWhileAPlugInDialogIsUp()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp"))->trigger();
    QDialog* theDialog = nullptr;
    QTRY_VERIFY((theDialog = FindDialog(2000)) != nullptr);
    // Behind the dialog, the window's keys and buttons do nothing.
    QTest::keyClick(mWindow.get(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(mWindow.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::qWait(100);
    QVERIFY(mWindow->ActiveDoc());
    QVERIFY(mWindow->isVisible());
    QVERIFY(!ToolButton(*mWindow, mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")))->isEnabled());
    QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(2000));
    QTRY_VERIFY(ToolButton(*mWindow, mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")))->isEnabled());
}

void TQtMainWindowTest::ThumbnailsRenderLazilyAndFollowThePage()
{
    const QString thePath = mTemp->filePath(QStringLiteral("long.pdf"));
    WritePdf(thePath, 60);
    QVERIFY(mWindow->OpenFile(thePath));
    TThumbnailStrip* theStrip = mWindow->Thumbnails();
    QVERIFY(theStrip && theStrip->isVisible());
    QCOMPARE(theStrip->PageCount(), 60);
    mWindow->grab();
    // Only the cells in view (and a few beside them) were rendered.
    const long theFirstRenders = theStrip->RenderCount();
    QVERIFY(theFirstRenders >= 1);
    QVERIFY2(theFirstRenders < 20, qPrintable(QString::number(theFirstRenders)));
    QVERIFY(theStrip->HeldPages().front() == 0);

    // The strip follows the page view, and renders the pages it comes to.
    mWindow->PageView()->GoToPage(47);
    QCOMPARE(theStrip->CurrentPage(), 47);
    QVERIFY(theStrip->viewport()->rect().contains(theStrip->CellRect(47)));
    mWindow->grab();
    QVERIFY(theStrip->RenderCount() > theFirstRenders);
    const std::vector<int> theHeld = theStrip->HeldPages();
    QVERIFY(std::find(theHeld.begin(), theHeld.end(), 47) != theHeld.end());
    // What is far from the view now is forgotten.
    QVERIFY(std::find(theHeld.begin(), theHeld.end(), 0) == theHeld.end());
    QVERIFY(theStrip->RenderCount() < 40);
    // A thumbnail is drawn with the page's own content: the big number on page 48
    // makes dark pixels in its picture.
    const QImage theShot = theStrip->viewport()->grab(theStrip->PictureRect(47)).toImage();
    int theDark = 0;
    for (int y = 0; y < theShot.height(); ++y)
        for (int x = 0; x < theShot.width(); ++x)
            theDark += qGray(theShot.pixel(x, y)) < 100;
    QVERIFY2(theDark > 10, qPrintable(QString::number(theDark)));

    // A click on a thumbnail goes to its page.
    const QRect theCell = theStrip->CellRect(45);
    QVERIFY(theStrip->viewport()->rect().contains(theCell.center()));
    QTest::mouseClick(theStrip->viewport(), Qt::LeftButton, {}, theCell.center());
    QTRY_COMPARE(mWindow->PageView()->CurrentPage(), 45);
    QCOMPARE(theStrip->CurrentPage(), 45);
}

void TQtMainWindowTest::HighDensityScreenGetsSharpPages()
{
    mWindow->move(Screen("plain")->availableGeometry().topLeft() + QPoint(20, 20));
    QTRY_COMPARE(mWindow->screen(), Screen("plain"));
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    mWindow->grab();
    TPageView* theView = mWindow->PageView();
    const QSize theShown = theView->PageRect(0).size();
    QCOMPARE(theView->HeldImageSize(0), theShown);
    // Moved to the screen with two device pixels per pixel, the page and its
    // thumbnail are drawn again with twice the pixels each way.
    QScreen* theDense = Screen("dense");
    QCOMPARE(theDense->devicePixelRatio(), 2.0);
    mWindow->move(theDense->availableGeometry().topLeft() + QPoint(40, 40));
    QTRY_COMPARE(mWindow->devicePixelRatioF(), 2.0);
    mWindow->grab();
    QCOMPARE(theView->HeldImageSize(0), theShown * 2);
    const QSize theThumbnail = mWindow->Thumbnails()->PictureRect(0).size();
    QCOMPARE(mWindow->Thumbnails()->HeldPictureSize(0), theThumbnail * 2);
}

void TQtMainWindowTest::AFailedOpenKeepsTheDocument()
{
    const QString thePath = mTemp->filePath(QStringLiteral("kept.pdf"));
    WritePdf(thePath, 3);
    QVERIFY(mWindow->OpenFile(thePath));
    StampEveryPage(QStringLiteral("UnsavedStamp"));
    mWindow->PageView()->GoToPage(2);
    const AVDoc theDoc = mWindow->ActiveDoc();

    const QString theNoPdf = mTemp->filePath(QStringLiteral("not-a.pdf"));
    QFile theFile(theNoPdf);
    QVERIFY(theFile.open(QIODevice::WriteOnly));
    theFile.write("plain text, no document\n");
    theFile.close();
    // One message, naming the new file; no question about the old one's changes.
    QVERIFY(!mWindow->OpenFile(theNoPdf));
    const QStringList theAlerts = TakeAlerts();
    QCOMPARE(theAlerts.size(), 1);
    QVERIFY2(theAlerts.front().contains(QStringLiteral("not-a.pdf")), qPrintable(theAlerts.front()));
    // The document before is still there, changes, page and all.
    QCOMPARE(mWindow->ActiveDoc(), theDoc);
    QCOMPARE(TGuiHost::Start().View()->AVAppGetActiveDoc(), theDoc);
    QVERIFY(mWindow->IsDocumentChanged());
    QCOMPARE(mWindow->PageView()->PageCount(), 3);
    QCOMPARE(mWindow->PageView()->CurrentPage(), 2);
    QVERIFY(mWindow->windowTitle().startsWith(QStringLiteral("kept.pdf*")));
    // It still saves, with its stamp.
    QVERIFY(mWindow->Save());
    QVERIFY(PdfText(thePath).contains(QStringLiteral("UnsavedStamp")));
}

void TQtMainWindowTest::ReplacingAChangedDocumentAsksAfterTheNewOneOpened()
{
    const QString theFirst = mTemp->filePath(QStringLiteral("first.pdf"));
    const QString theSecond = mTemp->filePath(QStringLiteral("second.pdf"));
    WritePdf(theFirst, 2);
    WritePdf(theSecond, 5);
    QVERIFY(mWindow->OpenFile(theFirst));
    StampEveryPage(QStringLiteral("Pending"));
    const AVDoc theDoc = mWindow->ActiveDoc();
    // Cancel at the question: the changed document stays, active for the plug-in too.
    mAnswers = {QMessageBox::Cancel};
    QVERIFY(!mWindow->OpenFile(theSecond));
    QCOMPARE(TakeAlerts().size(), 1);
    QCOMPARE(mWindow->ActiveDoc(), theDoc);
    QCOMPARE(TGuiHost::Start().View()->AVAppGetActiveDoc(), theDoc);
    QVERIFY(mWindow->IsDocumentChanged());
    QVERIFY(mWindow->HostAction(QStringLiteral("KWEL:DoUndoStamp"))->isEnabled());
    // Save at the question: saved, then replaced by the new one.
    mAnswers = {QMessageBox::Save};
    QVERIFY(mWindow->OpenFile(theSecond));
    QCOMPARE(TakeAlerts().size(), 1);
    QCOMPARE(mWindow->DocumentPath(), theSecond);
    QCOMPARE(mWindow->PageView()->PageCount(), 5);
    QVERIFY(PdfText(theFirst).contains(QStringLiteral("Pending")));

    // Opening the same file again after saving its changes reads what was saved;
    // it saves in place again (the viewer holds the file's lock again), the page
    // keeping both stamps.
    StampEveryPage(QStringLiteral("SavedWhileReopening"));
    mAnswers = {QMessageBox::Save};
    QVERIFY(mWindow->OpenFile(theSecond));
    QCOMPARE(TakeAlerts().size(), 1);
    QVERIFY(!mWindow->IsDocumentChanged());
    StampEveryPage(QStringLiteral("AfterReopening"));
    QVERIFY(mWindow->Save());
    const QString theText = PdfText(theSecond);
    QVERIFY(theText.contains(QStringLiteral("SavedWhileReopening")));
    QVERIFY(theText.contains(QStringLiteral("AfterReopening")));
    // Saved twice in one sitting, in place both times.
    StampEveryPage(QStringLiteral("SavedAgain"));
    QVERIFY(mWindow->Save());
    QVERIFY(PdfText(theSecond).contains(QStringLiteral("SavedAgain")));
    QVERIFY(TakeAlerts().isEmpty());
}

// A command that changes nothing (a stamp dialog opened and cancelled) leaves the
// page as drawn, however long after the last drawing it ends; one that stamps draws
// the page again, with the stamp.
void TQtMainWindowTest::OnlyACommandThatChangesTheDocumentDrawsItAgain()
{
    const QString thePath = mTemp->filePath(QStringLiteral("doc.pdf"));
    WritePdf(thePath, 2);
    QVERIFY(mWindow->OpenFile(thePath));
    QCoreApplication::processEvents();
    const QImage theBefore = ShownPage(*mWindow);
    QVERIFY(!theBefore.isNull());
    for (const auto& [theItem, theTemplate] : {std::pair{"KWEL:DoSingleStamp", 2000}, std::pair{"KWEL:DoNewStampFile", 4000}}) {
        // Past a second, when a document written again with a new ID by the clock
        // would give other bytes.
        QTest::qWait(1100);
        const int theReloads = mWindow->ViewReloads();
        const long theRenders = mWindow->PageView()->RenderCount();
        QDialog* theDialog = OpenHostDialog(*mWindow, theItem, theTemplate);
        QVERIFY2(theDialog, theItem);
        QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
        QTRY_VERIFY(!FindDialog(theTemplate));
        // The window's own refresh after the command, and one more.
        QCoreApplication::processEvents();
        mWindow->RefreshView();
        QCOMPARE(mWindow->ViewReloads(), theReloads);
        QCOMPARE(mWindow->PageView()->RenderCount(), theRenders);
        QCOMPARE(ShownPage(*mWindow), theBefore);
        QVERIFY(!mWindow->IsDocumentChanged());
    }
    QTest::qWait(1100);
    const long theRenders = mWindow->PageView()->RenderCount();
    StampEveryPage(QStringLiteral("Drawn again"));
    QVERIFY(mWindow->IsDocumentChanged());
    QVERIFY(ShownPage(*mWindow) != theBefore);
    QVERIFY(mWindow->PageView()->RenderCount() > theRenders);
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtMainWindowTest::RevertLeavesTheWindowClean()
{
    // A saved stamp leaves the plug-in's marks in the file; a revert reads them
    // again, and the plug-in clears them.
    const QString thePath = mTemp->filePath(QStringLiteral("marked.pdf"));
    QVERIFY(QFile::copy(OnePagePdf(), thePath));
    QVERIFY(QFile::setPermissions(thePath, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(mWindow->OpenFile(thePath));
    StampEveryPage(QStringLiteral("KeptStamp"));
    QVERIFY(mWindow->Save());
    StampEveryPage(QStringLiteral("DroppedStamp"));
    const QByteArray theSaved = FileBytes(thePath);

    mAnswers = {QMessageBox::Discard};
    QVERIFY(mWindow->Revert());
    QCOMPARE(TakeAlerts().size(), 1);
    QVERIFY(!mWindow->IsDocumentChanged());
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("marked.pdf - Orvelle"));
    // Save has nothing to write, and closing asks nothing.
    QVERIFY(mWindow->Save());
    QCOMPARE(FileBytes(thePath), theSaved);
    QVERIFY(mWindow->CloseDocument());
    QVERIFY(TakeAlerts().isEmpty());
    QCOMPARE(FileBytes(thePath), theSaved);

    // With a change of the user's after a revert, the save writes it.
    QVERIFY(mWindow->OpenFile(thePath));
    StampEveryPage(QStringLiteral("DroppedAgain"));
    mAnswers = {QMessageBox::Discard};
    QVERIFY(mWindow->Revert());
    StampEveryPage(QStringLiteral("LaterStamp"));
    QVERIFY(mWindow->windowTitle().contains(QLatin1Char('*')));
    QVERIFY(mWindow->Save());
    const QString theText = PdfText(thePath);
    QVERIFY(theText.contains(QStringLiteral("KeptStamp")));
    QVERIFY(theText.contains(QStringLiteral("LaterStamp")));
    QVERIFY(!theText.contains(QStringLiteral("Dropped")));
    TakeAlerts();
}

void TQtMainWindowTest::GreyItemsSayWhyOnAProtectedDocument()
{
    const QString thePath = mTemp->filePath(QStringLiteral("protected.pdf"));
    WritePdf(thePath, 1, true);
    QVERIFY(mWindow->OpenFile(thePath));
    // Said in the status bar on opening...
    const QString theStatus = mWindow->statusBar()->currentMessage();
    QVERIFY2(theStatus.contains(QStringLiteral("protected.pdf")) && theStatus.contains(QStringLiteral("permissions")),
             qPrintable(theStatus));
    // ...and by every grey Document item, in the menu and on the toolbar.
    mWindow->UpdateHostMenus();
    for (const char* theName : {"KWEL:DoSingleStamp", "KWEL:DoStampFile", "KWEL:DoEditStampFile", "KWEL:DoNewStampFile"}) {
        QAction* theAction = mWindow->HostAction(QString::fromLatin1(theName));
        QVERIFY(theAction);
        QVERIFY2(!theAction->isEnabled(), theName);
        QVERIFY2(theAction->toolTip().contains(QStringLiteral("permissions")), qPrintable(theAction->toolTip()));
    }
    QToolButton* theButton = ToolButton(*mWindow, mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp")));
    QVERIFY(theButton->toolTip().contains(QStringLiteral("permissions")));

    // A document that may be changed has the items on, and no such words.
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    QVERIFY(!mWindow->statusBar()->currentMessage().contains(QStringLiteral("permissions")));
    QAction* theSingle = mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp"));
    QVERIFY(theSingle->isEnabled());
    QVERIFY(!theSingle->toolTip().contains(QStringLiteral("permissions")));
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtMainWindowTest::APasswordIsAskedForUpToThreeTimes_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("message");
    const QString theRight = QStringLiteral("Tr0ub4dor&3");
    QTest::newRow("right at once") << QStringList{theRight} << 1 << true << QString();
    QTest::newRow("right at the third try") << QStringList{QStringLiteral("qx-wrong"), QStringLiteral("tr0ub4dor&3"), theRight} << 3 << true
                                            << QString();
    QTest::newRow("wrong three times") << QStringList{QStringLiteral("qx-1"), QStringLiteral("qx-2"), QStringLiteral("qx-3")} << 3 << false
                                       << QStringLiteral("password was not correct");
    QTest::newRow("cancelled") << QStringList{QStringLiteral("<cancel>")} << 1 << false << QString();
    QTest::newRow("cancelled after a wrong one") << QStringList{QStringLiteral("qx-wrong"), QStringLiteral("<cancel>")} << 2 << false
                                                 << QString();
}

void TQtMainWindowTest::APasswordIsAskedForUpToThreeTimes()
{
    QFETCH(QStringList, answers);
    QFETCH(int, asked);
    QFETCH(bool, opened);
    QFETCH(QString, message);
    const QString theSecret = mTemp->filePath(QStringLiteral("secret.pdf"));
    WritePdf(theSecret, 2, false, "Tr0ub4dor&3");
    // A document open before, which a failed or cancelled open leaves in place.
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    const AVDoc theBefore = mWindow->ActiveDoc();

    TPasswordAnswers theAnswers(answers);
    QCOMPARE(mWindow->OpenFile(theSecret), opened);
    QCOMPARE(theAnswers.Asked(), asked);
    QVERIFY(theAnswers.Hidden());
    for (const QString& theLabel : theAnswers.Labels())
        QVERIFY2(theLabel.contains(QStringLiteral("secret.pdf")), qPrintable(theLabel));
    if (asked > 1)
        QVERIFY2(theAnswers.Labels()[1].contains(QStringLiteral("not correct")), qPrintable(theAnswers.Labels()[1]));
    const QStringList theAlerts = TakeAlerts();
    if (message.isEmpty()) {
        QVERIFY2(theAlerts.isEmpty(), qPrintable(theAlerts.join(QLatin1Char('|'))));
    } else {
        QCOMPARE(theAlerts.size(), 1);
        QVERIFY2(theAlerts.front().contains(message) && theAlerts.front().contains(QStringLiteral("secret.pdf")),
                 qPrintable(theAlerts.front()));
    }
    if (opened) {
        QCOMPARE(mWindow->DocumentPath(), theSecret);
        // Drawn, though the renderer was given no password.
        QCOMPARE(mWindow->PageView()->PageCount(), 2);
        QVERIFY(mWindow->PageView()->HasDocument());
        // Saved, it keeps its encryption.
        StampEveryPage(QStringLiteral("Stamped"));
        const QString theCopy = mTemp->filePath(QStringLiteral("copy.pdf"));
        QVERIFY(mWindow->SaveAs(theCopy));
        QProcess theQpdf;
        theQpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), theCopy});
        QVERIFY(theQpdf.waitForFinished(30000));
        QCOMPARE(theQpdf.exitCode(), 0);  // 0: a password is needed
    } else {
        QCOMPARE(mWindow->ActiveDoc(), theBefore);
        QCOMPARE(TGuiHost::Start().View()->AVAppGetActiveDoc(), theBefore);
    }
    // Nothing the user typed shows anywhere: not in the field, the questions, the
    // messages, the window, nor in what the viewer keeps on disk. (The wrong
    // passwords are words that no message holds by chance.)
    TViewerSettings::Store().sync();
    const QByteArray theKept = FileBytes(TViewerSettings::Store().fileName());
    for (const QString& theTyped : answers) {
        if (theTyped == QStringLiteral("<cancel>"))
            continue;
        for (const QString& theShown : theAnswers.Shown())
            QVERIFY(!theShown.contains(theTyped));
        for (const QString& theText : theAnswers.Labels() + theAlerts +
                                          QStringList{mWindow->windowTitle(), mWindow->statusBar()->currentMessage()})
            QVERIFY2(!theText.contains(theTyped), qPrintable(theText));
        QVERIFY(!theKept.contains(theTyped.toUtf8()));
    }
}

int main(int argc, char** argv)
{
    // Two screens, the second with twice the device pixels (offscreen, unless the
    // caller chose a display to watch on).
    return RunViewerTests<TQtMainWindowTest>(argc, argv, [](const QTemporaryDir& inHome) {
        const QString theScreens = inHome.filePath(QStringLiteral("screens.json"));
        QFile theConfig(theScreens);
        if (!theConfig.open(QIODevice::WriteOnly))
            return false;
        theConfig.write(R"({"screens": [
        {"name": "plain", "x": 0, "y": 0, "width": 1280, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "dense", "x": 1280, "y": 0, "width": 1280, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
        theConfig.close();
        if (qEnvironmentVariable("QT_QPA_PLATFORM") == QStringLiteral("offscreen"))
            qputenv("QT_QPA_PLATFORM", QFile::encodeName(QStringLiteral("offscreen:configfile=") + theScreens));
        return true;
    });
}

#include "tqtmainwindow_test.moc"
