// Encrypted inputs on the command line: a document that needs a user password is
// opened with --password-file (or by asking on a terminal), stamped, written still
// encrypted and undone; a missing, wrong or empty password is refused naming the
// file, with nothing written; an encryption no one here can open is named. The
// password is never shown: not in any output, not on the terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using orvtest::TCommandResult;

constexpr const char* kUser = "s3cr3t-Pa55phrase";
constexpr const char* kOwner = "0wner-Ke7-word";

class CliPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string thePlain = mDir.File("plain.pdf");
        orvtest::WriteSimplePdf(thePlain, 3);
        mInput = mDir.File("locked.pdf");
        TCommandResult theQpdf =
            orvtest::RunCommand({"qpdf", "--encrypt", kUser, kOwner, "256", "--", thePlain, mInput});
        ASSERT_EQ(theQpdf.mExitCode, 0) << theQpdf.mStderr;
        mInputBytes = orvtest::ReadFileBytes(mInput);
        mStamps = mDir.File("stamps.txt");
        std::ofstream(mStamps) << "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nText (Page %g of %G)\n"
                                  "Position (bottom)\nEnd_Message\n";
        mOutput = mDir.File("out.pdf");
    }

    std::string PasswordFile(const char* inName, const std::string& inBytes)
    {
        const std::string thePath = mDir.File(inName);
        std::ofstream(thePath, std::ios::binary) << inBytes;
        return thePath;
    }

    TCommandResult Orvelle(std::vector<std::string> inArgs)
    {
        return orvtest::RunOrvelle(std::move(inArgs), mDir.File("home"));
    }

    // The commands that open the input, each writing mOutput when it writes.
    std::vector<std::vector<std::string>> OpeningCommands() const
    {
        return {
            {"stamp", mInput, "--stamp-file", mStamps, "-o", mOutput},
            {"single", mInput, "--text", "Bates", "-o", mOutput},
            {"undo", mInput, "-o", mOutput},
            {"resave", mInput, "-o", mOutput},
            {"stamp", mInput, "--stamp-file", mStamps, "--in-place"},
            {"menus", mInput},
        };
    }

    static void ExpectNoSecret(const TCommandResult& inResult, const std::string& inWhat)
    {
        for (const char* theSecret : {kUser, kOwner, "wrong-guess"}) {
            EXPECT_EQ(inResult.mStdout.find(theSecret), std::string::npos) << inWhat << ": " << inResult.mStdout;
            EXPECT_EQ(inResult.mStderr.find(theSecret), std::string::npos) << inWhat << ": " << inResult.mStderr;
        }
    }

    static std::string Joined(const std::vector<std::string>& inArgs)
    {
        std::string theLine;
        for (const std::string& theArg : inArgs) theLine += theArg + " ";
        return theLine;
    }

    orvtest::TTempDir mDir;
    std::string mInput;
    std::string mInputBytes;
    std::string mStamps;
    std::string mOutput;
};

