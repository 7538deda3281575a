// The Qt face of the dialog windows on a small template of its own: what the
// program does to the controls shows in the widgets without notifying, what the
// user does to the widgets notifies as on the desktop, and the template's
// rectangles come out in dialog units of the dialog font.
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qttesthome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <vector>

namespace {

enum : int16_t { kEdit = 10, kCombo = 11, kList = 12, kRadioA = 13, kRadioB = 14, kButton = 15, kBar = 16, kLines = 17 };

const PControlTemplate kControls[] = {
    {1, PControlKind::kDefPushButton, "OK", 100, 120, 50, 14, kPStyleTabStop, nullptr},
    {2, PControlKind::kPushButton, "Cancel", 155, 120, 50, 14, kPStyleTabStop, nullptr},
    {kPNoId, PControlKind::kLabel, "&Name :", 7, 9, 30, 8, kPStyleGroup, nullptr},
    {kEdit, PControlKind::kEdit, "", 40, 7, 80, 14, kPStyleTabStop, nullptr},
    {kCombo, PControlKind::kComboBox, "", 40, 25, 80, 60, kPStyleTabStop | kPStyleVScroll, nullptr},
    {kList, PControlKind::kListBox, "", 130, 7, 75, 50, kPStyleTabStop | kPStyleNotify | kPStyleVScroll, nullptr},
    {kRadioA, PControlKind::kAutoRadioButton, "&One", 7, 45, 40, 10, kPStyleTabStop | kPStyleGroup, nullptr},
    {kRadioB, PControlKind::kAutoRadioButton, "&Two", 50, 45, 40, 10, kPStyleTabStop, nullptr},
    {kButton, PControlKind::kPushButton, "&Press", 7, 120, 50, 14, kPStyleTabStop, nullptr},
    {kBar, PControlKind::kScrollBar, "", 7, 62, 113, 11, kPStyleTabStop | kPStyleHorizontal, nullptr},
    {kLines, PControlKind::kEdit, "", 7, 80, 113, 30, kPStyleTabStop | kPStyleMultiLine | kPStyleVScroll, nullptr},
};
const PDialogTemplate kTemplate = {
    7000, "Backend Test", 212, 141, "MS Sans Serif", 8,
    kPDialogCaption | kPDialogSysMenu | kPDialogModalFrame | kPDialogCentred | kPDialogVisible,
    kControls, static_cast<int>(std::size(kControls)),
};

// What the dialog was told: commands as (id, code), scroll requests as (-bar id, request).
std::vector<std::pair<int, int>> gHeard;
bool gClosed = false;

intptr_t TestProc(PWindow inDialog, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    switch (inMessage) {
    case kPMInitDialog:
        return 1;
    case kPMCommand:
        gHeard.emplace_back(PLowWord(inWParam), PHighWord(inWParam));
        return 1;
    case kPMHScroll: {
        auto theBar = reinterpret_cast<PWindow>(inLParam);
        const uint16_t theRequest = PLowWord(inWParam);
        gHeard.emplace_back(-PGetDlgCtrlID(theBar), theRequest);
        // As the dialogs do: a line or page moves by one, a released thumb to its place.
        const int thePosition = PScrollGetPos(theBar);
        if (theRequest == kPSBLineUp || theRequest == kPSBPageUp)
            PScrollSetPos(theBar, thePosition - 1, true);
        else if (theRequest == kPSBLineDown || theRequest == kPSBPageDown)
            PScrollSetPos(theBar, thePosition + 1, true);
        else if (theRequest == kPSBThumbPosition)
            PScrollSetPos(theBar, PHighWord(inWParam), true);
        return 1;
    }
    case kPMClose:
        gClosed = true;
        return 0;
    default:
        (void)inDialog;
        return 0;
    }
}

int Count(int inId, int inCode)
{
    int theCount = 0;
    for (const auto& theHeard : gHeard)
        if (theHeard.first == inId && theHeard.second == inCode)
            ++theCount;
    return theCount;
}

}  // namespace

class TQtBackendTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void RectanglesAreInDialogUnits();
    void ProgramChangesShowWithoutNotifying();
    void TypingNotifiesEachChange();
    void AnyCharacterIsTypedAndShownAsUtf8();
    void ChoosingInListsNotifies();
    void RadioButtonsFollowTheTree();
    void ScrollBarMovesByTheDialogsRule();
    void KeysAndCloseBoxGoToTheDialog();

private:
    template <typename T>
    T* Widget(int inId)
    {
        return qobject_cast<T*>(mBackend.WidgetOf(PGetDlgItem(mDialog, inId)));
    }

    PQtBackend mBackend;
    PWindow mDialog = nullptr;
    QDialog* mWidget = nullptr;
};

