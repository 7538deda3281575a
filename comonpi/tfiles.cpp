/*
 * Writes text and bytes to a host file, and loads a whole file into memory for the parameter
 * reader. TTextFile owns the open handle and a copy of the path; a failed write or flush, or a
 * failed close of a writable file, goes to WriteFailed, whose stored code blocks further writes.
 * TParamFile creates its TTextFile on the first load, borrows the handle, reads from position 0
 * and gives the bytes to its base class. Truncate does nothing until a load has obtained that
 * handle.
 */
#include "comonpi/tfiles.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

#include "comonpi/talerts.h"
#include "comonpi/tfileutils.h"
#include "host/sdk/piwrappers.h"

ASUns16 HostModeOfTextFileMode(int16_t inMode)
{
    switch (inMode) {
    case kTextFileCreate:
        return ASFILE_READ | ASFILE_WRITE | ASFILE_CREATE;
    case kTextFileReadWrite:
        return ASFILE_READ | ASFILE_WRITE;
    case kTextFileReplace:
        return ASFILE_READ | ASFILE_WRITE | ASFILE_CREATE | ASFILE_REPLACE;
    // An unknown mode gives read only, so it can neither create nor change a file.
    default:
        return ASFILE_READ;
    }
}

TTextFile::TTextFile(int16_t inMode, ASPathName inPath, bool inQuiet)
    : mASFile(nullptr), mASPathName(nullptr), mOpen(false), mHostMode(HostModeOfTextFileMode(inMode)), mOpenError(0)
{
    // The object keeps its own copy, released in the destructor, because WriteFailed may have to
    // name the file long after the caller has dropped its path.
    if (inPath != nullptr)
        mASPathName = ASFileSysCopyPathName(ASGetDefaultFileSys(), inPath);
    mASFile = OpenHostFileQuietly(mASPathName, mHostMode, &mOpenError);
    // A null path gives no handle and the code 0, so it stays silent even when inQuiet is false.
    if (mASFile == nullptr && mOpenError != 0 && !inQuiet)
        AlertErrorCode(mOpenError);
    mOpen = mASFile != nullptr;
}

TTextFile::~TTextFile()
{
    Close();
    ReleaseOwnedPath(mASPathName);
}

bool TTextFile::Close()
{
    if (mASFile != nullptr) {
        ASFile theFile = mASFile;
        // The members are cleared before the host is called, so a second Close, such as the
        // destructor's, finds no handle and only repeats the answer.
        mASFile = nullptr;
        mOpen = false;
        const bool theWritable = (mHostMode & ASFILE_WRITE) != 0;
        DURING
            // The flush makes the system report a write it had deferred.
            if (theWritable)
                ASFileFlush(theFile);
        HANDLER
            WriteFailed(ERRORCODE);
        END_HANDLER
        ASErrorCode theClose = 0;
        // The close runs even after a failed flush, so that the handle is given back. It can fail
        // by its return value or by raising; theClose collects both. For a file opened read only
        // the code is dropped, since no written data depends on it.
        DURING
            theClose = ASFileClose(theFile);
        HANDLER
            theClose = ERRORCODE;
        END_HANDLER
        if (theClose != 0 && theWritable)
            WriteFailed(theClose);
    }
    mOpen = false;
    return mWriteError == 0;
}

void TTextFile::WriteFailed(ASErrorCode inError)
{
    if (mWriteError != 0)
        return;
    // Only the first code is kept. A flush failure followed by a close failure therefore shows one
    // alert, and later writes see the code and return.
    mWriteError = inError;
    std::string thePath = "the file";
    DURING
        if (mASPathName != nullptr) {
            char* theText = ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), mASPathName);
            if (theText != nullptr) {
                thePath = theText;
                ASfree(theText);
            }
        }
    HANDLER
    END_HANDLER
    char theReason[kErrorTextRoom];
    GetErrorText(inError, theReason, sizeof(theReason));
    const std::string theMessage = thePath + " could not be written completely: " + theReason;
    AlertMessage(theMessage.c_str());
}

