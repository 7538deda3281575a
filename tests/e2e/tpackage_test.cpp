// The Debian package as a user gets it: unpacked into a folder of its own (dpkg -x),
// its programs run from there find their libraries, the preview and page-text
// modules and the plug-in in the installed places, and it holds what the package promises. scripts/package builds it; without
// it the test is skipped, saying so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "apps/orvversion.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using orvtest::RunCommand;
using orvtest::TCommandResult;

std::string PackagePath()
{
    if (const char* thePath = std::getenv("ORVELLE_DEB")) return thePath;
    return std::string(ORV_SOURCE_DIR) + "/build/package/orvelle_" + kOrvelleVersion + "_amd64.deb";
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPackage = PackagePath();
        if (!fs::exists(mPackage))
            GTEST_SKIP() << "no package: " << mPackage << " was not built (scripts/package builds it)";
        const TCommandResult theUnpack = RunCommand({"dpkg", "-x", mPackage, mRoot.Path()});
        ASSERT_EQ(theUnpack.mExitCode, 0) << theUnpack.mStderr;
    }

    std::string Installed(const std::string& inPath) const { return mRoot.Path() + inPath; }

    orvtest::TTempDir mRoot;
    orvtest::TTempDir mWork;
    std::string mPackage;
};

TEST_F(PackageTest, TheUnpackedProgramsRunWithThePlugInInItsInstalledPlace)
{
    const std::string theOrvelle = Installed("/usr/bin/orvelle");
    const TCommandResult theVersion = RunCommand({theOrvelle, "--version"});
    EXPECT_EQ(theVersion.mExitCode, 0) << theVersion.mStderr;
    EXPECT_EQ(theVersion.mStdout, std::string("orvelle ") + kOrvelleVersion + "\n");

    // The platform library comes from the package, not from a build tree.
    const TCommandResult theLibraries = RunCommand({"ldd", theOrvelle});
    EXPECT_NE(theLibraries.mStdout.find("liborv_platform.so => " + mRoot.Path() + "/usr/bin/../lib/orvelle/liborv_platform.so"),
              std::string::npos)
        << theLibraries.mStdout;

    const std::string theExamples = Installed("/usr/share/doc/orvelle/examples/");
    const std::string theOutput = mWork.File("stamped.pdf");
    const TCommandResult theStamp = RunCommand(
        {theOrvelle, "stamp", theExamples + "sample.pdf", "--stamp-file", theExamples + "bates-bottom-right.txt", "-o", theOutput});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    EXPECT_EQ(RunCommand({"qpdf", "--check", theOutput}).mExitCode, 0);
    const std::string theText = RunCommand({"pdftotext", "-q", theOutput, "-"}).mStdout;
    for (const char* theNumber : {"000001", "000002"}) EXPECT_NE(theText.find(theNumber), std::string::npos) << theText;

    // The preview renderer, loaded for --preview only, comes from the package's library folder too.
    const std::string thePicture = mWork.File("preview.png");
    const TCommandResult thePreview = RunCommand({theOrvelle, "stamp", theExamples + "sample.pdf", "--stamp-file",
                                                  theExamples + "bates-bottom-right.txt", "--preview", thePicture});
    EXPECT_EQ(thePreview.mExitCode, 0) << thePreview.mStderr;
    EXPECT_EQ(orvtest::ReadFileBytes(thePicture).substr(0, 8), "\x89PNG\r\n\x1a\n");

    // So is the page-text reader a dry run loads to find the text an overlay hides:
    // a stamp over the sample's title hides some of it.
    const std::string theOverTitle = mWork.File("over-title.txt");
    std::ofstream(theOverTitle) << "Begin_Options\nVersion (2)\nTopMargin (72)\nLeftMargin (72)\nEnd_Options\n"
                                   "Begin_Message\nName (Draft)\nType (Text)\nText (DRAFT)\nSize (24)\n"
                                   "Position (top)\nJustification (left)\nEnd_Message\n";
    const TCommandResult theDryRun =
        RunCommand({theOrvelle, "stamp", theExamples + "sample.pdf", "--stamp-file", theOverTitle, "--dry-run"});
    EXPECT_EQ(theDryRun.mExitCode, 3) << theDryRun.mStdout << theDryRun.mStderr;
    EXPECT_NE(theDryRun.mStdout.find("hides-text: the stamp covers"), std::string::npos) << theDryRun.mStdout;
    EXPECT_EQ(theDryRun.mStderr, "");
    // Taken away, the dry run still reports, and says what it could not compare.
    const std::string theReader = Installed("/usr/lib/orvelle/liborv_pagetext.so");
    ASSERT_TRUE(fs::exists(theReader));
    fs::remove(theReader);
    const TCommandResult theBlind =
        RunCommand({theOrvelle, "stamp", theExamples + "sample.pdf", "--stamp-file", theOverTitle, "--dry-run"});
    EXPECT_EQ(theBlind.mStdout.find("hides-text"), std::string::npos) << theBlind.mStdout;
    EXPECT_EQ(theBlind.mStderr.rfind("orvelle: " + theReader + ": the page-text reader cannot be loaded (", 0), 0u)
        << theBlind.mStderr;

    const TCommandResult theMenus = RunCommand({theOrvelle, "menus", theExamples + "sample.pdf"});
    EXPECT_EQ(theMenus.mExitCode, 0) << theMenus.mStderr;
    for (const char* theItem : {"KWEL:DoStampFile", "KWEL:DoSingleStamp", "KWEL:DoUndoStamp"})
        EXPECT_NE(theMenus.mStdout.find(theItem), std::string::npos) << theMenus.mStdout;

    // Where the plug-in is looked for: taken away, the message names its installed place.
    const std::string thePlugIn = Installed("/usr/lib/orvelle/plug_ins/Orvelle32.api");
    ASSERT_TRUE(fs::exists(thePlugIn));
    fs::remove(thePlugIn);
    const TCommandResult theWithout = RunCommand({theOrvelle, "menus"});
    EXPECT_EQ(theWithout.mExitCode, 1);
    EXPECT_EQ(theWithout.mStderr.rfind("orvelle: menus: cannot load the plug-in " + thePlugIn + ": ", 0), 0u)
        << theWithout.mStderr;

    const TCommandResult theViewer = RunCommand({"env", "QT_QPA_PLATFORM=offscreen", Installed("/usr/bin/orvelle-gui"), "--version"});
    EXPECT_EQ(theViewer.mExitCode, 0) << theViewer.mStderr;
    EXPECT_NE(theViewer.mStdout.find(kOrvelleVersion), std::string::npos) << theViewer.mStdout;
}

