// The atomic save: failed writes, what the target is (link, device, read-only, hard
// links), what the new file keeps (owner, group, mode) and leftover temporaries.
#include "host/hostsave.h"
#include "tests/host/hosttesthelp.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace orvtest;
namespace fs = std::filesystem;

namespace {

size_t EntryCount(const std::string& inFolder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(inFolder), fs::directory_iterator()));
}

mode_t ModeOf(const std::string& inPath)
{
    struct stat theInfo;
    EXPECT_EQ(stat(inPath.c_str(), &theInfo), 0) << inPath;
    return theInfo.st_mode & 07777;
}

// The save error a call raised; fails the test when it raised none.
template <typename TCall>
THostSaveError SaveErrorOf(TCall inCall)
{
    try {
        inCall();
    } catch (const THostSaveError& theError) {
        return theError;
    }
    ADD_FAILURE() << "the save did not fail";
    return THostSaveError(0, THostSaveError::TKind::kFailed, "");
}

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mTarget = mDir.File("doc.pdf");
        WriteSimplePdf(mTarget, 400);
        mBefore = ReadFileBytes(mTarget);
    }
    void TearDown() override { orvhost::SetSaveFaultForTesting(std::nullopt); }

    // A changed document, so that a save has something new to write.
    AVDoc OpenChanged(const std::string& inPath)
    {
        AVDoc theView = OpenTestDocument(inPath);
        PDDoc theDoc = AVDocGetPDDoc(theView);
        CosDictPut(CosDocGetRoot(PDDocGetCosDoc(theDoc)), ASAtomFromString("Changed"),
                   CosNewInteger(PDDocGetCosDoc(theDoc), false, 1));
        return theView;
    }

    TTempDir mDir;
    std::string mTarget;
    std::string mBefore;
};

// Every write is checked: wherever it fails, and for whatever reason, the file is as
// it was, no temporary stays, the document still needs saving, and the message names
// the file and the system's reason.
TEST_F(SaveTest, AFailedWriteLeavesTheTargetAsItWas)
{
    struct TCase {
        uint64_t mAfterBytes;
        int mErrno;
    };
    const TCase kCases[] = {{0, ENOSPC}, {1, ENOSPC}, {700, EFBIG}, {5000, EIO}, {65536, EDQUOT}, {70000, ENOSPC}};
    ASSERT_GT(mBefore.size(), 70000u) << "the fixture must be larger than every fault point";
    for (const TCase& theCase : kCases) {
        SCOPED_TRACE(testing::Message() << "after " << theCase.mAfterBytes << " bytes, " << std::strerror(theCase.mErrno));
        AVDoc theView = OpenChanged(mTarget);
        orvhost::SetSaveFaultForTesting(orvhost::TSaveFault{theCase.mAfterBytes, theCase.mErrno});
        THostSaveError theError = SaveErrorOf([&] { HostSaveDocument(theView, nullptr); });
        orvhost::SetSaveFaultForTesting(std::nullopt);
        EXPECT_EQ(theError.Kind(), THostSaveError::TKind::kFailed);
        EXPECT_NE(theError.Text().find(mTarget), std::string::npos) << theError.Text();
        EXPECT_NE(theError.Text().find(std::strerror(theCase.mErrno)), std::string::npos) << theError.Text();
        EXPECT_TRUE(PDDocGetFlags(AVDocGetPDDoc(theView)) & PDDocNeedsSave);
        EXPECT_EQ(ReadFileBytes(mTarget), mBefore);
        EXPECT_EQ(EntryCount(mDir.Path()), 1u);
        // Once the fault is gone the same document saves.
        HostSaveDocument(theView, nullptr);
        EXPECT_EQ(QpdfCheck(mTarget), 0);
        CloseTestDocument(theView);
        std::ofstream(mTarget, std::ios::binary | std::ios::trunc) << mBefore;
    }
}