void TTextFile::WriteFormatted(int16_t inLineEnds, const char* inFormat, ...)
{
    if (mASFile == nullptr || !mOpen)
        return;
    // Most lines fit the fixed buffer; a longer one is formatted again into room of
    // its own size, so that it is written whole.
    char theBuffer[1024];
    std::string theLong;
    const char* theText = theBuffer;
    va_list theArgs;
    va_start(theArgs, inFormat);
    va_list theCopy;
    // The first formatting uses up theArgs, so a second pass needs its own copy.
    va_copy(theCopy, theArgs);
    const int theLength = std::vsnprintf(theBuffer, sizeof(theBuffer), inFormat, theArgs);
    va_end(theArgs);
    if (theLength < 0) {
        va_end(theCopy);
        return;
    }
    // The length does not count the zero: 1023 characters still fit the 1024 bytes, while 1024
    // characters are formatted again into 1025. The zero is never written to the file.
    if (static_cast<size_t>(theLength) >= sizeof(theBuffer)) {
        theLong.resize(static_cast<size_t>(theLength) + 1);
        std::vsnprintf(theLong.data(), theLong.size(), inFormat, theCopy);
        theText = theLong.data();
    }
    va_end(theCopy);
    if (mWriteError != 0)
        return;
    DURING
        if (theLength > 0)
            ASFileWrite(mASFile, theText, static_cast<ASTCount>(theLength));
        for (int16_t i = 0; i < inLineEnds; ++i)
            ASFileWrite(mASFile, "\r\n", 2);
    HANDLER
        WriteFailed(ERRORCODE);
    END_HANDLER
}

void TTextFile::WriteBytes(const void* inBytes, int32_t inCount)
{
    if (mASFile == nullptr || inBytes == nullptr || inCount <= 0 || mWriteError != 0)
        return;
    DURING
        ASFileWrite(mASFile, static_cast<const char*>(inBytes), static_cast<ASTCount>(inCount));
    HANDLER
        WriteFailed(ERRORCODE);
    END_HANDLER
}

TParamFile::TParamFile(ASPathName inPath) : mASPathName(nullptr), mASFile(nullptr), mTextFilePtr(nullptr), mBytes(nullptr)
{
    if (inPath != nullptr)
        mASPathName = ASFileSysCopyPathName(ASGetDefaultFileSys(), inPath);
}

TParamFile::~TParamFile()
{
    // Deleting the text file closes it. The bytes read are not freed here, as the base class owns
    // them.
    delete mTextFilePtr;
    mTextFilePtr = nullptr;
    ReleaseOwnedPath(mASPathName);
}

uint16_t TParamFile::Load(int16_t inMode)
{
    // Once a text file exists, inMode is ignored and the same file is read again from its start,
    // even if its opening had failed.
    if (mTextFilePtr == nullptr)
        mTextFilePtr = new TTextFile(inMode, mASPathName);
    return ReadWhole();
}

uint16_t TParamFile::LoadForReading()
{
    if (mTextFilePtr == nullptr) {
        mTextFilePtr = new TTextFile(kTextFileReadWrite, mASPathName, true);
        if (!mTextFilePtr->IsOpen()) {
            // Reading needs no write access: a read-only file is read all the same.
            delete mTextFilePtr;
            mTextFilePtr = new TTextFile(kTextFileReadOnly, mASPathName);
        }
    }
    return ReadWhole();
}

uint16_t TParamFile::ReadWhole()
{
    mASFile = mTextFilePtr->GetASFile();
    if (mASFile == nullptr)
        return false;
    char* theBytes = nullptr;
    int32_t theSize = 0;
    DURING
        ASFileSetPos(mASFile, 0);
        const ASFilePos theEOF = ASFileGetEOF(mASFile);
        if (theEOF > 0) {
            // The reader counts its bytes in 32 bits.
            if (theEOF > std::numeric_limits<int32_t>::max())
                return false;
            theBytes = new (std::nothrow) char[static_cast<size_t>(theEOF)];
            if (theBytes == nullptr)
                return false;
            ASFileSetPos(mASFile, 0);
            const ASTCount theRead = ASFileRead(mASFile, theBytes, static_cast<ASTCount>(theEOF));
            // The count really read becomes the size, which may be less than the end position
            // asked for. An empty file skips this block and loads successfully with no bytes.
            theSize = theRead < 0 ? 0 : theRead;
        }
    HANDLER
        delete[] theBytes;
        AlertErrorCode(ERRORCODE);
        return false;
    END_HANDLER
    SetBuffer(theBytes, theSize);
    // Ownership went to the base class with SetBuffer; mBytes only looks at the same memory and
    // must not be freed. After a failed read neither is touched, so the bytes of an earlier load
    // stay.
    mBytes = theBytes;
    return true;
}

void TParamFile::Truncate(ASFilePos inLength)
{
    if (mASFile == nullptr)
        return;
    DURING
        ASFileSetEOF(mASFile, inLength);
        // The position follows the new end, so the next write continues there; with inLength 0 the
        // file is emptied and written from its start. The bytes already in memory are unaffected.
        ASFileSetPos(mASFile, inLength);
    HANDLER
        AlertErrorCode(ERRORCODE);
    END_HANDLER
}