// Every way of not giving the right password fails the same clear way on every
// command that opens the document: exit 1, one line naming the file, nothing written.
TEST_F(CliPasswordTest, WithoutTheRightPasswordEveryCommandRefusesNamingTheFile)
{
    struct TCase {
        const char* mName;
        std::vector<std::string> mOptions;
        std::string mMessage;
    };
    const std::string theWrong = PasswordFile("wrong.txt", "wrong-guess\n");
    const std::string theEmpty = PasswordFile("empty.txt", "\n" + std::string(kUser) + "\n");
    const std::string theMissing = mDir.File("missing.txt");
    const std::vector<TCase> theCases{
        {"none, not on a terminal", {},
         "orvelle: " + mInput +
             ": The document is protected by a password. Give it with --password-file FILE, or run on a terminal to "
             "be asked for it.\n"},
        {"wrong", {"--password-file", theWrong}, "orvelle: " + mInput + ": The password is not correct.\n"},
        {"the user password with a blank", {"--password-file", PasswordFile("blank.txt", std::string(kUser) + " \n")},
         "orvelle: " + mInput + ": The password is not correct.\n"},
        {"empty first line", {"--password-file", theEmpty},
         "orvelle: " + mInput + ": The document is protected by a password. The first line of " + theEmpty +
             " is empty.\n"},
        {"missing file", {"--password-file", theMissing},
         "orvelle: " + theMissing + ": cannot read the password file: No such file or directory\n"},
        {"a folder", {"--password-file", mDir.Path()},
         "orvelle: " + mDir.Path() + ": cannot read the password file: Is a directory\n"},
    };
    for (const TCase& theCase : theCases) {
        for (std::vector<std::string> theArgs : OpeningCommands()) {
            theArgs.insert(theArgs.end(), theCase.mOptions.begin(), theCase.mOptions.end());
            const std::string theWhat = std::string(theCase.mName) + ": " + Joined(theArgs);
            TCommandResult theResult = Orvelle(theArgs);
            EXPECT_EQ(theResult.mExitCode, 1) << theWhat << "\n" << theResult.mStderr;
            // Every line names the command, then the file.
            EXPECT_EQ(theResult.mStderr, theCase.mMessage.substr(0, 9) + theArgs[0] + ": " + theCase.mMessage.substr(9))
                << theWhat;
            EXPECT_EQ(theResult.mStdout, "") << theWhat;
            ExpectNoSecret(theResult, theWhat);
            EXPECT_FALSE(fs::exists(mOutput)) << theWhat;
            EXPECT_EQ(orvtest::ReadFileBytes(mInput), mInputBytes) << theWhat;
        }
    }
}

