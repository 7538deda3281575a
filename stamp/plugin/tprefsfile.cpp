/*
 * Keeps settings as typed entries in the information dictionary of a small PDF document.
 * Construction works out the path and runs OpenOrCreate, which opens the document, or moves an
 * unusable one aside and makes a new one. Reads go through FindEntry and end in the caller's
 * default when anything fails; writes go through StoreValue to CosDictPutIfNew, which skips an
 * equal value so that the document is not marked as changed. The destructor saves once more before
 * closing. Host failures arrive as raised errors, and a null mPDDoc tells reads, writes and Save
 * that there is no document.
 */
#include "stamp/plugin/tprefsfile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "comonpi/talerts.h"
#include "comonpi/tfileutils.h"
#include "comonpi/thosthandle.h"
#include "comonpi/tmemorystream.h"
#include "host/sdk/piwrappers.h"

namespace {

const char* const kPutIfNewFailed =
    "There has been a problem detected finding or adding data to the PDF file.  Something is wrong with this "
    "file.  CosDictPutIfNew failed.";

// The note on the page of a new preferences document.
const char* const kNoteLine1 = "This is a preferences file";
const char* const kNoteLine2 = "used by the Acrobat Plug-in";

ASAtom AtomOf(const char* inName) { return ASAtomFromString(inName); }

bool IsNull(CosObj inObj) { return CosObjEqual(inObj, CosNewNull()) != 0; }


// Open failures that mean the file is there but is no usable PDF document.
bool IsDamageCode(ASErrorCode inError)
{
    // A password counts as damage because OpenOrCreate passes no authorisation procedure: a file
    // that asks for one cannot be opened here.
    return inError == kErrPDFDamaged || inError == kErrPDFNotPDF || inError == kErrPDFPassword;
}

// What the user can do about a preferences file that stands in the way.
const char* const kRemoveAdvice =
    "Remove or rename it so that a new one can be made; until then the settings are the defaults and are not "
    "remembered.";

// "WHAT PATH: REASON ADVICE": every problem names the file and what to do about it.
void AlertPrefsProblem(const char* inWhat, const TString& inPath, const std::string& inReason, const char* inAdvice)
{
    std::string theText = inWhat;
    if (!inPath.IsEmpty()) {
        theText += " ";
        theText += inPath.GetText();
    }
    theText += ": " + inReason;
    if (!theText.empty() && theText.back() != '.')
        theText += ".";
    theText += " ";
    theText += inAdvice;
    // Every pass meets the same problem again: it is said once in a process.
    static std::string sLastSaid;
    // Only the latest text is remembered: problems A, A, B, A give three alerts, for the first A,
    // for B and for the last A.
    if (theText == sLastSaid)
        return;
    sLastSaid = theText;
    AlertMessage(theText.c_str());
}

std::string ReasonOf(ASErrorCode inError)
{
    char theText[kErrorTextRoom];
    GetErrorText(inError, theText, sizeof(theText));
    return theText;
}

}  // namespace

void ReportPrefsSaveFailure(const char* inPath, ASErrorCode inError)
{
    static bool sReported = false;
    // The flag is shared by all paths and errors and is set before the alert, so a second failure
    // is silent even for another file. Save still answers false then.
    if (sReported)
        return;
    sReported = true;
    AlertPrefsProblem("Error saving preferences file", TString(inPath == nullptr ? "" : inPath), ReasonOf(inError),
                      "Check that the file and its folder can be written; the changed settings were not remembered.");
}

TPrefsFile::TPrefsFile(const char* inFileName, const char* inPlugInName)
    : mPathName(nullptr), mPDDoc(nullptr), mCosDoc(nullptr), mInfoDict{0, 0}
{
    if (inFileName == nullptr || inFileName[0] == '\0')
        return;
    mPlugInName.Assign(inPlugInName == nullptr ? "" : inPlugInName);
    mFileName.Assign(inFileName, kPrefsTextRoom);

    // The null object comes from the host and is therefore made inside the block. Until then
    // mInfoDict holds plain zeros, so mPDDoc has to be tested before mInfoDict is used.
    DURING
        mInfoDict = CosNewNull();
        mPathName = PluginFolderPath(mFileName.GetText());
    HANDLER
        AlertPrefsProblem("Error finding preferences file", mFileName, ReasonOf(ERRORCODE),
                          "Check the plug-ins folder; until then the settings are the defaults and are not remembered.");
        return;
    END_HANDLER
    if (mPathName == nullptr) {
        AlertPrefsProblem("Error finding path to preferences file", mFileName, "the plug-ins folder is not known",
                          "Check the plug-ins folder; until then the settings are the defaults and are not remembered.");
        return;
    }
    OpenOrCreate();
}

