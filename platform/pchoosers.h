// Open and save file choosers of the operating-system stand-in. A chooser is asked
// through one backend; the headless backend (the default) answers from a queue of
// scripted answers, and a toolkit backend can take its place later.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// One entry of a chooser's file-type list.
struct PFileType {
    std::string mDescription;
    std::string mPattern;  // e.g. "*.txt"
};

// The list as the plug-in keeps it: pairs of zero-terminated texts (description,
// pattern), the last pair followed by one more zero byte. Reading stops at the
// closing zero or at inSize, whichever comes first; an unterminated last text is
// dropped.
std::vector<PFileType> PFileTypesFromList(const char* inList, size_t inSize);

enum class PChooserKind { kOpen, kSave };

struct PChooserRequest {
    PChooserKind mKind = PChooserKind::kOpen;
    void* mOwner = nullptr;            // the window that owns the chooser
    std::string mTitle;
    std::string mInitialFolder;        // empty: the platform's default folder
    std::string mProposedName;         // save: the name the field starts with
    std::string mDefaultExtension;     // save: appended to a typed name without one
    bool mAskBeforeReplacing = false;  // save
    bool mMustExist = false;           // open: the chosen file must exist
    std::vector<PFileType> mFileTypes;  // the first one is chosen
    size_t mNameRoom = 260;            // room of the file name field, terminator included
};

class PChooserBackend {
public:
    virtual ~PChooserBackend() = default;
    // True with the chosen path when the user confirmed; false when cancelled.
    virtual bool Choose(const PChooserRequest& inRequest, std::string& outPath) = 0;
};

// Answers from a queue: each scripted answer is a path or a cancel; an empty queue
// cancels. Keeps the requests it was asked, for whoever scripts it.
class PHeadlessChooser : public PChooserBackend {
public:
    void PushPath(const std::string& inPath);
    void PushCancel();
    void Clear();
    size_t GetNumPending() const { return mAnswers.size(); }
    const std::vector<PChooserRequest>& GetRequests() const { return mRequests; }

    bool Choose(const PChooserRequest& inRequest, std::string& outPath) override;

private:
    struct TAnswer {
        bool mCancel;
        std::string mPath;
    };
    std::deque<TAnswer> mAnswers;
    std::vector<PChooserRequest> mRequests;
};

// The process's headless chooser, the backend in use until another is set.
PHeadlessChooser& PGetHeadlessChooser();
// Sets the backend (not owned); nullptr goes back to the headless one.
void PSetChooserBackend(PChooserBackend* inBackend);
PChooserBackend& PGetChooserBackend();

// Asks the backend in use. A confirmed path that does not fit the request's name
// room counts as a failed chooser (false), as a real dialog cannot answer it.
bool PChooseFile(const PChooserRequest& inRequest, std::string& outPath);
