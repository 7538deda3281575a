// The stamp dialogs' Preview button in the viewer, driven through the widgets: the
// button sits below the dialog's own controls; pressing it redraws the page with
// the stamp as the dialog stands and lists what the run reported, while the
// document stays as it was; closing the dialog shows the document again.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "apps/orvelle-gui/tpageview.h"
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qttesthome.h"
#include "tests/qt/qtviewerdriver.h"

#include <QApplication>
#include <QComboBox>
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

using namespace orvqt;

namespace {

// How much of a picture is ink.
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

class TQtPreviewTest : public TViewerTestBase {
    Q_OBJECT

public:
    // No message box is expected; one that comes is remembered and its document's
    // changes discarded.
    TQtPreviewTest() : TViewerTestBase({QMessageBox::Discard}) {}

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

    QString mPath;
};

void TQtPreviewTest::initTestCase() { StartViewer(); }

void TQtPreviewTest::init()
{
    BeginFunction();
    mPath = mTemp->filePath(QStringLiteral("doc.pdf"));
    QVERIFY(QFile::copy(OnePagePdf(), mPath));
    QFile::setPermissions(mPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(mWindow->OpenFile(mPath));
    mAlerts.clear();
}

void TQtPreviewTest::cleanup()
{
    EndFunction();
    QVERIFY2(mAlerts.isEmpty(), qPrintable(mAlerts.join(QLatin1Char('\n'))));
}

void TQtPreviewTest::cleanupTestCase() { StopViewer(); }

QDialog* TQtPreviewTest::OpenDialog(const char* inItem, int inTemplate)
{
    QDialog* theDialog = OpenHostDialog(*mWindow, inItem, inTemplate);
    if (!theDialog)
        return nullptr;
    // The button comes once the command that opened the dialog has returned.
    (void)WaitFor([&] { return theDialog->findChild<QPushButton*>(QStringLiteral("orvPreview")) != nullptr; });
    return theDialog;
}

void TQtPreviewTest::SingleStampPreviewShowsTheStampAndChangesNothing()
{
    const QByteArray theBytes = FileBytes(mPath);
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
    // The window's own refresh a while later leaves the preview in view.
    QTest::qWait(1100);
    mWindow->RefreshView();
    QVERIFY(InkPixels(ShownPage(*mWindow)) > InkPixels(theBefore) + 500);
    // The document is as it was, and the dialog is still open for more changes.
    QVERIFY(!mWindow->IsDocumentChanged());
    QVERIFY(!mWindow->windowTitle().contains(QLatin1Char('*')));
    QCOMPARE(FileBytes(mPath), theBytes);
    QCOMPARE(FindDialog(2000), theDialog);

    // Cancel: the page as it was, the list gone, nothing changed.
    QTest::mouseClick(Control<QPushButton>(theDialog, 2), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(2000));
    QTRY_VERIFY(!theDock->isVisible());
    QTRY_COMPARE(InkPixels(ShownPage(*mWindow)), InkPixels(theBefore));
    QVERIFY(!mWindow->IsDocumentChanged());
    QCOMPARE(FileBytes(mPath), theBytes);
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
    bool theButton = true;
    const bool theSeen = AnswerModalDialog(3000, [&] { theAbout->trigger(); }, [&](QDialog* inBox) {
        theButton = inBox->findChild<QPushButton*>(QStringLiteral("orvPreview")) != nullptr;
    });
    QVERIFY(theSeen);
    QVERIFY(!theButton);
}

int main(int argc, char** argv) { return RunViewerTests<TQtPreviewTest>(argc, argv); }

#include "tqtpreview_test.moc"