TPrefsFile::~TPrefsFile()
{
    // The order matters: Save needs both the open document and mPathName, so the document is
    // closed after it and the path is released last. Errors from closing and releasing are
    // swallowed, since a destructor must not let one out.
    if (mPDDoc != nullptr) {
        // A change the pass did not save (or could not) is not dropped unsaid.
        Save();
        DURING
            PDDocClose(mPDDoc);
        HANDLER
        END_HANDLER
        mPDDoc = nullptr;
    }
    if (mPathName != nullptr) {
        DURING
            ASFileSysReleasePath(ASGetDefaultFileSys(), mPathName);
        HANDLER
        END_HANDLER
        mPathName = nullptr;
    }
}

bool TPrefsFile::Save()
{
    if (mPDDoc == nullptr)
        return true;
    // The host sets PDDocNeedsSave when the document is altered. As CosDictPutIfNew leaves equal
    // values alone, a pass that changes no setting writes no file.
    DURING
        if ((PDDocGetFlags(mPDDoc) & PDDocNeedsSave) != 0)
            PDDocSave(mPDDoc, PDSaveFull, mPathName, ASGetDefaultFileSys(), nullptr, nullptr);
    HANDLER
        ReportPrefsSaveFailure(PathText().GetText(), ERRORCODE);
        return false;
    END_HANDLER
    return true;
}

// Gives an empty text when there is no path or the host cannot show it; callers take that as an
// unknown path and skip their file system steps.
TString TPrefsFile::PathText() const
{
    TString theText;
    DURING
        if (mPathName != nullptr) {
            char* thePlatformPath = ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), mPathName);
            if (thePlatformPath != nullptr) {
                theText.Assign(thePlatformPath);
                ASfree(thePlatformPath);
            }
        }
    HANDLER
    END_HANDLER
    return theText;
}

// Leaves mPDDoc set to the opened or newly made document, or null after an alert. A new document
// is made only when the path is free, either because no file was there or because MoveAsideDamaged
// has renamed it.
void TPrefsFile::OpenOrCreate()
{
    ASErrorCode theOpenError = 0;
    DURING
        mPDDoc = PDDocOpen(mPathName, ASGetDefaultFileSys(), nullptr, true);
    HANDLER
        mPDDoc = nullptr;
        theOpenError = ERRORCODE;
    END_HANDLER

    // A PDF document that is not a preferences document is kept aside like a
    // damaged one: its own information dictionary is not ours to write into.
    if (mPDDoc != nullptr && !IsPreferencesDocument()) {
        // The document is closed before its file is renamed. 0 is passed on because the open
        // raised no error, and the null mPDDoc leads to the creation below.
        DURING
            PDDocClose(mPDDoc);
        HANDLER
        END_HANDLER
        mPDDoc = nullptr;
        if (!MoveAsideDamaged(0)) {
            AlertPrefsProblem("Error opening preferences file", PathText(),
                              "it is not a preferences document and could not be moved aside", kRemoveAdvice);
            return;
        }
    } else if (mPDDoc == nullptr) {
        // A file that is there but is no PDF document is kept aside rather than
        // written over, so that a damaged preferences file never stops the plug-in
        // and nothing is lost without a word. Anything else in the way (a folder,
        // a FIFO, a file that may not be read) is left alone and named.
        if (IsDamageCode(theOpenError)) {
            if (!MoveAsideDamaged(theOpenError)) {
                AlertPrefsProblem("Error opening preferences file", PathText(),
                                  ReasonOf(theOpenError) + " It could not be moved aside", kRemoveAdvice);
                return;
            }
        } else if (theOpenError != kErrFileNotFound) {
            AlertPrefsProblem("Error opening preferences file", PathText(), ReasonOf(theOpenError), kRemoveAdvice);
            return;
        }
    }
    if (mPDDoc == nullptr) {
        ASErrorCode theCreateError = 0;
        DURING
            CreateDocument();
        HANDLER
            theCreateError = ERRORCODE;
        END_HANDLER
        if (theCreateError != 0) {
            // CreateDocument sets mPDDoc before the steps that can fail, so a half-made document
            // may be open here. It is closed and forgotten; otherwise the destructor would try to
            // save it and reads would look into it.
            if (mPDDoc != nullptr) {
                DURING
                    PDDocClose(mPDDoc);
                HANDLER
                END_HANDLER
                mPDDoc = nullptr;
            }
            ReportCreateFailure(theCreateError);
            return;
        }
    }

    // If this step fails, mPDDoc stays set but mInfoDict becomes the null object: FindEntry then
    // answers false and reads give defaults, while writes raise before anything is stored and the
    // Put methods swallow the error.
    DURING
        mCosDoc = PDDocGetCosDoc(mPDDoc);
        if (mCosDoc == nullptr)
            ASRaise(kErrNoDocument);
        mInfoDict = CosDocGetInfoDict(mCosDoc);
        if (IsNull(mInfoDict) || CosObjGetDoc(mInfoDict) == nullptr)
            ASRaise(kErrNoDocument);
    HANDLER
        mInfoDict = CosNewNull();
        AlertPrefsProblem("Error opening preferences file", PathText(), ReasonOf(ERRORCODE), kRemoveAdvice);
    END_HANDLER
}

