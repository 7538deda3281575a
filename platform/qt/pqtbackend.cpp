#include "platform/qt/pqtbackend.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QPainter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdlib>
#include <string>

// ---------------------------------------------------------------------------
// Dialog units

int PQtMulDiv(int inValue, int inNumerator, int inDenominator)
{
    if (inDenominator == 0)
        return -1;
    const long long theProduct = static_cast<long long>(inValue) * inNumerator;
    const long long theHalf = std::llabs(static_cast<long long>(inDenominator)) / 2;
    const bool theNegative = (theProduct < 0) != (inDenominator < 0);
    const long long theQuotient = (std::llabs(theProduct) + theHalf) / std::llabs(static_cast<long long>(inDenominator));
    return static_cast<int>(theNegative ? -theQuotient : theQuotient);
}

int PQtDialogUnits::X(int inUnits) const { return PQtMulDiv(inUnits, mBaseX, 4); }
int PQtDialogUnits::Y(int inUnits) const { return PQtMulDiv(inUnits, mBaseY, 8); }

QFont PQtDialogFont(const char* inName, int inPoints)
{
    static const bool theSubstituted = [] {
        // The old desktop dialog font is a bitmap font nobody has here; Liberation
        // Sans has its proportions.
        QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
        QFont::insertSubstitution("MS Shell Dlg", "Liberation Sans");
        QFont::insertSubstitution("MS Shell Dlg 2", "Liberation Sans");
        return true;
    }();
    (void)theSubstituted;
    QFont theFont(QString::fromLatin1(inName && *inName ? inName : "MS Sans Serif"));
    int theDpi = 96;
    if (QScreen* theScreen = QGuiApplication::primaryScreen())
        theDpi = static_cast<int>(std::lround(theScreen->logicalDotsPerInchY()));
    theFont.setPixelSize(std::max(1, PQtMulDiv(inPoints > 0 ? inPoints : 8, theDpi, 72)));
    theFont.setStyleStrategy(QFont::PreferAntialias);
    return theFont;
}

PQtDialogUnits PQtBaseUnits(const QFont& inFont)
{
    const QFontMetrics theMetrics(inFont);
    PQtDialogUnits theUnits;
    const int theWidth = theMetrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    theUnits.mBaseX = std::max(1, (theWidth / 26 + 1) / 2);
    theUnits.mBaseY = std::max(1, theMetrics.ascent() + theMetrics.descent());
    return theUnits;
}

PQtDialogUnits PQtTemplateUnits(const char* inName, int inPoints, const QFont& inFont)
{
    // The templates were laid out in the old desktop dialog font, whose base units
    // at 8 points on a 96 dpi screen are 6 x 13. Its stand-in is a little shorter
    // (6 x 12): the layout keeps the units of the font it was made for, so that
    // pictures and rows keep their proportions.
    if (inName && QString::fromLatin1(inName).compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 && inPoints == 8) {
        int theDpi = 96;
        if (QScreen* theScreen = QGuiApplication::primaryScreen())
            theDpi = static_cast<int>(std::lround(theScreen->logicalDotsPerInchY()));
        PQtDialogUnits theUnits;
        theUnits.mBaseX = PQtMulDiv(6, theDpi, 96);
        theUnits.mBaseY = PQtMulDiv(13, theDpi, 96);
        return theUnits;
    }
    return PQtBaseUnits(inFont);
}

// What a control's widget tells the backend of the user's doing.
struct PQtInput {
    QObject* mOwner;  // the connections' context: they end with it
    std::function<void(QWidget*)> mClicked;
    std::function<void(QWidget*)> mEdited;
    std::function<void(QWidget*)> mSelectionMoved;
    std::function<void(QWidget*, int)> mSelected;
    std::function<void(QWidget*, int)> mScrolled;
    std::function<void(QWidget*)> mReleasedThumb;
};

