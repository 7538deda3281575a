// Scratch copies: a change to the copy leaves the original as it was, the copy
// keeps the original's name for the codes that show it, is never written, and
// reads an encrypted original's content without its encryption.
#include "host/hostbytes.h"
#include "host/hostscratch.h"
#include "tests/host/hosttesthelp.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <sys/stat.h>

using namespace orvtest;

TEST(ScratchCopyTest, ChangesStayInTheCopyWhichIsNeverWritten)
{
    TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    WriteSimplePdf(theInput, 2);
    const std::string theFileBefore = ReadFileBytes(theInput);
    PDDoc theDoc = OpenPDDoc(theInput);
    const std::string theBytesBefore = HostDocumentBytes(theDoc);

    PDDoc theCopy = HostMakeScratchCopy(theDoc);
    ASSERT_NE(theCopy, nullptr);
    EXPECT_TRUE(HostIsScratchCopy(theCopy));
    EXPECT_FALSE(HostIsScratchCopy(theDoc));
    EXPECT_EQ(PDDocGetNumPages(theCopy), 2);
    PDPage thePage = PDDocCreatePage(theCopy, 1, ASFixedRect{0, 792 << 16, 612 << 16, 0});
    PDPageRelease(thePage);
    EXPECT_EQ(PDDocGetNumPages(theCopy), 3);
    EXPECT_EQ(PDDocGetNumPages(theDoc), 2);
    EXPECT_EQ(HostDocumentBytes(theDoc), theBytesBefore);
    EXPECT_EQ(PDDocGetFlags(theDoc) & PDDocNeedsSave, 0);

    // The file's name is the original's: the codes that show it expand the same.
    ASFile theFile = PDDocGetFile(theCopy);
    ASSERT_NE(theFile, nullptr);
    ASPathName theName = ASFileAcquirePathName(theFile);
    char* thePlatform = ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), theName);
    ASSERT_NE(thePlatform, nullptr);
    EXPECT_NE(std::string(thePlatform).find("in.pdf"), std::string::npos);
    ASfree(thePlatform);
    ASFileSysReleasePath(ASGetDefaultFileSys(), theName);

    // Neither over the original nor anywhere else, in full or as an update.
    const std::string theOther = theDir.File("other.pdf");
    for (ASUns32 theFlags : {ASUns32(PDSaveFull), ASUns32(0)}) {
        for (const std::string* theTarget : {&theInput, &theOther}) {
            ASPathName thePath = TestPath(*theTarget);
            EXPECT_NE(RaisedCode([&] { PDDocSave(theCopy, theFlags, thePath, ASGetDefaultFileSys(), nullptr, nullptr); }), 0);
            ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
        }
        EXPECT_NE(RaisedCode([&] { PDDocSave(theCopy, theFlags, nullptr, ASGetDefaultFileSys(), nullptr, nullptr); }), 0);
    }
    struct stat theInfo;
    EXPECT_NE(stat(theOther.c_str(), &theInfo), 0);
    EXPECT_EQ(ReadFileBytes(theInput), theFileBefore);

    HostCloseScratchCopy(theCopy);
    EXPECT_FALSE(HostIsScratchCopy(theCopy));
    // Only copies are closed this way.
    EXPECT_NE(RaisedCode([&] { HostCloseScratchCopy(theDoc); }), 0);
    EXPECT_EQ(PDDocGetNumPages(theDoc), 2);
    PDDocClose(theDoc);
}

TEST(ScratchCopyTest, AnEncryptedOriginalGivesAPlainCopy)
{
    TTempDir theDir;
    WriteSimplePdf(theDir.File("plain.pdf"), 1);
    const TCommandResult theEncrypt = RunCommand({"qpdf", "--encrypt", "", "owner", "256", "--", theDir.File("plain.pdf"), theDir.File("locked.pdf")});
    ASSERT_EQ(theEncrypt.mExitCode, 0) << theEncrypt.mStderr;
    PDDoc theDoc = OpenPDDoc(theDir.File("locked.pdf"));
    PDDoc theCopy = HostMakeScratchCopy(theDoc);
    const std::string theBytes = HostDocumentBytes(theCopy);
    QPDF theRead;
    theRead.processMemoryFile("copy", theBytes.data(), theBytes.size());
    EXPECT_FALSE(theRead.isEncrypted());
    QPDFObjectHandle thePage = theRead.getAllPages().at(0);
    const std::shared_ptr<Buffer> theContent = thePage.getKey("/Contents").getStreamData();
    EXPECT_NE(std::string(reinterpret_cast<const char*>(theContent->getBuffer()), theContent->getSize()).find("(Hello)"),
              std::string::npos);
    HostCloseScratchCopy(theCopy);
    PDDocClose(theDoc);
}
