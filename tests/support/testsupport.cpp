// Test support: see testsupport.h.
#include "tests/support/testsupport.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvtest {

void TestHostInit()
{
    // Several helpers below call this on their own, so a test may mix them freely; calls after the
    // first return at once.
    static bool theStarted = false;
    if (theStarted) return;
    theStarted = true;
    HostInit();
    // Exit handlers and static destructors run in reverse order. Called from a test, this
    // registers after gPrivateHome was built, so the host shuts down while the preferences folder
    // still exists.
    std::atexit([] { HostShutdown(); });
    if (!PIImportNewestTables(HostGetCoreHFT()))
        throw std::runtime_error("the host does not offer its tables at their newest versions");
}

namespace {

// ctest gives every test the same preferences folder (ORVELLE_HOME); tests run at
// once would then see each other's remembered settings (a page range, a text
// mode). Each test process takes a folder of its own below it instead, and keeps
// the viewer's settings (XDG_CONFIG_HOME: recent files, window place) there too,
// away from the user's own.
struct TPrivateHome {
    std::string mPath;
    // The process that made the folder; the destructor compares it with the running one.
    pid_t mOwner = 0;

    TPrivateHome()
    {
        const char* theShared = std::getenv("ORVELLE_HOME");
        if (theShared == nullptr || *theShared == '\0') return;
        std::error_code theError;
        std::filesystem::create_directories(theShared, theError);
        std::string theTemplate = std::string(theShared) + "/run-XXXXXX";
        // mkdtemp replaces the X's in the string itself, so the template becomes the path. On
        // failure mPath stays empty, the environment is left as it was and the destructor has
        // nothing to remove.
        if (mkdtemp(theTemplate.data()) == nullptr) return;
        mPath = theTemplate;
        mOwner = getpid();
        setenv("ORVELLE_HOME", mPath.c_str(), 1);
        const std::string theConfig = mPath + "/config";
        if (std::filesystem::create_directory(theConfig, theError)) setenv("XDG_CONFIG_HOME", theConfig.c_str(), 1);
    }
    ~TPrivateHome()
    {
        // A forked child that exits normally must not take the folder away.
        if (mPath.empty() || getpid() != mOwner) return;
        std::error_code theError;
        std::filesystem::remove_all(mPath, theError);
    }
};

// Being a global, it is built before main, so a host started by a test and the programs it runs
// find the changed variables.
TPrivateHome gPrivateHome;

const char* CorpusVariable()
{
    const char* theValue = std::getenv("ORVELLE_CORPUS");
    return theValue && *theValue ? theValue : nullptr;
}

std::string DefaultCorpusDir()
{
    // Resolves the ".." as text only: /a/orv becomes /a/shared/corpus. The folder need not exist,
    // which lets NoCorpusNote name it.
    return (std::filesystem::path(ORV_SOURCE_DIR) / ".." / "shared" / "corpus").lexically_normal().string();
}

}  // namespace

std::string CorpusDir()
{
    const char* theVariable = CorpusVariable();
    return theVariable ? std::string(theVariable) : DefaultCorpusDir();
}

bool HaveCorpus()
{
    std::error_code theError;
    // With the error code a missing folder gives false, not an exception.
    return std::filesystem::is_directory(CorpusDir() + "/pdf", theError);
}

std::string NoCorpusNote()
{
    const char* theVariable = CorpusVariable();
    if (theVariable)
        return "no corpus: ORVELLE_CORPUS=" + std::string(theVariable) + " has no pdf folder (unset, it would be " +
               DefaultCorpusDir() + ")";
    return "no corpus: ORVELLE_CORPUS is not set and " + DefaultCorpusDir() + " does not exist";
}

std::string CorpusPdf(const std::string& inName) { return CorpusDir() + "/pdf/" + inName; }

std::string TestDataPath(const std::string& inName) { return std::string(ORV_TEST_DATA_DIR) + "/" + inName; }

TTempDir::TTempDir()
{
    const char* theBase = std::getenv("TMPDIR");
    std::string theTemplate = std::string(theBase && *theBase ? theBase : "/tmp") + "/orvtest-XXXXXX";
    // mkdtemp writes the final name into its argument, so it gets a writable, zero-terminated
    // copy.
    std::vector<char> theName(theTemplate.begin(), theTemplate.end());
    theName.push_back('\0');
    if (!mkdtemp(theName.data())) throw std::runtime_error("cannot make a temporary folder");
    mPath = theName.data();
}

