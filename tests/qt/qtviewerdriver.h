// Driving the viewer as a user does, for the Qt tests: finding the plug-in's
// dialogs and their controls, choosing combo entries and typing, answering message
// boxes and password questions, and the start and end every viewer test function
// shares (TViewerTestBase). The screenshot programs use the finding and typing too.
#pragma once

#include "apps/orvelle-gui/tmainwindow.h"
#include "platform/qt/pqtbackend.h"
#include "tests/qt/qttesthome.h"
#include "tests/qt/qtwait.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class QComboBox;

namespace orvqt {

// The small editable document made by tests/data/make-one-page-pdf.py.
QString OnePagePdf();
// A file's bytes; empty when it cannot be read.
QByteArray FileBytes(const QString& inPath);
// What pdftotext reads from a file (inOptions before the file name), or a line
// saying why it failed, which no check expects.
QString PdfText(const QString& inPath, const QStringList& inOptions = {});

// The visible dialog made from a template, or null.
QDialog* FindDialog(int inTemplate);

template <typename T>
T* Control(QWidget* inDialog, int inId)
{
    return inDialog ? inDialog->findChild<T*>(PQtBackend::ObjectNameForId(inId)) : nullptr;
}

// Chooses entry inIndex of a combo box through its drop-down list.
void ChooseComboEntry(QComboBox* inCombo, int inIndex);
// Clicks into a field, selects all of it and types inText over it (inDelay ms
// between keys; -1 for QTest's own).
void ReplaceText(QWidget* inEdit, const QString& inText, int inDelay = -1);

// Triggers a host item's action as the menu, its access key and the toolbar do,
// and waits for the dialog made from inTemplate to show and take the keys; null
// when the item is grey or no such dialog came.
QDialog* OpenHostDialog(TMainWindow& inWindow, const char* inItemName, int inTemplate);
// With the Stamp Parameters dialog up: inText on every page, OK, and back once the
// page view took the stamped document.
void StampEveryPageFromDialog(TMainWindow& inWindow, const QString& inText);

// Runs inStart, which shows a modal dialog made from inTemplate (the About box) and
// returns once the dialog's own loop has ended: the dialog goes to inLook as it
// shows, then its OK button closes it. Answers whether it showed.
bool AnswerModalDialog(int inTemplate, const std::function<void()>& inStart,
                       const std::function<void(QDialog*)>& inLook = {});

// The page in view as drawn now (the part of the viewport it covers).
QImage ShownPage(TMainWindow& inWindow);

// For the picture programs (not tests). The dialog made from inTemplate once it
// shows and has settled (up to 5 s), else null.
QDialog* WaitForDialog(int inTemplate);
// Their shared start, NAME IN.pdf OUT-FOLDER after the QApplication is made: the
// Fusion style, the folder made, the host and its plug-in started. Answers the
// exit status to end with, or -1 to go on (outFolder set).
int StartPictureProgram(int argc, char** argv, const char* inName, QString& outFolder);

// Answers the viewer's password questions one by one from a list ("<cancel>"
// cancels, as does an empty list), and notes what each question showed.
class TPasswordAnswers : public QObject {
public:
    explicit TPasswordAnswers(QStringList inAnswers = {});
    // The answers for the questions still to come, in place of any left.
    void Answer(QStringList inAnswers) { mAnswers = std::move(inAnswers); }
    int Asked() const { return mAsked; }
    // Whether every question hid what was typed.
    bool Hidden() const { return mHidden; }
    const QStringList& Labels() const { return mLabels; }
    const QStringList& Shown() const { return mShown; }

private:
    QStringList mAnswers;
    QTimer mTimer;
    int mAsked = 0;
    bool mHidden = true;
    QStringList mLabels;
    QStringList mShown;
};

// What a test class of the viewer holds: the host with the plug-in, a main window, a
// temporary folder for each function, and a watch on message boxes. Every box that
// comes up is remembered (text, icon, number of buttons) and answered with the next
// of mAnswers when it has that button, else with the first of the defaults it has,
// else rejected.
class TViewerTestBase : public QObject {
protected:
    explicit TViewerTestBase(QList<QMessageBox::StandardButton> inDefaultAnswers);

    // For initTestCase: the host with the plug-in loaded and the watch started; with
    // inWindow a shown main window too.
    void StartViewer(bool inWindow = true);
    // For cleanupTestCase.
    void StopViewer();
    // For init: a new temporary folder, nothing remembered of the function before.
    void BeginFunction();
    // For cleanup: whatever a failed function left open goes (plug-in dialogs
    // cancelled, the document closed and its changes discarded).
    void EndFunction();
    // A new main window in place of the current one, as a new run of the viewer makes.
    void NewWindow();
    QStringList TakeAlerts();

    std::unique_ptr<QTemporaryDir> mTemp;
    std::unique_ptr<TMainWindow> mWindow;
    QStringList mAlerts;
    QList<QMessageBox::Icon> mAlertIcons;
    QList<qsizetype> mAlertButtons;
    QList<QMessageBox::StandardButton> mAnswers;

private:
    void AnswerMessageBoxes();

    QList<QMessageBox::StandardButton> mDefaultAnswers;
    QTimer mAlertWatch;
};

// Stops the host with its plug-in (after the last window went).
void StopHost();

// QTest's arguments for a run. "corpus" as the first argument runs the functions
// named Corpus..., "rest" the others (ctest runs them as two tests, so that a
// missing corpus shows as skipped); other arguments go to QTest as they are.
QStringList TestArguments(int argc, char** argv, const QMetaObject& inTests);

// main() of a viewer test: everything the viewer and the plug-in keep goes to a
// folder of this run; inBeforeApplication, when given, prepares that folder before
// the application starts (false stops the run); the host stops at the end.
template <typename TTests>
int RunViewerTests(int argc, char** argv, const std::function<bool(const QTemporaryDir&)>& inBeforeApplication = {})
{
    QTemporaryDir theHome;
    if (!SetUpQtTestHome(theHome) || (inBeforeApplication && !inBeforeApplication(theHome)))
        return 1;
    QApplication theApp(argc, argv);
    int theStatus = 0;
    {
        TTests theTests;
        theStatus = QTest::qExec(&theTests, TestArguments(argc, argv, TTests::staticMetaObject));
    }
    StopHost();
    return theStatus;
}

}  // namespace orvqt
