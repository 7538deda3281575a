// TTextFile: one host file opened by path name for reading and writing text, with
// formatted lines ended by carriage return and line feed. TParamFile: the
// parameter reader whose bytes are a whole file read through a TTextFile, which it
// keeps open so that the same file can be written again.
#pragma once

#include <cstdint>

#include "comonsrc/tparamreader.h"
#include "host/sdk/astypes.h"

// Open modes: 0 read and write, created when missing; 1 read only; 2 read and
// write an existing file; 3 written anew, taking the file's place only when closed
// with every write done (a failed write leaves the file as it was); any other: read
// only.
inline constexpr int16_t kTextFileCreate = 0;
inline constexpr int16_t kTextFileReadOnly = 1;
inline constexpr int16_t kTextFileReadWrite = 2;
inline constexpr int16_t kTextFileReplace = 3;

// The host file mode of an open mode.
ASUns16 HostModeOfTextFileMode(int16_t inMode);

class TTextFile {
public:
    // Shows the host's alert when the file cannot be opened, unless inQuiet.
    TTextFile(int16_t inMode, ASPathName inPath, bool inQuiet = false);
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;
    virtual ~TTextFile();

    ASFile GetASFile() const { return mASFile; }
    uint16_t IsOpen() const { return mOpen; }
    bool IsWritable() const { return mOpen && (mHostMode & ASFILE_WRITE) != 0; }

    // Formats and writes the text whole, however long, then inLineEnds times CR LF.
    void WriteFormatted(int16_t inLineEnds, const char* inFormat, ...) __attribute__((format(printf, 3, 4)));
    void WriteBytes(const void* inBytes, int32_t inCount);
    // Flushes and closes the file (the destructor does it too). Every write, the
    // flush and the close are checked: the first failure is shown once, naming the
    // file, and later writes are skipped. Answers whether all was written.
    bool Close();
    // The host code of the first failed write, flush or close; 0 while none failed.
    ASErrorCode GetWriteError() const { return mWriteError; }

private:
    ASFile mASFile;
    ASPathName mASPathName;
    uint16_t mOpen;
    ASUns16 mHostMode;
    ASErrorCode mOpenError;
    ASErrorCode mWriteError = 0;

    void WriteFailed(ASErrorCode inError);
};

class TParamFile : public TParamReader {
public:
    explicit TParamFile(ASPathName inPath);
    TParamFile(const TParamFile&) = delete;
    TParamFile& operator=(const TParamFile&) = delete;
    ~TParamFile() override;

    // Opens the file in the mode (the first call only) and reads it whole.
    uint16_t Load(int16_t inMode);
    // As Load (read and write), but a file that cannot be opened for writing is
    // opened read only instead; only that second attempt shows an alert.
    uint16_t LoadForReading();
    uint16_t IsOpen() const { return mTextFilePtr != nullptr && mTextFilePtr->IsOpen(); }
    TTextFile* GetTextFile() const { return mTextFilePtr; }
    // The bytes read (owned by the reader), for telling where a line is.
    const char* GetBytes() const { return mBytes; }
    // Sets the end of the open file and writes from its start again.
    void Truncate(ASFilePos inLength);

private:
    uint16_t ReadWhole();

    ASPathName mASPathName;
    ASFile mASFile;
    TTextFile* mTextFilePtr;
    const char* mBytes;
};