TTempDir::~TTempDir()
{
    std::error_code theError;
    // Folders made read-only by a test are opened up again before removal.
    for (auto theIt = std::filesystem::recursive_directory_iterator(mPath, theError);
         !theError && theIt != std::filesystem::recursive_directory_iterator(); theIt.increment(theError)) {
        // The iterator enters a folder only when it is incremented, so rights added here come in
        // time for the descent. Removing entries also needs write permission on the folder that
        // holds them.
        if (theIt->is_directory(theError))
            std::filesystem::permissions(theIt->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, theError);
    }
    // The iterator visits only what is inside, so the top folder needs its own call.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, theError);
    std::filesystem::remove_all(mPath, theError);
}

AVDoc OpenTestDocument(const std::string& inPath)
{
    TestHostInit();
    return HostOpenDocument(inPath.c_str());
}

AVDoc NewTestDocument(int inPages, double inWidth, double inHeight)
{
    TestHostInit();
    PDDoc theDoc = PDDocCreate();
    // Left, top, right, bottom in 16.16 fixed point: a width of 612 becomes 612 * 65536 =
    // 40108032.
    ASFixedRect theBox{0, static_cast<ASFixed>(inHeight * 65536), static_cast<ASFixed>(inWidth * 65536), 0};
    // A page is inserted after the index given, so the first goes after -1, at the front. The
    // document keeps the page; only the reference returned here is released.
    for (int theIndex = 0; theIndex < inPages; ++theIndex) PDPageRelease(PDDocCreatePage(theDoc, theIndex - 1, theBox));
    // Adding pages marks the document as changed; cleared, it starts out like one with nothing to
    // save.
    PDDocClearFlags(theDoc, PDDocNeedsSave);
    return HostAddDocumentView(theDoc);
}

void CloseTestDocument(AVDoc inDoc)
{
    if (inDoc) HostCloseDocument(inDoc);
}

void WriteSimplePdf(const std::string& inPath, int inPages, const std::string& inContent)
{
    QPDF theQPDF;
    theQPDF.emptyPDF();
    QPDFObjectHandle theFont = theQPDF.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    for (int theIndex = 0; theIndex < inPages; ++theIndex) {
        QPDFObjectHandle thePage =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << >> >> >>");
        // The handles refer to the page's own dictionaries, so the font lands in thePage. It is
        // one indirect object shared by all pages.
        thePage.getKey("/Resources").getKey("/Font").replaceKey("/F1", theFont);
        if (!inContent.empty()) thePage.replaceKey("/Contents", theQPDF.newStream(inContent));
        theQPDF.addPage(theQPDF.makeIndirectObject(thePage), false);
    }
    QPDFWriter theWriter(theQPDF, inPath.c_str());
    // A fixed file ID, so that equal input does not give files differing in their ID.
    theWriter.setStaticID(true);
    theWriter.write();
}

void WriteRawPdf(const std::string& inPath, const std::vector<std::string>& inObjects)
{
    std::string theBytes = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> theOffsets;
    for (size_t i = 0; i < inObjects.size(); ++i) {
        // Taken before the object is appended, because the table must point at its first byte. The
        // header is 15 bytes long, so object 1 starts at 15.
        theOffsets.push_back(theBytes.size());
        theBytes += std::to_string(i + 1) + " 0 obj\n" + inObjects[i] + "\nendobj\n";
    }
    const size_t theXref = theBytes.size();
    theBytes += "xref\n0 " + std::to_string(inObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t theOffset : theOffsets) {
        char theLine[32];
        // Readers find entries by position, so each must be exactly 20 bytes, counting the space
        // before the newline.
        std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theOffset);
        theBytes += theLine;
    }
    theBytes += "trailer\n<< /Size " + std::to_string(inObjects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(theXref) + "\n%%EOF\n";
    std::ofstream(inPath, std::ios::binary) << theBytes;
}

TAlertCapture::TAlertCapture()
{
    TestHostInit();
    // The sink keeps a pointer to this object, which is why the class cannot be copied and the
    // destructor removes the sink.
    HostSetAlertSink([this](ASInt32 inIcon, const char* inText) {
        mAlerts.push_back(TAlert{inIcon, inText});
        return 1;
    });
}

// Leaves no sink at all, not the one set before, so captures must not overlap.
TAlertCapture::~TAlertCapture() { HostSetAlertSink(nullptr); }