namespace {

// A group box as the desktop draws it: an etched frame whose top line runs
// through the middle of the title. (QGroupBox puts the frame under the title,
// where the templates have their first row of controls.)
class PQtGroupFrame : public QWidget {
public:
    PQtGroupFrame(const QString& inTitle, QWidget* inParent) : QWidget(inParent), mTitle(inTitle)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void SetTitle(const QString& inTitle)
    {
        mTitle = inTitle;
        update();
    }
    const QString& Title() const { return mTitle; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter thePainter(this);
        const QFontMetrics theMetrics = fontMetrics();
        const int theTop = theMetrics.height() / 2;
        const QRect theFrame = rect().adjusted(0, theTop, -2, -2);
        thePainter.setPen(palette().color(QPalette::Mid));
        thePainter.drawRect(theFrame);
        thePainter.setPen(palette().color(QPalette::Light));
        thePainter.drawRect(theFrame.translated(1, 1));
        if (mTitle.isEmpty())
            return;
        const QString theTitle = QString(mTitle).remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const int theLeft = std::max(4, PQtMulDiv(theMetrics.averageCharWidth(), 3, 2));
        const QRect theTitleRect(theLeft, 0, theMetrics.horizontalAdvance(theTitle) + 4, theMetrics.height());
        thePainter.fillRect(theTitleRect, palette().color(QPalette::Window));
        thePainter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        thePainter.drawText(theTitleRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, theTitle);
    }

private:
    QString mTitle;
};

// Texts of the window tree are UTF-8.
QString FromTree(const std::string& inText) { return QString::fromUtf8(inText.data(), static_cast<qsizetype>(inText.size())); }
std::string ToTree(const QString& inText)
{
    const QByteArray theBytes = inText.toUtf8();
    return std::string(theBytes.constData(), static_cast<size_t>(theBytes.size()));
}

// A multi-line edit of the tree breaks lines with CR LF; Qt's with LF.
QString TreeToLines(const std::string& inText)
{
    QString theText = FromTree(inText);
    theText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return theText;
}
// Positions in the tree's text count UTF-8 bytes; a widget's count UTF-16 units,
// and a multi-line widget has one LF where the tree has CR LF. Walks inText one
// character at a time, answering how many bytes and units it spans.
template <typename TStep>
void WalkTreeText(const std::string& inText, bool inFoldLineEnds, TStep inStep)
{
    size_t i = 0;
    while (i < inText.size()) {
        const auto theLead = static_cast<unsigned char>(inText[i]);
        size_t theBytes = theLead < 0xC0 ? 1 : (theLead < 0xE0 ? 2 : (theLead < 0xF0 ? 3 : 4));
        theBytes = std::min(theBytes, inText.size() - i);
        int theUnits = theBytes == 4 ? 2 : 1;
        if (inFoldLineEnds && inText[i] == '\r' && i + 1 < inText.size() && inText[i + 1] == '\n')
            theUnits = 0;
        if (!inStep(i, theBytes, theUnits))
            return;
        i += theBytes;
    }
}
int TreeToWidgetPos(const std::string& inText, int inPos, bool inFoldLineEnds)
{
    if (inPos < 0 || inPos > static_cast<int>(inText.size()))
        inPos = static_cast<int>(inText.size());
    int thePos = 0;
    WalkTreeText(inText, inFoldLineEnds, [&](size_t inAt, size_t, int inUnits) {
        if (inAt >= static_cast<size_t>(inPos))
            return false;
        thePos += inUnits;
        return true;
    });
    return thePos;
}
int WidgetToTreePos(const std::string& inText, int inPos, bool inFoldLineEnds)
{
    int theWidgetPos = 0;
    size_t theEnd = 0;
    WalkTreeText(inText, inFoldLineEnds, [&](size_t inAt, size_t inBytes, int inUnits) {
        if (theWidgetPos >= inPos) {
            theEnd = inAt;
            return false;
        }
        theWidgetPos += inUnits;
        theEnd = inAt + inBytes;
        return true;
    });
    return static_cast<int>(theEnd);
}
int TreeToLinesPos(const std::string& inText, int inPos) { return TreeToWidgetPos(inText, inPos, true); }
int LinesToTreePos(const std::string& inText, int inPos) { return WidgetToTreePos(inText, inPos, true); }

QColor ToQColor(uint32_t inColor) { return QColor(static_cast<int>(PRedOf(inColor)), static_cast<int>(PGreenOf(inColor)), static_cast<int>(PBlueOf(inColor))); }
uint32_t FromQColor(const QColor& inColor)
{
    return PRGB(static_cast<uint32_t>(inColor.red()), static_cast<uint32_t>(inColor.green()), static_cast<uint32_t>(inColor.blue()));
}

// A window the user activates by clicking into it focuses what was clicked, and
// the focus-in may then come as the window's activation.
bool IsUserFocusReason(Qt::FocusReason inReason)
{
    return inReason == Qt::MouseFocusReason || inReason == Qt::TabFocusReason || inReason == Qt::BacktabFocusReason ||
           inReason == Qt::ShortcutFocusReason || inReason == Qt::ActiveWindowFocusReason;
}

// Where a dialog's frame may stand, at or nearest to inAt: wholly on the screen
// that holds its parent, so that a small or half-hidden main window cannot push
// it off. One too big for the screen keeps its top left corner (title and close
// box) on it.
QPoint OnParentScreen(const QWidget* inDialog, QPoint inAt)
{
    const QWidget* theParent = inDialog->parentWidget() ? inDialog->parentWidget()->window() : inDialog;
    QScreen* theScreen = QGuiApplication::screenAt(theParent->frameGeometry().center());
    if (!theScreen)
        theScreen = theParent->screen();
    if (!theScreen)
        return inAt;
    const QRect theArea = theScreen->availableGeometry();
    const QSize theSize = inDialog->frameGeometry().size();
    return QPoint(std::max(theArea.left(), std::min(inAt.x(), theArea.right() + 1 - theSize.width())),
                  std::max(theArea.top(), std::min(inAt.y(), theArea.bottom() + 1 - theSize.height())));
}

// The dialog window: its keys and its close box go to the window tree, which
// decides what they do (the default button, Cancel, the next control).
class PQtDialog : public QDialog {
public:
    PQtDialog(PWindow inWindow, QWidget* inParent) : QDialog(inParent), mWindow(inWindow) {}

protected:
    void keyPressEvent(QKeyEvent* inEvent) override
    {
        if (!PIsWindow(mWindow))
            return;
        switch (inEvent->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (inEvent->modifiers() & ~(Qt::KeypadModifier))
                break;
            PUserKey(mWindow, kPKeyReturn);
            return;
        case Qt::Key_Escape:
            PUserKey(mWindow, kPKeyEscape);
            return;
        default:
            break;
        }
        QDialog::keyPressEvent(inEvent);
    }
    void closeEvent(QCloseEvent* inEvent) override
    {
        // The dialog goes away when its owner destroys its window, not before.
        inEvent->ignore();
        if (PIsWindow(mWindow))
            PUserClose(mWindow);
    }
    // Escape is handled above; QDialog's own reject would hide the window behind the tree's back.
    void reject() override {}
    // A dialog that grows once it is up (a row of buttons added) stays on the screen.
    void resizeEvent(QResizeEvent* inEvent) override
    {
        QDialog::resizeEvent(inEvent);
        if (isVisible())
            PQtBackend::KeepOnScreen(this);
    }

private:
    PWindow mWindow;
};


// What a control kind's widget is made from.
struct PQtMakeArgs {
    QDialog* mDialog;
    const PControlTemplate* mTemplate;
    uint32_t mStyles;
    QString mText;
    QRect& mRect;  // where it goes; a kind may change it
    const PQtInput& mInput;
};

// One kind of control: how its widget is made and how it shows the tree's state.
// The widget of a control is always of its kind's making.
class PQtControlKind {
public:
    virtual ~PQtControlKind() = default;
    virtual QWidget* Make(const PQtMakeArgs& inArgs) const = 0;
    // inTyping: the user is typing into this control, whose text and caret are theirs.
    virtual void Sync(PWindow inControl, QWidget* inWidget, const std::string& inText, bool inTyping) const = 0;
    // Edits, combo and list boxes take the focus by tab whatever their style; labels,
    // frames and pictures never take it.
    virtual bool AlwaysTabs() const { return false; }
    virtual bool NeverFocused() const { return false; }
    // A widget inside the control's that takes input of its own (a combo box's edit).
    virtual QWidget* InnerInput(QWidget*) const { return nullptr; }
};

template <typename TWidget>
void SetTextIfOther(TWidget* inWidget, const QString& inText)
{
    if (inWidget->text() != inText)
        inWidget->setText(inText);
}

// A push button that shows the keyboard focus inside its frame. Some styles draw
// the default button as if it always had the focus; the mark tells them apart.
class PQtPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* inEvent) override
    {
        QPushButton::paintEvent(inEvent);
        if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        QStyleOptionFocusRect theFocus;
        theFocus.initFrom(this);
        const int theInset = std::max(3, style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 2);
        theFocus.rect = rect().adjusted(theInset, theInset, -theInset, -theInset);
        theFocus.backgroundColor = palette().color(QPalette::Button);
        QPainter thePainter(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &theFocus, &thePainter, this);
    }
};

class PQtPushButtonKind : public PQtControlKind {
public:
    explicit PQtPushButtonKind(bool inDefault) : mDefault(inDefault) {}
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        auto* theButton = new PQtPushButton(inArgs.mText, inArgs.mDialog);
        theButton->setAutoDefault(false);
        theButton->setDefault(mDefault);
        QObject::connect(theButton, &QPushButton::clicked, inArgs.mInput.mOwner, [&inInput = inArgs.mInput, theButton] { inInput.mClicked(theButton); });
        return theButton;
    }
    void Sync(PWindow, QWidget* inWidget, const std::string& inText, bool) const override
    {
        SetTextIfOther(static_cast<QPushButton*>(inWidget), FromTree(inText));
    }

private:
    bool mDefault;
};

class PQtRadioButtonKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        auto* theButton = new QRadioButton(inArgs.mText, inArgs.mDialog);
        // Which button is checked is the tree's business: no exclusive group here.
        theButton->setAutoExclusive(false);
        QObject::connect(theButton, &QRadioButton::clicked, inArgs.mInput.mOwner, [&inInput = inArgs.mInput, theButton] { inInput.mClicked(theButton); });
        return theButton;
    }
    void Sync(PWindow inControl, QWidget* inWidget, const std::string& inText, bool) const override
    {
        auto* theButton = static_cast<QRadioButton*>(inWidget);
        SetTextIfOther(theButton, FromTree(inText));
        const bool theChecked = PButtonGetCheck(inControl);
        if (theButton->isChecked() != theChecked) {
            QSignalBlocker theBlocker(theButton);
            theButton->setChecked(theChecked);
        }
    }
};

class PQtEditKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        const PQtInput& theInput = inArgs.mInput;
        if (inArgs.mStyles & kPStyleMultiLine) {
            auto* theEdit = new QPlainTextEdit(inArgs.mDialog);
            theEdit->setTabChangesFocus(true);
            theEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
            theEdit->setVerticalScrollBarPolicy((inArgs.mStyles & kPStyleVScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
            theEdit->document()->setDocumentMargin(2);
            QObject::connect(theEdit, &QPlainTextEdit::textChanged, theInput.mOwner, [&theInput, theEdit] { theInput.mEdited(theEdit); });
            QObject::connect(theEdit, &QPlainTextEdit::cursorPositionChanged, theInput.mOwner, [&theInput, theEdit] { theInput.mSelectionMoved(theEdit); });
            QObject::connect(theEdit, &QPlainTextEdit::selectionChanged, theInput.mOwner, [&theInput, theEdit] { theInput.mSelectionMoved(theEdit); });
            return theEdit;
        }
        auto* theEdit = new QLineEdit(inArgs.mDialog);
        if (inArgs.mStyles & kPStyleDigitsOnly)
            theEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), theEdit));
        QObject::connect(theEdit, &QLineEdit::textEdited, theInput.mOwner, [&theInput, theEdit] { theInput.mEdited(theEdit); });
        QObject::connect(theEdit, &QLineEdit::cursorPositionChanged, theInput.mOwner, [&theInput, theEdit] { theInput.mSelectionMoved(theEdit); });
        QObject::connect(theEdit, &QLineEdit::selectionChanged, theInput.mOwner, [&theInput, theEdit] { theInput.mSelectionMoved(theEdit); });
        return theEdit;
    }
    void Sync(PWindow inControl, QWidget* inWidget, const std::string& inText, bool inTyping) const override
    {
        int theStart = 0, theEnd = 0;
        PEditGetSel(inControl, &theStart, &theEnd);
        if (auto* theEdit = qobject_cast<QPlainTextEdit*>(inWidget)) {
            QSignalBlocker theBlocker(theEdit);
            const QString theLines = TreeToLines(inText);
            const bool theSameText = theEdit->toPlainText() == theLines;
            if (!theSameText)
                theEdit->setPlainText(theLines);
            if (!(inTyping && theSameText)) {
                QTextCursor theCursor = theEdit->textCursor();
                const int theMax = static_cast<int>(theLines.size());
                theCursor.setPosition(std::min(theMax, TreeToLinesPos(inText, theStart)));
                theCursor.setPosition(std::min(theMax, TreeToLinesPos(inText, theEnd)), QTextCursor::KeepAnchor);
                theEdit->setTextCursor(theCursor);
            }
        } else if (auto* theLine = qobject_cast<QLineEdit*>(inWidget)) {
            QSignalBlocker theBlocker(theLine);
            const QString theValue = FromTree(inText);
            const bool theSameText = theLine->text() == theValue;
            if (!theSameText)
                theLine->setText(theValue);
            if (!(inTyping && theSameText)) {
                const int theMax = static_cast<int>(theValue.size());
                const int theFrom = std::clamp(TreeToWidgetPos(inText, theStart, false), 0, theMax);
                const int theTo = theEnd < 0 ? theMax : std::clamp(TreeToWidgetPos(inText, theEnd, false), 0, theMax);
                if (theFrom == theTo)
                    theLine->setCursorPosition(theFrom);
                else
                    theLine->setSelection(theFrom, theTo - theFrom);
            }
        }
    }
    bool AlwaysTabs() const override { return true; }
};

class PQtLabelKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        auto* theLabel = new QLabel(inArgs.mText, inArgs.mDialog);
        theLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        theLabel->setWordWrap(true);
        theLabel->setTextFormat(Qt::PlainText);
        return theLabel;
    }
    void Sync(PWindow, QWidget* inWidget, const std::string& inText, bool) const override
    {
        SetTextIfOther(static_cast<QLabel*>(inWidget), FromTree(inText));
    }
    bool NeverFocused() const override { return true; }
};

class PQtStaticKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        auto* theFrame = new QFrame(inArgs.mDialog);
        theFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
        theFrame->setAutoFillBackground(true);
        return theFrame;
    }
    void Sync(PWindow, QWidget*, const std::string&, bool) const override {}
    bool NeverFocused() const override { return true; }
};

class PQtGroupBoxKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override { return new PQtGroupFrame(inArgs.mText, inArgs.mDialog); }
    void Sync(PWindow, QWidget* inWidget, const std::string& inText, bool) const override
    {
        if (auto* theBox = static_cast<PQtGroupFrame*>(inWidget); theBox->Title() != FromTree(inText))
            theBox->SetTitle(FromTree(inText));
    }
};

class PQtPictureKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        auto* theLabel = new QLabel(inArgs.mDialog);
        const PControlTemplate* theTemplate = inArgs.mTemplate;
        if (theTemplate && theTemplate->mBitmap && theTemplate->mBitmap->mPixels && theTemplate->mBitmap->mBitsPerPixel == 24) {
            const PBitmap& theBitmap = *theTemplate->mBitmap;
            const QImage theImage(theBitmap.mPixels, theBitmap.mWidth, theBitmap.mHeight, theBitmap.mWidth * 3, QImage::Format_RGB888);
            theLabel->setPixmap(QPixmap::fromImage(theImage.copy()));
            // A picture control takes the size of its bitmap.
            inArgs.mRect.setSize(QSize(theBitmap.mWidth, theBitmap.mHeight));
        }
        return theLabel;
    }
    void Sync(PWindow, QWidget*, const std::string&, bool) const override {}
    bool NeverFocused() const override { return true; }
};

// The width a combo box needs to show inText whole in its field.
int ComboWidthFor(const QComboBox* inCombo, const QString& inText)
{
    const QLineEdit* theLine = inCombo->lineEdit();
    // The frame and arrow around the field, as the style lays the box out (the
    // field's own geometry is not known before the box is first shown).
    QStyleOptionComboBox theOption;
    theOption.initFrom(inCombo);
    theOption.editable = true;
    theOption.rect = QRect(QPoint(0, 0), inCombo->size());
    const QRect theField = inCombo->style()->subControlRect(QStyle::CC_ComboBox, &theOption, QStyle::SC_ComboBoxEditField, inCombo);
    const int theChrome = std::max(0, inCombo->width() - theField.width());
    const QMargins theMargins = theLine->textMargins();
    // The field's own frame and text margins, as QLineEdit lays its text out.
    return theLine->fontMetrics().horizontalAdvance(inText) + theMargins.left() + theMargins.right() + 6 + theChrome;
}

// A text cut in the field is shown whole as the combo's tooltip.
void ShowWholeText(QComboBox* inCombo)
{
    const QString theText = inCombo->lineEdit()->text();
    const QString theTip = ComboWidthFor(inCombo, theText) > inCombo->width() ? theText : QString();
    if (inCombo->toolTip() != theTip)
        inCombo->setToolTip(theTip);
}

// The open list is at least as wide as its longest entry, wider than the box if need be.
void FitListToEntries(QComboBox* inCombo)
{
    QAbstractItemView* theView = inCombo->view();
    int theLongest = 0;
    for (int i = 0; i < inCombo->count(); ++i)
        theLongest = std::max(theLongest, theView->fontMetrics().horizontalAdvance(inCombo->itemText(i)));
    const int theScrollBar = inCombo->count() > inCombo->maxVisibleItems() ? theView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, theView) : 0;
    // Room for the item's own margins and the list's frame beside the text.
    const int theWidth = theLongest + theScrollBar + 2 * theView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, theView) + 16 +
                         2 * static_cast<QFrame*>(theView)->frameWidth();
    theView->setMinimumWidth(theWidth);
    theView->setTextElideMode(Qt::ElideRight);
}

class PQtComboBoxKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        const PQtInput& theInput = inArgs.mInput;
        auto* theCombo = new QComboBox(inArgs.mDialog);
        theCombo->setEditable(true);
        theCombo->setInsertPolicy(QComboBox::NoInsert);
        theCombo->setCompleter(nullptr);
        theCombo->setMaxVisibleItems(std::max(4, inArgs.mTemplate ? inArgs.mTemplate->mHeight / 10 : 8));
        QObject::connect(theCombo, &QComboBox::activated, theInput.mOwner, [&theInput, theCombo](int inIndex) { theInput.mSelected(theCombo, inIndex); });
        QObject::connect(theCombo->lineEdit(), &QLineEdit::textEdited, theInput.mOwner, [&theInput, theCombo] { theInput.mEdited(theCombo); });
        QObject::connect(theCombo->lineEdit(), &QLineEdit::cursorPositionChanged, theInput.mOwner, [&theInput, theCombo] { theInput.mSelectionMoved(theCombo); });
        // The template's height holds the drop-down list; the box itself is as high as it likes.
        inArgs.mRect.setHeight(theCombo->sizeHint().height());
        return theCombo;
    }
    void Sync(PWindow inControl, QWidget* inWidget, const std::string& inText, bool inTyping) const override
    {
        auto* theCombo = static_cast<QComboBox*>(inWidget);
        QLineEdit* theLine = theCombo->lineEdit();
        QSignalBlocker theBlocker(theCombo);
        QSignalBlocker theEditBlocker(theLine);
        // Refilling the list, choosing an entry and setting the text each move the
        // caret; the user's next key lands where it is. So a field the user is in
        // keeps its caret and selection.
        const bool theUserIn = inTyping || theCombo->hasFocus();
        const int theCaret = theLine->cursorPosition();
        const int theSelectionStart = theLine->hasSelectedText() ? theLine->selectionStart() : -1;
        const int theSelectionEnd = theLine->hasSelectedText() ? theLine->selectionEnd() : -1;
        const int theCount = PComboGetCount(inControl);
        bool theSame = theCombo->count() == theCount;
        for (int i = 0; theSame && i < theCount; ++i)
            theSame = theCombo->itemText(i) == FromTree(PComboGetString(inControl, i));
        if (!theSame) {
            theCombo->clear();
            QStringList theItems;
            for (int i = 0; i < theCount; ++i)
                theItems << FromTree(PComboGetString(inControl, i));
            theCombo->addItems(theItems);
            FitListToEntries(theCombo);
        }
        // No entry chosen (the user typed): the widget's own choice stays, since
        // taking it away empties the field under the keys being typed.
        const int theSelection = PComboGetCurSel(inControl);
        if (theCombo->currentIndex() != theSelection && (theSelection >= 0 || !theUserIn))
            theCombo->setCurrentIndex(theSelection);
        const QString theValue = FromTree(inText);
        // While the user types, the field is newer than the tree: what it shows is
        // on its way in (the tree may still show the text before the key).
        if (!inTyping && theLine->text() != theValue)
            theLine->setText(theValue);
        ShowWholeText(theCombo);
        if (!theUserIn) {
            // Shown from its start, as a field the user is not in.
            theLine->setCursorPosition(0);
            return;
        }
        const int theMax = static_cast<int>(theLine->text().size());
        if (theSelectionStart >= 0) {
            const int theFrom = std::min(theSelectionStart, theMax);
            const int theTo = std::min(theSelectionEnd, theMax);
            // The caret stays at the end of the selection it was at.
            if (theCaret == theSelectionStart)
                theLine->setSelection(theTo, theFrom - theTo);
            else
                theLine->setSelection(theFrom, theTo - theFrom);
        } else {
            theLine->setCursorPosition(std::min(theCaret, theMax));
        }
    }
    bool AlwaysTabs() const override { return true; }
    QWidget* InnerInput(QWidget* inWidget) const override { return static_cast<QComboBox*>(inWidget)->lineEdit(); }
};

class PQtListBoxKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        const PQtInput& theInput = inArgs.mInput;
        auto* theList = new QListWidget(inArgs.mDialog);
        theList->setSelectionMode(QAbstractItemView::SingleSelection);
        theList->setVerticalScrollBarPolicy((inArgs.mStyles & kPStyleAlwaysVScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        theList->setUniformItemSizes(true);
        QObject::connect(theList, &QListWidget::currentRowChanged, theInput.mOwner, [&theInput, theList](int inRow) { theInput.mSelected(theList, inRow); });
        return theList;
    }
    void Sync(PWindow inControl, QWidget* inWidget, const std::string&, bool) const override
    {
        auto* theList = static_cast<QListWidget*>(inWidget);
        QSignalBlocker theBlocker(theList);
        const int theCount = PListGetCount(inControl);
        bool theSame = theList->count() == theCount;
        for (int i = 0; theSame && i < theCount; ++i)
            theSame = theList->item(i)->text() == FromTree(PListGetString(inControl, i));
        if (!theSame) {
            theList->clear();
            for (int i = 0; i < theCount; ++i)
                theList->addItem(FromTree(PListGetString(inControl, i)));
        }
        const int theSelection = PListGetCurSel(inControl);
        if (theList->currentRow() != theSelection) {
            theList->setCurrentRow(theSelection);
            if (theSelection < 0)
                theList->clearSelection();
        }
    }
    bool AlwaysTabs() const override { return true; }
};

// A scroll bar that is a tab stop: the desktop marks the focused one (its thumb
// blinks); the styles here draw nothing, so a focus frame goes round the thumb.
class PQtScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* inEvent) override
    {
        QScrollBar::paintEvent(inEvent);
        if (!hasFocus())
            return;
        QStyleOptionSlider theBar;
        initStyleOption(&theBar);
        QStyleOptionFocusRect theFocus;
        theFocus.initFrom(this);
        theFocus.rect = style()->subControlRect(QStyle::CC_ScrollBar, &theBar, QStyle::SC_ScrollBarSlider, this).adjusted(1, 1, -1, -1);
        theFocus.backgroundColor = palette().color(QPalette::Button);
        QPainter thePainter(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &theFocus, &thePainter, this);
    }
    void focusInEvent(QFocusEvent* inEvent) override
    {
        QScrollBar::focusInEvent(inEvent);
        update();
    }
    void focusOutEvent(QFocusEvent* inEvent) override
    {
        QScrollBar::focusOutEvent(inEvent);
        update();
    }
};

class PQtScrollBarKind : public PQtControlKind {
public:
    QWidget* Make(const PQtMakeArgs& inArgs) const override
    {
        const PQtInput& theInput = inArgs.mInput;
        QScrollBar* theBar = new PQtScrollBar((inArgs.mStyles & kPStyleHorizontal) ? Qt::Horizontal : Qt::Vertical, inArgs.mDialog);
        theBar->setTracking(false);
        QObject::connect(theBar, &QScrollBar::actionTriggered, theInput.mOwner, [&theInput, theBar](int inAction) { theInput.mScrolled(theBar, inAction); });
        QObject::connect(theBar, &QScrollBar::sliderReleased, theInput.mOwner, [&theInput, theBar] { theInput.mReleasedThumb(theBar); });
        return theBar;
    }
    void Sync(PWindow inControl, QWidget* inWidget, const std::string&, bool) const override
    {
        auto* theBar = static_cast<QScrollBar*>(inWidget);
        QSignalBlocker theBlocker(theBar);
        int theMinimum = 0, theMaximum = 0;
        PScrollGetRange(inControl, &theMinimum, &theMaximum);
        theBar->setRange(theMinimum, std::max(theMinimum, theMaximum));
        theBar->setPageStep(1);
        theBar->setSingleStep(1);
        if (!theBar->isSliderDown())
            theBar->setValue(PScrollGetPos(inControl));
    }
};

