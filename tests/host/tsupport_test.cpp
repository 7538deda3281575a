// AcroSupport: files, paths, memory streams, configuration and error texts.
#include "tests/host/hosttesthelp.h"

#include <sys/stat.h>

#include <cstring>
#include <set>
#include <sstream>

using namespace orvtest;

// These tests call the host's support functions directly and check both ways they report trouble:
// opening a file returns an error code, while other calls raise one, which RaisedCode turns into a
// value to compare. Path names and strings that the host hands out are given back by the test that
// got them. The edit setting and the offered table versions belong to the host and outlive a test,
// so a test that changes them puts them back before it ends.
TEST(SupportTest, FilesOpenReadWriteAndSeek)
{
    TestHostInit();
    TTempDir theDir;
    ASFileSys theFs = ASGetDefaultFileSys();
    ASPathName thePath = TestPath(theDir.File("data.txt"));
    ASFile theFile = nullptr;
    // Nothing has made the file yet, and opening for reading must not create it. The handle stays
    // null after the failure.
    EXPECT_EQ(ASFileSysOpenFile(theFs, thePath, ASFILE_READ, &theFile), kErrFileNotFound);
    EXPECT_EQ(theFile, nullptr);
    ASSERT_EQ(ASFileSysOpenFile(theFs, thePath, ASFILE_WRITE | ASFILE_CREATE, &theFile), 0);
    EXPECT_EQ(ASFileWrite(theFile, "hello world", 11), 11);
    EXPECT_EQ(ASFileGetPos(theFile), 11);
    EXPECT_EQ(ASFileGetEOF(theFile), 11);
    // Cutting the file from 11 bytes to 5 leaves "hello", which is what the second opening reads
    // back.
    ASFileSetEOF(theFile, 5);
    EXPECT_EQ(ASFileGetEOF(theFile), 5);
    ASFileFlush(theFile);
    EXPECT_EQ(ASFileClose(theFile), 0);

    ASSERT_EQ(ASFileSysOpenFile(theFs, thePath, ASFILE_READ, &theFile), 0);
    // The zeros end the text after the five bytes read; ASFileRead is given no terminator to copy,
    // and the string comparison below needs one.
    char theBuffer[16] = {0};
    EXPECT_EQ(ASFileRead(theFile, theBuffer, sizeof theBuffer), 5);
    EXPECT_STREQ(theBuffer, "hello");
    ASFileSetPos(theFile, 1);
    // From position 1 of "hello", two bytes are "el". The rest of the buffer still holds the
    // earlier read, so only two characters are compared.
    EXPECT_EQ(ASFileRead(theFile, theBuffer, 2), 2);
    EXPECT_EQ(std::string(theBuffer, 2), "el");
    EXPECT_EQ(RaisedCode([&] { ASFileWrite(theFile, "x", 1); }), kErrFileIO);  // opened for reading
    // The acquired path is a hold of its own: it is released here, while thePath stays in use for
    // the openings below.
    ASPathName theAgain = ASFileAcquirePathName(theFile);
    char* theDisplay = ASFileSysDisplayStringFromPath(theFs, theAgain);
    EXPECT_EQ(std::string(theDisplay), theDir.File("data.txt"));
    ASfree(theDisplay);
    ASFileSysReleasePath(theFs, theAgain);
    EXPECT_EQ(ASFileClose(theFile), 0);

    // A read-only file refuses writing even to the superuser.
    chmod(theDir.File("data.txt").c_str(), 0444);
    EXPECT_EQ(ASFileSysOpenFile(theFs, thePath, ASFILE_WRITE, &theFile), kErrPermissionDenied);
    ASFileSysReleasePath(theFs, thePath);

    ASPathName theFolder = TestPath(theDir.Path());
    // The folder exists, so the answer is a bad path and not a missing file.
    EXPECT_EQ(ASFileSysOpenFile(theFs, theFolder, ASFILE_READ, &theFile), kErrBadPath);
    ASFileSysReleasePath(theFs, theFolder);
}