// The right password, however its file ends its line and wherever the option
// stands: the stamp is on every page, the output is still encrypted with the same
// passwords, and undo (opened the same way) takes the stamp off again.
TEST_F(CliPasswordTest, TheRightPasswordStampsAndTheResultStaysEncrypted)
{
    struct TCase {
        const char* mName;
        std::string mFileBytes;
        bool mOptionFirst;  // before the input's name
        bool mIncremental = false;  // appended to the encrypted original
    };
    const std::vector<TCase> theCases{
        {"trailing newline", std::string(kUser) + "\n", false},
        {"no line end", kUser, false},
        {"Windows line end and more lines", std::string(kUser) + "\r\nsecond line\n", true},
        {"the owner password", std::string(kOwner) + "\n", false},
        {"an incremental update", std::string(kUser) + "\n", false, true},
    };
    for (const TCase& theCase : theCases) {
        fs::remove(mOutput);
        const std::string thePasswords = PasswordFile("password.txt", theCase.mFileBytes);
        std::vector<std::string> theArgs{"stamp", mInput, "--stamp-file", mStamps, "-o", mOutput};
        if (theCase.mOptionFirst)
            theArgs.insert(theArgs.begin() + 1, {"--password-file", thePasswords});
        else
            theArgs.insert(theArgs.end(), {"--password-file", thePasswords});
        if (theCase.mIncremental) theArgs.push_back("--incremental");
        TCommandResult theStamp = Orvelle(theArgs);
        ASSERT_EQ(theStamp.mExitCode, 0) << theCase.mName << "\n" << theStamp.mStderr;
        EXPECT_EQ(theStamp.mStderr, "") << theCase.mName;
        ExpectNoSecret(theStamp, theCase.mName);
        EXPECT_EQ(orvtest::ReadFileBytes(mInput), mInputBytes) << theCase.mName;
        if (theCase.mIncremental) {
            EXPECT_EQ(orvtest::ReadFileBytes(mOutput).compare(0, mInputBytes.size(), mInputBytes), 0) << theCase.mName;
        }

        // Still encrypted: qpdf needs the password, and either one still opens it.
        EXPECT_NE(orvtest::RunCommand({"qpdf", "--check", mOutput}).mExitCode, 0) << theCase.mName;
        for (const char* thePassword : {kUser, kOwner}) {
            TCommandResult theCheck = orvtest::RunCommand({"qpdf", "--check", std::string("--password=") + thePassword, mOutput});
            EXPECT_EQ(theCheck.mExitCode, 0) << theCase.mName << "\n" << theCheck.mStdout << theCheck.mStderr;
            EXPECT_NE(theCheck.mStdout.find("R = 6"), std::string::npos) << theCase.mName << theCheck.mStdout;
        }
        const std::string theText = orvtest::RunCommand({"pdftotext", "-q", "-upw", kUser, mOutput, "-"}).mStdout;
        for (const char* thePage : {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"})
            EXPECT_NE(theText.find(thePage), std::string::npos) << theCase.mName << ": " << thePage << "\n" << theText;
    }

    const std::string thePasswords = PasswordFile("password.txt", std::string(kUser) + "\n");
    const std::string theUndone = mDir.File("undone.pdf");
    TCommandResult theUndo = Orvelle({"undo", mOutput, "-o", theUndone, "--password-file", thePasswords});
    ASSERT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
    const std::string theText = orvtest::RunCommand({"pdftotext", "-q", "-upw", kUser, theUndone, "-"}).mStdout;
    EXPECT_EQ(theText.find("Page 1 of 3"), std::string::npos) << theText;
    EXPECT_NE(theText.find("Hello"), std::string::npos) << theText;
    EXPECT_EQ(orvtest::RunCommand({"qpdf", "--check", "--password=" + std::string(kUser), theUndone}).mExitCode, 0);

    // In place, the file stays encrypted too.
    TCommandResult theInPlace = Orvelle({"single", mInput, "--text", "Bates", "--in-place", "--password-file", thePasswords});
    ASSERT_EQ(theInPlace.mExitCode, 0) << theInPlace.mStderr;
    EXPECT_NE(orvtest::RunCommand({"pdftotext", "-q", "-upw", kUser, mInput, "-"}).mStdout.find("Bates"),
              std::string::npos);
    EXPECT_NE(orvtest::RunCommand({"qpdf", "--check", mInput}).mExitCode, 0);
}

// A terminal on standard input and no password file: the password is asked for
// with echo off, up to three times. Driven through a pseudo-terminal; what the
// terminal shows must never hold what was typed.
TEST_F(CliPasswordTest, OnATerminalThePasswordIsAskedForWithoutEcho)
{
    // Writes each answer after the next prompt; prints the transcript, exits with
    // orvelle's status.
    const char* const kDriver = R"PY(
import os, pty, select, sys
answers = sys.argv[1].split("|") if sys.argv[1] else []
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])
seen = b""
def more(timeout):
    global seen
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return False
    try:
        data = os.read(fd, 4096)
    except OSError:
        return False
    seen += data
    return bool(data)
for index, answer in enumerate(answers):
    while seen.count(b"Password for ") <= index:
        if not more(20):
            break
    os.write(fd, answer.encode() + (b"" if answer == "\x04" else b"\n"))
while more(20):
    pass
_, status = os.waitpid(pid, 0)
sys.stdout.write(seen.decode(errors="replace"))
sys.exit(os.waitstatus_to_exitcode(status))
)PY";
    struct TCase {
        const char* mName;
        std::string mAnswers;  // "|" between answers; \x04 is Ctrl-D
        int mExitCode;
        int mPrompts;
    };
    const std::vector<TCase> theCases{
        {"right at once", kUser, 0, 1},
        {"wrong, then right", std::string("wrong-guess|") + kUser, 0, 2},
        {"wrong three times", "wrong-guess|wrong-guess|wrong-guess", 1, 3},
        {"end of input", "\x04", 1, 1},
    };
    for (const TCase& theCase : theCases) {
        fs::remove(mOutput);
        TCommandResult theRun = orvtest::RunCommand({"python3", "-c", kDriver, theCase.mAnswers, orvtest::OrvelleBinary(),
                                                     "stamp", mInput, "--stamp-file", mStamps, "-o", mOutput});
        const std::string& theScreen = theRun.mStdout;
        EXPECT_EQ(theRun.mExitCode, theCase.mExitCode) << theCase.mName << "\n" << theScreen << theRun.mStderr;
        size_t thePrompts = 0;
        for (size_t theAt = theScreen.find("Password for " + mInput + ": "); theAt != std::string::npos;
             theAt = theScreen.find("Password for " + mInput + ": ", theAt + 1))
            ++thePrompts;
        EXPECT_EQ(thePrompts, static_cast<size_t>(theCase.mPrompts)) << theCase.mName << "\n" << theScreen;
        ExpectNoSecret(theRun, theCase.mName);
        EXPECT_EQ(fs::exists(mOutput), theCase.mExitCode == 0) << theCase.mName;
        if (theCase.mExitCode == 0) {
            EXPECT_NE(orvtest::RunCommand({"pdftotext", "-q", "-upw", kUser, mOutput, "-"}).mStdout.find("Page 3 of 3"),
                      std::string::npos)
                << theCase.mName;
        } else {
            EXPECT_NE(theScreen.find("orvelle: stamp: " + mInput + ": "), std::string::npos) << theCase.mName << "\n" << theScreen;
        }
    }
}