const PQtControlKind& KindOf(PControlKind inKind)
{
    static const PQtPushButtonKind sPushButton(false);
    static const PQtPushButtonKind sDefPushButton(true);
    static const PQtRadioButtonKind sRadioButton;
    static const PQtEditKind sEdit;
    static const PQtLabelKind sLabel;
    static const PQtStaticKind sStatic;
    static const PQtGroupBoxKind sGroupBox;
    static const PQtPictureKind sPicture;
    static const PQtComboBoxKind sComboBox;
    static const PQtListBoxKind sListBox;
    static const PQtScrollBarKind sScrollBar;
    switch (inKind) {
    case PControlKind::kPushButton:
        return sPushButton;
    case PControlKind::kDefPushButton:
        return sDefPushButton;
    case PControlKind::kAutoRadioButton:
    case PControlKind::kRadioButton:
        return sRadioButton;
    case PControlKind::kEdit:
        return sEdit;
    case PControlKind::kLabel:
        return sLabel;
    case PControlKind::kStatic:
        return sStatic;
    case PControlKind::kGroupBox:
        return sGroupBox;
    case PControlKind::kPicture:
        return sPicture;
    case PControlKind::kComboBox:
        return sComboBox;
    case PControlKind::kListBox:
        return sListBox;
    case PControlKind::kScrollBar:
        break;
    }
    return sScrollBar;
}

}  // namespace

// ---------------------------------------------------------------------------
// The backend

PQtBackend::PQtBackend() = default;

PQtBackend::~PQtBackend()
{
    for (auto& [theWindow, theWidget] : mWidgets)
        if (theWidget && theWidget->isWindow())
            delete theWidget.data();
}

QString PQtBackend::ObjectNameForId(int inId) { return QStringLiteral("orv%1").arg(inId); }

void PQtBackend::SetMainWidget(PWindow inMainWindow, QWidget* inWidget)
{
    mMainWindow = inMainWindow;
    mMainWidget = inWidget;
}

QWidget* PQtBackend::WidgetOf(PWindow inWindow) const
{
    auto theIt = mWidgets.find(inWindow);
    return theIt == mWidgets.end() ? nullptr : theIt->second.data();
}

PWindow PQtBackend::WindowOf(const QWidget* inWidget) const
{
    auto theIt = mWindows.find(inWidget);
    return theIt == mWindows.end() ? nullptr : theIt->second;
}

void PQtBackend::WindowCreated(PWindow inWindow)
{
    if (!PIsWindow(inWindow))
        return;
    switch (PGetWindowKind(inWindow)) {
    case PWindowKind::kMain:
        return;
    case PWindowKind::kDialog:
        MakeDialog(inWindow);
        return;
    case PWindowKind::kControl:
        MakeControl(inWindow);
        return;
    }
}

void PQtBackend::WindowDestroyed(PWindow inWindow)
{
    auto theIt = mWidgets.find(inWindow);
    if (theIt == mWidgets.end())
        return;
    QPointer<QWidget> theWidget = theIt->second;
    mWidgets.erase(theIt);
    mToPaint.erase(inWindow);
    mUnits.erase(inWindow);
    if (!theWidget)
        return;
    // Forget every widget shown for this window or inside it.
    for (auto theMapIt = mWindows.begin(); theMapIt != mWindows.end();) {
        const QWidget* theKey = theMapIt->first;
        if (theKey == theWidget.data() || theWidget->isAncestorOf(theKey))
            theMapIt = mWindows.erase(theMapIt);
        else
            ++theMapIt;
    }
    if (theWidget->isWindow()) {
        for (auto theChildIt = mWidgets.begin(); theChildIt != mWidgets.end();) {
            if (!theChildIt->second || theWidget->isAncestorOf(theChildIt->second.data())) {
                mToPaint.erase(theChildIt->first);
                theChildIt = mWidgets.erase(theChildIt);
            } else {
                ++theChildIt;
            }
        }
        ++mUpdating;
        theWidget->hide();
        --mUpdating;
    }
    // The widget may be the sender of the signal being handled: delete it later.
    theWidget->deleteLater();
    // The tree forgets the window after telling us: look again once it has.
    QTimer::singleShot(0, this, [this] { UpdateMainEnabled(); });
}

void PQtBackend::WindowChanged(PWindow inWindow)
{
    if (!PIsWindow(inWindow))
        return;
    Sync(inWindow);
}

void PQtBackend::ControlInvalidated(PWindow inControl)
{
    mToPaint.insert(inControl);
    SchedulePaint();
}

void PQtBackend::SchedulePaint()
{
    if (mPaintScheduled)
        return;
    mPaintScheduled = true;
    QTimer::singleShot(0, this, [this] { PaintInvalidated(); });
}

void PQtBackend::PaintInvalidated()
{
    mPaintScheduled = false;
    if (mToPaint.empty())
        return;
    PPaintInvalidControls();
    std::set<PWindow> thePainted;
    thePainted.swap(mToPaint);
    for (PWindow theControl : thePainted) {
        if (!PIsWindow(theControl))
            continue;
        QWidget* theWidget = WidgetOf(theControl);
        if (!theWidget)
            continue;
        const uint32_t theColor = PGetPaintedColor(theControl);
        QPalette thePalette = theWidget->parentWidget() ? theWidget->parentWidget()->palette() : theWidget->palette();
        if (theColor != kPNoColor)
            thePalette.setColor(QPalette::Window, ToQColor(theColor));
        theWidget->setPalette(thePalette);
        theWidget->setAutoFillBackground(theColor != kPNoColor || PGetControlKind(theControl) == PControlKind::kStatic);
        theWidget->update();
    }
}

bool PQtBackend::WaitForInput()
{
    PaintInvalidated();
    // A nested loop (a static dialog) waits here; with no dialog left to answer
    // it, no input will come.
    bool theAnyVisible = false;
    for (PWindow theDialog : PGetDialogs())
        if (PIsWindowVisible(theDialog))
            theAnyVisible = true;
    if (!theAnyVisible || QCoreApplication::closingDown())
        return false;
    ++mWaiting;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    --mWaiting;
    return true;
}

bool PQtBackend::ChooseColor(PWindow inOwner, uint32_t* ioColor, uint32_t ioCustomColors[16])
{
    QWidget* theParent = WidgetOf(inOwner);
    if (theParent && !theParent->isWindow())
        theParent = theParent->window();
    if (!theParent)
        theParent = mMainWidget.data();
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, ToQColor(ioCustomColors[i]));
    QColorDialog theDialog(ioColor ? ToQColor(*ioColor) : QColor(Qt::black), theParent);
    theDialog.setObjectName(QStringLiteral("orvColorChooser"));
    theDialog.setOption(QColorDialog::DontUseNativeDialog, true);
    theDialog.setWindowTitle(QObject::tr("Color"));
    const bool theAccepted = theDialog.exec() == QDialog::Accepted;
    // The custom colours are the user's whatever the answer, as on the desktop.
    for (int i = 0; i < 16; ++i)
        ioCustomColors[i] = FromQColor(QColorDialog::customColor(i));
    if (theAccepted && ioColor)
        *ioColor = FromQColor(theDialog.selectedColor());
    return theAccepted;
}

