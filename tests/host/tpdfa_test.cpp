// The PDF/A claim the host reads from a document's XMP metadata, in the forms
// producers write it.
#include "tests/host/hosttesthelp.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

using namespace orvtest;

namespace {

// One row of the table: the XMP text put in the file and the answer expected from the host. Part 0
// with an empty conformance stands for no claim, the same answer whether the metadata is absent or
// merely silent.
struct TClaimCase {
    const char* mName;
    const char* mXmp;  // nullptr: no /Metadata at all
    int mPart;
    const char* mConformance;
};

// The rows vary the quotes, attributes against elements, the spaces around the equals sign and the
// prefix. The prefix "id" counts because it is bound to the PDF/A namespace, while "pdfaid" in the
// last row is bound to nothing and so yields part 0.
const TClaimCase kClaimCases[] = {
    {"no metadata", nullptr, 0, ""},
    {"metadata without a claim",
     "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
     "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='application/pdf'/>"
     "</rdf:RDF></x:xmpmeta>",
     0, ""},
    {"attributes in single quotes",
     "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='1' "
     "pdfaid:conformance='B'/>",
     1, "B"},
    {"elements", "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
                 "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance></rdf:Description>",
     2, "U"},
    {"another prefix for the namespace",
     "<rdf:Description xmlns:id = \"http://www.aiim.org/pdfa/ns/id/\" id:part=\"3\" id:conformance=\"A\"/>", 3, "A"},
    {"a part without a conformance", "<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='4'/>",
     4, ""},
    {"the name without the namespace claims nothing", "<rdf:Description pdfaid:part='1' pdfaid:conformance='B'/>", 0, ""},
};

class PdfaClaimTest : public ::testing::TestWithParam<TClaimCase> {};

TEST_P(PdfaClaimTest, ReadFromTheMetadata)
{
    const TClaimCase& theCase = GetParam();
    TTempDir theDir;
    const std::string thePath = theDir.File("doc.pdf");
    {
        // The inner block ends the life of the QPDF and its writer before the host opens the path.
        QPDF theQPDF;
        theQPDF.emptyPDF();
        if (theCase.mXmp) {
            QPDFObjectHandle theStream = theQPDF.newStream(theCase.mXmp);
            theStream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
            theStream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
            theQPDF.getRoot().replaceKey("/Metadata", theStream);
        }
        QPDFWriter theWriter(theQPDF, thePath.c_str());
        theWriter.write();  // compressed: the host reads the decoded packet
    }
    PDDoc theDoc = OpenPDDoc(thePath);
    // The buffer starts as "x" so that a call which leaves it untouched fails the rows that expect
    // an empty string.
    char theConformance[8] = "x";
    EXPECT_EQ(PDDocGetPDFAClaim(theDoc, theConformance, sizeof theConformance), theCase.mPart);
    EXPECT_STREQ(theConformance, theCase.mConformance);
    PDDocClose(theDoc);
}

INSTANTIATE_TEST_SUITE_P(Forms, PdfaClaimTest, ::testing::ValuesIn(kClaimCases),
                         [](const ::testing::TestParamInfo<TClaimCase>& inInfo) {
                             // GoogleTest refuses spaces in a parameter name, so "no metadata"
                             // becomes "no_metadata". The results must also stay distinct from row
                             // to row. The cast keeps std::isalnum from being given a negative
                             // char, which is undefined.
                             std::string theName;
                             for (const char* theChar = inInfo.param.mName; *theChar; ++theChar)
                                 theName += std::isalnum(static_cast<unsigned char>(*theChar)) ? *theChar : '_';
                             return theName;
                         });

}  // namespace