// A document of another producer that needs its user password (LibreOffice, RC4
// revision 3): stamped with it, still encrypted after.
TEST_F(CliPasswordTest, ACorpusDocumentThatNeedsAPasswordStampsWithIt)
{
    ORV_SKIP_WITHOUT_CORPUS();
    const std::string theInput = orvtest::CorpusPdf("enc-user-password-required-libreoffice.pdf");
    const std::string thePasswords = PasswordFile("password.txt", "openpassword\n");
    TCommandResult theStamp =
        Orvelle({"single", theInput, "--text", "Bates %g", "-o", mOutput, "--password-file", thePasswords});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    EXPECT_EQ(theStamp.mStderr.find("openpassword"), std::string::npos) << theStamp.mStderr;
    EXPECT_NE(orvtest::RunCommand({"qpdf", "--check", mOutput}).mExitCode, 0);
    EXPECT_EQ(orvtest::RunCommand({"qpdf", "--check", "--password=openpassword", mOutput}).mExitCode, 0);
    EXPECT_NE(orvtest::RunCommand({"pdftotext", "-q", "-upw", "openpassword", mOutput, "-"}).mStdout.find("Bates 1"),
              std::string::npos);
}

// Stopped at the prompt (Ctrl-Z) and brought back with fg: the shell gives the
// terminal its own settings back in between, echo on, so the prompt must turn echo
// off again when it is continued. Driven through an interactive bash on a
// pseudo-terminal, as a user would.
TEST_F(CliPasswordTest, AStopAndFgAtThePromptKeepEchoOff)
{
    const char* const kDriver = R"PY(
import os, pty, select, shlex, sys, termios, time
command = " ".join(shlex.quote(a) for a in sys.argv[2:])
pid, fd = pty.fork()
if pid == 0:
    os.environ["PS1"] = "$ "
    os.execv("/bin/bash", ["bash", "--norc", "--noprofile", "-i"])
seen = b""
def until(marker, count=1, timeout=20):
    global seen
    end = time.time() + timeout
    while seen.count(marker) < count and time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                return
until(b"$ ")
os.write(fd, command.encode() + b"\n")
until(b"Password for ")
os.write(fd, b"\x1a")
until(b"Stopped")
os.write(fd, b"fg\n")
# Typed once the prompt has its terminal back: line input, echo off (or after 5 s).
end = time.time() + 5
while time.time() < end:
    flags = termios.tcgetattr(fd)[3]
    if flags & termios.ICANON and not flags & termios.ECHO:
        break
    time.sleep(0.05)
os.write(fd, sys.argv[1].encode() + b"\n")
os.write(fd, b"echo EXIT=$?\n")
until(b"EXIT=0", 1, 20)
os.write(fd, b"exit\n")
until(b"\0", 1, 2)
sys.stdout.write(seen.decode(errors="replace"))
)PY";
    TCommandResult theRun = orvtest::RunCommand({"python3", "-c", kDriver, kUser, orvtest::OrvelleBinary(), "stamp",
                                                 mInput, "--stamp-file", mStamps, "-o", mOutput});
    EXPECT_NE(theRun.mStdout.find("EXIT=0"), std::string::npos) << theRun.mStdout << theRun.mStderr;
    ExpectNoSecret(theRun, "stopped and continued");
    EXPECT_TRUE(fs::exists(mOutput)) << theRun.mStdout;
}

