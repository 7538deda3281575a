/*
 * Runs the platform's file choosers and turns their answers into host path names, and finds, opens
 * and releases host files and paths. Callers fill the shared filter list with ResetFileFilters and
 * AddFileFilter before a chooser; MakeRequest reads it and no chooser clears it, so it holds until
 * the next reset. Both kinds of chooser end in RunChooser, which converts the chosen text through
 * PathFromPlatformText. Host errors raised in the guarded blocks are caught here and become a
 * result code, a null or an alert. A path name handed out belongs to the caller, who must release
 * it.
 */
#include "comonpi/tfileutils.h"

#include <cstring>
#include <string>

#include "comonpi/talerts.h"
#include "host/sdk/piwrappers.h"
#include "platform/pchoosers.h"
#include "platform/pregistry.h"

char gFileFilters[kFileFiltersRoom] = {0, 0};
uint16_t gFileFiltersCount = 0;

void ResetFileFilters()
{
    // Two zeros make the list read as empty from its first byte, whatever older pairs still lie
    // behind them.
    gFileFiltersCount = 0;
    gFileFilters[0] = '\0';
    gFileFilters[1] = '\0';
}

void AddFileFilter(const char* inDescription, const char* inPattern)
{
    const char* theDescription = inDescription == nullptr ? "" : inDescription;
    const char* thePattern = inPattern == nullptr ? "" : inPattern;
    const size_t theDescriptionLength = std::strlen(theDescription);
    const size_t thePatternLength = std::strlen(thePattern);
    // The pair, its two zeros and the closing zero must fit.
    if (gFileFiltersCount + theDescriptionLength + thePatternLength + 3 > sizeof(gFileFilters))
        return;
    // The new pair starts on the old closing zero and overwrites it. On an empty list, "Text" with
    // "*.txt" takes 5 + 6 bytes, so the count becomes 11 and the closing zero lands at index 11.
    char* theEnd = gFileFilters + gFileFiltersCount;
    std::memcpy(theEnd, theDescription, theDescriptionLength + 1);
    theEnd += theDescriptionLength + 1;
    std::memcpy(theEnd, thePattern, thePatternLength + 1);
    theEnd += thePatternLength + 1;
    *theEnd = '\0';
    gFileFiltersCount = static_cast<uint16_t>(theEnd - gFileFilters);
}

namespace {

void* ChooserOwner()
{
    // The host's main window owns the chooser when the host gives one.
    if (gWinHFT == nullptr || gWinHFT->WinAppGetModalParent == nullptr)
        return nullptr;
    return WinAppGetModalParent(nullptr);
}

ASErrorCode RunChooser(const PChooserRequest& inRequest, ASPathName* outPath)
{
    // Cleared before the chooser runs, so a cancelled choice leaves the caller with null and not
    // with an old path.
    if (outPath != nullptr)
        *outPath = nullptr;
    std::string thePath;
    if (!PChooseFile(inRequest, thePath))
        return kErrUserCancelled;
    DURING
        ASPathName thePathName = PathFromPlatformText(thePath.c_str());
        if (outPath != nullptr)
            *outPath = thePathName;
        else if (thePathName != nullptr)
            ASFileSysReleasePath(ASGetDefaultFileSys(), thePathName);
    HANDLER
        AlertErrorCode(ERRORCODE);
        return ERRORCODE;
    END_HANDLER
    return 0;
}

PChooserRequest MakeRequest(PChooserKind inKind, const TString& inTitle)
{
    PChooserRequest theRequest;
    theRequest.mKind = inKind;
    // The owner may be null, when the host gives no window function; the request is then made
    // without one.
    theRequest.mOwner = ChooserOwner();
    theRequest.mTitle = inTitle.GetText();
    // The list ends at its closing zero; the count says where that is.
    theRequest.mFileTypes = PFileTypesFromList(gFileFilters, static_cast<size_t>(gFileFiltersCount) + 1);
    theRequest.mNameRoom = 260;
    return theRequest;
}

}  // namespace

ASErrorCode ChooseFileToOpen(const TString& inTitle, ASPathName* outPath, const char* inInitialFolder)
{
    PChooserRequest theRequest = MakeRequest(PChooserKind::kOpen, inTitle);
    theRequest.mInitialFolder = inInitialFolder == nullptr ? "" : inInitialFolder;
    theRequest.mMustExist = true;
    return RunChooser(theRequest, outPath);
}

ASErrorCode ChooseFile(ASPathName* outPath)
{
    // Uses whatever filters are in the list at the time, and proposes no initial folder.
    return ChooseFileToOpen(TString("Select a File"), outPath, nullptr);
}

ASErrorCode ChooseFileToSave(const TString& inTitle, const TString& inProposedName, ASPathName* outPath,
                             const char* inDefaultExtension, bool inAskBeforeReplacing)
{
    PChooserRequest theRequest = MakeRequest(PChooserKind::kSave, inTitle);
    theRequest.mProposedName = inProposedName.GetText();
    theRequest.mDefaultExtension = inDefaultExtension == nullptr ? "" : inDefaultExtension;
    theRequest.mAskBeforeReplacing = inAskBeforeReplacing;
    return RunChooser(theRequest, outPath);
}