TEST_F(PackageTest, ItHoldsTheManualPagesCompletionDesktopEntryAndIcon)
{
    for (const char* thePage : {"/usr/share/man/man1/orvelle.1.gz", "/usr/share/man/man1/orvelle-gui.1.gz"}) {
        const TCommandResult theMan = RunCommand({"man", "--warnings", "-l", Installed(thePage)});
        EXPECT_EQ(theMan.mExitCode, 0) << thePage;
        EXPECT_EQ(theMan.mStderr, "") << thePage;
        EXPECT_NE(theMan.mStdout.find("SYNOPSIS"), std::string::npos) << thePage;
    }
    const TCommandResult theCompletion =
        RunCommand({"bash", "-c", "source /usr/share/bash-completion/bash_completion && source \"$1\" && complete -p orvelle", "bash",
                    Installed("/usr/share/bash-completion/completions/orvelle")});
    EXPECT_EQ(theCompletion.mStdout, "complete -F _orvelle orvelle\n") << theCompletion.mStderr;

    const std::string theDesktop = Installed("/usr/share/applications/orvelle-gui.desktop");
    const TCommandResult theValid = RunCommand({"desktop-file-validate", theDesktop});
    EXPECT_EQ(theValid.mExitCode, 0) << theValid.mStdout << theValid.mStderr;
    EXPECT_EQ(theValid.mStdout, "");
    const std::string theEntry = orvtest::ReadFileBytes(theDesktop);
    for (const char* theLine : {"\nExec=orvelle-gui %f\n", "\nMimeType=application/pdf;\n", "\nIcon=orvelle\n"})
        EXPECT_NE(theEntry.find(theLine), std::string::npos) << theLine;
    EXPECT_NE(orvtest::ReadFileBytes(Installed("/usr/share/icons/hicolor/scalable/apps/orvelle.svg")).find("<svg"),
              std::string::npos);
    // The same icon drawn at each size a desktop looks for before the SVG.
    for (const int theSize : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string theSide = std::to_string(theSize);
        const std::string thePng = Installed("/usr/share/icons/hicolor/" + theSide + "x" + theSide + "/apps/orvelle.png");
        const TCommandResult theKind = RunCommand({"file", "-b", thePng});
        EXPECT_EQ(theKind.mStdout.rfind("PNG image data, " + theSide + " x " + theSide + ",", 0), 0u) << thePng << ": " << theKind.mStdout;
    }
    for (const char* theDoc : {"copyright", "changelog.gz", "examples/sample.pdf", "examples/page-of-pages.txt"})
        EXPECT_TRUE(fs::exists(Installed(std::string("/usr/share/doc/orvelle/") + theDoc))) << theDoc;

    // The dependencies were found from the binaries.
    const std::string theDepends = RunCommand({"dpkg-deb", "--field", mPackage, "Depends"}).mStdout;
    for (const char* thePackage : {"libqpdf", "libqt6widgets6", "libpoppler-qt6", "libharfbuzz", "libc6"})
        EXPECT_NE(theDepends.find(thePackage), std::string::npos) << theDepends;
}

}  // namespace
