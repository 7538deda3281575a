// The stamp dialogs' Preview button in the viewer, driven through the widgets: the
// button sits below the dialog's own controls; pressing it redraws the page with
// the stamp as the dialog stands and lists what the run reported, while the
// document stays as it was; closing the dialog shows the document again.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvelle-gui/tpageview.h"
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qttesthome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QDialog* FindDialog(int inTemplate)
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
void ChooseComboEntry(QComboBox* inCombo, int inIndex)
{
    inCombo->showPopup();
    QAbstractItemView* theView = inCombo->view();
    QVERIFY(QTest::qWaitForWindowExposed(theView->window()));
    const QModelIndex theIndex = theView->model()->index(inIndex, 0);
    theView->scrollTo(theIndex);
    QTest::mouseClick(theView->viewport(), Qt::LeftButton, {}, theView->visualRect(theIndex).center());
    QTRY_VERIFY(!theView->window()->isVisible());
}

void ReplaceText(QWidget* inEdit, const QString& inText)
{
    QTest::mouseClick(inEdit, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(inEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(inEdit, Qt::Key_Delete);
    QTest::keyClicks(inEdit, inText);
}

QByteArray FileHash(const QString& inPath)
{
    QFile theFile(inPath);
    if (!theFile.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(theFile.readAll(), QCryptographicHash::Sha256);
}

// The page in view as drawn now, and how much of it is ink.
QImage ShownPage(TMainWindow& inWindow)
{
    TPageView* theView = inWindow.PageView();
    QCoreApplication::processEvents();
    const QImage theImage = theView->viewport()->grab().toImage();
    const QRect thePage = theView->PageRect(std::max(0, theView->CurrentPage())).intersected(theView->viewport()->rect());
    return theImage.copy(thePage);
}

int InkPixels(const QImage& inImage)
{
    int theInk = 0;
    for (int y = 0; y < inImage.height(); ++y)
        for (int x = 0; x < inImage.width(); ++x)
            if (qGray(inImage.pixel(x, y)) < 128)
                ++theInk;
    return theInk;
}

}  // namespace

class TQtPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void SingleStampPreviewShowsTheStampAndChangesNothing();
    void ParameterFilePreviewShowsTheFileAndWritesNothing();
    void TheButtonStaysClearOfTheDialogsControls();
    void TheAboutBoxHasNoPreview();

private:
    QDialog* OpenDialog(const char* inItem, int inTemplate);

    std::unique_ptr<QTemporaryDir> mTemp;
    std::unique_ptr<TMainWindow> mWindow;
    QString mPath;
    QTimer mAlertWatch;
    QStringList mAlerts;
};

void TQtPreviewTest::initTestCase()
{
    QVERIFY2(TGuiHost::Start().PlugInProblem().isEmpty(), qPrintable(TGuiHost::Start().PlugInProblem()));
    mWindow = std::make_unique<TMainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get(), orvqt::kEventWait));
    // An alert during a test is answered and remembered: none is expected.
    connect(&mAlertWatch, &QTimer::timeout, this, [this] {
        for (QWidget* theWidget : QApplication::topLevelWidgets())
            if (auto* theBox = qobject_cast<QMessageBox*>(theWidget); theBox && theBox->isVisible()) {
                mAlerts << theBox->text();
                if (theBox->button(QMessageBox::Discard))
                    theBox->button(QMessageBox::Discard)->click();
                else
                    theBox->reject();
            }
    });
    mAlertWatch.start(50);
}

