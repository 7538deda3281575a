// The password of a command's input document (clipassword.h).
#include "apps/orvelle/clipassword.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

// A password held by the CLI: wiped when it goes.
struct TSecret {
    std::string mText;
    TSecret() = default;
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    ~TSecret() { Wipe(); }
    void Wipe()
    {
        explicit_bzero(mText.data(), mText.size());
        mText.clear();
    }
};

TSecret gFilePassword;
std::string gPasswordFile;  // the path, for messages; empty without --password-file

constexpr size_t kMaxLine = 65536;
constexpr size_t kMaxTyped = 4096;  // a terminal's line holds no more
constexpr int kTries = 3;

// ---- the terminal prompt ----

// The terminal's settings before and while echo is off, so that a signal still
// gives them back, and a stop (Ctrl-Z) does not resume with echo on: the shell
// restores its own settings when it takes the terminal back.
struct termios gSavedTerminal;
struct termios gSilentTerminal;
volatile sig_atomic_t gEchoOff = 0;
const int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void RestoreTerminalOnSignal(int inSignal)
{
    const int theErrno = errno;
    if (gEchoOff) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    struct sigaction theDefault{};
    theDefault.sa_handler = SIG_DFL;
    sigemptyset(&theDefault.sa_mask);
    struct sigaction theMine;
    sigaction(inSignal, &theDefault, &theMine);
    sigset_t theSignals;
    sigemptyset(&theSignals);
    sigaddset(&theSignals, inSignal);
    sigprocmask(SIG_UNBLOCK, &theSignals, nullptr);
    raise(inSignal);
    // Only a stop comes back here, when the process is continued.
    sigaction(inSignal, &theMine, nullptr);
    if (gEchoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSilentTerminal);
    errno = theErrno;
}

// The prompt goes to the terminal itself, so that a redirected standard error
// neither swallows it nor records it.
void SayOnTerminal(const std::string& inText)
{
    int theFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const int theOut = theFd >= 0 ? theFd : STDERR_FILENO;
    const char* theData = inText.data();
    size_t theLeft = inText.size();
    while (theLeft > 0) {
        const ssize_t theWritten = write(theOut, theData, theLeft);
        if (theWritten < 0 && errno == EINTR) continue;
        if (theWritten <= 0) break;
        theData += theWritten;
        theLeft -= static_cast<size_t>(theWritten);
    }
    if (theFd >= 0) close(theFd);
}

// One line from the terminal on standard input, echo off. False at the end of input
// (Ctrl-D) or when the terminal cannot be read.
bool AskOnTerminal(const std::string& inPrompt, TSecret& outPassword)
{
    outPassword.Wipe();
    struct termios theTerminal;
    if (tcgetattr(STDIN_FILENO, &theTerminal) != 0) return false;
    gSavedTerminal = theTerminal;
    struct sigaction theOld[sizeof kRestoreSignals / sizeof kRestoreSignals[0]];
    struct sigaction theRestore{};
    theRestore.sa_handler = RestoreTerminalOnSignal;
    sigemptyset(&theRestore.sa_mask);
    for (size_t i = 0; i < sizeof kRestoreSignals / sizeof kRestoreSignals[0]; ++i) {
        sigaction(kRestoreSignals[i], &theRestore, &theOld[i]);
        // A signal the process was told to ignore (nohup) stays ignored.
        if (theOld[i].sa_handler == SIG_IGN) sigaction(kRestoreSignals[i], &theOld[i], nullptr);
    }
    theTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    theTerminal.c_lflag |= ICANON;
    gSilentTerminal = theTerminal;
    gEchoOff = 1;
    const bool theSilent = tcsetattr(STDIN_FILENO, TCSAFLUSH, &theTerminal) == 0;
    if (!theSilent) {
        gEchoOff = 0;
    } else {
        SayOnTerminal(inPrompt);
    }
    bool theLine = false;
    bool theAny = false;
    char theChar = 0;
    // Room for a whole terminal line, so that no copy is left behind by a reallocation.
    outPassword.mText.reserve(kMaxTyped);
    // Byte by byte: nothing after the line end is taken from standard input.
    while (theSilent) {
        const ssize_t theRead = read(STDIN_FILENO, &theChar, 1);
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead <= 0) break;
        theAny = true;
        if (theChar == '\n') {
            theLine = true;
            break;
        }
        if (outPassword.mText.size() < kMaxTyped) outPassword.mText.push_back(theChar);
    }
    theChar = 0;
    if (theSilent) {
        // What was typed after the line stays for whoever reads the terminal next.
        tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
        gEchoOff = 0;
        SayOnTerminal("\n");  // the line end typed was not echoed
    }
    for (size_t i = 0; i < sizeof kRestoreSignals / sizeof kRestoreSignals[0]; ++i)
        sigaction(kRestoreSignals[i], &theOld[i], nullptr);
    if (!theLine && !theAny) outPassword.Wipe();
    return theLine || theAny;
}

}  // namespace

