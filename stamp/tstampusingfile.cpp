#include "stamp/tstampusingfile.h"

#include <cstring>
#include <memory>
#include <new>

#include "comonpi/tfileutils.h"
#include "comonpi/thosthandle.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tprogress.h"
#include "stamp/tsettings.h"
#include "stamp/trunreport.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampreport.h"
#include "stamp/tundo.h"

TString FolderOfPath(ASPathName inPath)
{
    TString theFolder;
    char* theText = ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), inPath);
    if (theText == nullptr)
        return theFolder;
    const char* theLastSeparator = std::strrchr(theText, '/');
    if (theLastSeparator != nullptr)
        theFolder.Assign(theText, static_cast<size_t>(theLastSeparator - theText) + 1);
    ASfree(theText);
    return theFolder;
}

void StampUsingFile(void*)
{
    ResetFileFilters();
    AddFileFilter("Text Files", "*.txt");
    ASPathName theChosenPath = nullptr;
    const TString& theStartFolder = DefaultDirectory();
    if (ChooseFileToOpen(TString("Choose parameter file."), &theChosenPath,
                         theStartFolder.IsEmpty() ? nullptr : theStartFolder.GetText()) != 0)
        return;
    // The chosen path name belongs to the command; the stamp file keeps its own copy.
    THeldPath theHeldPath(theChosenPath);
    if (theChosenPath == nullptr)
        return;

    AVDoc theView = AVAppGetActiveDoc();
    if (theView == nullptr)
        return;
    PDDoc theDoc = AVDocGetPDDoc(theView);

    std::unique_ptr<TStampFile> theStampFile(new (std::nothrow) TStampFile(theChosenPath));
    if (!theStampFile)
        return;
    // A file that cannot be read has said so already and leaves the list
    // empty: the run then only clears the previous run's undo marks.
    theStampFile->Read();

    {
        TProgress theProgress(theStampFile->GetNumStampPages(theDoc), 0, true);
        theStampFile->StampDocument(theDoc, &theProgress);
    }
    TString theFileName;
    theStampFile->GetFileName(theFileName);
    // A reported run stamps nothing for good: no count of stamped pages (a walk over every page).
    if (!IsReportedRun(theDoc))
        ShowRunStatus(PagesStampedText(CountMarkedPages(theDoc), PDDocGetNumPages(theDoc), theFileName.GetText()));
    theStampFile.reset();
    DefaultDirectory() = FolderOfPath(theChosenPath);
}