bool TPrefsFile::IsPreferencesDocument() const
{
    // Judges by shape: one page with the size CreateDocument gives it. Changing the size there but
    // not here would make the next pass move its own file aside. A document that cannot be
    // examined also counts as foreign.
    bool theResult = false;
    DURING
        CosDoc theCosDoc = PDDocGetCosDoc(mPDDoc);
        CosObj theInfo = theCosDoc == nullptr ? CosNewNull() : CosDocGetInfoDict(theCosDoc);
        if (!IsNull(theInfo) && CosObjGetType(theInfo) == CosDict && PDDocGetNumPages(mPDDoc) == 1) {
            // The note page that every preferences document is made with.
            THeldPage thePage(PDDocAcquirePage(mPDDoc, 0));
            ASFixedRect theBox;
            PDPageGetMediaBox(thePage.Get(), &theBox);
            // Width and height are compared, not corners, and exactly, in 16.16 fixed point: 270
            // is 17694720. A Letter page of 612 by 792 fails.
            theResult = theBox.right - theBox.left == ASInt32ToFixed(270) &&
                        theBox.top - theBox.bottom == ASInt32ToFixed(270);
        }
    HANDLER
        theResult = false;
    END_HANDLER
    return theResult;
}

void TPrefsFile::ReportCreateFailure(ASErrorCode inError) const
{
    const TString thePath = PathText();
    std::string theFolder;
    std::string theReason = ReasonOf(inError);
    if (!thePath.IsEmpty()) {
        theFolder = std::filesystem::path(thePath.GetText()).parent_path().string();
        std::error_code theError;
        const std::filesystem::file_status theStatus = std::filesystem::status(theFolder, theError);
        // For plug_ins/Prefs.pdf the folder is plug_ins: an ordinary file of that name gives "is
        // not a folder", no such entry gives "could not be made" with the host's reason in
        // brackets, and a real folder leaves the host's reason as it is.
        if (std::filesystem::exists(theStatus) && !std::filesystem::is_directory(theStatus))
            theReason = theFolder + " is not a folder";
        else if (!std::filesystem::exists(theStatus))
            theReason = theFolder + " could not be made (" + theReason + ")";
    }
    const std::string theAdvice = "Make " + (theFolder.empty() ? std::string("the plug-ins folder") : theFolder) +
                                  " a folder you may write to; until then the settings are the defaults and are not "
                                  "remembered.";
    AlertPrefsProblem("Error creating preferences file", thePath, theReason, theAdvice.c_str());
}

bool TPrefsFile::MoveAsideDamaged(ASErrorCode inOpenError)
{
    const TString thePath = PathText();
    if (thePath.IsEmpty())
        return false;
    // An earlier damaged file stays too: the first free name of .bad, .bad2, ...
    std::string theAside;
    // Tries .bad, then .bad2 up to .bad100. If Prefs.pdf.bad exists, Prefs.pdf.bad2 is taken; if
    // all hundred exist, theAside stays empty and the method gives up.
    for (int theNumber = 1; theNumber <= 100 && theAside.empty(); ++theNumber) {
        std::string theName = std::string(thePath.GetText()) + ".bad" + (theNumber == 1 ? "" : std::to_string(theNumber));
        std::error_code theError;
        // exists also answers false when the check itself fails, so a name counts as free only
        // when there was no error.
        if (!std::filesystem::exists(theName, theError) && !theError)
            theAside = theName;
    }
    // On POSIX systems rename replaces an existing target without asking, so it relies on the
    // search above for an unused name.
    if (theAside.empty() || std::rename(thePath.GetText(), theAside.c_str()) != 0)
        return false;
    const std::string theReason = inOpenError == 0 ? std::string("it is not a preferences document")
                                                   : ReasonOf(inOpenError);
    const std::string theNotice = std::string("The preferences file ") + thePath.GetText() + " could not be read (" +
                                  theReason + "); it was kept as " + theAside + " and a new one was made.";
    AlertNotice(theNotice.c_str());
    return true;
}

