// Which signatures the host finds in a document: made here with qpdf, one kind of
// signature dictionary placement per case.
#include "tests/host/hosttesthelp.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

using namespace orvtest;

namespace {

// Each row of the table pairs extra catalog entries with the exact text wanted for them. The
// parameterized test adds those entries to an empty qpdf document, saves it in a temporary folder
// and opens it again through the host, so the search runs on a file read from disk. The found
// signatures are compared as one text, and an empty text means that none may be reported.
struct TSignatureCase {
    const char* mName;
    // The catalog's additions, as qpdf parses them; "@V" stands for a signature
    // dictionary made indirect first (so the same one can be named twice).
    const char* mCatalog;
    const char* mExpected;  // HostSignaturesText
};

// The certification row names one dictionary twice, under DocMDP and in the field, and wants a
// single entry that mentions both. The usage-rights row writes its dictionary in place, without
// "@V".
const TSignatureCase kSignatureCases[] = {
    {"no form", "<< >>", ""},
    {"an empty signature field",
     "<< /AcroForm << /Fields [ << /FT /Sig /T (Empty) >> ] >> >>", ""},
    {"a signed field", "<< /AcroForm << /Fields [ << /FT /Sig /T (Approval) /V @V >> ] >> >>",
     "signature field \"Approval\" signed by Ana López"},
    {"a kid inheriting the field type, named through its parent",
     "<< /AcroForm << /Fields [ << /FT /Sig /T (Top) /Kids [ << /T (Sub) /V @V >> ] >> ] >> >>",
     "signature field \"Top.Sub\" signed by Ana López"},
    {"a signed text field is no signature", "<< /AcroForm << /Fields [ << /FT /Tx /T (Note) /V (text) >> ] >> >>", ""},
    {"a certification held by a field",
     "<< /Perms << /DocMDP @V >> /AcroForm << /Fields [ << /FT /Sig /T (Cert) /V @V >> ] >> >>",
     "certification signature in field \"Cert\" signed by Ana López"},
    {"usage rights", "<< /Perms << /UR3 << /Type /Sig /Name (Issuer) >> >> >>", "a usage-rights signature signed by Issuer"},
};

class SignatureTest : public ::testing::TestWithParam<TSignatureCase> {};

TEST_P(SignatureTest, TheHostNamesWhatTheDocumentHolds)
{
    const TSignatureCase& theCase = GetParam();
    TTempDir theDir;
    const std::string thePath = theDir.File("doc.pdf");
    {
        // The block ends qpdf's objects before the host opens the saved file.
        QPDF theQPDF;
        theQPDF.emptyPDF();
        QPDFObjectHandle theSig = theQPDF.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Sig /Filter /Adobe.PPKLite /Name <feff0041006e00610020004c00f300700065007a> >>"));
        std::string theCatalog = theCase.mCatalog;
        const std::string theRef = std::to_string(theSig.getObjectID()) + " 0 R";
        // The loop ends because the reference put in never contains "@V" itself; with object 3,
        // "/V @V" becomes "/V 3 0 R".
        for (size_t theAt; (theAt = theCatalog.find("@V")) != std::string::npos;) theCatalog.replace(theAt, 2, theRef);
        // Parsing needs the document here, since the text may now hold indirect references.
        QPDFObjectHandle theAdded = QPDFObjectHandle::parse(&theQPDF, theCatalog);
        for (const std::string& theKey : theAdded.getKeys()) theQPDF.getRoot().replaceKey(theKey, theAdded.getKey(theKey));
        QPDFWriter theWriter(theQPDF, thePath.c_str());
        theWriter.write();
    }
    PDDoc theDoc = OpenPDDoc(thePath);
    std::vector<THostSignature> theFound = HostFindSignatures(theDoc);
    PDDocClose(theDoc);
    // The text is made after the document is closed, so the found entries must not depend on it.
    EXPECT_EQ(HostSignaturesText(theFound), theCase.mExpected);
}

INSTANTIATE_TEST_SUITE_P(Placements, SignatureTest, ::testing::ValuesIn(kSignatureCases),
                         [](const ::testing::TestParamInfo<TSignatureCase>& inInfo) {
                             std::string theName;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names: "no form" becomes "no_form". The cast keeps negative char
                             // values away from isalnum.
                             for (const char* theChar = inInfo.param.mName; *theChar; ++theChar)
                                 theName += std::isalnum(static_cast<unsigned char>(*theChar)) ? *theChar : '_';
                             return theName;
                         });

}  // namespace