TCommandResult RunCommand(const std::vector<std::string>& inArgv, const std::string& inStdin)
{
    TCommandResult theResult;
    if (inArgv.empty()) return theResult;
    int theIn[2], theOut[2], theErr[2];
    // The flag closes the originals at exec, while the copies made by dup2 stay open. Otherwise
    // the child would hold the write end of its own input and not see it end.
    if (pipe2(theIn, O_CLOEXEC) != 0 || pipe2(theOut, O_CLOEXEC) != 0 || pipe2(theErr, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t theChild = fork();
    if (theChild < 0) throw std::runtime_error("fork failed");
    if (theChild == 0) {
        dup2(theIn[0], 0);
        dup2(theOut[1], 1);
        dup2(theErr[1], 2);
        std::vector<char*> theArgs;
        for (const std::string& theArg : inArgv) theArgs.push_back(const_cast<char*>(theArg.c_str()));
        theArgs.push_back(nullptr);
        execvp(theArgs[0], theArgs.data());
        // Reached only when execvp fails; the message goes through the error pipe to the caller.
        // _exit skips the exit handlers inherited from the test, such as the host's shutdown.
        std::fprintf(stderr, "cannot run %s: %s\n", theArgs[0], std::strerror(errno));
        _exit(127);
    }
    // The parent gives up the child's ends; with a write end open here, the reads below would not
    // reach end of file.
    close(theIn[0]);
    close(theOut[1]);
    close(theErr[1]);
    signal(SIGPIPE, SIG_IGN);
    size_t theWritten = 0;
    if (inStdin.empty()) {
        close(theIn[1]);
        theIn[1] = -1;
    }
    // poll skips negative descriptors, so -1 marks a finished pipe. Both outputs are watched
    // together, since a child can block on one full pipe while the other is being read.
    pollfd theFds[3] = {{theOut[0], POLLIN, 0}, {theErr[0], POLLIN, 0}, {theIn[1], POLLOUT, 0}};
    int theOpen = 2;
    while (theOpen > 0 || theFds[2].fd >= 0) {
        if (poll(theFds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int theIndex = 0; theIndex < 2; ++theIndex) {
            if (theFds[theIndex].fd < 0 || !(theFds[theIndex].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char theBuffer[65536];
            ssize_t theRead = read(theFds[theIndex].fd, theBuffer, sizeof theBuffer);
            if (theRead > 0) {
                (theIndex == 0 ? theResult.mStdout : theResult.mStderr).append(theBuffer, static_cast<size_t>(theRead));
            } else if (theRead == 0 || errno != EINTR) {
                close(theFds[theIndex].fd);
                theFds[theIndex].fd = -1;
                --theOpen;
            }
        }
        if (theFds[2].fd >= 0 && (theFds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t theDone = write(theFds[2].fd, inStdin.data() + theWritten, inStdin.size() - theWritten);
            if (theDone > 0) theWritten += static_cast<size_t>(theDone);
            // An error, such as a child that stopped reading, ends the input just as completion
            // does; SIGPIPE is ignored, so it arrives as a failed write.
            if (theDone < 0 || theWritten >= inStdin.size()) {
                close(theFds[2].fd);
                theFds[2].fd = -1;
            }
        }
    }
    int theStatus = 0;
    while (waitpid(theChild, &theStatus, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137.
    theResult.mExitCode = WIFEXITED(theStatus) ? WEXITSTATUS(theStatus) : 128 + WTERMSIG(theStatus);
    return theResult;
}

std::string OrvelleBinary()
{
    const char* theBin = std::getenv("ORV_BIN_DIR");
    return std::string(theBin && *theBin ? theBin : ORV_BIN_DIR) + "/orvelle";
}

TCommandResult RunOrvelle(std::vector<std::string> inArgs, const std::string& inHome)
{
    std::vector<std::string> theArgv;
    // Going through env sets the variable for that run only and leaves the test's own environment
    // alone.
    if (!inHome.empty())
        theArgv = {"env", "ORVELLE_HOME=" + inHome};
    theArgv.push_back(OrvelleBinary());
    theArgv.insert(theArgv.end(), inArgs.begin(), inArgs.end());
    return RunCommand(theArgv);
}

std::string DecodedPageContents(const std::string& inPdfPath, int inPageIndex)
{
    QPDF theQPDF;
    theQPDF.setSuppressWarnings(true);
    theQPDF.processFile(inPdfPath.c_str(), "");
    std::vector<QPDFPageObjectHelper> thePages = QPDFPageDocumentHelper(theQPDF).getAllPages();
    // The negative test comes first, because the cast would turn -1 into a huge index.
    if (inPageIndex < 0 || static_cast<size_t>(inPageIndex) >= thePages.size())
        throw std::out_of_range("no such page in " + inPdfPath);
    std::string theText;
    Pl_String theSink("contents", nullptr, theText);
    thePages[static_cast<size_t>(inPageIndex)].pipeContents(&theSink);
    return theText;
}

std::string ReadFileBytes(const std::string& inPath)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream theStream(inPath, std::ios::binary);
    std::ostringstream theText;
    theText << theStream.rdbuf();
    return theText.str();
}

}  // namespace orvtest
