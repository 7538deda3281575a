// Test support for every test of Orvelle.
//
//   TestHostInit()              start the host once and point the plug-in side's imported
//                               tables (gCoreHFT .. gWinHFT) at the host's, newest versions
//   CorpusDir()                 the corpus folder: $ORVELLE_CORPUS, else ../shared/corpus
//                               beside the checkout; read at test time
//   HaveCorpus()                whether that folder exists
//   ORV_SKIP_WITHOUT_CORPUS()   in a test: skip it, naming both places, when there is none
//   CorpusPdf("x.pdf")          path of a file of the corpus
//   TestDataPath("x")           path of a file in tests/data
//   TTempDir                    a fresh temporary folder, removed with its contents
//   OpenTestDocument(path)      open a PDF through the host as the active document view
//   NewTestDocument(pages, w, h)  a new document made in memory, as the active view
//   CloseTestDocument(view)     close a view and its document
//   WriteSimplePdf(path, pages, content)   write a small PDF with qpdf (Helvetica as /F1)
//   WriteRawPdf(path, objects)  write a PDF of the objects' bytes as given, with a cross-reference table
//   TAlertCapture               while alive, every AVAlert is recorded as {icon, text}
//   RunCommand(argv)            run a program: exit code, standard output, standard error
//   OrvelleBinary()             path of the built orvelle CLI
//   RunOrvelle(args, home)      run orvelle with args; its preferences in home when given
//   RaisedCode(call)            the host error code a call raises, 0 when it raises none
//   DecodedPageContents(pdf, i) the decoded content streams of page i, via qpdf
//   ReadFileBytes(path)         a whole file as bytes
#pragma once

#include "host/hostapp.h"
#include "host/sdk/piwrappers.h"

#include <string>
#include <vector>

namespace orvtest {

void TestHostInit();

std::string CorpusDir();
bool HaveCorpus();
std::string NoCorpusNote();  // one line naming both places looked at
std::string CorpusPdf(const std::string& inName);
std::string TestDataPath(const std::string& inName);

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& inName) const { return mPath + "/" + inName; }

private:
    std::string mPath;
};

AVDoc OpenTestDocument(const std::string& inPath);  // throws ASException
AVDoc NewTestDocument(int inPages = 1, double inWidth = 612, double inHeight = 792);
void CloseTestDocument(AVDoc inDoc);

// A small valid PDF: inPages pages of 612 x 792 with the given content stream each
// (may be empty: then the pages have no /Contents) and Helvetica as font /F1.
void WriteSimplePdf(const std::string& inPath, int inPages, const std::string& inContent = "BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
// A PDF written byte for byte as given (qpdf's writer would mend what such files must
// get wrong): the objects numbered from 1, a cross-reference table, object 1 the catalog.
void WriteRawPdf(const std::string& inPath, const std::vector<std::string>& inObjects);

struct TAlert {
    ASInt32 mIcon;
    std::string mText;
};

class TAlertCapture {
public:
    TAlertCapture();
    ~TAlertCapture();
    TAlertCapture(const TAlertCapture&) = delete;
    TAlertCapture& operator=(const TAlertCapture&) = delete;
    const std::vector<TAlert>& Alerts() const { return mAlerts; }
    void Clear() { mAlerts.clear(); }

private:
    std::vector<TAlert> mAlerts;
};

struct TCommandResult {
    int mExitCode = -1;  // the exit status; 128 + signal number when killed by a signal
    std::string mStdout;
    std::string mStderr;
};
TCommandResult RunCommand(const std::vector<std::string>& inArgv, const std::string& inStdin = std::string());
std::string OrvelleBinary();
// orvelle with inArgs. inHome, when not empty, is the run's preferences folder
// (ORVELLE_HOME); otherwise it has the one the test runs with.
TCommandResult RunOrvelle(std::vector<std::string> inArgs, const std::string& inHome = std::string());

template <typename TCall>
ASErrorCode RaisedCode(TCall inCall)
{
    try {
        inCall();
    } catch (const ASException& theError) {
        return theError.GetCode();
    }
    return 0;
}

std::string DecodedPageContents(const std::string& inPdfPath, int inPageIndex);
std::string ReadFileBytes(const std::string& inPath);

}  // namespace orvtest

// ctest reports a test as skipped when its output has gtest's skip marker, so a clone
// without the corpus passes, with the corpus tests counted as skipped.
#define ORV_SKIP_WITHOUT_CORPUS()                                   \
    do {                                                            \
        if (!::orvtest::HaveCorpus()) GTEST_SKIP() << ::orvtest::NoCorpusNote(); \
    } while (false)