void TQtPreviewTest::init()
{
    mTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(mTemp->isValid());
    mPath = mTemp->filePath(QStringLiteral("doc.pdf"));
    QVERIFY(QFile::copy(QStringLiteral(ORV_TEST_DATA_DIR "/one-page.pdf"), mPath));
    QFile::setPermissions(mPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(mWindow->OpenFile(mPath));
    mAlerts.clear();
}

void TQtPreviewTest::cleanup()
{
    for (int theTemplate : {2000, 4000})
        if (QDialog* theDialog = FindDialog(theTemplate))
            if (auto* theCancel = Control<QPushButton>(theDialog, 2))
                theCancel->click();
    if (mWindow->ActiveDoc())
        mWindow->CloseDocument();
    QVERIFY2(mAlerts.isEmpty(), qPrintable(mAlerts.join(QLatin1Char('\n'))));
    mTemp.reset();
}

void TQtPreviewTest::cleanupTestCase()
{
    mAlertWatch.stop();
    mWindow.reset();
}

QDialog* TQtPreviewTest::OpenDialog(const char* inItem, int inTemplate)
{
    mWindow->UpdateHostMenus();
    QAction* theAction = mWindow->HostAction(QString::fromLatin1(inItem));
    if (!theAction || !theAction->isEnabled())
        return nullptr;
    theAction->trigger();
    QDialog* theDialog = nullptr;
    if (!orvqt::WaitFor([&] { return (theDialog = FindDialog(inTemplate)) != nullptr; }))
        return nullptr;
    // The button comes once the command that opened the dialog has returned.
    if (inTemplate != 3000)
        (void)orvqt::WaitFor([&] { return theDialog->findChild<QPushButton*>(QStringLiteral("orvPreview")) != nullptr; });
    return theDialog;
}

void TQtPreviewTest::SingleStampPreviewShowsTheStampAndChangesNothing()
{
    const QByteArray theHash = FileHash(mPath);
    const QImage theBefore = ShownPage(*mWindow);
    QDialog* theDialog = OpenDialog("KWEL:DoSingleStamp", 2000);
    QVERIFY(theDialog);
    auto* thePreview = theDialog->findChild<QPushButton*>(QStringLiteral("orvPreview"));
    QVERIFY(thePreview && thePreview->isVisible() && thePreview->isEnabled());
    ReplaceText(Control<QPlainTextEdit>(theDialog, 3), QStringLiteral("PREVIEW WWWWWWWW"));
    // Big and black, so the page shows it plainly.
    ReplaceText(Control<QWidget>(theDialog, 9), QStringLiteral("60"));
    ReplaceText(Control<QWidget>(theDialog, 11), QStringLiteral("0"));
    QCOMPARE(Control<QPlainTextEdit>(theDialog, 3)->toPlainText(), QStringLiteral("PREVIEW WWWWWWWW"));
    // Over the page's own text ("Potato" under the top line).
    ChooseComboEntry(Control<QComboBox>(theDialog, 17), 0);

    QTest::mouseClick(thePreview, Qt::LeftButton);
    auto* theDock = mWindow->findChild<QDockWidget*>(QStringLiteral("orvPreviewFindings"));
    QVERIFY(theDock);
    QTRY_VERIFY(theDock->isVisible());
    auto* theList = theDock->findChild<QListWidget*>(QStringLiteral("orvPreviewList"));
    QVERIFY(theList && theList->count() >= 1);
    // What a dry run reports: the hidden text, and the stamp on this page with its font.
    const QStringList theFindings = [&] {
        QStringList theLines;
        for (int i = 0; i < theList->count(); ++i)
            theLines << theList->item(i)->text();
        return theLines;
    }();
    const QString theAll = theFindings.join(QLatin1Char('\n'));
    QVERIFY2(theAll.contains(QRegularExpression(QStringLiteral("^Page 1: the stamp covers \\d+ characters? of the page's own text$"),
                                                QRegularExpression::MultilineOption)),
             qPrintable(theAll));
    QVERIFY2(theAll.contains(QStringLiteral("Page 1: \u201CPREVIEW WWWWWWWW\u201D in Helvetica")), qPrintable(theAll));
    QStringList theListed;
    for (int i = 0; i < theList->count(); ++i)
        theListed << theList->item(i)->text();
    QTRY_VERIFY2(InkPixels(ShownPage(*mWindow)) > InkPixels(theBefore) + 500,
                 qPrintable(QStringLiteral("%1 -> %2; listed: %3")
                                .arg(InkPixels(theBefore))
                                .arg(InkPixels(ShownPage(*mWindow)))
                                .arg(theListed.join(QStringLiteral(" / ")))));
    // The window's own refresh a while later (the document's bytes then carry
    // another ID) leaves the preview in view.
    QTest::qWait(1100);
    mWindow->RefreshView();
    QVERIFY(InkPixels(ShownPage(*mWindow)) > InkPixels(theBefore) + 500);
    // The document is as it was, and the dialog is still open for more changes.
    QVERIFY(!mWindow->IsDocumentChanged());
    QVERIFY(!mWindow->windowTitle().contains(QLatin1Char('*')));
    QCOMPARE(FileHash(mPath), theHash);
    QCOMPARE(FindDialog(2000), theDialog);

    // Cancel: the page as it was, the list gone, nothing changed.
    QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(2000));
    QTRY_VERIFY(!theDock->isVisible());
    QTRY_COMPARE(InkPixels(ShownPage(*mWindow)), InkPixels(theBefore));
    QVERIFY(!mWindow->IsDocumentChanged());
    QCOMPARE(FileHash(mPath), theHash);
}

