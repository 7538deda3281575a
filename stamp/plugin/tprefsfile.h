// One pass over the preferences document "Orvelle.pdf" in the host's plug-ins
// folder: found, opened or created (with a one-page note saying what the file is)
// at construction, read and written through typed values in its information
// dictionary, and saved in full by Save when a value changed (the destructor saves a
// change still unsaved, as a last resort).
#pragma once

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

inline constexpr int32_t kPrefsTextRoom = 255;  // text values hold at most 255 characters

class TPrefsFile {
public:
    // An empty file name leaves the pass without a document.
    TPrefsFile(const char* inFileName, const char* inPlugInName);
    TPrefsFile(const TPrefsFile&) = delete;
    TPrefsFile& operator=(const TPrefsFile&) = delete;
    virtual ~TPrefsFile();

    // Reads answer the default whenever the setting cannot be read.
    void GetString(ASAtom inKey, TString& outString, const char* inDefault);
    ASInt32 GetInteger(ASAtom inKey, ASInt32 inDefault);
    ASBool GetBoolean(ASAtom inKey, ASBool inDefault);

    // Writes store a value only when it differs from the stored one; they report
    // nothing to the caller.
    void PutString(ASAtom inKey, const TString& inString);
    void PutInteger(ASAtom inKey, ASInt32 inValue);
    void PutBoolean(ASAtom inKey, ASBool inValue);

    // Puts the key unless the dictionary already holds an equal value; true when
    // the value was stored (the dictionary then owns it).
    ASBool CosDictPutIfNew(CosObj inDict, ASAtom inKey, CosObj inValue);

    // Saves the document in full when a value changed since it was opened or last
    // saved; a failure is reported (naming the file) and the change stays unsaved,
    // so the destructor tries again. True when nothing is left unsaved.
    bool Save();

    bool HasDocument() const { return mPDDoc != nullptr; }
    PDDoc GetPDDoc() const { return mPDDoc; }

private:
    void OpenOrCreate();
    // inOpenError 0: the file is a PDF document but no preferences document.
    bool MoveAsideDamaged(ASErrorCode inOpenError);
    bool IsPreferencesDocument() const;
    void ReportCreateFailure(ASErrorCode inError) const;
    void CreateDocument();
    void WritePageContent();
    // The entry under inKey when it can be read; raises 0x2001000e for the null object.
    bool FindEntry(ASAtom inKey, CosObj& outEntry) const;
    // The document new values are made in; raises 0x20010017 when there is none.
    CosDoc ValueDoc() const;
    void StoreValue(ASAtom inKey, CosObj inValue);
    TString PathText() const;

    ASPathName mPathName;
    PDDoc mPDDoc;
    CosDoc mCosDoc;
    CosObj mInfoDict;
    TString mPlugInName;
    TString mFileName;
};

// Said once per process: a preferences document that could not be written.
void ReportPrefsSaveFailure(const char* inPath, ASErrorCode inError);