// ---------------------------------------------------------------------------
// Making widgets

QDialog* PQtBackend::MakeDialog(PWindow inDialog)
{
    if (QWidget* theExisting = WidgetOf(inDialog))
        return static_cast<QDialog*>(theExisting);
    const PDialogTemplate* theTemplate = PGetDialogTemplate(inDialog);
    QWidget* theParent = WidgetOf(PGetParent(inDialog));
    if (!theParent)
        theParent = mMainWidget.data();
    if (theParent && !theParent->isWindow())
        theParent = theParent->window();
    auto* theDialog = new PQtDialog(inDialog, theParent);
    theDialog->setAttribute(Qt::WA_DeleteOnClose, false);
    theDialog->setModal(false);
    Qt::WindowFlags theFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (theTemplate && (theTemplate->mStyles & kPDialogSysMenu))
        theFlags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    theDialog->setWindowFlags(theFlags);
    const QFont theFont = PQtDialogFont(theTemplate ? theTemplate->mFontName : nullptr, theTemplate ? theTemplate->mFontSize : 8);
    theDialog->setFont(theFont);
    const PQtDialogUnits theUnits = PQtTemplateUnits(theTemplate ? theTemplate->mFontName : nullptr, theTemplate ? theTemplate->mFontSize : 8, theFont);
    mUnits[inDialog] = theUnits;
    if (theTemplate) {
        theDialog->setObjectName(QStringLiteral("orvDialog%1").arg(theTemplate->mNumber));
        theDialog->setFixedSize(theUnits.X(theTemplate->mWidth), theUnits.Y(theTemplate->mHeight));
    }
    theDialog->setSizeGripEnabled(false);
    mWidgets[inDialog] = theDialog;
    mWindows[theDialog] = inDialog;
    for (PWindow theControl : PGetChildren(inDialog))
        MakeControl(theControl);
    // Group boxes are frames behind the controls they gather.
    for (PWindow theControl : PGetChildren(inDialog))
        if (PGetControlKind(theControl) == PControlKind::kGroupBox)
            if (QWidget* theBox = WidgetOf(theControl))
                theBox->lower();
    FitLabels(inDialog);
    Sync(inDialog);
    return theDialog;
}

void PQtBackend::FitLabels(PWindow inDialog)
{
    const std::vector<PWindow> theControls = PGetChildren(inDialog);
    for (size_t i = 0; i < theControls.size(); ++i) {
        auto* theLabel = qobject_cast<QLabel*>(WidgetOf(theControls[i]));
        if (!theLabel || PGetControlKind(theControls[i]) != PControlKind::kLabel)
            continue;
        // A label's mnemonic moves the focus to the control after it, as on the desktop.
        if (theLabel->text().contains(QLatin1Char('&'))) {
            for (size_t j = i + 1; j < theControls.size(); ++j) {
                QWidget* theNext = WidgetOf(theControls[j]);
                if (theNext && theNext->focusPolicy() != Qt::NoFocus) {
                    theLabel->setBuddy(theNext);
                    break;
                }
            }
        }
        // The dialog font here is a little wider than the one the templates were
        // made for: a one-line label that would be cut grows to the right while it
        // stays clear of every other control.
        const QString theText = QString(theLabel->text()).remove(QRegularExpression(QStringLiteral("&(?!&)")));
        if (theText.contains(QLatin1Char('\n')))
            continue;
        const int theNeeded = theLabel->fontMetrics().horizontalAdvance(theText) + 1;
        if (theNeeded <= theLabel->width())
            continue;
        QRect theWider = theLabel->geometry();
        theWider.setWidth(theNeeded);
        bool theClear = theLabel->parentWidget()->rect().contains(theWider);
        for (PWindow theOther : theControls) {
            QWidget* theWidget = WidgetOf(theOther);
            if (!theClear || theOther == theControls[i] || !theWidget || PGetControlKind(theOther) == PControlKind::kGroupBox)
                continue;
            if (theWidget->geometry().intersects(theWider))
                theClear = false;
        }
        if (theClear) {
            theLabel->setGeometry(theWider);
            continue;
        }
        // No room: the text is narrowed a little instead, so that none of it is lost.
        QFont theNarrow = theLabel->font();
        for (int theTenths = 1; theTenths <= 10; ++theTenths) {
            theNarrow.setLetterSpacing(QFont::AbsoluteSpacing, -0.1 * theTenths);
            if (QFontMetrics(theNarrow).horizontalAdvance(theText) + 1 <= theLabel->width())
                break;
        }
        theLabel->setFont(theNarrow);
    }
}

const PQtInput& PQtBackend::Input()
{
    // One set for every control: the entry points find the control from the widget.
    if (!mInput) {
        mInput = std::make_unique<PQtInput>(PQtInput{
            this,
            [this](QWidget* inWidget) { UserClicked(inWidget); },
            [this](QWidget* inWidget) { UserEdited(inWidget); },
            [this](QWidget* inWidget) { UserSelectionMoved(inWidget); },
            [this](QWidget* inWidget, int inIndex) { UserSelected(inWidget, inIndex); },
            [this](QWidget* inWidget, int inAction) { UserScrolled(inWidget, inAction); },
            [this](QWidget* inWidget) { UserReleasedThumb(inWidget); },
        });
    }
    return *mInput;
}

QWidget* PQtBackend::MakeControl(PWindow inControl)
{
    if (QWidget* theExisting = WidgetOf(inControl))
        return theExisting;
    PWindow theDialogWindow = PGetParent(inControl);
    QDialog* theDialog = MakeDialog(theDialogWindow);
    if (QWidget* theExisting = WidgetOf(inControl))  // made with its dialog
        return theExisting;
    const PControlTemplate* theTemplate = PGetControlTemplate(inControl);
    const PQtDialogUnits theUnits = mUnits.count(theDialogWindow) ? mUnits[theDialogWindow] : PQtDialogUnits{};
    const uint32_t theStyles = PGetControlStyles(inControl);
    const QString theText = theTemplate ? QString::fromUtf8(theTemplate->mText) : QString();
    QRect theRect;
    if (theTemplate)
        theRect = QRect(theUnits.X(theTemplate->mX), theUnits.Y(theTemplate->mY), theUnits.X(theTemplate->mWidth), theUnits.Y(theTemplate->mHeight));

    const PQtControlKind& theKind = KindOf(PGetControlKind(inControl));
    QWidget* theWidget = theKind.Make(PQtMakeArgs{theDialog, theTemplate, theStyles, theText, theRect, Input()});
    if (QWidget* theInner = theWidget ? theKind.InnerInput(theWidget) : nullptr) {
        mWindows[theInner] = inControl;
        theInner->installEventFilter(this);
    }
    if (!theWidget)
        return nullptr;
    const int theId = PGetDlgCtrlID(inControl);
    if (theId != kPNoId)
        theWidget->setObjectName(ObjectNameForId(theId));
    theWidget->setGeometry(theRect);
    if (!(theStyles & kPStyleTabStop) && !theKind.AlwaysTabs())
        theWidget->setFocusPolicy(Qt::ClickFocus);
    if (theKind.NeverFocused())
        theWidget->setFocusPolicy(Qt::NoFocus);
    theWidget->installEventFilter(this);
    mWidgets[inControl] = theWidget;
    mWindows[theWidget] = inControl;
    SyncControl(inControl, theWidget);
    theWidget->show();
    return theWidget;
}

