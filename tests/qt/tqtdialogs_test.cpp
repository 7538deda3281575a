// The plug-in's dialogs in the viewer as a new user meets them: typing fast into
// the combo boxes, words that fit or say themselves, dialogs on the screen, a
// focus mark on every tab stop, access keys in the Document menu, and runs that
// stamp nothing or stamp from a file saying what they did.
#include "apps/orvelle-gui/tguihost.h"
#include "apps/orvelle-gui/tmainwindow.h"
#include "platform/pchoosers.h"
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qttesthome.h"
#include "tests/qt/qtviewerdriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <set>

using namespace orvqt;

namespace {

// Drives the stamp dialogs of a running viewer with synthetic mouse and key events and compares
// what their widgets then show. The tests open a PDF in mWindow, raise a dialog by its menu item's
// name with OpenHostDialog, and reach its controls through Control<> by the numeric ids listed
// here. The window, the temporary folder and the list of alerts shown come from TViewerTestBase. A
// dialog must be closed before a test ends or opens the next one, and the tests take the collected
// alerts at their end, so an unexpected message box fails the test that caused it.
enum : int {
    kStampParameters = 2000,
    kParameterFile = 4000,
    kOk = 1,
    kCancel = 2,
    kText = 3,
    kCodes = 4,
    kFont = 21,
    kTextMode = 22,
    kPosition = 15,
    kJustification = 16,
    kLayer = 17,
    kRange = 26,
    kStartPage = 27,
    kEndPage = 29,
};

// About the speed of a fast typist or a pasting tool.
constexpr int kKeyDelay = 12;

// A document of inPages pages, the small one repeated.
QString MakePdf(const QTemporaryDir& inDir, int inPages)
{
    // The name carries only the page count, so two calls with the same count and folder write to
    // the same path.
    const QString thePath = inDir.filePath(QStringLiteral("pages-%1.pdf").arg(inPages));
    // For three pages this runs "qpdf --empty --pages one one one -- pages-3.pdf": starting from
    // an empty document, the result holds only the pages listed, and the "--" ends that list
    // before the output name.
    QStringList theArgs{QStringLiteral("--empty"), QStringLiteral("--pages")};
    for (int i = 0; i < inPages; ++i)
        theArgs << OnePagePdf();
    theArgs << QStringLiteral("--") << thePath;
    QProcess theQpdf;
    theQpdf.start(QStringLiteral("qpdf"), theArgs);
    // Covers a qpdf that is not installed, one that takes over 30 seconds and one that reports a
    // problem. The empty string then returned is what callers test for, so the failure shows up
    // here and not as a PDF that will not open.
    if (!theQpdf.waitForFinished(30000) || theQpdf.exitCode() != 0)
        return QString();
    return thePath;
}

// The text width a widget needs for inText in its own font.
int TextWidth(const QWidget* inWidget, const QString& inText) { return inWidget->fontMetrics().horizontalAdvance(inText); }

}  // namespace

class TQtDialogsTest : public TViewerTestBase {
    Q_OBJECT

public:
    TQtDialogsTest() : TViewerTestBase({QMessageBox::Discard, QMessageBox::Ok}) {}

private slots:
    // Qt Test knows these four by name and does not run them as tests: the first and last run once
    // for the whole class, init() and cleanup() around each test function and each of its data
    // rows. cleanup() also runs after a failed check, which leaves the test function at once and
    // skips its remaining lines.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ComboFieldsKeepTheCaretWhileTypingFast();
    void ComboFieldsKeepOnlyTheirEntriesOnceLeft();
    void ComboTextsAndListsShowWholeWords();
    // Qt Test pairs this with the function of the same name without "_data" and runs that one once
    // per row.
    void DialogsStayOnTheScreenOfTheirParent_data();
    void DialogsStayOnTheScreenOfTheirParent();
    void EveryTabStopShowsTheFocus();
    void DocumentMenuItemsHaveAccessKeys();
    void SingleStampBeyondTheDocumentSaysSo();
    void StampUsingFileTellsHowManyPagesWereStamped();

private:
    void CloseDialog(QDialog* inDialog);
};