TEST(SupportTest, PathNamesFromPlatformTextAndDeviceIndependentForm)
{
    TestHostInit();
    ASFileSys theFs = ASGetDefaultFileSys();
    ASAtom theCstring = ASAtomFromString("Cstring");
    ASPathName thePath = ASFileSysCreatePathName(theFs, theCstring, "/tmp/a folder/file.txt", nullptr);
    ASPathName theCopy = ASFileSysCopyPathName(theFs, thePath);
    // The original goes first, to show that the copy does not lean on it.
    ASFileSysReleasePath(theFs, thePath);
    char* theDI = ASFileSysDIPathFromPath(theFs, theCopy, nullptr);
    EXPECT_STREQ(theDI, "/tmp/a folder/file.txt");
    ASfree(theDI);
    ASFileSysReleasePath(theFs, theCopy);

    ASPathName theRelative = ASPathFromPlatformPath("relative/name.pdf");
    theDI = ASFileSysDIPathFromPath(theFs, theRelative, nullptr);
    EXPECT_EQ(theDI[0], '/');
    // The part in front depends on the folder the test runs in, so only the leading slash and the
    // ending given here are checked.
    EXPECT_NE(std::string(theDI).find("/relative/name.pdf"), std::string::npos);
    ASfree(theDI);
    ASFileSysReleasePath(theFs, theRelative);
    EXPECT_EQ(RaisedCode([&] { ASPathFromPlatformPath(""); }), kErrBadPath);
    // An unknown kind of path is a bad parameter, told apart from the bad path that an empty text
    // gives.
    EXPECT_EQ(RaisedCode([&] { ASFileSysCreatePathName(theFs, ASAtomFromString("Bogus"), "x", nullptr); }),
              kErrBadParameter);
}

TEST(SupportTest, MemoryAndConfiguration)
{
    TestHostInit();
    char* theBlock = static_cast<char*>(ASmalloc(4));
    // Four bytes are the three letters and their terminator, which fill the block exactly; growing
    // it must keep them.
    std::memcpy(theBlock, "abc", 4);
    theBlock = static_cast<char*>(ASrealloc(theBlock, 1000));
    EXPECT_STREQ(theBlock, "abc");
    ASfree(theBlock);

    ASAtom theKey = ASAtomFromString("CanEdit");
    // The setting travels as a pointer value: 1 for yes, null for no. An unknown key also answers
    // null, so a caller cannot tell it from a no.
    EXPECT_EQ(ASGetConfiguration(theKey), reinterpret_cast<void*>(1));
    HostSetCanEdit(false);
    EXPECT_EQ(ASGetConfiguration(theKey), nullptr);
    HostSetCanEdit(true);
    EXPECT_EQ(ASGetConfiguration(ASAtomFromString("SomethingElse")), nullptr);
}

