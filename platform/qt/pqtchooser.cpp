/*
 * Turns a chooser request into one modal Qt file dialog and hands back the picked path as bytes in
 * the file system's encoding. Choose finds a parent window through the backend, sets the dialog's
 * mode, suffix, filters and starting place from the request, and then runs it. Titles, suffixes
 * and filters are read as UTF-8, while folder and file names go through QFile's name encoding in
 * both directions.
 */
#include "platform/qt/pqtchooser.h"

#include "platform/qt/pqtbackend.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

bool PQtChooser::Choose(const PChooserRequest& inRequest, std::string& outPath)
{
    QWidget* theParent = mBackend ? mBackend->WidgetOf(static_cast<PWindow>(inRequest.mOwner)) : nullptr;
    // The owner may be a control, so window() climbs to the top-level widget around it; without a
    // backend or a widget the active window stands in.
    if (theParent)
        theParent = theParent->window();
    else
        theParent = QApplication::activeWindow();

    QFileDialog theDialog(theParent, QString::fromUtf8(inRequest.mTitle.c_str()));
    theDialog.setObjectName(QStringLiteral("orvFileChooser"));
    theDialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const bool theSave = inRequest.mKind == PChooserKind::kSave;
    theDialog.setAcceptMode(theSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    theDialog.setFileMode(theSave || !inRequest.mMustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (theSave && !inRequest.mAskBeforeReplacing)
        theDialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!inRequest.mDefaultExtension.empty()) {
        QString theSuffix = QString::fromUtf8(inRequest.mDefaultExtension.c_str());
        if (theSuffix.startsWith(QLatin1Char('.')))
            theSuffix.remove(0, 1);
        theDialog.setDefaultSuffix(theSuffix);
    }
    // "Text Files (*.txt)": the pattern shown with its description, as Qt filters it.
    QStringList theFilters;
    for (const PFileType& theType : inRequest.mFileTypes) {
        QString thePattern = QString::fromUtf8(theType.mPattern.c_str());
        // A filter's patterns are parted by spaces in Qt: "*.tif;*.tiff" becomes "*.tif *.tiff".
        thePattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        theFilters << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(theType.mDescription.c_str()), thePattern);
    }
    if (!theFilters.isEmpty())
        theDialog.setNameFilters(theFilters);
    if (!inRequest.mInitialFolder.empty())
        theDialog.setDirectory(QFile::decodeName(inRequest.mInitialFolder.c_str()));
    if (!inRequest.mProposedName.empty())
        theDialog.selectFile(QFile::decodeName(inRequest.mProposedName.c_str()));

    // On cancel outPath keeps what the caller had in it.
    if (theDialog.exec() != QDialog::Accepted || theDialog.selectedFiles().isEmpty())
        return false;
    outPath = QFile::encodeName(QDir::toNativeSeparators(theDialog.selectedFiles().front())).toStdString();
    return true;
}
