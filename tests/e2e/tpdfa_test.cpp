// End to end on documents that claim PDF/A: a file made here claiming PDF/A-1b and
// the corpus's PDF/A sample. A stamp keeps the claim true: no transparency added,
// the XMP claim kept, and a font that cannot be embedded refused.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <iterator>
#include <sstream>

#include "tests/support/testsupport.h"

namespace {

using orvtest::RunCommand;
using orvtest::TCommandResult;

// Part and conformance are written as attributes here, the form ClaimOf searches for with
// "pdfaid:part=".
const char* const kClaim =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='1' "
    "pdfaid:conformance='B'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// Two pages drawing a box each, no font and no transparency, claiming PDF/A-1b.
void WritePdfa1b(const std::string& inPath)
{
    QPDF theQPDF;
    theQPDF.emptyPDF();
    for (int theIndex = 0; theIndex < 2; ++theIndex) {
        QPDFObjectHandle thePage = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>");
        thePage.replaceKey("/Contents", theQPDF.newStream("0 0 1 rg 72 600 200 100 re f"));
        // The page dictionary is parsed as a direct object and needs a number of its own before it
        // joins the page tree; false appends it after the pages already there.
        theQPDF.addPage(theQPDF.makeIndirectObject(thePage), false);
    }
    QPDFObjectHandle theStream = theQPDF.newStream(kClaim);
    theStream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    theStream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    theQPDF.getRoot().replaceKey("/Metadata", theStream);
    QPDFWriter theWriter(theQPDF, inPath.c_str());
    // A fixed trailer /ID in place of a generated one keeps the written file the same from run to
    // run.
    theWriter.setStaticID(true);
    theWriter.write();
}

// What a PDF/A-1 file must not gain: soft masks and constant opacity below 1, in
// every object of the file (qpdf's uncompressed, one-object-a-line form).
struct TTransparency {
    int mSoftMasks = 0;
    int mOpacities = 0;
    // Lets EXPECT_EQ compare both counts at once.
    bool operator==(const TTransparency&) const = default;
};

// Counts by searching the text qpdf prints: --qdf uncompresses the streams and
// --object-streams=disable writes every object out plainly, so no dictionary stays hidden from the
// search.
TTransparency TransparencyOf(const std::string& inPdf)
{
    TTransparency theCount;
    const std::string theObjects = RunCommand({"qpdf", "--qdf", "--object-streams=disable", inPdf, "-"}).mStdout;
    for (size_t theAt = theObjects.find("/SMask"); theAt != std::string::npos; theAt = theObjects.find("/SMask", theAt + 1)) {
        // The offset 6 is the length of "/SMask". "/SMask /None" switches masking off and is not
        // counted, while "/SMask 12 0 R" is.
        if (theObjects.compare(theAt + 6, 6, " /None") != 0) ++theCount.mSoftMasks;
    }
    // The trailing space keeps out longer names that begin the same way, and makes the key four
    // characters long, so the number starts at theAt + 4. "/ca 0.5" is counted, "/ca 1" is not.
    for (const char* theKey : {"/ca ", "/CA "}) {
        for (size_t theAt = theObjects.find(theKey); theAt != std::string::npos; theAt = theObjects.find(theKey, theAt + 1)) {
            if (std::atof(theObjects.c_str() + theAt + 4) < 1.0) ++theCount.mOpacities;
        }
    }
    return theCount;
}

// Returns the start of the claim as raw text, meant for comparing one file with another, or an
// empty string when there is no metadata stream or no part attribute in it.
std::string ClaimOf(const std::string& inPdf)
{
    QPDF theQPDF;
    theQPDF.processFile(inPdf.c_str());
    QPDFObjectHandle theMetadata = theQPDF.getRoot().getKey("/Metadata");
    if (!theMetadata.isStream()) return std::string();
    // Decodes general filters such as Flate, so the claim is found whether or not a save
    // compressed the metadata.
    std::shared_ptr<Buffer> theData = theMetadata.getStreamData(qpdf_dl_generalized);
    std::string theXmp(reinterpret_cast<const char*>(theData->getBuffer()), theData->getSize());
    size_t theAt = theXmp.find("pdfaid:part=");
    // For kClaim the 40 characters are exactly "pdfaid:part='1' pdfaid:conformance='B'/>", so a
    // change to either value shows. A shorter remainder is returned as it is.
    return theAt == std::string::npos ? std::string() : theXmp.substr(theAt, 40);
}

// The fonts pdffonts lists that are not embedded.
std::vector<std::string> FontsNotEmbedded(const std::string& inPdf)
{
    std::vector<std::string> theNames;
    std::istringstream theLines(RunCommand({"pdffonts", inPdf}).mStdout);
    std::string theLine;
    int theRow = 0;
    while (std::getline(theLines, theLine)) {
        if (++theRow <= 2) continue;  // heading and rule
        // name, type (one or two words), encoding, then emb sub uni and the object id
        std::istringstream theWords(theLine);
        std::vector<std::string> theFields{std::istream_iterator<std::string>(theWords), std::istream_iterator<std::string>()};
        // Counted from the end, because the type may be one word or two: the last five fields are
        // emb, sub, uni, object number and generation. With nine fields, as for a "CID TrueType"
        // font, emb is at index 4. The size test comes first so that the unsigned subtraction
        // cannot wrap on a short line.
        if (theFields.size() >= 6 && theFields[theFields.size() - 5] != "yes") theNames.push_back(theFields[0]);
    }
    return theNames;
}

// Each standard font is drawn with its metric-compatible stand-in, embedded.
TEST(PdfaTest, StandardFontsAreDrawnWithEmbeddedStandIns)
{
    orvtest::TTempDir theDir;
    const std::string theInput = theDir.File("pdfa.pdf");
    WritePdfa1b(theInput);
    struct TCase {
        const char* mFont;
        const char* mStandIn;
    };
    // The left name is what --font is given, the right one is looked for anywhere in the pdffonts
    // listing, so a subset prefix before it does no harm.
    for (const TCase& theCase : {TCase{"Helvetica", "LiberationSans"}, TCase{"Times Bold", "LiberationSerif-Bold"},
                                 TCase{"Courier Oblique", "LiberationMono-Italic"}}) {
        SCOPED_TRACE(theCase.mFont);
        const std::string theOutput = theDir.File("out.pdf");
        TCommandResult theResult = RunCommand({orvtest::OrvelleBinary(), "single", theInput, "-o", theOutput, "--text",
                                               "Archived copy", "--font", theCase.mFont, "--quiet"});
        ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        EXPECT_EQ(FontsNotEmbedded(theOutput), std::vector<std::string>{});
        EXPECT_NE(RunCommand({"pdffonts", theOutput}).mStdout.find(theCase.mStandIn), std::string::npos)
            << RunCommand({"pdffonts", theOutput}).mStdout;
        EXPECT_NE(RunCommand({"pdftotext", theOutput, "-"}).mStdout.find("Archived copy"), std::string::npos);
        EXPECT_EQ(RunCommand({"qpdf", "--check", theOutput}).mExitCode, 0);
    }
}

// A refusal has to be complete: exit code 1, a message naming the claim and the font, no output
// file, and the input's bytes untouched.
TEST(PdfaTest, AFontWithoutAnEmbeddableStandInIsRefused)
{
    orvtest::TTempDir theDir;
    const std::string theInput = theDir.File("pdfa.pdf");
    WritePdfa1b(theInput);
    const std::string theBefore = orvtest::ReadFileBytes(theInput);
    // The dialog's names and the fonts' own.
    for (auto [theFont, theBaseFont] : {std::pair{"Symbol", "Symbol"}, std::pair{"Zapf Dingbats", "ZapfDingbats"}}) {
        SCOPED_TRACE(theFont);
        const std::string theOutput = theDir.File("out.pdf");
        TCommandResult theResult = RunCommand({orvtest::OrvelleBinary(), "single", theInput, "-o", theOutput, "--text",
                                               "abc", "--font", theFont, "--quiet"});
        EXPECT_EQ(theResult.mExitCode, 1);
        // The message uses the font's own name, so "Zapf Dingbats" on the command line is reported
        // as "ZapfDingbats".
        EXPECT_NE(theResult.mStderr.find("claims PDF/A-1B, which needs every font embedded, and no font to embed "
                                         "stands in for " + std::string(theBaseFont)),
                  std::string::npos)
            << theResult.mStderr;
        EXPECT_FALSE(std::filesystem::exists(theOutput));
        EXPECT_EQ(orvtest::ReadFileBytes(theInput), theBefore);
    }
}

// Compares each stamped file with its own input, so a sample is judged by what the stamp changed
// and not by what it already held.
TEST(PdfaTest, AStampAddsNoTransparencyAndKeepsTheClaim)
{
    orvtest::TTempDir theDir;
    std::vector<std::string> theInputs{theDir.File("pdfa.pdf")};
    WritePdfa1b(theInputs[0]);
    // Without the corpus the test still runs, on the generated file alone.
    if (orvtest::HaveCorpus()) theInputs.push_back(orvtest::CorpusPdf("ghostscript-pdfa.pdf"));
    for (const std::string& theInput : theInputs) {
        // One flag goes into each run: the first pass saves as an incremental update, and the
        // second, with --quiet in that place, goes through the save used without --incremental.
        for (const char* theSave : {"--incremental", "--quiet"}) {
            SCOPED_TRACE(theInput + " " + theSave);
            const std::string theOutput = theDir.File("stamped.pdf");
            TCommandResult theResult =
                RunCommand({orvtest::OrvelleBinary(), "stamp", theInput, "--stamp-file",
                            std::string(ORV_SOURCE_DIR) + "/examples/page-of-pages.txt", "-o", theOutput, theSave});
            ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
            EXPECT_NE(RunCommand({"pdftotext", theOutput, "-"}).mStdout.find("Page 1 of"), std::string::npos);
            // Equal counts, not zero counts: soft masks or opacities already in the input are
            // allowed, one more is not.
            EXPECT_EQ(TransparencyOf(theOutput), TransparencyOf(theInput));
            EXPECT_EQ(FontsNotEmbedded(theOutput), FontsNotEmbedded(theInput));
            // Together with the line above, this means the output has no unembedded font either.
            EXPECT_EQ(FontsNotEmbedded(theInput), std::vector<std::string>{});
            // Without this, two files lacking a claim would compare equal below and the test would
            // prove nothing.
            EXPECT_FALSE(ClaimOf(theInput).empty());
            EXPECT_EQ(ClaimOf(theOutput), ClaimOf(theInput));
        }
    }
}

}  // namespace