// ---------------------------------------------------------------------------
// Showing the tree's state

void PQtBackend::Sync(PWindow inWindow)
{
    switch (PGetWindowKind(inWindow)) {
    case PWindowKind::kMain:
        break;
    case PWindowKind::kDialog:
        if (auto* theDialog = static_cast<QDialog*>(WidgetOf(inWindow)))
            SyncDialog(inWindow, theDialog);
        else
            MakeDialog(inWindow);
        break;
    case PWindowKind::kControl:
        if (QWidget* theWidget = WidgetOf(inWindow))
            SyncControl(inWindow, theWidget);
        else
            MakeControl(inWindow);
        break;
    }
    SyncFocus();
    UpdateMainEnabled();
}

void PQtBackend::UpdateMainEnabled()
{
    // Every dialog of the plug-in is modal to the main window: while one is up,
    // the window's menus and pages take no input.
    bool theAnyVisible = false;
    for (PWindow theDialog : PGetDialogs())
        if (PIsWindowVisible(theDialog))
            theAnyVisible = true;
    if (theAnyVisible == mMainDisabled)
        return;
    mMainDisabled = theAnyVisible;
    emit MainEnabledChanged(!theAnyVisible);
}

void PQtBackend::SyncDialog(PWindow inDialog, QDialog* inWidget)
{
    ++mUpdating;
    const QString theTitle = FromTree(PGetWindowTextString(inDialog));
    if (inWidget->windowTitle() != theTitle)
        inWidget->setWindowTitle(theTitle);
    inWidget->setEnabled(PIsWindowEnabled(inDialog));
    const bool theVisible = PIsWindowVisible(inDialog);
    if (theVisible && !inWidget->isVisible()) {
        if (mFirstShowHook && !inWidget->property("orvShownOnce").toBool()) {
            inWidget->setProperty("orvShownOnce", true);
            mFirstShowHook(inDialog, inWidget);
        }
        PlaceOverParent(inWidget);
        inWidget->show();
        // The window frame is known once the window is up: in again if it pokes out.
        PlaceOverParent(inWidget);
        inWidget->raise();
        inWidget->activateWindow();
    } else if (!theVisible && inWidget->isVisible()) {
        inWidget->hide();
    }
    --mUpdating;
}

void PQtBackend::FitCombo(PWindow inCombo)
{
    constexpr int kEdgeRoom = 6;
    // As labels do: a combo box whose longest entry would be cut grows to the right
    // while it stays clear of every other control; one that cannot shows a cut
    // text whole as its tooltip.
    auto* theCombo = qobject_cast<QComboBox*>(WidgetOf(inCombo));
    if (!theCombo || !theCombo->parentWidget())
        return;
    int theNeeded = 0;
    for (int i = 0; i < theCombo->count(); ++i)
        theNeeded = std::max(theNeeded, ComboWidthFor(theCombo, theCombo->itemText(i)));
    // As wide as it needs, or else as wide as the room beside it allows.
    const std::vector<PWindow> theControls = PGetChildren(PGetParent(inCombo));
    QRect theWider = theCombo->geometry();
    for (int theWidth = theNeeded; theWidth > theCombo->width(); --theWidth) {
        theWider.setWidth(theWidth);
        // A little room is left at the dialog's edge, as the templates leave it.
        bool theClear = theCombo->parentWidget()->rect().adjusted(0, 0, -kEdgeRoom, 0).contains(theWider);
        for (PWindow theOther : theControls) {
            QWidget* theWidget = WidgetOf(theOther);
            if (!theClear || theOther == inCombo || !theWidget || PGetControlKind(theOther) == PControlKind::kGroupBox)
                continue;
            if (theWidget->geometry().intersects(theWider))
                theClear = false;
        }
        if (theClear) {
            theCombo->setGeometry(theWider);
            break;
        }
    }
    ShowWholeText(theCombo);
}

void PQtBackend::KeepOnScreen(QWidget* inDialog)
{
    const QPoint theAt = OnParentScreen(inDialog, inDialog->pos());
    if (inDialog->pos() != theAt)
        inDialog->move(theAt);
}

void PQtBackend::PlaceOverParent(QWidget* inDialog)
{
    QWidget* theParent = inDialog->parentWidget() ? inDialog->parentWidget()->window() : nullptr;
    if (!theParent)
        return;
    // Centred over its parent, and wholly on the parent's screen.
    const QSize theSize = inDialog->frameGeometry().size();
    const QPoint theAt = OnParentScreen(inDialog, theParent->frameGeometry().center() - QPoint(theSize.width() / 2, theSize.height() / 2));
    if (inDialog->pos() != theAt)
        inDialog->move(theAt);
}

void PQtBackend::SyncDialogControls(PWindow inDialog)
{
    if (!PIsWindow(inDialog))
        return;
    for (PWindow theControl : PGetChildren(inDialog))
        if (QWidget* theWidget = WidgetOf(theControl))
            SyncControl(theControl, theWidget);
    SyncFocus();
}

void PQtBackend::SyncControl(PWindow inControl, QWidget* inWidget)
{
    ++mUpdating;
    const std::string theText = PGetWindowTextString(inControl);
    const bool theEnabled = PIsWindowEnabled(inControl);
    if (inWidget->isEnabled() != theEnabled)
        inWidget->setEnabled(theEnabled);
    const bool theVisible = PIsWindowVisible(inControl);
    if (inWidget->isVisibleTo(inWidget->parentWidget()) != theVisible)
        inWidget->setVisible(theVisible);

    auto* theCombo = qobject_cast<QComboBox*>(inWidget);
    const int theEntries = theCombo ? theCombo->count() : 0;
    KindOf(PGetControlKind(inControl)).Sync(inControl, inWidget, theText, inControl == mTypingControl);
    if (theCombo && theCombo->count() != theEntries)
        FitCombo(inControl);
    --mUpdating;
}

void PQtBackend::SyncFocus()
{
    PWindow theFocus = PGetFocus();
    if (!theFocus || !PIsWindow(theFocus))
        return;
    QWidget* theWidget = WidgetOf(theFocus);
    if (!theWidget || theWidget->hasFocus() || !theWidget->window()->isVisible())
        return;
    ++mUpdating;
    theWidget->setFocus(mFocusReason);
    --mUpdating;
}

// ---------------------------------------------------------------------------
// The user's input

bool PQtBackend::eventFilter(QObject* inObject, QEvent* inEvent)
{
    auto* theWidget = qobject_cast<QWidget*>(inObject);
    if (!theWidget)
        return false;
    if (inEvent->type() == QEvent::FocusIn) {
        const auto* theFocus = static_cast<QFocusEvent*>(inEvent);
        PWindow theControl = WindowOf(theWidget);
        if (mUpdating == 0 && theControl && PIsWindow(theControl) && IsUserFocusReason(theFocus->reason()) && PGetFocus() != theControl) {
            PUserFocus(theControl);
            AfterUserAction(theControl);
        }
    } else if (inEvent->type() == QEvent::KeyPress) {
        const auto* theKey = static_cast<QKeyEvent*>(inEvent);
        PWindow theControl = WindowOf(theWidget);
        if (!theControl || !PIsWindow(theControl))
            return false;
        PWindow theDialog = PGetParent(theControl);
        if (theKey->key() == Qt::Key_Tab && theKey->modifiers() == Qt::NoModifier) {
            // The tree moves the focus to the next tab stop, as the desktop does.
            mFocusReason = Qt::TabFocusReason;
            PUserKey(theDialog, kPKeyTab);
            AfterUserAction(theControl);
            mFocusReason = Qt::OtherFocusReason;
            return true;
        }
        auto* theLines = qobject_cast<QPlainTextEdit*>(theWidget);
        if ((theKey->key() == Qt::Key_Return || theKey->key() == Qt::Key_Enter) && theLines &&
            !(PGetControlStyles(theControl) & kPStyleWantReturn)) {
            // Return presses the default button; Ctrl+Return breaks the line, as on the desktop.
            if (theKey->modifiers() & Qt::ControlModifier)
                theLines->textCursor().insertText(QStringLiteral("\n"));
            else
                PUserKey(theDialog, kPKeyReturn);
            AfterUserAction(theControl);
            return true;
        }
    }
    return false;
}

