// The desktop face of the dialog windows: every dialog of the window tree shown as
// a Qt dialog with one widget per control, at the template's rectangles converted
// from dialog units with the dialog font's base units.
//
// The window tree stays the truth (platform/pdialog.h). The widgets only show it,
// and what the user does to them goes back in through the PUser* functions, which
// make the notifications a user's action makes: so the Qt widgets' own signals for
// changes made by the program never reach a dialog.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

#include "platform/pdialog.h"

class QDialog;
struct PQtInput;

// Base units of a dialog font, in pixels, and the conversion of dialog units.
struct PQtDialogUnits {
    int mBaseX = 6;
    int mBaseY = 12;
    int X(int inUnits) const;  // horizontal position or width
    int Y(int inUnits) const;  // vertical position or height
};
// The font a template names at its size, with the usual substitutions for the old
// desktop dialog font; and its base units.
QFont PQtDialogFont(const char* inName, int inPoints);
PQtDialogUnits PQtBaseUnits(const QFont& inFont);
// The units a template is laid out in: those of the font it names (inFont is its
// stand-in here).
PQtDialogUnits PQtTemplateUnits(const char* inName, int inPoints, const QFont& inFont);
// Rounds inValue * inNumerator / inDenominator half away from zero.
int PQtMulDiv(int inValue, int inNumerator, int inDenominator);

class PQtBackend : public QObject, public PBackend {
    Q_OBJECT
public:
    PQtBackend();
    ~PQtBackend() override;

    // The widget that stands for the host's main window: the parent of dialogs
    // that have none in the tree. Its contents are disabled while a dialog is up
    // (MainEnabledChanged).
    void SetMainWidget(PWindow inMainWindow, QWidget* inWidget);

    // Called once for each dialog just before it is first shown (its window procedure
    // has had kPMInitDialog): a front end may add widgets of its own to it, and grow it.
    using TFirstShowHook = std::function<void(PWindow inDialog, QDialog* inWidget)>;
    void SetFirstShowHook(TFirstShowHook inHook) { mFirstShowHook = std::move(inHook); }

    // The widget showing a window of the tree (a dialog or a control); null when none.
    QWidget* WidgetOf(PWindow inWindow) const;
    // The window a widget shows; null when it shows none.
    PWindow WindowOf(const QWidget* inWidget) const;
    // Moves a dialog that pokes out of the screen holding its parent back onto it
    // (for whoever changes a dialog's size or place after it is shown).
    static void KeepOnScreen(QWidget* inDialog);
    // Object name of a control's widget: "orv" and the control id (for tests and
    // accessibility), e.g. "orv1003".
    static QString ObjectNameForId(int inId);

    void WindowCreated(PWindow inWindow) override;
    void WindowDestroyed(PWindow inWindow) override;
    void WindowChanged(PWindow inWindow) override;
    void ControlInvalidated(PWindow inControl) override;
    bool WaitForInput() override;
    bool ChooseColor(PWindow inOwner, uint32_t* ioColor, uint32_t ioCustomColors[16]) override;

signals:
    // The main widget is to take input again, or no more (a dialog came or went).
    void MainEnabledChanged(bool inEnabled);

protected:
    bool eventFilter(QObject* inObject, QEvent* inEvent) override;

private:
    struct TEntry {
        PWindow mWindow = nullptr;
        QPointer<QWidget> mWidget;
    };

    QDialog* MakeDialog(PWindow inDialog);
    QWidget* MakeControl(PWindow inControl);
    // The entry points the widgets call for what the user does.
    const PQtInput& Input();
    void Sync(PWindow inWindow);
    void SyncControl(PWindow inControl, QWidget* inWidget);
    void SyncDialog(PWindow inDialog, QDialog* inWidget);
    void SyncFocus();
    void SyncDialogControls(PWindow inDialog);
    void UpdateMainEnabled();
    void FitLabels(PWindow inDialog);
    void FitCombo(PWindow inCombo);
    void PlaceOverParent(QWidget* inDialog);
    void PaintInvalidated();
    void SchedulePaint();
    void AfterUserAction(PWindow inControl);
    void DrainPostedMessages();

    // User input from the widgets.
    void UserClicked(QWidget* inWidget);
    void UserEdited(QWidget* inWidget);
    void UserSelected(QWidget* inWidget, int inIndex);
    void UserScrolled(QWidget* inWidget, int inAction);
    void UserReleasedThumb(QWidget* inWidget);
    void UserSelectionMoved(QWidget* inWidget);

    std::unordered_map<PWindow, QPointer<QWidget>> mWidgets;
    std::unordered_map<const QWidget*, PWindow> mWindows;
    std::set<PWindow> mToPaint;
    bool mPaintScheduled = false;
    int mUpdating = 0;  // > 0 while widgets are set from the tree
    int mWaiting = 0;   // > 0 inside WaitForInput (a nested loop of the tree)
    PWindow mTypingControl = nullptr;
    // Why the tree's focus moves while a user's key is handled: a move by Tab
    // shows its focus mark, as keyboard moves do.
    Qt::FocusReason mFocusReason = Qt::OtherFocusReason;
    bool mMainDisabled = false;  // the edit the user is typing into
    PWindow mMainWindow = nullptr;
    QPointer<QWidget> mMainWidget;
    std::unordered_map<PWindow, PQtDialogUnits> mUnits;
    std::unique_ptr<PQtInput> mInput;
    TFirstShowHook mFirstShowHook;
};
