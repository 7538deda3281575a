// A document's file as qpdf reads it (the open in hostpdmodel.cpp).
//
// qpdf seeks back after nearly every token it reads. Through a FILE* each of those
// seeks is a system call, even within the buffer, and an object is read in a dozen
// of them. This source reads the file with pread into a window of its own and
// answers seeks, tells and short reads from memory; a read larger than the window
// goes to the caller's buffer directly. It holds one window, not the file.
// Failures read as qpdf's own file source reports them.
#pragma once

#include <qpdf/InputSource.hh>

#include <memory>
#include <string>

class THostFileSource final : public InputSource {
public:
    // Takes inFd (open for reading) and closes it when the source goes; when the
    // constructor throws, inFd is still the caller's.
    THostFileSource(std::string inName, int inFd);
    ~THostFileSource() override;
    THostFileSource(const THostFileSource&) = delete;
    THostFileSource& operator=(const THostFileSource&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return mName; }
    qpdf_offset_t tell() override { return mAt; }
    void seek(qpdf_offset_t inOffset, int inWhence) override;
    void rewind() override { mAt = 0; }
    size_t read(char* outBuffer, size_t inLength) override;
    void unreadCh(char inChar) override;

private:
    // The window holding mAt, read afresh when it does not; false at the end of the file.
    bool Load();
    bool InWindow() const { return mAt >= mWindowStart && mAt < mWindowStart + static_cast<qpdf_offset_t>(mWindowLength); }
    qpdf_offset_t Size() const;

    std::string mName;
    int mFd;
    qpdf_offset_t mAt = 0;
    std::unique_ptr<char[]> mWindow;
    qpdf_offset_t mWindowStart = 0;
    size_t mWindowLength = 0;
};
