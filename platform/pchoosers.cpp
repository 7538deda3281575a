/*
 * Parses file-type lists and answers open and save requests. PChooseFile passes a request to the
 * backend in use, which is the headless queue unless another was set, and then checks the length
 * of the path. The headless chooser takes its scripted answers first in, first out, so they must
 * be pushed before the request is made.
 */
#include "platform/pchoosers.h"

#include <cstring>

std::vector<PFileType> PFileTypesFromList(const char* inList, size_t inSize)
{
    std::vector<PFileType> theTypes;
    if (inList == nullptr)
        return theTypes;
    size_t thePos = 0;
    // Takes one zero-terminated text; false when the list ends before its zero.
    auto theTakeText = [&](std::string& outText) {
        // The search is bounded by what is left of inSize, so a text without its zero is never
        // read past the list.
        const void* theZero = std::memchr(inList + thePos, '\0', inSize - thePos);
        if (theZero == nullptr)
            return false;
        const size_t theEnd = static_cast<size_t>(static_cast<const char*>(theZero) - inList);
        outText.assign(inList + thePos, theEnd - thePos);
        thePos = theEnd + 1;
        return true;
    };
    while (thePos < inSize && inList[thePos] != '\0') {
        PFileType theType;
        // Both texts are needed for an entry: a description whose pattern is missing or cut off
        // ends the list and is dropped.
        if (!theTakeText(theType.mDescription) || thePos >= inSize || !theTakeText(theType.mPattern))
            break;
        theTypes.push_back(theType);
    }
    return theTypes;
}

void PHeadlessChooser::PushPath(const std::string& inPath)
{
    mAnswers.push_back(TAnswer{false, inPath});
}

void PHeadlessChooser::PushCancel()
{
    mAnswers.push_back(TAnswer{true, std::string()});
}

void PHeadlessChooser::Clear()
{
    mAnswers.clear();
    mRequests.clear();
}

bool PHeadlessChooser::Choose(const PChooserRequest& inRequest, std::string& outPath)
{
    // Recorded before the queue is looked at, so cancelled requests show up in GetRequests too.
    mRequests.push_back(inRequest);
    if (mAnswers.empty())
        return false;
    TAnswer theAnswer = mAnswers.front();
    mAnswers.pop_front();
    if (theAnswer.mCancel)
        return false;
    outPath = theAnswer.mPath;
    if (inRequest.mKind == PChooserKind::kSave && !inRequest.mDefaultExtension.empty()) {
        // A typed name without an extension gets the default one, as a save dialog does.
        const size_t theSlash = outPath.find_last_of('/');
        // The dot is searched for in the name alone: "/a.b/out" with the default "txt" still
        // becomes "/a.b/out.txt".
        const size_t theNameStart = theSlash == std::string::npos ? 0 : theSlash + 1;
        if (outPath.find('.', theNameStart) == std::string::npos) {
            std::string theExtension = inRequest.mDefaultExtension;
            if (theExtension[0] != '.')
                theExtension.insert(theExtension.begin(), '.');
            outPath += theExtension;
        }
    }
    return true;
}

namespace {
PChooserBackend* gChooserBackend = nullptr;
}

PHeadlessChooser& PGetHeadlessChooser()
{
    static PHeadlessChooser theChooser;
    return theChooser;
}

void PSetChooserBackend(PChooserBackend* inBackend)
{
    gChooserBackend = inBackend;
}

PChooserBackend& PGetChooserBackend()
{
    return gChooserBackend != nullptr ? *gChooserBackend : PGetHeadlessChooser();
}

bool PChooseFile(const PChooserRequest& inRequest, std::string& outPath)
{
    std::string thePath;
    if (!PGetChooserBackend().Choose(inRequest, thePath))
        return false;
    // The added one is the terminator: a room of 260 takes at most 259 bytes, and a room of 0
    // switches the check off. outPath stays untouched on failure.
    if (inRequest.mNameRoom > 0 && thePath.size() + 1 > inRequest.mNameRoom)
        return false;
    outPath = thePath;
    return true;
}