TEST(SupportTest, EveryErrorCodeHasAShortClearText)
{
    TestHostInit();
    const ASErrorCode theCodes[] = {
        kErrObjectNull, kErrBadString, kErrCannotCreateObject, kErrNoDocument, kErrBadContents, kErrBadOptionKey,
        kErrEndOfData, kErrBadItem, kErrGeneral, kErrNoMemory, kErrBadParameter, kErrWrongType, kErrRangeCheck,
        kErrFileNotFound, kErrPermissionDenied, kErrFileIO, kErrFileExists, kErrDiskFull, kErrFileClosed,
        kErrBadPath, kErrPDFDamaged, kErrPDFPassword, kErrPDFNotPDF, kErrPDFEditForbidden, kErrPDFSaveFailed,
        kErrNoSuchPage, kErrPDFWrongPassword, kErrPDFEncryption, kErrUserCancelled};
    std::set<std::string> theTexts;
    for (ASErrorCode theCode : theCodes) {
        char theBuffer[128];
        std::string theText = ASGetErrorString(theCode, theBuffer, sizeof theBuffer);
        EXPECT_FALSE(theText.empty()) << std::hex << theCode;
        // The buffer has 128 bytes, one of them for the terminator.
        EXPECT_LE(theText.size(), 127u);
        EXPECT_EQ(theText.find("unknown error"), std::string::npos) << std::hex << theCode;
        theTexts.insert(theText);
    }
    // Two codes sharing a text would leave the set smaller than the list.
    EXPECT_EQ(theTexts.size(), std::size(theCodes));

    // Every code the SDK header names, also ones added later, has a text of its own.
    std::string theHeader = ReadFileBytes(std::string(ORV_SOURCE_DIR) + "/host/sdk/aserrors.h");
    std::istringstream theLines(theHeader);
    std::string theLine;
    int theDefined = 0;
    const std::string theMarker = "ASErrorCode kErr";
    while (std::getline(theLines, theLine)) {
        size_t theAt = theLine.find(theMarker);
        size_t theEquals = theLine.find(" = ", theAt == std::string::npos ? 0 : theAt);
        if (theAt == std::string::npos || theEquals == std::string::npos) continue;
        // The marker is found at the type name, and 12 characters skip "ASErrorCode ". In
        // "ASErrorCode kErrX = 5" the marker is at 0 and " = " at 17, so 17 - 0 - 12 = 5
        // characters give "kErrX".
        std::string theName = theLine.substr(theAt + 12, theEquals - theAt - 12);
        // Base 0 accepts decimal and 0x values alike, and reading stops at the first character
        // that is no digit. The wide type leaves room for a 32-bit code with its top bit set.
        ASErrorCode theCode = static_cast<ASErrorCode>(std::stoll(theLine.substr(theEquals + 3), nullptr, 0));
        char theBuffer[128];
        std::string theText = ASGetErrorString(theCode, theBuffer, sizeof theBuffer);
        EXPECT_EQ(theText.find("unknown error"), std::string::npos) << theName;
        ++theDefined;
    }
    // Without this count the loop would pass without checking anything if the header's layout no
    // longer matched the marker.
    EXPECT_GE(theDefined, static_cast<int>(std::size(theCodes)));
    char theSmall[8];
    // A text too long for the buffer is cut to seven characters and still terminated.
    EXPECT_EQ(std::strlen(ASGetErrorString(kErrFileNotFound, theSmall, sizeof theSmall)), 7u);
    char theBuffer[128];
    // A code without a text is shown as a number, filled up to eight hex digits.
    EXPECT_NE(std::string(ASGetErrorString(0x12345, theBuffer, sizeof theBuffer)).find("0x00012345"), std::string::npos);
}

TEST(SupportTest, TablesAreOfferedAtTheConfiguredVersions)
{
    TestHostInit();
    ASAtom thePDModel = ASAtomFromString("PDModel");
    EXPECT_NE(gCoreHFT->ASExtensionMgrGetHFT(thePDModel, 0x20003), nullptr);
    EXPECT_NE(gCoreHFT->ASExtensionMgrGetHFT(thePDModel, 0x20002), nullptr);
    EXPECT_EQ(gCoreHFT->ASExtensionMgrGetHFT(thePDModel, 0x20004), nullptr);
    EXPECT_NE(gCoreHFT->ASExtensionMgrGetHFT(ASAtomFromString("Win"), 0x20000), nullptr);
    EXPECT_EQ(gCoreHFT->ASExtensionMgrGetHFT(ASAtomFromString("AcroView"), 0x20001), nullptr);
    EXPECT_EQ(gCoreHFT->ASExtensionMgrGetHFT(ASAtomFromString("NoSuchTable"), 0x20002), nullptr);
    // The new list replaces the old one, so 0x20003, offered a moment ago, is now refused.
    HostSetOfferedVersions("PDModel", {0x20002});
    EXPECT_EQ(gCoreHFT->ASExtensionMgrGetHFT(thePDModel, 0x20003), nullptr);
    EXPECT_NE(gCoreHFT->ASExtensionMgrGetHFT(thePDModel, 0x20002), nullptr);
    HostSetOfferedVersions("PDModel", {0x20003, 0x20002});
}
