// File and folder utilities: the file-type list, the name part of a path, the
// plug-ins folder from the registry, and the choosers answering from their queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "comonpi/tfileutils.h"
#include "platform/pchoosers.h"
#include "platform/pregistry.h"
#include "sftesthelp.h"
#include "tests/support/testsupport.h"

using namespace orvtest;
using sftest::TPath;

namespace {

std::string DIPath(ASPathName inPath)
{
    // The host hands out allocated text, so it is copied into the string before ASfree releases
    // it. A null result becomes an empty string.
    char* theText = ASFileSysDIPathFromPath(ASGetDefaultFileSys(), inPath, nullptr);
    std::string theResult = theText == nullptr ? "" : theText;
    ASfree(theText);
    return theResult;
}

// The chooser queue, the install folder and the hidden-keys switch belong to the whole process,
// not to one test. The fixture empties the queue before and after each test and resets the
// registry settings afterwards, so that no test sees answers or folders of another.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHostInit();
        PGetHeadlessChooser().Clear();
    }
    void TearDown() override
    {
        PGetHeadlessChooser().Clear();
        PRegSetInstallFolder("");
        PRegSetKeysHidden(false);
    }
};

}  // namespace

TEST(FileFilters, TextFilesListBytes)
{
    // The filter list is one global buffer that other tests fill too, so a test must reset it
    // before it counts bytes.
    ResetFileFilters();
    EXPECT_EQ(gFileFiltersCount, 0);
    EXPECT_EQ(gFileFilters[0], '\0');
    EXPECT_EQ(gFileFilters[1], '\0');
    AddFileFilter("Text Files", "*.txt");
    // The length is given because the literal holds zeros, at which a plain string would end.
    // "Text Files" and "*.txt" with a zero each take 11 + 6 = 17 bytes, and one more zero closes
    // the list.
    const std::string theExpected("Text Files\0*.txt\0\0", 18);
    EXPECT_EQ(std::string(gFileFilters, 18), theExpected);
    // The count leaves out the closing zero. The next pair therefore starts at byte 17 and
    // overwrites it: 17 + 4 + 4 + 1 gives the 26 bytes compared below.
    EXPECT_EQ(gFileFiltersCount, 17);
    AddFileFilter("All", "*.*");
    EXPECT_EQ(std::string(gFileFilters, 26), std::string("Text Files\0*.txt\0All\0*.*\0\0", 26));
}

TEST(FileFilters, APairThatDoesNotFitIsNotAdded)
{
    ResetFileFilters();
    const std::string theLong(600, 'd');
    AddFileFilter(theLong.c_str(), "*.a");
    const uint16_t theCount = gFileFiltersCount;
    AddFileFilter(theLong.c_str(), "*.b");  // 1,208 bytes would not fit
    EXPECT_EQ(gFileFiltersCount, theCount);
    // A refused pair must leave the list closed where it was; half a pair would show up as a
    // broken file type in the chooser.
    EXPECT_EQ(gFileFilters[theCount], '\0');
    const auto theTypes = PFileTypesFromList(gFileFilters, sizeof(gFileFilters));
    ASSERT_EQ(theTypes.size(), 1u);
    EXPECT_EQ(theTypes[0].mPattern, "*.a");
}

TEST(FileTypes, ListWithoutItsZerosStopsAtTheEnd)
{
    // The pattern has no zero before the size runs out. The parser must stop at the size given and
    // drop the unfinished pair, not read on behind the array.
    const char theList[] = {'T', 'x', 't', '\0', '*', '.', 't'};
    EXPECT_TRUE(PFileTypesFromList(theList, sizeof(theList)).empty());
    EXPECT_TRUE(PFileTypesFromList(nullptr, 10).empty());
}

TEST_F(FileUtilsTest, FileNameFromPathGivesTheLastPart)
{
    TPath thePath("/tmp/Stamps/a.txt");
    char theBuffer[256];
    // The known text in the buffer shows whether the function wrote to it.
    std::strcpy(theBuffer, "untouched");
    EXPECT_EQ(FileNameFromPath(thePath, theBuffer, sizeof(theBuffer)), 0);
    EXPECT_STREQ(theBuffer, "a.txt");
}

TEST_F(FileUtilsTest, FileNameThatDoesNotFitLeavesTheBufferUntouched)
{
    const std::string theName(256, 'n');
    TPath thePath("/tmp/" + theName);
    char theBuffer[256];
    std::strcpy(theBuffer, "untouched");
    // The result is 0 here as well as for a name that fits, so a caller can tell the two apart
    // only by the buffer. The name with its terminator needs 257 bytes, one more than there are,
    // and it is not cut to fit.
    EXPECT_EQ(FileNameFromPath(thePath, theBuffer, sizeof(theBuffer)), 0);
    EXPECT_STREQ(theBuffer, "untouched");
    // With one byte more it fits: "/" and 256 characters are shorter than 258.
    char theLarger[258];
    EXPECT_EQ(FileNameFromPath(thePath, theLarger, sizeof(theLarger)), 0);
    EXPECT_EQ(std::string(theLarger), theName);
}