void PQtBackend::AfterUserAction(PWindow inControl)
{
    if (PIsWindow(inControl)) {
        PWindow theDialog = PGetWindowKind(inControl) == PWindowKind::kControl ? PGetParent(inControl) : inControl;
        SyncDialogControls(theDialog);
    }
    SchedulePaint();
    DrainPostedMessages();
}

void PQtBackend::DrainPostedMessages()
{
    // Inside a nested loop the loop's owner takes the messages itself.
    if (mWaiting > 0)
        return;
    PMsg theMessage;
    while (PPeekMessage(&theMessage)) {
        if (theMessage.mMessage == kPMQuit)
            continue;
        bool theTaken = false;
        for (PWindow theDialog : PGetDialogs())
            if (!theTaken && PIsDialogMessage(theDialog, &theMessage))
                theTaken = true;
        if (!theTaken && !PTranslateMessage(&theMessage))
            PDispatchMessage(&theMessage);
    }
}

void PQtBackend::UserClicked(QWidget* inWidget)
{
    PWindow theControl = WindowOf(inWidget);
    if (mUpdating || !theControl || !PIsWindow(theControl))
        return;
    PUserClick(theControl);
    AfterUserAction(theControl);
}

void PQtBackend::UserEdited(QWidget* inWidget)
{
    PWindow theControl = WindowOf(inWidget);
    if (mUpdating || !theControl || !PIsWindow(theControl))
        return;
    QString theText;
    int theAnchor = -1, thePosition = -1;
    if (auto* theEdit = qobject_cast<QPlainTextEdit*>(inWidget)) {
        theText = theEdit->toPlainText();
        theAnchor = theEdit->textCursor().anchor();
        thePosition = theEdit->textCursor().position();
    } else if (auto* theLine = qobject_cast<QLineEdit*>(inWidget)) {
        theText = theLine->text();
        thePosition = theLine->cursorPosition();
        theAnchor = thePosition;
    } else if (auto* theCombo = qobject_cast<QComboBox*>(inWidget)) {
        theText = theCombo->lineEdit()->text();
        thePosition = theCombo->lineEdit()->cursorPosition();
        theAnchor = thePosition;
    }
    const std::string theTyped = ToTree(theText);
    mTypingControl = theControl;
    PUserType(theControl, theTyped.c_str());
    mTypingControl = nullptr;
    if (!PIsWindow(theControl))
        return;
    // Where the user's caret is, unless the program changed the text meanwhile.
    if (PGetControlKind(theControl) == PControlKind::kEdit) {
        const std::string theNow = PGetWindowTextString(theControl);
        if ((PGetControlStyles(theControl) & kPStyleMultiLine) ? theNow == ToTree(QString(theText).replace(QStringLiteral("\n"), QStringLiteral("\r\n")))
                                                               : theNow == theTyped) {
            if (PGetControlStyles(theControl) & kPStyleMultiLine)
                PEditSetSel(theControl, LinesToTreePos(theNow, theAnchor), LinesToTreePos(theNow, thePosition));
            else
                PEditSetSel(theControl, WidgetToTreePos(theNow, std::min(theAnchor, thePosition), false),
                            WidgetToTreePos(theNow, std::max(theAnchor, thePosition), false));
        }
    }
    AfterUserAction(theControl);
}

void PQtBackend::UserSelectionMoved(QWidget* inWidget)
{
    PWindow theControl = WindowOf(inWidget);
    if (mUpdating || !theControl || !PIsWindow(theControl) || theControl == mTypingControl)
        return;
    if (PGetControlKind(theControl) != PControlKind::kEdit)
        return;
    // A caret moved by typing comes before the text's change: the change brings
    // the caret along (UserEdited).
    const std::string theText = PGetWindowTextString(theControl);
    if (auto* theEdit = qobject_cast<QPlainTextEdit*>(inWidget)) {
        if (theEdit->toPlainText() != TreeToLines(theText))
            return;
        const QTextCursor theCursor = theEdit->textCursor();
        PEditSetSel(theControl, LinesToTreePos(theText, std::min(theCursor.anchor(), theCursor.position())),
                    LinesToTreePos(theText, std::max(theCursor.anchor(), theCursor.position())));
    } else if (auto* theLine = qobject_cast<QLineEdit*>(inWidget)) {
        if (theLine->text() != FromTree(theText))
            return;
        if (theLine->hasSelectedText())
            PEditSetSel(theControl, WidgetToTreePos(theText, theLine->selectionStart(), false),
                        WidgetToTreePos(theText, theLine->selectionEnd(), false));
        else
            PEditSetSel(theControl, WidgetToTreePos(theText, theLine->cursorPosition(), false),
                        WidgetToTreePos(theText, theLine->cursorPosition(), false));
    }
}

void PQtBackend::UserSelected(QWidget* inWidget, int inIndex)
{
    PWindow theControl = WindowOf(inWidget);
    if (mUpdating || !theControl || !PIsWindow(theControl) || inIndex < 0)
        return;
    PUserSelect(theControl, inIndex);
    AfterUserAction(theControl);
}

void PQtBackend::UserScrolled(QWidget* inWidget, int inAction)
{
    PWindow theControl = WindowOf(inWidget);
    if (mUpdating || !theControl || !PIsWindow(theControl))
        return;
    auto* theBar = static_cast<QScrollBar*>(inWidget);
    PScrollRequest theRequest;
    switch (inAction) {
    case QAbstractSlider::SliderSingleStepSub: theRequest = kPSBLineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: theRequest = kPSBLineDown; break;
    case QAbstractSlider::SliderPageStepSub: theRequest = kPSBPageUp; break;
    case QAbstractSlider::SliderPageStepAdd: theRequest = kPSBPageDown; break;
    case QAbstractSlider::SliderToMinimum: theRequest = kPSBTop; break;
    case QAbstractSlider::SliderToMaximum: theRequest = kPSBBottom; break;
    default: return;  // the thumb being dragged: nothing until it is released
    }
    PUserScroll(theControl, theRequest, 0);
    if (!PIsWindow(theControl))
        return;
    // Qt moves the thumb itself after this signal; the tree's position wins.
    ++mUpdating;
    theBar->setSliderPosition(PScrollGetPos(theControl));
    --mUpdating;
    AfterUserAction(theControl);
}

void PQtBackend::UserReleasedThumb(QWidget* inWidget)
{
    PWindow theControl = WindowOf(inWidget);
    if (mUpdating || !theControl || !PIsWindow(theControl))
        return;
    auto* theBar = static_cast<QScrollBar*>(inWidget);
    PUserScroll(theControl, kPSBThumbPosition, theBar->sliderPosition());
    AfterUserAction(theControl);
}