void TPrefsFile::CreateDocument()
{
    mPDDoc = PDDocCreate();
    // The fields run left, top, right, bottom: a square of 270 points, or 3.75 inches, which
    // IsPreferencesDocument looks for later.
    const ASFixedRect theMediaBox{0, ASInt32ToFixed(270), ASInt32ToFixed(270), 0};
    PDPage theNewPage = PDDocCreatePage(mPDDoc, -1, theMediaBox);
    PDPageRelease(theNewPage);
    WritePageContent();

    // The per-user plug-ins folder may not exist before the first save.
    const TString thePath = PathText();
    if (!thePath.IsEmpty()) {
        // A failure to make the folder is not handled here: the save below then raises, and
        // ReportCreateFailure looks into what is wrong with the folder.
        std::error_code theIgnored;
        std::filesystem::create_directories(std::filesystem::path(thePath.GetText()).parent_path(), theIgnored);
    }
    PDDocSave(mPDDoc, PDSaveFull, mPathName, ASGetDefaultFileSys(), nullptr, nullptr);
}

void TPrefsFile::WritePageContent()
{
    DURING
        THeldPage thePage(PDDocAcquirePage(mPDDoc, 0));
        CosDoc theCosDoc = PDDocGetCosDoc(mPDDoc);

        // The name PrefsFont has to agree in three places: this dictionary, the resource added to
        // the page below, and the Tf operator in the content. Otherwise the text would refer to a
        // font the page does not have.
        CosObj theFont = CosNewDict(theCosDoc, true, 5);
        CosDictPut(theFont, AtomOf("Type"), CosNewName(theCosDoc, false, AtomOf("Font")));
        CosDictPut(theFont, AtomOf("Subtype"), CosNewName(theCosDoc, false, AtomOf("Type1")));
        CosDictPut(theFont, AtomOf("Name"), CosNewName(theCosDoc, false, AtomOf("PrefsFont")));
        CosDictPut(theFont, AtomOf("BaseFont"), CosNewName(theCosDoc, false, AtomOf("Times-Bold")));
        CosDictPut(theFont, AtomOf("Encoding"), CosNewName(theCosDoc, false, AtomOf("WinAnsiEncoding")));
        PDPageAddCosResource(thePage.Get(), "Font", "PrefsFont", theFont);

        ASFixedMatrix theMatrix;
        PDPageGetDefaultMatrix(thePage.Get(), &theMatrix);
        const double theB = 0.0;
        double theC = -theB;
        if (theC == 0.0)
            theC = 0.0;  // no "-0.000000"
        ASFixedRect theBox;
        PDPageGetMediaBox(thePage.Get(), &theBox);
        // With the box made by CreateDocument this gives x = 0 + 30 = 30 and y = 270 - 50 = 220;
        // the two later lines follow 20 units lower each, at 200 and 180.
        const long theX = ASFixedRoundToInt32(theBox.left + ASInt32ToFixed(30));
        const long theY = ASFixedRoundToInt32(theBox.top - ASInt32ToFixed(50));

        char theText[1024];
        int theLength = std::snprintf(theText, sizeof(theText), "BT /%s 12 Tf %f %f %f %f %f %f cm \n", "PrefsFont",
                                      1.0, theB, theC, 1.0, theMatrix.h / 65536.0, theMatrix.v / 65536.0);
        // snprintf returns the length the full text would need, so a result of at least the buffer
        // size means the text was cut. A cut content stream would be broken, hence the raise.
        if (theLength < 0 || static_cast<size_t>(theLength) >= sizeof(theText))
            ASRaise(kErrCannotCreateObject);
        int theMore = std::snprintf(theText + theLength, sizeof(theText) - static_cast<size_t>(theLength),
                                    "%ld %ld TD (%s)Tj\n 0 -20 TD (%s)Tj\n 0 -20 TD (%s)Tj ET", theX, theY, kNoteLine1,
                                    kNoteLine2, mPlugInName.GetText());
        if (theMore < 0 || static_cast<size_t>(theLength + theMore) >= sizeof(theText))
            ASRaise(kErrCannotCreateObject);
        theLength += theMore;

        CosObj theAttributes = CosNewDict(theCosDoc, false, 5);
        // Returning here leaves the page without its note but is no failure: CreateDocument goes
        // on to save, and IsPreferencesDocument does not look at the note.
        if (IsNull(theAttributes))
            return;
        CosObj theLengthObj = CosNewInteger(theCosDoc, false, theLength);
        if (IsNull(theLengthObj))
            return;
        CosDictPut(theAttributes, AtomOf("Length"), theLengthObj);
        TMemoryStream theStm(theText, static_cast<ASSize_t>(theLength));
        CosObj theStream = CosNewStream(theCosDoc, true, theStm.Get(), 0, false, theAttributes, CosNewNull(), theLength);
        if (IsNull(theStream))
            ASRaise(kErrCannotCreateObject);
        PDPageAddCosContents(thePage.Get(), theStream);
        PDPageNotifyContentsDidChange(thePage.Get());
    HANDLER
        // Said by the creation's report, which names the file.
        ASRaise(ERRORCODE);
    END_HANDLER
}