// Any writer plugs into the same save: its bytes land exactly, its failure (raised or
// by a write) leaves nothing behind.
TEST_F(SaveTest, AnyWriterPlugsIntoTheAtomicSave)
{
    const std::string thePath = mDir.File("plain.bin");
    std::string theBytes(200000, 'x');
    for (size_t theIndex = 0; theIndex < theBytes.size(); ++theIndex) theBytes[theIndex] = static_cast<char>(theIndex * 7);
    std::string theReal = orvhost::AtomicSave(thePath, THostSaveOptions(), [&](orvhost::TSaveStream& ioStream) {
        ioStream.Write(theBytes.substr(0, 10));
        ioStream.Write(theBytes.substr(10, 100000));  // larger than the buffer
        ioStream.Write(theBytes.substr(100010));
        EXPECT_EQ(ioStream.Offset(), theBytes.size());
    });
    EXPECT_EQ(theReal, thePath);
    EXPECT_EQ(ReadFileBytes(thePath), theBytes);

    THostSaveError theError = SaveErrorOf([&] {
        orvhost::AtomicSave(thePath, THostSaveOptions(), [&](orvhost::TSaveStream& ioStream) {
            ioStream.Write(std::string(1000, 'y'));
            throw ASException(kErrPDFDamaged);
        });
    });
    EXPECT_EQ(theError.GetCode(), kErrPDFSaveFailed);
    EXPECT_NE(theError.Text().find(thePath), std::string::npos);
    EXPECT_EQ(ReadFileBytes(thePath), theBytes);
    EXPECT_EQ(EntryCount(mDir.Path()), 2u);
}