void TQtPreviewTest::ParameterFilePreviewShowsTheFileAndWritesNothing()
{
    const QImage theBefore = ShownPage(*mWindow);
    QDialog* theDialog = OpenDialog("KWEL:DoNewStampFile", 4000);
    QVERIFY(theDialog);
    auto* thePreview = theDialog->findChild<QPushButton*>(QStringLiteral("orvPreview"));
    QVERIFY(thePreview && thePreview->isVisible());
    ReplaceText(Control<QPlainTextEdit>(theDialog, 3), QStringLiteral("FILE PREVIEW WWWWWW"));
    ReplaceText(Control<QWidget>(theDialog, 9), QStringLiteral("60"));
    QTest::mouseClick(thePreview, Qt::LeftButton);
    QTRY_VERIFY(InkPixels(ShownPage(*mWindow)) > InkPixels(theBefore) + 500);
    QVERIFY(!mWindow->IsDocumentChanged());
    // The preview wrote no stamp file: the folder holds the document alone.
    QCOMPARE(QDir(mTemp->path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.pdf")});
    QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(4000));
    QTRY_COMPARE(InkPixels(ShownPage(*mWindow)), InkPixels(theBefore));
    QVERIFY(!mWindow->IsDocumentChanged());
}

void TQtPreviewTest::TheButtonStaysClearOfTheDialogsControls()
{
    for (const auto& [theItem, theTemplate] : {std::pair{"KWEL:DoSingleStamp", 2000}, std::pair{"KWEL:DoNewStampFile", 4000}}) {
        QDialog* theDialog = OpenDialog(theItem, theTemplate);
        QVERIFY(theDialog);
        auto* thePreview = theDialog->findChild<QPushButton*>(QStringLiteral("orvPreview"));
        QVERIFY(thePreview);
        QVERIFY(theDialog->rect().contains(thePreview->geometry()));
        for (QWidget* theChild : theDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (theChild == thePreview || !theChild->isVisible())
                continue;
            QVERIFY2(!theChild->geometry().intersects(thePreview->geometry()), qPrintable(theChild->objectName()));
        }
        QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
        QTRY_VERIFY(!FindDialog(theTemplate));
    }
}

void TQtPreviewTest::TheAboutBoxHasNoPreview()
{
    mWindow->UpdateHostMenus();
    QAction* theAbout = mWindow->HostAction(QStringLiteral("KWEL:DoAboutOrvelle"));
    QVERIFY(theAbout);
    bool theSeen = false;
    bool theButton = true;
    QTimer theAnswer;
    connect(&theAnswer, &QTimer::timeout, this, [&] {
        QDialog* theBox = FindDialog(3000);
        if (!theBox)
            return;
        theAnswer.stop();
        theSeen = true;
        theButton = theBox->findChild<QPushButton*>(QStringLiteral("orvPreview")) != nullptr;
        QTest::mouseClick(Control<QPushButton>(theBox, 1), Qt::LeftButton);
    });
    theAnswer.start(50);
    theAbout->trigger();
    QVERIFY(theSeen);
    QVERIFY(!theButton);
}

int main(int argc, char** argv)
{
    QTemporaryDir theHome;
    if (!SetUpQtTestHome(theHome))
        return 1;
    QApplication theApp(argc, argv);
    int theStatus = 0;
    {
        TQtPreviewTest theTest;
        theStatus = QTest::qExec(&theTest, argc, argv);
    }
    TGuiHost::Stop();
    return theStatus;
}

#include "tqtpreview_test.moc"