void TQtBackendTest::init()
{
    PSetBackend(&mBackend);
    gHeard.clear();
    gClosed = false;
    mDialog = PCreateDialog(&kTemplate, nullptr, &TestProc, 0);
    QVERIFY(mDialog);
    PShowWindow(mDialog, true);
    mWidget = qobject_cast<QDialog*>(mBackend.WidgetOf(mDialog));
    QVERIFY(mWidget);
    QVERIFY(QTest::qWaitForWindowExposed(mWidget, orvqt::kEventWait));
    QCOMPARE(mWidget->windowTitle(), QStringLiteral("Backend Test"));
    PScrollSetInfo(PGetDlgItem(mDialog, kBar), 0, 100, 1, 50, true);
    gHeard.clear();
}

void TQtBackendTest::cleanup()
{
    PDestroyWindow(mDialog);
    mDialog = nullptr;
    QTest::qWait(0);
    QVERIFY(!mBackend.WidgetOf(nullptr));
    PSetBackend(nullptr);
}

void TQtBackendTest::RectanglesAreInDialogUnits()
{
    // The template's font has base units 6 x 13 on a 96 dpi screen.
    const PQtDialogUnits theUnits = PQtTemplateUnits("MS Sans Serif", 8, mWidget->font());
    QCOMPARE(theUnits.mBaseX, 6);
    QCOMPARE(theUnits.mBaseY, 13);
    QCOMPARE(mWidget->size(), QSize(theUnits.X(212), theUnits.Y(141)));
    QCOMPARE(Widget<QLineEdit>(kEdit)->geometry(), QRect(theUnits.X(40), theUnits.Y(7), theUnits.X(80), theUnits.Y(14)));
    QCOMPARE(Widget<QPushButton>(1)->geometry(), QRect(theUnits.X(100), theUnits.Y(120), theUnits.X(50), theUnits.Y(14)));
    // A combo box is as high as it likes: the template's height holds its list.
    auto* theCombo = Widget<QComboBox>(kCombo);
    QCOMPARE(theCombo->y(), theUnits.Y(25));
    QVERIFY(theCombo->height() < theUnits.Y(60));
    // Labels show their mnemonic, and it leads to the control after them.
    QLabel* theLabel = nullptr;
    for (QLabel* theCandidate : mWidget->findChildren<QLabel*>())
        if (theCandidate->text() == QStringLiteral("&Name :"))
            theLabel = theCandidate;
    QVERIFY(theLabel);
    QCOMPARE(theLabel->buddy(), Widget<QLineEdit>(kEdit));
}

void TQtBackendTest::ProgramChangesShowWithoutNotifying()
{
    PWindow theCombo = PGetDlgItem(mDialog, kCombo);
    PWindow theList = PGetDlgItem(mDialog, kList);
    for (const char* theText : {"alpha", "beta", "gamma"}) {
        PComboAddString(theCombo, theText);
        PListAddString(theList, theText);
    }
    PComboSetCurSel(theCombo, 1);
    PListSetCurSel(theList, 2);
    PButtonSetCheck(PGetDlgItem(mDialog, kRadioB), true);
    PEnableWindow(PGetDlgItem(mDialog, kButton), false);
    QVERIFY2(gHeard.empty(), "a program's selection or check notified");
    QCOMPARE(Widget<QComboBox>(kCombo)->count(), 3);
    QCOMPARE(Widget<QComboBox>(kCombo)->currentText(), QStringLiteral("beta"));
    QCOMPARE(Widget<QListWidget>(kList)->currentRow(), 2);
    QVERIFY(Widget<QRadioButton>(kRadioB)->isChecked());
    QVERIFY(!Widget<QPushButton>(kButton)->isEnabled());

    // A program's text change of an edit notifies, once.
    PSetWindowText(PGetDlgItem(mDialog, kEdit), "set by the program");
    QCOMPARE(Count(kEdit, kPENChange), 1);
    QCOMPARE(gHeard.size(), size_t(1));
    QCOMPARE(Widget<QLineEdit>(kEdit)->text(), QStringLiteral("set by the program"));
    // Line breaks of a multi-line edit are CR LF in the tree and lines in the widget.
    PSetWindowText(PGetDlgItem(mDialog, kLines), "one\r\ntwo");
    QCOMPARE(Widget<QPlainTextEdit>(kLines)->toPlainText(), QStringLiteral("one\ntwo"));
}