// What the path names decides what is replaced: the real file behind a link; never
// a device, FIFO or folder; a read-only file or one with other hard links only when
// forced.
TEST_F(SaveTest, TheTargetIsCheckedBeforeAnythingIsWritten)
{
    const std::string theFifo = mDir.File("fifo.pdf");
    ASSERT_EQ(mkfifo(theFifo.c_str(), 0644), 0);
    const std::string theFolder = mDir.File("folder.pdf");
    fs::create_directory(theFolder);
    const std::string theReadOnly = mDir.File("readonly.pdf");
    fs::copy_file(mTarget, theReadOnly);
    chmod(theReadOnly.c_str(), 0444);
    const std::string theLinked = mDir.File("linked.pdf");
    fs::copy_file(mTarget, theLinked);
    fs::create_hard_link(theLinked, mDir.File("other-name.pdf"));
    const std::string theLinkToFifo = mDir.File("link-to-fifo.pdf");
    fs::create_symlink("fifo.pdf", theLinkToFifo);

    struct TCase {
        std::string mPath;
        THostSaveError::TKind mKind;
        const char* mSays;
        bool mForceSaves;
    };
    const TCase kCases[] = {
        {theFifo, THostSaveError::TKind::kNotRegular, "is not a regular file", false},
        {theLinkToFifo, THostSaveError::TKind::kNotRegular, "is not a regular file", false},
        {theFolder, THostSaveError::TKind::kNotRegular, "is a folder", false},
        {theReadOnly, THostSaveError::TKind::kReadOnly, "is read-only", true},
        {theLinked, THostSaveError::TKind::kHardLinks, "has 2 hard links", true},
    };
    std::vector<TCase> theCases(std::begin(kCases), std::end(kCases));
    // A device node of our own (never the system's: a save that went wrong would
    // replace it for everyone); only the superuser may make one.
    const std::string theNode = mDir.File("null-device");
    if (mknod(theNode.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        theCases.push_back({theNode, THostSaveError::TKind::kNotRegular, "is not a regular file", false});
    AVDoc theView = OpenChanged(mTarget);
    for (const TCase& theCase : theCases) {
        SCOPED_TRACE(theCase.mPath);
        struct stat theBefore;
        ASSERT_EQ(lstat(theCase.mPath.c_str(), &theBefore), 0);
        THostSaveError theError = SaveErrorOf([&] { HostCheckSaveTarget(theCase.mPath.c_str()); });
        EXPECT_EQ(theError.Kind(), theCase.mKind);
        theError = SaveErrorOf([&] { HostSaveDocument(theView, theCase.mPath.c_str()); });
        EXPECT_EQ(theError.Kind(), theCase.mKind);
        EXPECT_EQ(theError.Text().rfind(theCase.mPath + " ", 0), 0u) << theError.Text();
        EXPECT_NE(theError.Text().find(theCase.mSays), std::string::npos) << theError.Text();
        struct stat theAfter;
        ASSERT_EQ(lstat(theCase.mPath.c_str(), &theAfter), 0);
        EXPECT_EQ(theAfter.st_ino, theBefore.st_ino);
        EXPECT_EQ(theAfter.st_mode, theBefore.st_mode);

        THostSaveOptions theForce;
        theForce.mForce = true;
        if (theCase.mForceSaves) {
            HostSaveDocument(theView, theCase.mPath.c_str(), theForce);
            EXPECT_EQ(QpdfCheck(theCase.mPath), 0);
            EXPECT_EQ(ModeOf(theCase.mPath), theBefore.st_mode & 07777);
        } else {
            EXPECT_EQ(SaveErrorOf([&] { HostSaveDocument(theView, theCase.mPath.c_str(), theForce); }).Kind(),
                      theCase.mKind);
        }
    }
    // Forced over the hard link: that name has the new content, the other the old.
    EXPECT_EQ(ReadFileBytes(mDir.File("other-name.pdf")), mBefore);
    EXPECT_NE(ReadFileBytes(theLinked), mBefore);
    CloseTestDocument(theView);
}

// A save through a symlink changes the file it points to and keeps the link; the new
// file keeps the old one's mode, group and (saved by root) owner.
TEST_F(SaveTest, TheRealFileIsReplacedAndKeepsOwnerGroupAndMode)
{
    fs::create_directory(mDir.File("real"));
    const std::string theReal = mDir.File("real/doc.pdf");
    fs::rename(mTarget, theReal);
    ASSERT_EQ(chmod(theReal.c_str(), 0640), 0);
    const bool theRoot = geteuid() == 0;
    if (theRoot) {
        ASSERT_EQ(chown(theReal.c_str(), 4321, 8765), 0);
    }
    fs::create_symlink("real/doc.pdf", mTarget);
    fs::create_symlink("../nothing-yet.pdf", mDir.File("real/dangling.pdf"));

    AVDoc theView = OpenChanged(mTarget);
    HostSaveDocument(theView, nullptr);
    EXPECT_TRUE(fs::is_symlink(mTarget));
    EXPECT_NE(ReadFileBytes(theReal), mBefore);
    EXPECT_EQ(QpdfCheck(theReal), 0);
    struct stat theInfo;
    ASSERT_EQ(stat(theReal.c_str(), &theInfo), 0);
    EXPECT_EQ(theInfo.st_mode & 07777, 0640u);
    if (theRoot) {
        EXPECT_EQ(theInfo.st_uid, 4321u);
        EXPECT_EQ(theInfo.st_gid, 8765u);
    }
    // A link to a file that does not exist yet makes that file; the link stays.
    HostSaveDocument(theView, mDir.File("real/dangling.pdf").c_str());
    EXPECT_TRUE(fs::is_symlink(mDir.File("real/dangling.pdf")));
    EXPECT_EQ(QpdfCheck(mDir.File("nothing-yet.pdf")), 0);
    CloseTestDocument(theView);
    if (!theRoot) GTEST_SKIP() << "the owner is kept only by a save as root; the mode was checked";
}

// A save removes what an earlier, killed save of the same file left behind, and
// nothing of a save still running or of another file.
TEST_F(SaveTest, StaleTemporariesOfDeadProcessesAreRemoved)
{
    // A child that has exited and been reaped: its pid runs no more.
    pid_t theDead = fork();
    ASSERT_GE(theDead, 0);
    if (theDead == 0) _exit(0);
    ASSERT_EQ(waitpid(theDead, nullptr, 0), theDead);
    const std::string theDeadTemp = mDir.File(".doc.pdf.orvsave-" + std::to_string(theDead) + "-Ab12Cd");
    const std::string theLiveTemp = mDir.File(".doc.pdf.orvsave-" + std::to_string(getppid()) + "-Ab12Cd");
    const std::string theOlderStyle = mDir.File(".doc.pdf.orvsave-Ab12Cd");
    const std::string theOtherFile = mDir.File(".other.pdf.orvsave-" + std::to_string(theDead) + "-Ab12Cd");
    for (const std::string& thePath : {theDeadTemp, theLiveTemp, theOlderStyle, theOtherFile})
        std::ofstream(thePath) << "partial";

    AVDoc theView = OpenChanged(mTarget);
    HostSaveDocument(theView, nullptr);
    CloseTestDocument(theView);
    EXPECT_FALSE(fs::exists(theDeadTemp));
    EXPECT_TRUE(fs::exists(theLiveTemp));
    EXPECT_TRUE(fs::exists(theOlderStyle)) << "no pid in the name: it may be a save in progress";
    EXPECT_TRUE(fs::exists(theOtherFile));
}

}  // namespace
