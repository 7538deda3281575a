// The file source documents are read through answers every call as qpdf's own file
// source does: the same bytes, positions, last offsets, ends of line and failures,
// also across its window's edges and at and past the end of the file.
#include "host/hostfilesource.h"

#include "tests/host/hosttesthelp.h"

#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDFExc.hh>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace orvtest;

// What one call answered, as text, so that two sources are compared in one line.
class TSourcePair {
public:
    TSourcePair(const std::string& inPath)
        : mTheirs(std::make_unique<FileInputSource>(inPath.c_str())),
          mOurs(std::make_unique<THostFileSource>(inPath, open(inPath.c_str(), O_RDONLY | O_CLOEXEC)))
    {
    }
    // Runs one call on both sources and expects the same answer.
    void Expect(const std::string& inCall, const std::function<std::string(InputSource&)>& inDo)
    {
        const std::string theirs = inDo(*mTheirs) + State(*mTheirs);
        const std::string ours = inDo(*mOurs) + State(*mOurs);
        EXPECT_EQ(ours, theirs) << inCall;
    }

private:
    static std::string State(InputSource& inSource)
    {
        return " | at " + std::to_string(inSource.tell()) + " last " + std::to_string(inSource.getLastOffset());
    }
    std::unique_ptr<InputSource> mTheirs;
    std::unique_ptr<InputSource> mOurs;
};

std::function<std::string(InputSource&)> Read(size_t inLength)
{
    return [inLength](InputSource& inSource) {
        std::string theBytes(inLength, '\0');
        const size_t theRead = inSource.read(theBytes.data(), inLength);
        return std::to_string(theRead) + ":" + theBytes.substr(0, theRead);
    };
}

std::function<std::string(InputSource&)> Seek(qpdf_offset_t inOffset, int inWhence)
{
    return [inOffset, inWhence](InputSource& inSource) {
        inSource.seek(inOffset, inWhence);
        return std::string("seek");
    };
}

std::function<std::string(InputSource&)> SkipLine()
{
    return [](InputSource& inSource) { return std::to_string(inSource.findAndSkipNextEOL()); };
}

std::function<std::string(InputSource&)> ReadLine()
{
    return [](InputSource& inSource) { return inSource.readLine(200); };
}

std::function<std::string(InputSource&)> Unread()
{
    return [](InputSource& inSource) {
        char theChar = 0;
        const size_t theRead = inSource.read(&theChar, 1);
        if (theRead == 1) inSource.unreadCh(theChar);
        return std::to_string(theRead);
    };
}

// Where MakeFile put a line and a run of ends of line longer than any window.
constexpr size_t kLongLineAt = 10;
constexpr size_t kLongLine = 200 * 1024;
constexpr size_t kLongEndAt = kLongLineAt + kLongLine;
constexpr size_t kLongEnd = 150 * 1024;

// Lines of every length, ends of line of every kind, runs of them, and bytes
// that are neither, over several times any window; no end of line at the end.
std::string MakeFile(const std::string& inPath)
{
    std::mt19937 theRandom(17);
    std::string theBytes = "%PDF-1.7\n";
    theBytes.resize(kLongLineAt, ' ');
    theBytes.append(kLongLine, 'x');
    for (size_t i = 0; i < kLongEnd / 2; ++i) theBytes += "\r\n";
    const char* const kEnds[] = {"\n", "\r", "\r\n", "\n\n\r", "\r\r\r\r\n"};
    while (theBytes.size() < 700 * 1024) {
        const size_t theLine = theRandom() % 5 == 0 ? theRandom() % 70000 : theRandom() % 300;
        for (size_t i = 0; i < theLine; ++i) theBytes += static_cast<char>('!' + theRandom() % 90);
        theBytes += kEnds[theRandom() % 5];
    }
    theBytes += "%%EOF";
    std::ofstream(inPath, std::ios::binary) << theBytes;
    return theBytes;
}

TEST(FileSource, AnswersAsQpdfsOwnFileSource)
{
    TTempDir theDir;
    const std::string thePath = theDir.File("lines.bin");
    const qpdf_offset_t theSize = static_cast<qpdf_offset_t>(MakeFile(thePath).size());
    TSourcePair theSources(thePath);

    // Named cases first: edges of the file.
    theSources.Expect("read at the start", Read(10));
    theSources.Expect("seek to the end", Seek(0, SEEK_END));
    theSources.Expect("read at the end", Read(10));
    theSources.Expect("end of line at the end", SkipLine());
    theSources.Expect("seek back from the end", Seek(-3, SEEK_END));
    theSources.Expect("read over the end", Read(10));
    theSources.Expect("seek past the end", Seek(theSize + 100, SEEK_SET));
    theSources.Expect("read past the end", Read(4));
    theSources.Expect("seek past the end again", Seek(theSize + 100, SEEK_SET));
    theSources.Expect("end of line past the end", SkipLine());
    theSources.Expect("rewind", [](InputSource& inSource) {
        inSource.rewind();
        return std::string("rewind");
    });
    theSources.Expect("one read of most of the file", Read(static_cast<size_t>(theSize) - 7));
    theSources.Expect("seek relative", Seek(-100000, SEEK_CUR));
    theSources.Expect("one line", ReadLine());
    theSources.Expect("seek to a long line", Seek(kLongLineAt, SEEK_SET));
    theSources.Expect("end of a long line", SkipLine());
    theSources.Expect("seek into a long end of line", Seek(kLongEndAt + 1, SEEK_SET));
    theSources.Expect("end of a long end of line", SkipLine());
    theSources.Expect("read after it", Read(20));

    // Then every call at random places, each step from where the last left off.
    std::mt19937 theRandom(19);
    for (int i = 0; i < 4000; ++i) {
        const std::string theStep = "step " + std::to_string(i);
        switch (theRandom() % 7) {
        case 0:
            theSources.Expect(theStep + " seek", Seek(static_cast<qpdf_offset_t>(theRandom() % (theSize + 10)), SEEK_SET));
            break;
        case 1:
            theSources.Expect(theStep + " seek back", Seek(-static_cast<qpdf_offset_t>(theRandom() % 200), SEEK_CUR));
            break;
        case 2:
            theSources.Expect(theStep + " long read", Read(theRandom() % 140000));
            break;
        case 3:
            theSources.Expect(theStep + " end of line", SkipLine());
            break;
        case 4:
            theSources.Expect(theStep + " unread", Unread());
            break;
        case 5:
            theSources.Expect(theStep + " line", ReadLine());
            break;
        default:
            theSources.Expect(theStep + " read", Read(theRandom() % 300));
            break;
        }
        if (HasFailure()) break;
    }
}

TEST(FileSource, FailsAsQpdfsOwnFileSource)
{
    TTempDir theDir;
    // A folder opens but cannot be read.
    const int theFd = open(theDir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(theFd, 0);
    THostFileSource theSource(theDir.Path(), theFd);
    char theByte = 0;
    try {
        theSource.read(&theByte, 1);
        FAIL() << "a folder was read";
    } catch (const QPDFExc& theError) {
        EXPECT_EQ(theError.getErrorCode(), qpdf_e_system);
        EXPECT_EQ(theError.getFilename(), theDir.Path());
    }
    EXPECT_THROW(theSource.seek(-1, SEEK_SET), std::runtime_error);
}

}  // namespace