// Interrupted at the prompt (Ctrl-C, or a signal from elsewhere): the process ends
// by that signal with nothing written, and the terminal has its echo back.
TEST_F(CliPasswordTest, AnInterruptedPromptGivesTheTerminalItsEchoBack)
{
    const char* const kDriver = R"PY(
import os, pty, select, signal, sys, termios, time
how = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])
seen = b""
end = time.time() + 20
while b"Password for " not in seen and time.time() < end:
    ready, _, _ = select.select([fd], [], [], 0.2)
    if ready:
        seen += os.read(fd, 4096)
silent = not termios.tcgetattr(fd)[3] & termios.ECHO
if how == "ctrl-c":
    os.write(fd, b"\x03")
else:
    os.kill(pid, getattr(signal, how))
_, status = os.waitpid(pid, 0)
echo = bool(termios.tcgetattr(fd)[3] & termios.ECHO)
print("silent=%d signal=%d echo=%d" % (silent, -os.waitstatus_to_exitcode(status), echo))
)PY";
    const std::vector<std::pair<const char*, int>> theCases{
        {"ctrl-c", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& [theHow, theSignal] : theCases) {
        TCommandResult theRun = orvtest::RunCommand({"python3", "-c", kDriver, theHow, orvtest::OrvelleBinary(), "stamp",
                                                     mInput, "--stamp-file", mStamps, "-o", mOutput});
        EXPECT_EQ(theRun.mStdout, "silent=1 signal=" + std::to_string(theSignal) + " echo=1\n")
            << theHow << "\n" << theRun.mStderr;
        EXPECT_FALSE(fs::exists(mOutput)) << theHow;
    }
}

// Encryptions that qpdf cannot open are named as such, not called damage; the
// documents are made by tests/data/make-unopenable-encryption-pdfs.py.
TEST_F(CliPasswordTest, AnEncryptionNoOneHereCanOpenIsNamed)
{
    struct TCase {
        const char* mFile;
        const char* mMethod;
    };
    const TCase theCases[] = {
        {"public-key.pdf", "public-key"},
        {"revision-7.pdf", "revision 7"},
        {"version-3.pdf", "version 3"},
        {"other-handler.pdf", "security handler FOPN_foweb"},
    };
    const std::string thePasswords = PasswordFile("password.txt", std::string(kUser) + "\n");
    for (const TCase& theCase : theCases) {
        const std::string theInput = mDir.File(theCase.mFile);
        fs::copy_file(orvtest::TestDataPath(std::string("encryption/") + theCase.mFile), theInput);
        const std::string theBytes = orvtest::ReadFileBytes(theInput);
        const std::vector<std::vector<std::string>> theRuns{
            {"stamp", theInput, "--stamp-file", mStamps, "-o", mOutput},
            {"resave", theInput, "--in-place", "--password-file", thePasswords},
        };
        for (const std::vector<std::string>& theArgs : theRuns) {
            TCommandResult theResult = Orvelle(theArgs);
            EXPECT_EQ(theResult.mExitCode, 1) << Joined(theArgs) << "\n" << theResult.mStderr;
            EXPECT_EQ(theResult.mStderr, "orvelle: " + theArgs[0] + ": " + theInput + " uses an encryption method this tool cannot open (" +
                                             theCase.mMethod + ")\n");
            EXPECT_FALSE(fs::exists(mOutput)) << Joined(theArgs);
            EXPECT_EQ(orvtest::ReadFileBytes(theInput), theBytes) << Joined(theArgs);
        }
    }
}

}  // namespace