void TQtBackendTest::TypingNotifiesEachChange()
{
    auto* theEdit = Widget<QLineEdit>(kEdit);
    QTest::mouseClick(theEdit, Qt::LeftButton);
    QCOMPARE(Count(kEdit, kPENSetFocus), 1);
    QTest::keyClicks(theEdit, QStringLiteral("ab"));
    QCOMPARE(Count(kEdit, kPENChange), 2);
    QCOMPARE(PGetWindowTextString(PGetDlgItem(mDialog, kEdit)), std::string("ab"));
    // The caret the user left is the tree's selection: an insertion lands there.
    QTest::keyClick(theEdit, Qt::Key_Left);
    PEditReplaceSel(PGetDlgItem(mDialog, kEdit), "X", true);
    QCOMPARE(theEdit->text(), QStringLiteral("aXb"));

    auto* theLines = Widget<QPlainTextEdit>(kLines);
    QTest::mouseClick(theLines->viewport(), Qt::LeftButton);
    QTest::keyClicks(theLines, QStringLiteral("one"));
    QTest::keyClick(theLines, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(theLines, QStringLiteral("two"));
    QCOMPARE(PGetWindowTextString(PGetDlgItem(mDialog, kLines)), std::string("one\r\ntwo"));
    // Return alone is the default button's.
    gHeard.clear();
    QTest::keyClick(theLines, Qt::Key_Return);
    QCOMPARE(Count(1, kPBNClicked), 1);
    QCOMPARE(theLines->toPlainText(), QStringLiteral("one\ntwo"));
}

// Texts of the tree are UTF-8: any character typed reaches it, and the caret
// (UTF-16 units in the widget, bytes in the tree) lands between the same characters.
void TQtBackendTest::AnyCharacterIsTypedAndShownAsUtf8()
{
    auto* theEdit = Widget<QLineEdit>(kEdit);
    QTest::mouseClick(theEdit, Qt::LeftButton);
    // QTest types ASCII only: each character comes as the key event a keyboard
    // layout or input method sends, carrying its text.
    for (const QString& theCharacter : {QStringLiteral("Ä"), QStringLiteral("€"), QStringLiteral("日"), QStringLiteral("😀")}) {
        QKeyEvent thePress(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, theCharacter);
        QApplication::sendEvent(theEdit, &thePress);
    }
    QCOMPARE(PGetWindowTextString(PGetDlgItem(mDialog, kEdit)), std::string("Ä€日😀"));
    // Before the last two characters: after "Ä€" (5 bytes).
    QTest::keyClick(theEdit, Qt::Key_Left);
    QTest::keyClick(theEdit, Qt::Key_Left);
    int theStart = -1, theEnd = -1;
    PEditGetSel(PGetDlgItem(mDialog, kEdit), &theStart, &theEnd);
    QCOMPARE(theStart, 5);
    PEditReplaceSel(PGetDlgItem(mDialog, kEdit), "Ω", true);
    QCOMPARE(theEdit->text(), QStringLiteral("Ä€Ω日😀"));

    PSetWindowText(PGetDlgItem(mDialog, kLines), "Łódź\r\nשלום");
    auto* theLines = Widget<QPlainTextEdit>(kLines);
    QCOMPARE(theLines->toPlainText(), QStringLiteral("Łódź\nשלום"));
}

void TQtBackendTest::ChoosingInListsNotifies()
{
    PWindow theCombo = PGetDlgItem(mDialog, kCombo);
    PWindow theList = PGetDlgItem(mDialog, kList);
    for (const char* theText : {"alpha", "beta", "gamma"}) {
        PComboAddString(theCombo, theText);
        PListAddString(theList, theText);
    }
    auto* theListWidget = Widget<QListWidget>(kList);
    QTest::mouseClick(theListWidget->viewport(), Qt::LeftButton, {}, theListWidget->visualItemRect(theListWidget->item(1)).center());
    QCOMPARE(Count(kList, kPLBNSelChange), 1);
    QCOMPARE(PListGetCurSel(theList), 1);

    auto* theComboWidget = Widget<QComboBox>(kCombo);
    theComboWidget->showPopup();
    QAbstractItemView* theView = theComboWidget->view();
    QVERIFY(QTest::qWaitForWindowExposed(theView->window(), orvqt::kEventWait));
    QTest::mouseClick(theView->viewport(), Qt::LeftButton, {}, theView->visualRect(theView->model()->index(2, 0)).center());
    QCOMPARE(Count(kCombo, kPCBNSelChange), 1);
    QCOMPARE(PComboGetCurSel(theCombo), 2);
    QCOMPARE(PGetWindowTextString(theCombo), std::string("gamma"));
    // Typing into its field is an edit change.
    QTest::keyClicks(theComboWidget->lineEdit(), QStringLiteral("x"));
    QCOMPARE(Count(kCombo, kPCBNEditChange), 1);
}

void TQtBackendTest::RadioButtonsFollowTheTree()
{
    PButtonSetCheck(PGetDlgItem(mDialog, kRadioA), true);
    QTest::mouseClick(Widget<QRadioButton>(kRadioB), Qt::LeftButton);
    QCOMPARE(Count(kRadioB, kPBNClicked), 1);
    QVERIFY(PButtonGetCheck(PGetDlgItem(mDialog, kRadioB)));
    QVERIFY(!PButtonGetCheck(PGetDlgItem(mDialog, kRadioA)));
    QVERIFY(Widget<QRadioButton>(kRadioB)->isChecked());
    QVERIFY(!Widget<QRadioButton>(kRadioA)->isChecked());
    // A disabled button takes no clicks.
    PEnableWindow(PGetDlgItem(mDialog, kButton), false);
    gHeard.clear();
    QTest::mouseClick(Widget<QPushButton>(kButton), Qt::LeftButton);
    QVERIFY(gHeard.empty());
}

void TQtBackendTest::ScrollBarMovesByTheDialogsRule()
{
    auto* theBar = Widget<QScrollBar>(kBar);
    PWindow theTreeBar = PGetDlgItem(mDialog, kBar);
    QCOMPARE(theBar->value(), 50);
    QTest::mouseClick(theBar, Qt::LeftButton, {}, QPoint(theBar->width() - 3, theBar->height() / 2));
    QCOMPARE(Count(-kBar, kPSBLineDown), 1);
    QCOMPARE(PScrollGetPos(theTreeBar), 51);
    QCOMPARE(theBar->value(), 51);

    // Dragging the thumb changes nothing until it is let go.
    QStyleOptionSlider theOption;
    theOption.initFrom(theBar);
    theOption.orientation = Qt::Horizontal;
    theOption.minimum = theBar->minimum();
    theOption.maximum = theBar->maximum();
    theOption.sliderPosition = theBar->sliderPosition();
    theOption.sliderValue = theBar->value();
    theOption.pageStep = theBar->pageStep();
    theOption.singleStep = theBar->singleStep();
    const QRect theThumb = theBar->style()->subControlRect(QStyle::CC_ScrollBar, &theOption, QStyle::SC_ScrollBarSlider, theBar);
    gHeard.clear();
    QTest::mousePress(theBar, Qt::LeftButton, {}, theThumb.center());
    QMouseEvent theMove(QEvent::MouseMove, QPointF(theThumb.center() - QPoint(30, 0)), theBar->mapToGlobal(QPointF(theThumb.center() - QPoint(30, 0))),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(theBar, &theMove);
    QCOMPARE(PScrollGetPos(theTreeBar), 51);
    QVERIFY(gHeard.empty());
    QTest::mouseRelease(theBar, Qt::LeftButton, {}, theThumb.center() - QPoint(30, 0));
    QCOMPARE(Count(-kBar, kPSBThumbPosition), 1);
    QVERIFY(PScrollGetPos(theTreeBar) < 51);
    QCOMPARE(theBar->value(), PScrollGetPos(theTreeBar));
}

void TQtBackendTest::KeysAndCloseBoxGoToTheDialog()
{
    QTest::mouseClick(Widget<QLineEdit>(kEdit), Qt::LeftButton);
    gHeard.clear();
    QTest::keyClick(Widget<QLineEdit>(kEdit), Qt::Key_Escape);
    QCOMPARE(Count(2, kPBNClicked), 1);
    QTest::keyClick(Widget<QLineEdit>(kEdit), Qt::Key_Return);
    QCOMPARE(Count(1, kPBNClicked), 1);
    // Tab moves the tree's focus to the next tab stop, and the widget's with it.
    QTest::keyClick(Widget<QLineEdit>(kEdit), Qt::Key_Tab);
    QCOMPARE(PGetFocus(), PGetDlgItem(mDialog, kCombo));
    QVERIFY(Widget<QComboBox>(kCombo)->hasFocus());
    // The close box asks the dialog; the window stays until the dialog says.
    mWidget->close();
    QVERIFY(gClosed);
    QVERIFY(PIsWindow(mDialog));
    QVERIFY(mWidget->isVisible());
}

int main(int argc, char** argv)
{
    QTemporaryDir theHome;
    if (!SetUpQtTestHome(theHome))
        return 1;
    QApplication theApp(argc, argv);
    TQtBackendTest theTest;
    return QTest::qExec(&theTest, argc, argv);
}

#include "tqtbackend_test.moc"
