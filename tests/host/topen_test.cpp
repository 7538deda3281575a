// Opening encrypted documents through the host: the password a file needs, a wrong
// one, the forms of a typed password, encryptions no one here can open (named, not
// called damage), and what a document opened with a password keeps (its pages, its
// encryption when saved, a revert without asking again).
#include "tests/host/hosttesthelp.h"

#include <cstdio>
#include <optional>

namespace orvtest {
namespace {

class OpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHostInit();
        mPlain = mDir.File("plain.pdf");
        WriteSimplePdf(mPlain, 2, "BT /F1 12 Tf 72 720 Td (Potato) Tj ET");
    }

    // qpdf encrypts inPlain as qpdf users do: "qpdf --encrypt USER OWNER BITS -- IN OUT".
    // inMore: qpdf's further encryption options ("--use-aes=y", ...).
    std::string Encrypted(const std::string& inName, const std::string& inUser, const std::string& inOwner,
                          const std::string& inBits, const std::vector<std::string>& inMore = {})
    {
        const std::string thePath = mDir.File(inName);
        std::vector<std::string> theArgs{"qpdf", "--allow-weak-crypto", "--encrypt", inUser, inOwner, inBits};
        theArgs.insert(theArgs.end(), inMore.begin(), inMore.end());
        theArgs.insert(theArgs.end(), {"--", mPlain, thePath});
        TCommandResult theResult = RunCommand(theArgs);
        EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        return thePath;
    }

    // The code an open raises, 0 when it opens (and the view is closed again).
    static ASErrorCode OpenCode(const std::string& inPath, const std::string* inPassword)
    {
        try {
            AVDoc theView = inPassword ? HostOpenDocument(inPath.c_str(), *inPassword) : HostOpenDocument(inPath.c_str());
            HostCloseDocument(theView);
        } catch (const THostOpenError& theError) {
            return theError.GetCode();
        }
        return 0;
    }

    TTempDir mDir;
    std::string mPlain;
};

TEST_F(OpenTest, APasswordOpensWhatNeedsOneAndAWrongOneIsToldApart)
{
    const std::string theAes256 = Encrypted("aes256.pdf", "user pw", "owner pw", "256");
    const std::string theRc4 = Encrypted("rc4.pdf", "user pw", "owner pw", "128");  // revision 3
    // qpdf stores a non-ASCII password of the older encryptions in PDFDocEncoding;
    // a terminal types it in UTF-8.
    const std::string theLatin = Encrypted("latin.pdf", "p\xc3\xa4sswort", "\xc3\xb6wner", "128", {"--use-aes=y"});
    const std::string theEmpty = Encrypted("empty-user.pdf", "", "owner pw", "256");
    struct TCase {
        const std::string& mPath;
        std::optional<std::string> mPassword;  // none: the one-argument open
        ASErrorCode mCode;
    };
    const TCase theCases[] = {
        {theAes256, std::nullopt, kErrPDFPassword},
        {theAes256, std::string(), kErrPDFPassword},
        {theAes256, "wrong", kErrPDFWrongPassword},
        {theAes256, "User pw", kErrPDFWrongPassword},
        {theAes256, "user pw", 0},
        {theAes256, "owner pw", 0},
        {theRc4, std::nullopt, kErrPDFPassword},
        {theRc4, "user", kErrPDFWrongPassword},
        {theRc4, "user pw", 0},
        {theLatin, "p\xc3\xa4sswort", 0},
        {theLatin, "\xc3\xb6wner", 0},
        {theLatin, "passwort", kErrPDFWrongPassword},
        {theEmpty, std::nullopt, 0},
        {theEmpty, "owner pw", 0},
        {mPlain, "any", 0},  // a password is not needed and not in the way
    };
    for (const TCase& theCase : theCases) {
        const std::string* thePassword = theCase.mPassword ? &*theCase.mPassword : nullptr;
        EXPECT_EQ(OpenCode(theCase.mPath, thePassword), theCase.mCode)
            << theCase.mPath << " with " << (thePassword ? "\"" + *thePassword + "\"" : std::string("no password"));
    }
}

TEST_F(OpenTest, EncryptionsNoOneHereCanOpenAreNamedNotCalledDamage)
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
    for (const TCase& theCase : theCases) {
        const std::string thePath = TestDataPath(std::string("encryption/") + theCase.mFile);
        for (const char* thePassword : {"", "secret"}) {
            try {
                HostCloseDocument(HostOpenDocument(thePath.c_str(), thePassword));
                ADD_FAILURE() << thePath << " opened";
            } catch (const THostOpenError& theError) {
                EXPECT_EQ(theError.GetCode(), kErrPDFEncryption) << thePath;
                EXPECT_EQ(theError.Method(), theCase.mMethod) << thePath;
                EXPECT_EQ(theError.Text("IN.pdf"),
                          std::string("IN.pdf uses an encryption method this tool cannot open (") + theCase.mMethod +
                              ")");
            }
        }
        // The plug-in's own open sees the code too.
        EXPECT_EQ(RaisedCode([&] { PDDocClose(OpenPDDoc(thePath)); }), kErrPDFEncryption) << thePath;
    }
    // A damaged file stays damaged, with the text it had.
    const std::string theDamaged = mDir.File("damaged.pdf");
    std::FILE* theFile = std::fopen(theDamaged.c_str(), "w");
    std::fputs("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\n", theFile);
    std::fclose(theFile);
    try {
        HostCloseDocument(HostOpenDocument(theDamaged.c_str()));
        ADD_FAILURE() << "the damaged file opened";
    } catch (const THostOpenError& theError) {
        EXPECT_EQ(theError.GetCode(), kErrPDFDamaged);
        EXPECT_EQ(theError.Text("IN.pdf"), "IN.pdf: " + HostErrorText(kErrPDFDamaged));
    }
}

TEST_F(OpenTest, ADocumentOpenedWithAPasswordIsReadSavedEncryptedAndRevertedWithoutAskingAgain)
{
    const std::string thePath = Encrypted("locked.pdf", "user pw", "owner pw", "256");
    AVDoc theView = HostOpenDocument(thePath.c_str(), std::string("user pw"));
    PDDoc theDoc = AVDocGetPDDoc(theView);
    EXPECT_EQ(PDDocGetNumPages(theDoc), 2);
    const std::string theSaved = mDir.File("saved.pdf");
    HostSaveDocument(theView, theSaved.c_str());
    EXPECT_EQ(RunCommand({"qpdf", "--check", theSaved}).mExitCode, 2) << "opened without a password";
    TCommandResult theCheck = RunCommand({"qpdf", "--check", "--password=user pw", theSaved});
    EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStderr;
    EXPECT_NE(theCheck.mStdout.find("R = 6"), std::string::npos) << theCheck.mStdout;
    EXPECT_NE(RunCommand({"pdftotext", "-upw", "user pw", theSaved, "-"}).mStdout.find("Potato"), std::string::npos);

    EXPECT_EQ(HostRevertDocument(theView), 0);
    EXPECT_EQ(PDDocGetNumPages(AVDocGetPDDoc(theView)), 2);
    EXPECT_EQ(HostRevertDocument(theView), 0) << "a reverted document reverts again";
    HostCloseDocument(theView);
}

}  // namespace
}  // namespace orvtest