bool TPrefsFile::FindEntry(ASAtom inKey, CosObj& outEntry) const
{
    // mPDDoc is tested first, as mInfoDict may still hold its initial zeros. On false outEntry is
    // left untouched and the callers keep their default.
    if (mPDDoc == nullptr || IsNull(mInfoDict))
        return false;
    if (!CosDictKnown(mInfoDict, inKey))
        return false;
    outEntry = CosDictGet(mInfoDict, inKey);
    if (IsNull(outEntry))
        ASRaise(kErrObjectNull);
    return true;
}

// An entry of another type is read as the default, also where the host would
// convert it (a real for an integer).
static void RequireType(CosObj inEntry, CosType inType)
{
    if (CosObjGetType(inEntry) != inType)
        ASRaise(kErrWrongType);
}

void TPrefsFile::GetString(ASAtom inKey, TString& outString, const char* inDefault)
{
    TString theText;
    bool theFound = false;
    DURING
        CosObj theEntry{0, 0};
        if (FindEntry(inKey, theEntry)) {
            RequireType(theEntry, CosString);
            ASTCount theLength = 0;
            const char* theBytes = CosStringValue(theEntry, &theLength);
            if (theLength > 0 && theBytes == nullptr)
                ASRaise(kErrBadString);
            if (theLength > 0)
                theText.Assign(theBytes, static_cast<size_t>(theLength < kPrefsTextRoom ? theLength : kPrefsTextRoom));
            // Set last, so a raise in any step above leads to the default. An empty stored string
            // counts as found and does not give way to the default.
            theFound = true;
        }
    HANDLER
        theFound = false;
    END_HANDLER
    if (theFound)
        outString = theText;
    else
        outString.Assign(inDefault == nullptr ? "" : inDefault);
}

// The value of the entry inFind finds when it has inType; the default when there is
// none, when it has another type, or when the host fails.
template <typename TValue, typename TFind>
static TValue TypedValue(TFind inFind, CosType inType, TValue (*inRead)(CosObj), TValue inDefault)
{
    TValue theValue = inDefault;
    DURING
        CosObj theEntry{0, 0};
        if (inFind(theEntry)) {
            RequireType(theEntry, inType);
            theValue = inRead(theEntry);
        }
    HANDLER
        theValue = inDefault;
    END_HANDLER
    return theValue;
}

ASInt32 TPrefsFile::GetInteger(ASAtom inKey, ASInt32 inDefault)
{
    // FindEntry is private, so the free function TypedValue cannot call it; the lambda, written
    // inside a member, can.
    return TypedValue([&](CosObj& outEntry) { return FindEntry(inKey, outEntry); }, CosInteger, &CosIntegerValue,
                      inDefault);
}

ASBool TPrefsFile::GetBoolean(ASAtom inKey, ASBool inDefault)
{
    return TypedValue([&](CosObj& outEntry) { return FindEntry(inKey, outEntry); }, CosBoolean, &CosBooleanValue,
                      inDefault);
}

CosDoc TPrefsFile::ValueDoc() const
{
    CosDoc theDoc = CosObjGetDoc(mInfoDict);
    if (theDoc == nullptr)
        ASRaise(kErrNoDocument);
    return theDoc;
}