void CliReadPasswordFile(const std::string& inPath)
{
    gPasswordFile = inPath;
    gFilePassword.Wipe();
    // Without O_NONBLOCK: a pipe (/dev/stdin, a shell's <(...)) is waited for.
    const int theFd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (theFd < 0) throw std::runtime_error(inPath + ": cannot read the password file: " + std::strerror(errno));
    char theBuffer[512];
    gFilePassword.mText.reserve(kMaxLine + sizeof theBuffer);
    bool theEnd = false;
    int theErrno = 0;
    while (!theEnd) {
        const ssize_t theRead = read(theFd, theBuffer, sizeof theBuffer);
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead < 0) theErrno = errno;
        if (theRead <= 0) break;
        const char* theNewline = static_cast<const char*>(std::memchr(theBuffer, '\n', static_cast<size_t>(theRead)));
        const size_t theTake = theNewline ? static_cast<size_t>(theNewline - theBuffer) : static_cast<size_t>(theRead);
        gFilePassword.mText.append(theBuffer, theTake);
        theEnd = theNewline != nullptr;
        if (gFilePassword.mText.size() > kMaxLine) break;
    }
    explicit_bzero(theBuffer, sizeof theBuffer);
    close(theFd);
    if (theErrno != 0) {
        gFilePassword.Wipe();
        throw std::runtime_error(inPath + ": cannot read the password file: " + std::strerror(theErrno));
    }
    if (gFilePassword.mText.size() > kMaxLine) {
        gFilePassword.Wipe();
        throw std::runtime_error(inPath + ": the first line of the password file is longer than " +
                                 std::to_string(kMaxLine) + " bytes");
    }
    // A file written on Windows ends its line with "\r\n".
    if (!gFilePassword.mText.empty() && gFilePassword.mText.back() == '\r') gFilePassword.mText.pop_back();
}

bool CliHavePasswordFile() { return !gPasswordFile.empty(); }

AVDoc CliOpenWithPassword(const std::string& inPath)
{
    if (CliHavePasswordFile()) return HostOpenDocument(inPath.c_str(), gFilePassword.mText);
    try {
        return HostOpenDocument(inPath.c_str());
    } catch (const THostOpenError& theError) {
        if (theError.GetCode() != kErrPDFPassword || !isatty(STDIN_FILENO)) throw;
    }
    for (int theTry = 1;; ++theTry) {
        TSecret thePassword;
        if (!AskOnTerminal("Password for " + inPath + ": ", thePassword)) throw THostOpenError(kErrPDFPassword);
        try {
            return HostOpenDocument(inPath.c_str(), thePassword.mText);
        } catch (const THostOpenError& theError) {
            const bool theWrong = theError.GetCode() == kErrPDFWrongPassword || theError.GetCode() == kErrPDFPassword;
            if (!theWrong) throw;
            if (theTry == kTries) throw THostOpenError(kErrPDFWrongPassword);
        }
        SayOnTerminal("The password is not correct; try again.\n");
    }
}

std::string CliPasswordHint()
{
    if (CliHavePasswordFile()) return " The first line of " + gPasswordFile + " is empty.";
    return " Give it with --password-file FILE, or run on a terminal to be asked for it.";
}