TEST_F(FileUtilsTest, PluginFolderPathUsesTheOverriddenFolder)
{
    TTempDir theDir;
    PRegSetInstallFolder(theDir.Path());
    ASPathName thePath = PluginFolderPath("Orvelle.pdf");
    ASSERT_NE(thePath, nullptr);
    // The path is put together from the folder, "plug_ins" and the name; nothing creates that
    // folder here, so it need not exist. The caller owns the path name and releases it.
    EXPECT_EQ(DIPath(thePath), theDir.Path() + "/plug_ins/Orvelle.pdf");
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
}

TEST_F(FileUtilsTest, PluginFolderPathFollowsTheEnvironment)
{
    const char* theOld = std::getenv("ORVELLE_HOME");
    // A copy is needed because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string theSaved = theOld == nullptr ? "" : theOld;
    setenv("ORVELLE_HOME", "/opt/orvelle-test", 1);
    ASPathName thePath = PluginFolderPath("x.pdf");
    ASSERT_NE(thePath, nullptr);
    EXPECT_EQ(DIPath(thePath), "/opt/orvelle-test/plug_ins/x.pdf");
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    unsetenv("ORVELLE_HOME");
    const char* theData = std::getenv("XDG_DATA_HOME");
    // Without ORVELLE_HOME the folder comes from XDG_DATA_HOME, and from HOME if that one is unset
    // or empty. The test follows the same order, so it holds in either environment.
    if (theData != nullptr && theData[0] != '\0')
        EXPECT_EQ(PRegGetInstallFolder(), std::string(theData) + "/orvelle");
    else
        EXPECT_EQ(PRegGetInstallFolder(), std::string(std::getenv("HOME")) + "/.local/share/orvelle");
    // The variable is set again only if it was set before; otherwise it stays unset as it was
    // found.
    if (theOld != nullptr)
        setenv("ORVELLE_HOME", theSaved.c_str(), 1);
}

TEST_F(FileUtilsTest, NoRegistryKeyGivesNoPath)
{
    PRegSetKeysHidden(true);
    EXPECT_EQ(PluginFolderPath("Orvelle.pdf"), nullptr);
}

TEST_F(FileUtilsTest, AFolderTooLongForTheValueBufferGivesNoPath)
{
    // 601 characters do not fit the buffer for the registry value. The answer is no path at all,
    // since a cut folder name would point somewhere else.
    PRegSetInstallFolder("/" + std::string(600, 'f'));
    EXPECT_EQ(PluginFolderPath("Orvelle.pdf"), nullptr);
}