void TQtDialogsTest::initTestCase() { StartViewer(); }

void TQtDialogsTest::init() { BeginFunction(); }

void TQtDialogsTest::cleanup() { EndFunction(); }

void TQtDialogsTest::cleanupTestCase() { StopViewer(); }

// Leaves by Cancel, so nothing is stamped. The dialog's visibility is polled after the click, so
// the object must outlive its closing. A check that fails in here returns only from this helper;
// the calling test goes on, though it is marked as failed.
void TQtDialogsTest::CloseDialog(QDialog* inDialog)
{
    QTest::mouseClick(Control<QPushButton>(inDialog, kCancel), Qt::LeftButton);
    QTRY_VERIFY(!inDialog->isVisible());
}

// Checks the caret as well as the text, because a field that completes or rewrites its content
// between two keys can end with the right letters and still have moved the caret.
void TQtDialogsTest::ComboFieldsKeepTheCaretWhileTypingFast()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    QDialog* theDialog = OpenHostDialog(*mWindow, "KWEL:DoSingleStamp", kStampParameters);
    QVERIFY(theDialog);
    struct TCase {
        int mId;
        QString mTyped;
    };
    // "Banana" is no entry of its list, so the field has to leave unknown words alone while they
    // are being typed; they are dealt with only when the focus leaves.
    for (const TCase& theCase : {TCase{kPosition, QStringLiteral("Right")}, TCase{kJustification, QStringLiteral("Banana")},
                                 TCase{kLayer, QStringLiteral("Underlay")}}) {
        auto* theCombo = Control<QComboBox>(theDialog, theCase.mId);
        QVERIFY(theCombo);
        // Typed over the entry shown, selected in the field.
        QTest::mouseClick(theCombo->lineEdit(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(50);
        QTest::keyClick(theCombo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        // Without the selection the typed word would be added to the entry shown instead of
        // replacing it, and the comparisons below would fail for the wrong reason.
        QVERIFY(theCombo->lineEdit()->hasSelectedText());
        QTest::keyClicks(theCombo->lineEdit(), theCase.mTyped, Qt::NoModifier, kKeyDelay);
        QCOMPARE(theCombo->lineEdit()->text(), theCase.mTyped);
        QCOMPARE(theCombo->lineEdit()->cursorPosition(), theCase.mTyped.size());
    }

    // A slip mended in the middle of the field: the caret stays where the arrow
    // keys put it, and a selection is typed over where it is.
    auto* theJustification = Control<QComboBox>(theDialog, kJustification);
    QLineEdit* theLine = theJustification->lineEdit();
    // With | for the caret: "Rgt|", Left gives "Rg|t", h gives "Rgh|t", two more Lefts give
    // "R|ght", and i gives "Ri|ght", hence position 2. A caret thrown to the end after any key
    // would put a letter in the wrong place.
    ReplaceText(theLine, QStringLiteral("Rgt"), kKeyDelay);
    QTest::keyClick(theLine, Qt::Key_Left, Qt::NoModifier, kKeyDelay);
    QTest::keyClicks(theLine, QStringLiteral("h"), Qt::NoModifier, kKeyDelay);
    QTest::keyClick(theLine, Qt::Key_Left, Qt::NoModifier, kKeyDelay);
    QTest::keyClick(theLine, Qt::Key_Left, Qt::NoModifier, kKeyDelay);
    QTest::keyClicks(theLine, QStringLiteral("i"), Qt::NoModifier, kKeyDelay);
    QCOMPARE(theLine->text(), QStringLiteral("Right"));
    QCOMPARE(theLine->cursorPosition(), 2);
    // Selects "ht" from the end backwards; H replaces both letters and T follows it. The odd case
    // must stay as typed, since the focus is still in the field.
    QTest::keyClick(theLine, Qt::Key_End, Qt::NoModifier, kKeyDelay);
    QTest::keyClick(theLine, Qt::Key_Left, Qt::ShiftModifier, kKeyDelay);
    QTest::keyClick(theLine, Qt::Key_Left, Qt::ShiftModifier, kKeyDelay);
    QTest::keyClicks(theLine, QStringLiteral("HT"), Qt::NoModifier, kKeyDelay);
    QCOMPARE(theLine->text(), QStringLiteral("RigHT"));
    CloseDialog(theDialog);
    QVERIFY(TakeAlerts().isEmpty());
}

// Types into a combo field, leaves it with Tab and checks that field and index have settled on one
// entry of the list.
void TQtDialogsTest::ComboFieldsKeepOnlyTheirEntriesOnceLeft()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    QDialog* theDialog = OpenHostDialog(*mWindow, "KWEL:DoSingleStamp", kStampParameters);
    QVERIFY(theDialog);
    auto* thePosition = Control<QComboBox>(theDialog, kPosition);
    auto* theJustification = Control<QComboBox>(theDialog, kJustification);
    QVERIFY(thePosition && theJustification);
    // findText() gives -1 for a missing entry, so the check on the next line also shows that
    // "Bottom" exists before the cases rely on it.
    ChooseComboEntry(thePosition, thePosition->findText(QStringLiteral("Bottom")));
    QCOMPARE(thePosition->currentText(), QStringLiteral("Bottom"));

    struct TCase {
        QComboBox* mCombo;
        QString mTyped;
        QString mKept;  // what the field shows once the focus went on
    };
    // The order matters, as each case starts from what the one before left. The first falls back
    // to the "Bottom" chosen above; the last empties the field and expects the diagonal entry that
    // the third one set.
    const QList<TCase> theCases{
        {thePosition, QStringLiteral("Banana"), QStringLiteral("Bottom")},          // not an entry: the one chosen before
        {theJustification, QStringLiteral("right"), QStringLiteral("Right")},      // an entry in other case
        {thePosition, QStringLiteral("Diagonal From Top Left"), QStringLiteral("Diagonal From Top Left")},
        {thePosition, QString(), QStringLiteral("Diagonal From Top Left")},
    };
    for (const TCase& theCase : theCases) {
        ReplaceText(theCase.mCombo->lineEdit(), theCase.mTyped, kKeyDelay);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(!theCase.mCombo->hasFocus());
        QCOMPARE(theCase.mCombo->lineEdit()->text(), theCase.mKept);
        // The text alone is not enough: a field that was only repainted with the right word while
        // the index stayed elsewhere would pass the line above and fail here.
        QCOMPARE(theCase.mCombo->currentIndex(), theCase.mCombo->findText(theCase.mKept));
    }
    CloseDialog(theDialog);
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtDialogsTest::ComboTextsAndListsShowWholeWords()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    for (const auto& [theItem, theTemplate] : {std::pair{"KWEL:DoSingleStamp", int(kStampParameters)}, std::pair{"KWEL:DoNewStampFile", int(kParameterFile)}}) {
        QDialog* theDialog = OpenHostDialog(*mWindow, theItem, theTemplate);
        QVERIFY(theDialog);
        const QList<QComboBox*> theCombos = theDialog->findChildren<QComboBox*>();
        // Keeps the loop from passing because it found little or nothing to check.
        QVERIFY(theCombos.size() >= 6);
        for (QComboBox* theCombo : theCombos) {
            // The open list holds its longest entry whole.
            int theLongest = 0;
            // Measured in the list's own font, which need not be the font of the closed field.
            for (int i = 0; i < theCombo->count(); ++i)
                theLongest = std::max(theLongest, TextWidth(theCombo->view(), theCombo->itemText(i)));
            theCombo->showPopup();
            QVERIFY(QTest::qWaitForWindowExposed(theCombo->view()->window()));
            // The viewport leaves out the frame and any scroll bar, so this is the width the
            // entries really get. It is read only once the list is on the screen and has been laid
            // out.
            const int theRoom = theCombo->view()->viewport()->width();
            QVERIFY2(theRoom >= theLongest, qPrintable(QStringLiteral("%1: list %2 < %3").arg(theCombo->objectName()).arg(theRoom).arg(theLongest)));
            theCombo->hidePopup();
            QTRY_VERIFY(!theCombo->view()->window()->isVisible());

            // Every entry in the field: whole, or whole in the tooltip.
            for (int i = 0; i < theCombo->count(); ++i) {
                if (theCombo->itemText(i).isEmpty())
                    continue;
                ChooseComboEntry(theCombo, i);
                QLineEdit* theLine = theCombo->lineEdit();
                const QString theText = theLine->text();
                // Four pixels of the field's width must stay free: in a field 100 wide, a text of
                // 96 fits and one of 97 is cut.
                const bool theFits = TextWidth(theLine, theText) <= theLine->width() - 4;
                // Those with room beside them grow instead.
                const bool theHasRoom = theTemplate == kStampParameters && QList<int>{kPosition, kJustification, kLayer}.contains(theCombo->objectName().mid(3).toInt());
                // For the three combos that can grow, a tooltip is no substitute; their text has
                // to fit.
                QVERIFY2(theFits || !theHasRoom, qPrintable(QStringLiteral("%1: \"%2\" is cut though there is room").arg(theCombo->objectName(), theText)));
                // Checked after each choice, so the tooltip must follow the entry and not keep the
                // text of an earlier one.
                QVERIFY2(theFits || theCombo->toolTip() == theText,
                         qPrintable(QStringLiteral("%1: \"%2\" is cut (%3 > %4) and its tooltip is \"%5\"")
                                        .arg(theCombo->objectName(), theText).arg(TextWidth(theLine, theText)).arg(theLine->width() - 4).arg(theCombo->toolTip())));
            }
            // A combo made wider stays clear of the other controls and in the dialog.
            QVERIFY(theDialog->rect().contains(theCombo->geometry()));
            // Geometries are relative to the parent, so they can be compared only among siblings;
            // hence the direct children alone. At this point the combo shows its last non-empty
            // entry.
            for (QWidget* theOther : theDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                // Group frames lie behind the controls they gather.
                if (theOther == theCombo || !theOther->isVisible() || theOther->testAttribute(Qt::WA_TransparentForMouseEvents))
                    continue;
                QVERIFY2(!theOther->geometry().intersects(theCombo->geometry()),
                         qPrintable(QStringLiteral("%1 overlaps %2 \"%3\"").arg(theCombo->objectName(), theOther->objectName(), theOther->property("text").toString())));
            }
        }
        CloseDialog(theDialog);
    }
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtDialogsTest::DialogsStayOnTheScreenOfTheirParent_data()
{
    QTest::addColumn<QString>("corner");
    QTest::newRow("top left") << QStringLiteral("top left");
    QTest::newRow("bottom right") << QStringLiteral("bottom right");
}

void TQtDialogsTest::DialogsStayOnTheScreenOfTheirParent()
{
    // QFETCH finds the column by the variable's name and type, so both must match addColumn()
    // above.
    QFETCH(QString, corner);
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    const QRect theScreen = mWindow->screen()->availableGeometry();
    // No function here makes a new mWindow, so its place and size are kept to be put back at the
    // end.
    const QRect theOld = mWindow->geometry();
    // A tiny main window in a corner of the screen.
    mWindow->setMinimumSize(0, 0);
    // Far smaller than the dialogs, so that centring alone would push them off the screen: a
    // dialog 600 wide, centred on this window at the left edge, would begin at (160 - 600) / 2 =
    // -220.
    mWindow->resize(160, 120);
    // QRect's bottomRight() is the last pixel inside, not the edge after it, hence the added 1
    // below. On a screen 1280 wide starting at 0, a frame 160 wide goes to 1279 - 160 + 1 = 1120
    // and covers 1120 to 1279.
    if (corner == QStringLiteral("top left"))
        mWindow->move(theScreen.topLeft());
    else
        mWindow->move(theScreen.bottomRight() - QPoint(mWindow->frameGeometry().width(), mWindow->frameGeometry().height()) + QPoint(1, 1));
    // Lets the move and resize take effect before a dialog is placed by them.
    QCoreApplication::processEvents();
    for (const auto& [theItem, theTemplate] : {std::pair{"KWEL:DoSingleStamp", int(kStampParameters)}, std::pair{"KWEL:DoNewStampFile", int(kParameterFile)}}) {
        QDialog* theDialog = OpenHostDialog(*mWindow, theItem, theTemplate);
        QVERIFY(theDialog);
        // The frame counts too, so a title bar above the screen's top edge is a failure even if
        // the controls can be seen.
        QVERIFY2(theScreen.contains(theDialog->frameGeometry()),
                 qPrintable(QStringLiteral("%1 at (%2,%3) %4x%5 on a screen of %6x%7").arg(theDialog->windowTitle())
                                .arg(theDialog->frameGeometry().x()).arg(theDialog->frameGeometry().y())
                                .arg(theDialog->frameGeometry().width()).arg(theDialog->frameGeometry().height())
                                .arg(theScreen.width()).arg(theScreen.height())));
        CloseDialog(theDialog);
    }
    mWindow->setGeometry(theOld);
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtDialogsTest::EveryTabStopShowsTheFocus()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    QDialog* theDialog = OpenHostDialog(*mWindow, "KWEL:DoSingleStamp", kStampParameters);
    QVERIFY(theDialog);
    // Text in the field, so that every control is enabled and takes the focus.
    ReplaceText(Control<QPlainTextEdit>(theDialog, kText), QStringLiteral("Focus"));
    // The focus may sit in a widget inside a control, so this climbs to the dialog's direct child
    // that holds it. It gives null when nothing has the focus or the focus is outside the dialog.
    auto theControlOf = [theDialog](QWidget* inWidget) {
        while (inWidget && inWidget->parentWidget() != theDialog)
            inWidget = inWidget->parentWidget();
        return inWidget;
    };
    // Round the tab stops once, each pictured while it holds the focus.
    QTRY_VERIFY(theControlOf(QApplication::focusWidget()));
    // Marks the end of the round and is left out of theStops: it has the focus again when the
    // second pictures are taken, so its two pictures could not differ.
    QWidget* theFirst = theControlOf(QApplication::focusWidget());
    QList<QWidget*> theStops;
    QList<QImage> theFocused;
    // The bound ends the loop even if Tab never comes back to theFirst.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget* theControl = theControlOf(QApplication::focusWidget());
        QVERIFY2(theControl, "the focus left the dialog");
        if (theControl == theFirst)
            break;
        // A control met twice before theFirst means that Tab is stuck in it, as in a text field
        // that takes Tab as a character, or circles through only some of the controls.
        QVERIFY2(!theStops.contains(theControl), qPrintable(theControl->objectName()));
        theStops << theControl;
        theFocused << theControl->grab().toImage();
    }
    // A round that ends early, for instance because Tab never left theFirst, would otherwise pass
    // with nothing compared.
    QVERIFY(theStops.size() >= 15);
    // The same controls without the focus must look different.
    QStringList theUnmarked;
    // The focus is back on theFirst by now, so none of these has it. Names are gathered first so
    // that one failure lists every control without a mark.
    for (int i = 0; i < theStops.size(); ++i)
        if (theStops[i]->grab().toImage() == theFocused[i])
            theUnmarked << theStops[i]->objectName() + QStringLiteral(" (") + QString::fromLatin1(theStops[i]->metaObject()->className()) + QStringLiteral(")");
    QVERIFY2(theUnmarked.isEmpty(), qPrintable(QStringLiteral("no focus mark on ") + theUnmarked.join(QStringLiteral(", "))));
    CloseDialog(theDialog);
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtDialogsTest::DocumentMenuItemsHaveAccessKeys()
{
    QVERIFY(mWindow->OpenFile(OnePagePdf()));
    QMenu* theMenu = mWindow->DocumentMenu();
    theMenu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(theMenu, orvqt::kEventWait));
    std::set<QChar> theKeys;
    int theItems = 0;
    for (QAction* theAction : theMenu->actions()) {
        if (theAction->isSeparator())
            continue;
        ++theItems;
        const QString theText = theAction->text();
        // In menu texts "&&" is a plain ampersand and marks no key. It is masked by two
        // characters, not removed, so that the position found still fits theText: in "Cut &&
        // &Paste" the marker is at 7 and the key, P, at 8.
        const qsizetype theAt = QString(theText).replace(QStringLiteral("&&"), QStringLiteral("__")).indexOf(QLatin1Char('&'));
        QVERIFY2(theAt >= 0 && theAt + 1 < theText.size(), qPrintable(theText));
        // Access keys ignore case, so "&S" and "&s" would clash.
        const QChar theKey = theText[theAt + 1].toLower();
        // insert() reports false in second when the key is already in the set, that is, when an
        // earlier item uses it.
        QVERIFY2(theKeys.insert(theKey).second, qPrintable(QStringLiteral("%1: the key %2 is taken").arg(theText, theKey)));
    }
    QVERIFY(theItems >= 5);
    // The key of Single Stamp opens it from the open menu.
    QAction* theSingle = mWindow->HostAction(QStringLiteral("KWEL:DoSingleStamp"));
    QVERIFY(theSingle);
    const QString theText = theSingle->text();
    const QChar theKey = theText[theText.indexOf(QLatin1Char('&')) + 1];
    QTest::keyClick(theMenu, theKey.toLatin1());
    QDialog* theDialog = nullptr;
    // The assignment is part of the polled condition, so theDialog ends up holding the dialog that
    // the successful try found.
    QTRY_VERIFY((theDialog = FindDialog(kStampParameters)) != nullptr);
    CloseDialog(theDialog);
    QVERIFY(TakeAlerts().isEmpty());
}

void TQtDialogsTest::SingleStampBeyondTheDocumentSaysSo()
{
    const QString thePdf = MakePdf(*mTemp, 3);
    QVERIFY(!thePdf.isEmpty());
    QVERIFY(mWindow->OpenFile(thePdf));
    // A run that stamps, so that there is something Undo could take back.
    QDialog* theDialog = OpenHostDialog(*mWindow, "KWEL:DoSingleStamp", kStampParameters);
    QVERIFY(theDialog);
    ReplaceText(Control<QPlainTextEdit>(theDialog, kText), QStringLiteral("First"));
    QTest::mouseClick(Control<QRadioButton>(theDialog, 25), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(theDialog, kOk), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(kStampParameters));
    QVERIFY(mWindow->HostAction(QStringLiteral("KWEL:DoUndoStamp")));
    QVERIFY(TakeAlerts().isEmpty());

    // Pages 5 to 9 of 3.
    theDialog = OpenHostDialog(*mWindow, "KWEL:DoSingleStamp", kStampParameters);
    QVERIFY(theDialog);
    ReplaceText(Control<QPlainTextEdit>(theDialog, kText), QStringLiteral("Late"));
    QTest::mouseClick(Control<QRadioButton>(theDialog, kRange), Qt::LeftButton);
    ReplaceText(Control<QLineEdit>(theDialog, kStartPage), QStringLiteral("5"));
    ReplaceText(Control<QLineEdit>(theDialog, kEndPage), QStringLiteral("9"));
    QTest::mouseClick(Control<QPushButton>(theDialog, kOk), Qt::LeftButton);
    QTRY_VERIFY(!FindDialog(kStampParameters));
    // The message may come after the dialog has gone, so the list is polled before its front is
    // read.
    QTRY_COMPARE(mAlerts.size(), 1);
    QCOMPARE(TakeAlerts().front(), QStringLiteral("Pages 5 to 9 select no page of the document's 3; nothing was stamped."));
    // The run still cleared the marks of the one before, as runs do.
    mWindow->UpdateHostMenus();
    QVERIFY(!mWindow->HostAction(QStringLiteral("KWEL:DoUndoStamp"))->isEnabled());
}

// Writes an item file for each case, runs it through the menu command and compares the status
// bar's message. The runs stamp the same open document one after another, so the number reported
// has to be that of the run, not a total.
void TQtDialogsTest::StampUsingFileTellsHowManyPagesWereStamped()
{
    const QString thePdf = MakePdf(*mTemp, 3);
    QVERIFY(!thePdf.isEmpty());
    QVERIFY(mWindow->OpenFile(thePdf));
    struct TCase {
        QString mPages;  // the item's StartPage and EndPage, counted from 1
        QString mSaid;
    };
    // Both ends count: 2 to 3 is 3 - 2 + 1 = 2 pages. An EndPage of -1 reaches the last page, so 1
    // to -1 is all 3, and 7 to 9 lies past the end and gives 0. That last one is still reported in
    // the status bar and raises no alert, as the final check shows.
    const QList<TCase> theCases{
        {QStringLiteral("StartPage (2)\nEndPage (3)\n"), QStringLiteral("Stamped 2 of the document's 3 pages with items.txt.")},
        {QStringLiteral("StartPage (1)\nEndPage (-1)\n"), QStringLiteral("Stamped 3 of the document's 3 pages with items.txt.")},
        {QStringLiteral("StartPage (3)\nEndPage (3)\n"), QStringLiteral("Stamped 1 of the document's 3 pages with items.txt.")},
        {QStringLiteral("StartPage (7)\nEndPage (9)\n"), QStringLiteral("Stamped 0 of the document's 3 pages with items.txt.")},
    };
    const QString theItems = mTemp->filePath(QStringLiteral("items.txt"));
    for (const TCase& theCase : theCases) {
        QFile theFile(theItems);
        // Each case writes over the same file; truncating keeps a shorter text from leaving the
        // tail of a longer one.
        QVERIFY(theFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The page lines go inside the message block, which makes them this item's range. The %g
        // reaches the file as it stands, as nothing here formats the string.
        theFile.write(("Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (Numbered %g)\n" + theCase.mPages + "End_Message\n").toUtf8());
        // Closing writes out what is still buffered; the run below opens the file by its path and
        // must find it complete.
        theFile.close();
        mWindow->statusBar()->clearMessage();
        // The file chooser answered from the queue: what is looked at here is the
        // run's own report. Run as by its access key: a mouse over an open menu
        // shows the items' (empty) status tips, which take any message away.
        PChooserBackend& theChooser = PGetChooserBackend();
        PSetChooserBackend(nullptr);
        // Drops any answer still queued, so that the path pushed next is the one the run gets.
        PGetHeadlessChooser().Clear();
        PGetHeadlessChooser().PushPath(QFile::encodeName(theItems).toStdString());
        // trigger() does nothing on a disabled action, so the items are brought up to date with
        // the open document first.
        mWindow->UpdateHostMenus();
        mWindow->HostAction(QStringLiteral("KWEL:DoStampFile"))->trigger();
        // Put back before the checks, since a failed one returns at once and would leave later
        // tests without their chooser.
        PSetChooserBackend(&theChooser);
        // An empty queue shows that the run did ask for a file, and did so before trigger()
        // returned.
        QCOMPARE(PGetHeadlessChooser().GetNumPending(), size_t(0));
        QTRY_COMPARE(mWindow->statusBar()->currentMessage(), theCase.mSaid);
    }
    QVERIFY(TakeAlerts().isEmpty());
}

int main(int argc, char** argv) { return RunViewerTests<TQtDialogsTest>(argc, argv); }

#include "tqtdialogs_test.moc"