void TPrefsFile::StoreValue(ASAtom inKey, CosObj inValue)
{
    if (IsNull(inValue))
        ASRaise(kErrNoDocument);
    // False means that an equal value was already there, so the new object belongs to nobody and
    // is destroyed. After true it must be left alone, because the dictionary may refer to it.
    if (!CosDictPutIfNew(mInfoDict, inKey, inValue))
        CosObjDestroy(inValue);
}

void TPrefsFile::PutString(ASAtom inKey, const TString& inString)
{
    if (mPDDoc == nullptr)
        return;
    // The text is cut to 255 on the way in, as GetString cuts it on the way out. Storing the same
    // 300 characters twice therefore compares 255 with 255 and changes nothing.
    DURING
        const int32_t theLength = inString.GetLength() < kPrefsTextRoom ? inString.GetLength() : kPrefsTextRoom;
        StoreValue(inKey, CosNewString(ValueDoc(), false, inString.GetText(), theLength));
    HANDLER
    END_HANDLER
}

void TPrefsFile::PutInteger(ASAtom inKey, ASInt32 inValue)
{
    if (mPDDoc == nullptr)
        return;
    DURING
        StoreValue(inKey, CosNewInteger(ValueDoc(), false, inValue));
    HANDLER
    END_HANDLER
}

void TPrefsFile::PutBoolean(ASAtom inKey, ASBool inValue)
{
    if (mPDDoc == nullptr)
        return;
    DURING
        StoreValue(inKey, CosNewBoolean(ValueDoc(), false, inValue));
    HANDLER
    END_HANDLER
}

ASBool TPrefsFile::CosDictPutIfNew(CosObj inDict, ASAtom inKey, CosObj inValue)
{
    // These two raises stand outside the DURING blocks below, so they reach the Put method and are
    // swallowed there without the alert.
    if (IsNull(inDict))
        ASRaise(kErrObjectNull);
    if (IsNull(inValue))
        ASRaise(kErrNoDocument);
    const CosType theType = CosObjGetType(inValue);

    bool theKnown = false;
    DURING
        theKnown = CosDictKnown(inDict, inKey) != 0;
    HANDLER
        theKnown = false;
    END_HANDLER

    DURING
        if (theKnown) {
            // With 200 stored, putting 200 returns false and leaves the document unchanged;
            // putting 201 falls through to CosDictPut and returns true.
            CosObj thePresent = CosDictGet(inDict, inKey);
            // An entry of another type is a bad value: it reads as the default and
            // is replaced without a word, so that the setting can be stored again.
            if (!IsNull(thePresent) && CosObjGetType(thePresent) == theType) {
                bool theEqual = false;
                switch (theType) {
                case CosInteger:
                    theEqual = CosIntegerValue(thePresent) == CosIntegerValue(inValue);
                    break;
                case CosBoolean:
                    theEqual = (CosBooleanValue(thePresent) != 0) == (CosBooleanValue(inValue) != 0);
                    break;
                case CosString: {
                    ASTCount thePresentLength = 0;
                    const char* thePresentBytes = CosStringValue(thePresent, &thePresentLength);
                    // Copied: a string's bytes may not outlive the next call.
                    const std::string thePresentText(thePresentBytes == nullptr ? "" : thePresentBytes,
                                                     thePresentBytes == nullptr ? 0 : thePresentLength);
                    ASTCount theNewLength = 0;
                    const char* theNewBytes = CosStringValue(inValue, &theNewLength);
                    // The lengths are compared first, so that memcmp works on equal sizes. It is
                    // memcmp and not strcmp because PDF strings may contain zero bytes, as
                    // two-byte text does.
                    theEqual = thePresentLength == theNewLength &&
                               (theNewLength == 0 ||
                                (theNewBytes != nullptr &&
                                 std::memcmp(thePresentText.data(), theNewBytes, static_cast<size_t>(theNewLength)) == 0));
                    break;
                }
                default:
                    break;
                }
                if (theEqual)
                    return false;
            }
        }
        CosDictPut(inDict, inKey, inValue);
        return true;
    HANDLER
        const TString thePath = PathText();
        const std::string theText = std::string(kPutIfNewFailed) + " Preferences file: " +
                                    (thePath.IsEmpty() ? mFileName.GetText() : thePath.GetText()) + ". " +
                                    kRemoveAdvice;
        AVAlert(ALERT_ERROR, theText.c_str(), "OK", nullptr, nullptr, false);
        // True here too, so StoreValue does not destroy a value that the dictionary may already
        // have taken.
        return true;
    END_HANDLER
}