ASPathName PathFromPlatformText(const char* inText)
{
    ASPathName thePath = nullptr;
    DURING
        ASFileSys theFileSys = ASGetDefaultFileSys();
        // An atom that already exists is reused; it is made only when the lookup finds none.
        ASAtom theType = ASAtomExistsForString("Cstring");
        if (theType == ASAtomNull)
            theType = ASAtomFromString("Cstring");
        thePath = ASFileSysCreatePathName(theFileSys, theType, inText == nullptr ? "" : inText, nullptr);
    HANDLER
        AlertErrorCode(ERRORCODE);
        thePath = nullptr;
    END_HANDLER
    return thePath;
}

ASPathName PluginFolderPath(const char* inFileName)
{
    static const char* const kAppPathKeys[] = {
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Acrobat.exe",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroEx32.exe",
    };
    PRegKey theKey = nullptr;
    bool theOpened = false;
    // The loop stops at the first key that opens, so just one key is held and one close is enough.
    // The key under the classes root is tried only when neither of these opens.
    for (const char* theName : kAppPathKeys) {
        if (PRegOpenKey(PRegRoot::kLocalMachine, theName, &theKey)) {
            theOpened = true;
            break;
        }
    }
    if (!theOpened)
        theOpened = PRegOpenKey(PRegRoot::kClassesRoot, "Software\\Adobe\\AcrobatExchange\\InstallPath", &theKey);

    std::string thePathText;
    if (theOpened) {
        char theValue[500];
        // The value named "Path" is preferred; the query without a name is the fallback. A folder
        // "C:/Host" and the file name "a.cfg" give "C:/Host/plug_ins/a.cfg".
        if (PRegQueryValue(theKey, "Path", theValue, sizeof(theValue)) ||
            PRegQueryValue(theKey, nullptr, theValue, sizeof(theValue))) {
            thePathText = theValue;
            thePathText += "/plug_ins/";
            thePathText += inFileName == nullptr ? "" : inFileName;
        }
        // Closed whether or not a value was found, since the key was opened either way.
        PRegCloseKey(theKey);
    }
    // No folder: no path name, so that nothing is looked for relative to the
    // current folder.
    if (thePathText.empty())
        return nullptr;
    return ASPathFromPlatformPath(thePathText.c_str());
}

ASErrorCode FileNameFromPath(ASPathName inPath, char* outBuffer, int32_t inSize)
{
    DURING
        char* theDIPath = ASFileSysDIPathFromPath(ASGetDefaultFileSys(), inPath, nullptr);
        if (theDIPath == nullptr)
            ASRaise(kErrBadPath);
        // The text is copied so that the host's allocation can be freed at once, before any later
        // step.
        const std::string thePath = theDIPath;
        ASfree(theDIPath);
        const size_t theSlash = thePath.find_last_of('/');
        const size_t theStart = theSlash == std::string::npos ? 0 : theSlash;
        // The part from the "/" on, the "/" included, must be shorter than the room.
        const size_t thePartLength = thePath.size() - theStart;
        // For "/C/docs/a.pdf" the part "/a.pdf" has 6 characters, so a room of 7 is enough, and
        // "a.pdf" is copied with its zero. When the name does not fit, the result is still 0; a
        // caller who must notice this should empty the buffer beforehand.
        if (outBuffer != nullptr && inSize > 0 && thePartLength < static_cast<size_t>(inSize)) {
            const size_t theNameStart = theSlash == std::string::npos ? 0 : theSlash + 1;
            const size_t theNameLength = thePath.size() - theNameStart;
            std::memcpy(outBuffer, thePath.c_str() + theNameStart, theNameLength + 1);
        }
    HANDLER
        AlertErrorCode(ERRORCODE);
        return ERRORCODE;
    END_HANDLER
    return 0;
}

ASFile OpenHostFileQuietly(ASPathName inPath, ASUns16 inMode, ASErrorCode* outError)
{
    if (outError != nullptr)
        *outError = 0;
    // A null path is no host error: outError stays 0, and that is why OpenHostFile shows no alert
    // for it.
    if (inPath == nullptr)
        return nullptr;
    ASFile theFile = nullptr;
    // The open call can fail by returning a code or by raising. Raising the returned code brings
    // both to the same handler.
    DURING
        const ASErrorCode theError = ASFileSysOpenFile(ASGetDefaultFileSys(), inPath, inMode, &theFile);
        if (theError != 0)
            ASRaise(theError);
    HANDLER
        if (outError != nullptr)
            *outError = ERRORCODE;
        // The host may have written the handle before it failed, so it is reset and a failure
        // always answers null.
        theFile = nullptr;
    END_HANDLER
    return theFile;
}

ASFile OpenHostFile(ASPathName inPath, ASUns16 inMode)
{
    ASErrorCode theError = 0;
    ASFile theFile = OpenHostFileQuietly(inPath, inMode, &theError);
    if (theFile == nullptr && theError != 0)
        AlertErrorCode(theError);
    return theFile;
}

void ReleaseOwnedPath(ASPathName& ioPath)
{
    // The path is forgotten even when the release fails, so a second call cannot release it twice.
    // A null path is accepted and does nothing.
    DURING
        if (ioPath != nullptr)
            ASFileSysReleasePath(ASGetDefaultFileSys(), ioPath);
    HANDLER
        AlertErrorCode(ERRORCODE);
    END_HANDLER
    ioPath = nullptr;
}