TEST(Registry, KeysAndValues)
{
    // This test does not use the fixture, so it has to set the install folder back itself at its
    // end.
    PRegSetInstallFolder("/opt/acro");
    PRegKey theKey = nullptr;
    char theValue[500];
    ASSERT_TRUE(PRegOpenKey(PRegRoot::kLocalMachine,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroEx32.exe", &theKey));
    // In this key the folder stands under the name "Path"; asking with a null name finds nothing.
    EXPECT_FALSE(PRegQueryValue(theKey, nullptr, theValue, sizeof(theValue)));
    ASSERT_TRUE(PRegQueryValue(theKey, "Path", theValue, sizeof(theValue)));
    EXPECT_STREQ(theValue, "/opt/acro");
    EXPECT_FALSE(PRegQueryValue(theKey, "Path", theValue, 9));  // no room for the terminator
    PRegCloseKey(theKey);
    ASSERT_TRUE(PRegOpenKey(PRegRoot::kClassesRoot, "Software\\Adobe\\AcrobatExchange\\InstallPath", &theKey));
    ASSERT_TRUE(PRegQueryValue(theKey, "", theValue, sizeof(theValue)));
    EXPECT_STREQ(theValue, "/opt/acro");
    PRegCloseKey(theKey);
    // The variable still holds the key closed just above. A failed open must set it to null, or
    // the caller could use or close the old key again.
    EXPECT_FALSE(PRegOpenKey(PRegRoot::kClassesRoot,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Acrobat.exe", &theKey));
    EXPECT_EQ(theKey, nullptr);
    PRegSetInstallFolder("");
}

TEST_F(FileUtilsTest, ChooserAnswersFromItsQueue)
{
    ResetFileFilters();
    AddFileFilter("Text Files", "*.txt");
    // The answers are taken in the order they are pushed: the first chooser gets the path, the
    // second the cancel, and the third finds the queue empty.
    PGetHeadlessChooser().PushPath("/tmp/one.txt");
    PGetHeadlessChooser().PushCancel();

    ASPathName thePath = nullptr;
    ASSERT_EQ(ChooseFileToOpen(TString("Open Stamp File"), &thePath, "/tmp"), 0);
    ASSERT_NE(thePath, nullptr);
    EXPECT_EQ(DIPath(thePath), "/tmp/one.txt");
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);

    // The variable still points to the path name released above, so a cancelled chooser has to
    // clear it.
    EXPECT_EQ(ChooseFile(&thePath), kErrUserCancelled);
    EXPECT_EQ(thePath, nullptr);
    // An empty queue cancels.
    EXPECT_EQ(ChooseFileToSave(TString("Save"), TString("StmpItms.txt"), &thePath, "txt", true), kErrUserCancelled);
    EXPECT_EQ(thePath, nullptr);

    // Cancelled choosers are recorded as well, which is why three requests stand here for two
    // queued answers.
    const auto& theRequests = PGetHeadlessChooser().GetRequests();
    ASSERT_EQ(theRequests.size(), 3u);
    EXPECT_EQ(theRequests[0].mKind, PChooserKind::kOpen);
    EXPECT_EQ(theRequests[0].mTitle, "Open Stamp File");
    EXPECT_EQ(theRequests[0].mInitialFolder, "/tmp");
    EXPECT_TRUE(theRequests[0].mMustExist);
    ASSERT_EQ(theRequests[0].mFileTypes.size(), 1u);
    EXPECT_EQ(theRequests[0].mFileTypes[0].mDescription, "Text Files");
    EXPECT_EQ(theRequests[0].mFileTypes[0].mPattern, "*.txt");
    // ChooseFile takes neither title nor folder and fills in its own title.
    EXPECT_EQ(theRequests[1].mTitle, "Select a File");
    EXPECT_EQ(theRequests[1].mInitialFolder, "");
    EXPECT_EQ(theRequests[2].mKind, PChooserKind::kSave);
    EXPECT_EQ(theRequests[2].mProposedName, "StmpItms.txt");
    EXPECT_TRUE(theRequests[2].mAskBeforeReplacing);
    EXPECT_FALSE(theRequests[2].mMustExist);
}

TEST_F(FileUtilsTest, SaveChooserAddsTheDefaultExtensionToANameWithout)
{
    // The dot in "dir.d" belongs to a folder, so "items" still counts as a name without extension.
    // "items.lst" has one and keeps it.
    PGetHeadlessChooser().PushPath("/tmp/dir.d/items");
    PGetHeadlessChooser().PushPath("/tmp/items.lst");
    ASPathName thePath = nullptr;
    ASSERT_EQ(ChooseFileToSave(TString("Save"), TString(""), &thePath, "txt", false), 0);
    EXPECT_EQ(DIPath(thePath), "/tmp/dir.d/items.txt");
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    ASSERT_EQ(ChooseFileToSave(TString("Save"), TString(""), &thePath, "txt", false), 0);
    EXPECT_EQ(DIPath(thePath), "/tmp/items.lst");
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
}

TEST_F(FileUtilsTest, APathLongerThanTheNameFieldCountsAsAFailedChooser)
{
    // At 305 characters the path is too long for the name field. The caller gets the same code as
    // for a cancel, and no cut path.
    PGetHeadlessChooser().PushPath("/tmp/" + std::string(300, 'p'));
    ASPathName thePath = nullptr;
    EXPECT_EQ(ChooseFile(&thePath), kErrUserCancelled);
    EXPECT_EQ(thePath, nullptr);
}

TEST_F(FileUtilsTest, OpenHostFileOfNoPathAndOfAMissingFile)
{
    TAlertCapture theAlerts;
    // No path is not an error to show: the result is null and no alert appears.
    EXPECT_EQ(OpenHostFile(nullptr, ASFILE_READ), nullptr);
    EXPECT_TRUE(theAlerts.Alerts().empty());
    TPath thePath("/nonexistent-folder-of-orvelle/x.txt");
    EXPECT_EQ(OpenHostFile(thePath, ASFILE_READ), nullptr);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mText, HostErrorText(kErrFileNotFound));
    ASErrorCode theError = 0;
    // The quiet form hands the error code to the caller instead, so the count of alerts stays at
    // the one from the call above.
    EXPECT_EQ(OpenHostFileQuietly(thePath, ASFILE_READ, &theError), nullptr);
    EXPECT_EQ(theError, kErrFileNotFound);
    EXPECT_EQ(theAlerts.Alerts().size(), 1u);
}
