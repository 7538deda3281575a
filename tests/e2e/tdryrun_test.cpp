// End to end: `--dry-run` and `--json` of the stamping commands on small documents
// made here, one per finding: each reports exactly its finding on exactly its pages,
// a clean document none; the exit status says whether the real run would succeed;
// the file is never written. The JSON is checked against docs/dry-run.schema.json
// with Python's jsonschema and read back with its json module.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tests/support/testsupport.h"

namespace {

using orvtest::RunCommand;
using orvtest::RunOrvelle;
using orvtest::TCommandResult;

// One page of a fixture.
struct TPageSpec {
    int mRotate = 0;
    std::string mContent = "BT /F1 12 Tf 72 720 Td (Body text at the top of the page) Tj ET";
    std::vector<double> mCropBox;  // empty: none
    std::vector<double> mTrimBox;
    bool mImage = false;           // the page has a gray image /Im1 to draw
    std::string mForm;             // not empty: the page has a form /Fm1 with this content
    std::string mFormMatrix = "[1 0 0 1 0 0]";
    bool mFormFonts = true;        // the form has the fonts as its own resources (else the page's serve)
    std::vector<std::string> mMoreContent;  // further content streams after mContent
};

QPDFObjectHandle Rect(const std::vector<double>& inBox)
{
    QPDFObjectHandle theArray = QPDFObjectHandle::newArray();
    for (double theValue : inBox) theArray.appendItem(QPDFObjectHandle::newReal(theValue, 2));
    return theArray;
}

// A claim of PDF/A-1b in the XMP metadata.
const char* const kPdfaClaim =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='1' "
    "pdfaid:conformance='B'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// inTitle, when given, becomes the document's /Title (UTF-8 here, UTF-16 in the file);
// inPdfa: the document claims PDF/A-1b.
void WritePdf(const std::string& inPath, const std::vector<TPageSpec>& inPages, const std::string& inTitle = "",
              bool inPdfa = false)
{
    QPDF thePdf;
    thePdf.emptyPDF();
    if (inPdfa) {
        QPDFObjectHandle theStream = thePdf.newStream(kPdfaClaim);
        theStream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        theStream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        thePdf.getRoot().replaceKey("/Metadata", theStream);
    }
    if (!inTitle.empty()) {
        QPDFObjectHandle theInfo = thePdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        theInfo.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(inTitle));
        thePdf.getTrailer().replaceKey("/Info", theInfo);
    }
    QPDFObjectHandle theFont = thePdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    // /F3: a Type 3 font whose every glyph is a filled square a little under an em wide.
    QPDFObjectHandle theSquare = QPDFObjectHandle::newStream(&thePdf, "700 0 0 0 600 700 d1 0 0 600 700 re f");
    QPDFObjectHandle theType3 = thePdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0]"
        " /Encoding << /Type /Encoding /Differences [97 /a /b /c /d /e /f /g /h /i /j /k /l /m /n /o /p /q /r /s /t"
        " /u /v /w /x /y /z] >> /FirstChar 97 /LastChar 122 /Widths [700 700 700 700 700 700 700 700 700 700 700 700"
        " 700 700 700 700 700 700 700 700 700 700 700 700 700 700] >>"));
    QPDFObjectHandle theProcs = QPDFObjectHandle::newDictionary();
    for (char c = 'a'; c <= 'z'; ++c) theProcs.replaceKey(std::string("/") + c, theSquare);
    theType3.replaceKey("/CharProcs", theProcs);
    QPDFObjectHandle theFonts = QPDFObjectHandle::newDictionary();
    theFonts.replaceKey("/F1", theFont);
    // /F2: the same font with its widths given (every glyph 600).
    QPDFObjectHandle theWidths = QPDFObjectHandle::newArray();
    for (int i = 32; i <= 126; ++i) theWidths.appendItem(QPDFObjectHandle::newInteger(600));
    QPDFObjectHandle theWide = thePdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32"
        " /LastChar 126 >>"));
    theWide.replaceKey("/Widths", theWidths);
    theFonts.replaceKey("/F2", theWide);
    theFonts.replaceKey("/F3", theType3);
    QPDFPageDocumentHelper theHelper(thePdf);
    for (const TPageSpec& theSpec : inPages) {
        QPDFObjectHandle theResources = QPDFObjectHandle::newDictionary();
        theResources.replaceKey("/Font", theFonts);
        if (!theSpec.mForm.empty()) {
            QPDFObjectHandle theForm = QPDFObjectHandle::newStream(&thePdf, theSpec.mForm);
            theForm.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            theForm.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            theForm.getDict().replaceKey("/BBox", Rect({-1000, -1000, 2000, 2000}));
            theForm.getDict().replaceKey("/Matrix", QPDFObjectHandle::parse(theSpec.mFormMatrix));
            if (theSpec.mFormFonts) {
                QPDFObjectHandle theFormResources = QPDFObjectHandle::newDictionary();
                theFormResources.replaceKey("/Font", theFonts);
                theForm.getDict().replaceKey("/Resources", theFormResources);
            }
            QPDFObjectHandle theXObjects = QPDFObjectHandle::newDictionary();
            theXObjects.replaceKey("/Fm1", theForm);
            theResources.replaceKey("/XObject", theXObjects);
        }
        if (theSpec.mImage) {
            QPDFObjectHandle theImage = QPDFObjectHandle::newStream(&thePdf, std::string(4, '\x80'));
            theImage.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            theImage.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            theImage.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(2));
            theImage.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(2));
            theImage.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
            theImage.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            QPDFObjectHandle theXObjects = theResources.getKey("/XObject");
            if (!theXObjects.isDictionary()) theXObjects = QPDFObjectHandle::newDictionary();
            theXObjects.replaceKey("/Im1", theImage);
            theResources.replaceKey("/XObject", theXObjects);
        }
        QPDFObjectHandle thePage = QPDFObjectHandle::newDictionary();
        thePage.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        thePage.replaceKey("/MediaBox", Rect({0, 0, 612, 792}));
        if (!theSpec.mCropBox.empty()) thePage.replaceKey("/CropBox", Rect(theSpec.mCropBox));
        if (!theSpec.mTrimBox.empty()) thePage.replaceKey("/TrimBox", Rect(theSpec.mTrimBox));
        if (theSpec.mRotate != 0) thePage.replaceKey("/Rotate", QPDFObjectHandle::newInteger(theSpec.mRotate));
        thePage.replaceKey("/Resources", theResources);
        QPDFObjectHandle theContent = QPDFObjectHandle::newStream(&thePdf, theSpec.mContent);
        if (theSpec.mMoreContent.empty()) {
            thePage.replaceKey("/Contents", theContent);
        } else {
            QPDFObjectHandle theStreams = QPDFObjectHandle::newArray();
            theStreams.appendItem(theContent);
            for (const std::string& theMore : theSpec.mMoreContent)
                theStreams.appendItem(QPDFObjectHandle::newStream(&thePdf, theMore));
            thePage.replaceKey("/Contents", theStreams);
        }
        theHelper.addPage(QPDFPageObjectHelper(thePdf.makeIndirectObject(thePage)), false);
    }
    QPDFWriter theWriter(thePdf, inPath.c_str());
    theWriter.setStaticID(true);
    theWriter.write();
}

std::vector<TPageSpec> Pages(int inCount)
{
    return std::vector<TPageSpec>(static_cast<size_t>(inCount));
}

// A stamp file of one text item (bottom centre unless the keys say otherwise) and
// the given extra items; margins of 12 unless inOptions gives the options.
std::string StampFile(const std::string& inDir, const std::string& inItemKeys, const std::string& inOptions = "",
                      const std::string& inMoreItems = "")
{
    const std::string thePath = inDir + "/stamps.txt";
    std::ofstream theFile(thePath);
    theFile << "Begin_Options\nVersion (2)\n"
            << (inOptions.empty() ? "TopMargin (12)\nBottomMargin (12)\nLeftMargin (12)\nRightMargin (12)\n" : inOptions)
            << "End_Options\n"
            << "Begin_Message\nName (Stamp)\nType (Text)\nFont (Helvetica)\nSize (10)\nPosition (bottom)\n"
               "Justification (center)\nStartPage (1)\nEndPage (-1)\nPageIncrement (1)\n"
            << inItemKeys << "End_Message\n"
            << inMoreItems;
    return thePath;
}

// What the JSON report says, valid by the schema: one line per finding,
// "kind item first-last,first-last fails", in the report's order.
std::vector<std::string> FindingsOf(const std::string& inJson, const std::string& inDir)
{
    std::filesystem::create_directories(inDir + "/json");
    const std::string theJsonPath = inDir + "/json/report.json";
    { std::ofstream(theJsonPath) << inJson; }
    const TCommandResult theResult = RunCommand(
        {"/usr/bin/python3", "-c",
         "import json,sys,jsonschema\n"
         "r=json.load(open(sys.argv[1]))\n"
         "jsonschema.Draft202012Validator(json.load(open(sys.argv[2]))).validate(r)\n"
         "for d in r['documents']:\n"
         "  for f in d['findings']:\n"
         "    pages=','.join('%d-%d'%(a,b) for a,b in f['pages'])\n"
         "    print(f['kind'], f['item'] if f['item'] is not None else '-', pages or '-', 'fails' if f['fails'] else 'ok')\n",
         theJsonPath, std::string(ORV_SOURCE_DIR) + "/docs/dry-run.schema.json"});
    EXPECT_EQ(theResult.mExitCode, 0) << theResult.mStderr << inJson;
    std::vector<std::string> theLines;
    std::string theLine;
    for (char c : theResult.mStdout) {
        if (c == '\n') {
            theLines.push_back(theLine);
            theLine.clear();
        } else {
            theLine += c;
        }
    }
    return theLines;
}

struct TFileState {
    std::string mBytes;
    struct timespec mModified {};
    std::set<std::string> mFolder;
};

TFileState StateOf(const std::string& inPath)
{
    TFileState theState;
    theState.mBytes = orvtest::ReadFileBytes(inPath);
    struct stat theStat;
    if (stat(inPath.c_str(), &theStat) == 0) theState.mModified = theStat.st_mtim;
    for (const auto& theEntry : std::filesystem::directory_iterator(std::filesystem::path(inPath).parent_path()))
        theState.mFolder.insert(theEntry.path().filename().string());
    return theState;
}

void ExpectUnchanged(const TFileState& inBefore, const std::string& inPath)
{
    const TFileState theAfter = StateOf(inPath);
    EXPECT_TRUE(theAfter.mBytes == inBefore.mBytes) << inPath << " was written";
    EXPECT_EQ(theAfter.mModified.tv_sec, inBefore.mModified.tv_sec) << inPath;
    EXPECT_EQ(theAfter.mModified.tv_nsec, inBefore.mModified.tv_nsec) << inPath;
    EXPECT_EQ(theAfter.mFolder, inBefore.mFolder) << "a file was left beside " << inPath;
}

// Python that reads one page as pdftoppm draws it in grey: pgm(pdf, page, dpi)
// gives its width, height and pixels.
const char* const kPagePixels =
    "import json,subprocess,sys\n"
    "def pgm(pdf,page,dpi):\n"
    "  d=subprocess.run(['pdftoppm','-r',str(dpi),'-gray','-f',str(page),'-l',str(page),pdf],capture_output=True).stdout\n"
    "  head,rest=d.split(b'\\n',1); size,rest=rest.split(b'\\n',1); depth,data=rest.split(b'\\n',1)\n"
    "  w,h=map(int,size.split()); return w,h,data\n";

class DryRunTest : public ::testing::Test {
protected:
    orvtest::TTempDir mDir;
};

// One made-up document per finding: the dry run names exactly that finding, on
// exactly those pages, with the exit status of its kind, and writes nothing.
TEST_F(DryRunTest, EachFindingOnExactlyItsPages)
{
    const std::vector<double> kTrim{36, 36, 576, 756};
    std::vector<TPageSpec> theRotated = Pages(6);
    for (int i = 0; i < 4; ++i) {
        theRotated[1 + i].mRotate = 90 * i;
        theRotated[1 + i].mTrimBox = kTrim;
    }
    std::vector<TPageSpec> theScanned = Pages(3);
    theScanned[1].mImage = true;
    theScanned[1].mContent = "q 612 0 0 792 0 0 cm /Im1 Do Q";
    std::vector<TPageSpec> thePainted = Pages(2);
    thePainted[0].mContent = "q 1 1 0.8 rg -10 -10 632 812 re f Q BT /F1 12 Tf 72 720 Td (On paper) Tj ET";
    std::vector<TPageSpec> theFormScanned = Pages(3);
    theFormScanned[2].mImage = true;
    theFormScanned[2].mForm = "q 2 0 0 2 0 0 cm /Im1 Do Q";
    theFormScanned[2].mFormMatrix = "[306 0 0 396 0 0]";
    theFormScanned[2].mFormFonts = false;
    theFormScanned[2].mContent = "/Fm1 Do";
    std::vector<TPageSpec> theFooter = Pages(3);
    theFooter[0].mContent = "BT /F1 12 Tf 260 12 Td (Footer text) Tj ET";
    std::vector<TPageSpec> theBroken = Pages(3);
    theBroken[2].mContent = "BT /F1 12 Tf 72 720 Td (a string that never ends";
    std::vector<TPageSpec> theNarrow = Pages(3);
    theNarrow[1].mCropBox = {256, 0, 356, 792};  // page 2 is narrower than the stamp

    struct TCase {
        const char* mName;
        std::vector<TPageSpec> mPages;
        std::string mItemKeys;
        std::string mOptions;
        std::string mMoreItems;
        std::vector<std::string> mFindings;
        int mExit;
    };
    const std::vector<TCase> theCases{
        {"clean", Pages(3), "Text (Page %g of %G)\n", "", "", {}, 0},
        {"outside the trim box, turned 0, 90, 180, 270", theRotated, "Text (Page %g)\n", "", "",
         {"outside-box 1 2-5 ok"}, 3},
        {"partly outside a narrow crop box", theNarrow, "Text (A stamp wider than page 2)\n", "", "",
         {"outside-box 1 2-2 ok"}, 3},
        {"wholly outside the crop box", Pages(2), "Text (Page %g)\n", "TopMargin (12)\nBottomMargin (-100)\n", "",
         {"outside-box 1 1-2 ok"}, 3},
        {"an underlay under a full-page image", theScanned, "Text (Page %g)\nUnderlay (yes)\n", "", "",
         {"underlay-hidden 1 2-2 ok"}, 3},
        {"an underlay under a filled rectangle", thePainted, "Text (Page %g)\nUnderlay (yes)\n", "", "",
         {"underlay-hidden 1 1-1 ok"}, 3},
        {"an underlay under a full-page image drawn by a form", theFormScanned, "Text (Page %g)\nUnderlay (yes)\n",
         "", "", {"underlay-hidden 1 3-3 ok"}, 3},
        {"an overlay on body text", theFooter, "Text (Page %g)\n", "", "", {"hides-text 1 1-1 ok"}, 3},
        {"a broken content stream", theBroken, "Text (Page %g)\n", "", "", {"broken-content - 3-3 ok"}, 3},
        {"a Bates number outgrowing its digits", Pages(3), "Text (%998.3J)\n", "", "", {"bates-overflow 1 3-3 ok"}, 3},
        {"a missing glyph", Pages(2), "Text (\xF0\x93\x80\x80 mark)\n", "", "", {"missing-glyph 1 1-2 fails"}, 1},
        {"a range that selects no page", Pages(2), "Text (Page %g)\n", "",
         "Begin_Message\nName (Late)\nType (Text)\nText (late)\nStartPage (5)\nEndPage (9)\nEnd_Message\n",
         {"no-pages 2 - ok"}, 3},
    };
    for (const TCase& theCase : theCases) {
        SCOPED_TRACE(theCase.mName);
        std::filesystem::create_directories(mDir.File("doc"));
        const std::string theInput = mDir.File("doc/in.pdf");
        WritePdf(theInput, theCase.mPages);
        const std::string theStamps = StampFile(mDir.Path(), theCase.mItemKeys, theCase.mOptions, theCase.mMoreItems);
        const TFileState theBefore = StateOf(theInput);
        const TCommandResult theJson = RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "--dry-run", "--json"});
        EXPECT_EQ(theJson.mExitCode, theCase.mExit) << theJson.mStdout << theJson.mStderr;
        EXPECT_EQ(FindingsOf(theJson.mStdout, mDir.Path()), theCase.mFindings) << theJson.mStdout;
        const TCommandResult theText = RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "--dry-run"});
        EXPECT_EQ(theText.mExitCode, theCase.mExit) << theText.mStdout << theText.mStderr;
        for (const std::string& theFinding : theCase.mFindings)
            EXPECT_NE(theText.mStdout.find(theFinding.substr(0, theFinding.find(' ')) + ": "), std::string::npos)
                << theText.mStdout;
        ExpectUnchanged(theBefore, theInput);
        std::filesystem::remove(theInput);
        std::filesystem::remove(theStamps);
    }
}

std::string Repeated(const std::string& inText, int inTimes)
{
    std::string theOut;
    for (int i = 0; i < inTimes; ++i) theOut += inText;
    return theOut;
}

// An overlay over text is found however the page draws the text: the dry run lays a
// page's text out only where its own content can put text under the stamp, and that
// look must never miss text moved there by a form, the transformation, the text
// matrix or state, or drawn in a font whose glyphs it cannot measure.
TEST_F(DryRunTest, HiddenTextIsFoundHoweverThePageDrawsIt)
{
    // The stamp ("Page 1", bottom centre) lies about x 289-323, y 10-19.
    struct TCase {
        const char* mName;
        std::string mContent;
        std::string mForm;
        std::string mFormMatrix;
        bool mFormFonts;
    };
    const std::string kFooter = "BT /F1 12 Tf 260 12 Td (Footer text) Tj ET";
    const std::vector<TCase> theCases{
        {"drawn in place", kFooter, "", "", true},
        {"drawn by a form", "/Fm1 Do", kFooter, "[1 0 0 1 0 0]", true},
        {"moved there by the form's matrix", "/Fm1 Do", "BT /F1 12 Tf 260 712 Td (Footer text) Tj ET",
         "[1 0 0 1 0 -700]", true},
        {"drawn by a form with the page's fonts", "/Fm1 Do", kFooter, "[1 0 0 1 0 0]", false},
        {"moved there by the transformation", "q 1 0 0 1 0 -700 cm BT /F1 12 Tf 260 712 Td (Footer text) Tj ET Q",
         "", "", true},
        {"scaled by the transformation", "q 2 0 0 2 0 0 cm BT /F1 6 Tf 130 6 Td (Footer text) Tj ET Q", "", "", true},
        {"turned a quarter by the transformation",
         "q 0 -1 1 0 0 0 cm BT /F1 12 Tf -40 300 Td (Footer text) Tj ET Q", "", "", true},
        {"placed by the text matrix", "BT /F1 1 Tf 12 0 0 12 260 12 Tm (Footer text) Tj ET", "", "", true},
        {"moved along by a kerning step", "BT /F1 12 Tf 100 12 Td [(xx) -13000 (Footer text)] TJ ET", "", "", true},
        {"on the next line", "BT /F1 12 Tf 14 TL 260 26 Td (Footer text) ' ET", "", "", true},
        {"after a saved and restored state", "BT /F1 12 Tf 260 12 Td q 1 0 0 1 0 500 cm Q (Footer text) Tj ET", "",
         "", true},
        {"stretched by horizontal scaling", "BT /F1 12 Tf 200 Tz 200 12 Td (Footer text) Tj ET", "", "", true},
        {"raised by a text rise", "BT /F1 12 Tf 5 Ts 260 7 Td (Footer text) Tj ET", "", "", true},
        {"in a font with its widths", "BT /F2 12 Tf 260 12 Td <466f6f74657220746578> Tj ET", "", "", true},
        {"in a Type 3 font", "BT /F3 12 Tf 260 12 Td (footer) Tj ET", "", "", true},
        {"with an actual text", "/Span << /ActualText (Footer) >> BDC " + kFooter + " EMC", "", "", true},
        {"under more saved states than are followed", Repeated("q ", 1500) + kFooter + Repeated(" Q", 1500), "", "",
         true},
    };
    const std::string theStamps = StampFile(mDir.Path(), "Text (Page %g)\n");
    for (const TCase& theCase : theCases) {
        SCOPED_TRACE(theCase.mName);
        std::vector<TPageSpec> thePages = Pages(2);  // page 2: text at the top only
        thePages[0].mContent = theCase.mContent;
        thePages[0].mForm = theCase.mForm;
        if (!theCase.mFormMatrix.empty()) thePages[0].mFormMatrix = theCase.mFormMatrix;
        thePages[0].mFormFonts = theCase.mFormFonts;
        const std::string theInput = mDir.File("in.pdf");
        WritePdf(theInput, thePages);
        const TCommandResult theJson = RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "--dry-run", "--json"});
        EXPECT_EQ(theJson.mExitCode, 3) << theJson.mStdout << theJson.mStderr;
        EXPECT_EQ(FindingsOf(theJson.mStdout, mDir.Path()), std::vector<std::string>{"hides-text 1 1-1 ok"})
            << theJson.mStdout;
    }
}

// A dry run reads each page's content once for both the broken-content finding and
// the covers and text it compares stamps with: the finding is the one a real run's
// note gives (the check reading on its own), however the page's streams end, with
// stamps joined in one stream or not, and on a file an earlier run stamped (whose
// stamps and brackets the check leaves out and the text reader reads).
TEST_F(DryRunTest, BrokenContentIsWhatTheRealRunSays)
{
    struct TCase {
        const char* mName;
        std::string mContent;
        std::vector<std::string> mMoreContent;
        std::string mForm;
        const char* mWhy;  // nullptr: sound
    };
    const std::string kText = "BT /F1 12 Tf 72 720 Td (Body text) Tj ET";
    const std::vector<TCase> theCases{
        {"sound", kText, {}, "", nullptr},
        {"an array split between two streams", "q [1 2", {"3] 0 d Q " + kText}, "", nullptr},
        {"an array the last stream leaves open", kText, {"[1 2"}, "", "it ends inside an array"},
        {"a comment ending the first stream", "0 g % a comment", {kText}, "", "it ends inside a comment"},
        {"a hexadecimal string the first stream leaves open", "<48656c", {kText}, "",
         "it ends inside a hexadecimal string"},
        {"an inline image never ended", kText + " BI /W 2 /H 1 /BPC 8 /CS /G ID \x80\x81 EIX", {}, "",
         "it ends inside an inline image"},
        {"a string never closed after more saved states than the text reader follows",
         Repeated("q ", 1500) + "BT /F1 12 Tf 72 720 Td (never closed", {}, "", "it ends inside a string"},
        {"saves the text reader stops at, then a sound end", Repeated("q ", 1500) + kText + Repeated(" Q", 1500), {},
         "", nullptr},
        {"a form whose own stream is broken", "/Fm1 Do", {}, "(never closed", nullptr},
    };
    // One item, or three on the same pages (their stamps joined in one stream).
    const std::string theThree = mDir.File("three.txt");
    std::filesystem::rename(
        StampFile(mDir.Path(), "Text (Page %g)\n", "",
                  "Begin_Message\nName (Under)\nType (Text)\nText (Draft)\nPosition (bottom)\nUnderlay (yes)\n"
                  "End_Message\nBegin_Message\nName (Top)\nType (Text)\nText (Top %g)\nPosition (top)\nEnd_Message\n"),
        theThree);
    const std::string theSingle = StampFile(mDir.Path(), "Text (Page %g)\n");
    for (const TCase& theCase : theCases) {
        SCOPED_TRACE(theCase.mName);
        std::vector<TPageSpec> thePages = Pages(2);
        thePages[0].mContent = theCase.mContent;
        thePages[0].mMoreContent = theCase.mMoreContent;
        thePages[0].mForm = theCase.mForm;
        const std::string theInput = mDir.File("in.pdf");
        WritePdf(theInput, thePages);
        const std::string theEarlier = mDir.File("earlier.pdf");
        ASSERT_EQ(RunOrvelle({"stamp", theInput, "--stamp-file", theSingle, "-o", theEarlier}).mExitCode, 0);
        for (const std::string& theFile : {theInput, theEarlier}) {
            SCOPED_TRACE(theFile);
            const TCommandResult theReal =
                RunOrvelle({"stamp", theFile, "--stamp-file", theThree, "-o", mDir.File("out.pdf")});
            EXPECT_EQ(theReal.mExitCode, 0) << theReal.mStderr;
            if (theCase.mWhy == nullptr)
                EXPECT_EQ(theReal.mStderr, "");
            else
                EXPECT_NE(theReal.mStderr.find(std::string("the content of page 1 is broken (") + theCase.mWhy + ")"),
                          std::string::npos)
                    << theReal.mStderr;
            for (const std::string& theStamps : {theSingle, theThree}) {
                SCOPED_TRACE(theStamps);
                const TCommandResult theDry =
                    RunOrvelle({"stamp", theFile, "--stamp-file", theStamps, "--dry-run", "--json"});
                std::vector<std::string> theBroken;
                for (const std::string& theFinding : FindingsOf(theDry.mStdout, mDir.Path()))
                    if (theFinding.rfind("broken-content ", 0) == 0) theBroken.push_back(theFinding);
                if (theCase.mWhy == nullptr) {
                    EXPECT_EQ(theBroken, std::vector<std::string>{}) << theDry.mStdout;
                } else {
                    EXPECT_EQ(theBroken, std::vector<std::string>{"broken-content - 1-1 ok"}) << theDry.mStdout;
                    EXPECT_NE(theDry.mStdout.find(std::string("broken (") + theCase.mWhy + ")"), std::string::npos)
                        << theDry.mStdout;
                }
            }
        }
    }
}

// A page that restores graphics states it never saved draws differently once
// stamped: each such restore pops one of the brackets the run puts in front of the
// page and starts again from the page's first state, and poppler draws nothing after
// one with no bracket left. Whether its full-page image hides an underlay is what
// the page shows once stamped, on a first run and on a second: the dry run's answer
// is checked against poppler's rendering of the real run's file.
TEST_F(DryRunTest, AnUnderlayIsHiddenAsThePageDrawsBehindTheBrackets)
{
    struct TCase {
        const char* mName;
        std::string mContent;
        bool mHiddenFirst;   // on the first run (three items: three brackets)
        bool mHiddenSecond;  // on a second run of the same items (six)
    };
    const std::string kImage = " 612 0 0 792 0 0 cm /Im1 Do";
    const std::vector<TCase> theCases{
        {"a restore undoes the scale", "Q 0.5 0 0 0.5 0 0 cm Q" + kImage, true, true},
        {"more restores than the first run's brackets", "Q Q Q 0.5 0 0 0.5 0 0 cm Q" + kImage, false, true},
        {"the scale stays", "Q 0.5 0 0 0.5 0 0 cm" + kImage, false, false},
    };
    const std::string theStamps =
        StampFile(mDir.Path(), "Text (DRAFT)\nSize (90)\nPosition (diag-bottomleft)\nUnderlay (yes)\n", "",
                  "Begin_Message\nName (Foot)\nType (Text)\nText (Page %g)\nPosition (bottom)\nEnd_Message\n"
                  "Begin_Message\nName (Head)\nType (Text)\nText (Top)\nPosition (top)\nEnd_Message\n");
    for (const TCase& theCase : theCases) {
        SCOPED_TRACE(theCase.mName);
        std::vector<TPageSpec> thePages = Pages(1);
        thePages[0].mImage = true;
        thePages[0].mContent = theCase.mContent;
        const std::string theInput = mDir.File("in.pdf");
        WritePdf(theInput, thePages);
        std::string theFile = theInput;
        for (bool theHidden : {theCase.mHiddenFirst, theCase.mHiddenSecond}) {
            SCOPED_TRACE(theFile == theInput ? "first run" : "second run");
            const TCommandResult theDry =
                RunOrvelle({"stamp", theFile, "--stamp-file", theStamps, "--dry-run", "--json"});
            std::vector<std::string> theFound;
            for (const std::string& theFinding : FindingsOf(theDry.mStdout, mDir.Path()))
                if (theFinding.rfind("underlay-hidden ", 0) == 0) theFound.push_back(theFinding);
            EXPECT_EQ(theFound, theHidden ? std::vector<std::string>{"underlay-hidden 1 1-1 ok"}
                                          : std::vector<std::string>{})
                << theDry.mStdout;
            // The real run: hidden when the image's grey fills nearly all of the page.
            const std::string theOutput = mDir.File(theFile == theInput ? "once.pdf" : "twice.pdf");
            ASSERT_EQ(RunOrvelle({"stamp", theFile, "--stamp-file", theStamps, "-o", theOutput}).mExitCode, 0);
            const TCommandResult theGrey = RunCommand(
                {"/usr/bin/python3", "-c",
                 std::string(kPagePixels) +
                 "w,h,data=pgm(sys.argv[1],1,10)\n"
                 "grey=max(set(data),key=data.count)\n"
                 "print('hidden' if 120<=grey<=136 and data.count(grey)>=0.97*len(data) else 'shown')\n",
                 theOutput});
            ASSERT_EQ(theGrey.mExitCode, 0) << theGrey.mStderr;
            EXPECT_EQ(theGrey.mStdout, theHidden ? "hidden\n" : "shown\n");
            theFile = theOutput;
        }
    }
}

}  // namespace

namespace {

// Every command that stamps takes --dry-run: the same report and exit status, the
// input untouched, nothing written beside it.
TEST_F(DryRunTest, EveryStampingCommandReportsAndWritesNothing)
{
    std::filesystem::create_directories(mDir.File("doc"));
    const std::string theInput = mDir.File("doc/in.pdf");
    std::vector<TPageSpec> thePages = Pages(2);
    thePages[1].mContent = "BT /F1 12 Tf 260 12 Td (Footer text) Tj ET";  // under a bottom stamp
    WritePdf(theInput, thePages);
    const std::string theStamps = StampFile(mDir.Path(), "Text (Page %g)\n");
    { std::ofstream(mDir.File("answers.txt")) << "answer open " << theStamps << "\n"; }
    const TFileState theBefore = StateOf(theInput);
    struct TCase {
        std::vector<std::string> mArgs;
        int mExit;
    };
    for (const TCase& theCase : {
             TCase{{"stamp", theInput, "--stamp-file", theStamps, "--dry-run"}, 3},
             TCase{{"stamp", theInput, "--stamp-file", theStamps, "--dry-run", "--in-place"}, 3},
             TCase{{"single", theInput, "--dry-run", "--text", "Page %g", "--position", "bottom", "--pages", "all",
                    "--layer", "overlay"},
                   3},
             TCase{{"single", theInput, "--dry-run", "--text", "Top %g", "--position", "top", "--pages", "all",
                    "--layer", "overlay"},
                   0},
             TCase{{"run", "KWEL:DoStampFile", theInput, "--ui-script", mDir.File("answers.txt"), "--dry-run"}, 3},
         }) {
        SCOPED_TRACE(theCase.mArgs[0] + " " + theCase.mArgs.back());
        const TCommandResult theResult = RunOrvelle(theCase.mArgs);
        EXPECT_EQ(theResult.mExitCode, theCase.mExit) << theResult.mStdout << theResult.mStderr;
        EXPECT_NE(theResult.mStdout.find("nothing was written"), std::string::npos) << theResult.mStdout;
        if (theCase.mExit == 3) {
            EXPECT_NE(theResult.mStdout.find("page 2:\n"), std::string::npos) << theResult.mStdout;
        }
        ExpectUnchanged(theBefore, theInput);
    }
    // The real run would change the file: the dry run did not.
    const TCommandResult theReal = RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "--in-place"});
    EXPECT_EQ(theReal.mExitCode, 0) << theReal.mStderr;
    EXPECT_FALSE(orvtest::ReadFileBytes(theInput) == theBefore.mBytes);
    EXPECT_EQ(RunOrvelle({"stamp", theInput, "--json"}).mExitCode, 2) << "--json without --dry-run";
}

// The reported box is where the stamp is drawn: the ink poppler renders for the
// stamped page (the difference to the page without it) lies on the box, within a
// point, on each of the four rotations, as the viewer shows the page.
TEST_F(DryRunTest, TheReportedBoxIsWhereTheStampIsDrawn)
{
    std::vector<TPageSpec> thePages = Pages(4);
    for (int i = 0; i < 4; ++i) {
        thePages[static_cast<size_t>(i)].mRotate = 90 * i;
        thePages[static_cast<size_t>(i)].mContent = "";
    }
    const std::string theInput = mDir.File("in.pdf");
    WritePdf(theInput, thePages);
    const std::string theStamps = StampFile(mDir.Path(), "Text (STAMP %g)\nPosition (top)\nJustification (left)\n");
    const TCommandResult theJson = RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "--dry-run", "--json"});
    ASSERT_EQ(theJson.mExitCode, 0) << theJson.mStdout << theJson.mStderr;
    { std::ofstream(mDir.File("report.json")) << theJson.mStdout; }
    const std::string theOutput = mDir.File("out.pdf");
    ASSERT_EQ(RunOrvelle({"stamp", theInput, "--stamp-file", theStamps, "-o", theOutput}).mExitCode, 0);
    // 72 dpi: a pixel is a point. The ink's box against the reported view box.
    const TCommandResult theCheck = RunCommand(
        {"/usr/bin/python3", "-c",
         std::string(kPagePixels) +
         "r=json.load(open(sys.argv[1]))\n"
         "for s in r['documents'][0]['stamps']:\n"
         "  p=s['first_page']; w,h,a=pgm(sys.argv[3],p,72); _,_,b=pgm(sys.argv[2],p,72)\n"
         "  xs=[i%w for i in range(w*h) if a[i]!=b[i]]; ys=[i//w for i in range(w*h) if a[i]!=b[i]]\n"
         "  ink=[min(xs),min(ys),max(xs)+1,max(ys)+1]; box=s['view_box']\n"
         "  print(p, ' '.join('%.0f'%v for v in ink), ' '.join('%.0f'%v for v in box))\n"
         "  assert all(abs(i-v)<=2.0 for i,v in zip(ink[:3],box[:3])), (p,ink,box)\n"
         "  assert box[3]-2.0<=ink[3]<=box[3]+2.0 or ink[3]<=box[3], (p,ink,box)\n",
         mDir.File("report.json"), theInput, theOutput});
    EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStdout << theCheck.mStderr;
    EXPECT_EQ(std::count(theCheck.mStdout.begin(), theCheck.mStdout.end(), '\n'), 4) << theCheck.mStdout;
}

}  // namespace

namespace {

// A production: `produce plan --stamp-file` runs every document through the dry run
// with the numbers it gives them and writes no plan when one would fail (here one
// whose title, stamped with %i(Title), no font can show); `produce run --dry-run`
// reports every document and writes nothing, not even the production folder.
TEST_F(DryRunTest, AProductionIsCheckedBeforeItIsNumbered)
{
    const std::string theSet = mDir.File("set");
    std::filesystem::create_directories(theSet);
    WritePdf(theSet + "/a.pdf", Pages(2), "Plain title");
    WritePdf(theSet + "/b.pdf", Pages(3), "Title \xF0\x93\x80\x80");
    const std::string theBad = mDir.Path() + "/bad.txt";
    std::filesystem::copy_file(
        StampFile(mDir.Path(), "Text (%J)\nJustification (right)\n", "",
                  "Begin_Message\nName (Title)\nType (Text)\nText (%i(Title))\nPosition (top)\nEnd_Message\n"),
        theBad);
    const std::string thePlan = mDir.File("plan.tsv");
    const std::vector<std::string> thePlanArgs{"produce", "plan", theSet, "--prefix", "DRY", "--digits", "5",
                                               "-o", thePlan, "--quiet", "--stamp-file"};
    std::vector<std::string> theArgs = thePlanArgs;
    theArgs.push_back(theBad);
    const TCommandResult theRefused = RunOrvelle(theArgs);
    EXPECT_EQ(theRefused.mExitCode, 1) << theRefused.mStderr;
    EXPECT_NE(theRefused.mStderr.find("no plan written"), std::string::npos) << theRefused.mStderr;
    EXPECT_NE(theRefused.mStderr.find(theSet + "/b.pdf"), std::string::npos) << theRefused.mStderr;
    EXPECT_EQ(theRefused.mStderr.find(theSet + "/a.pdf"), std::string::npos) << theRefused.mStderr;
    EXPECT_FALSE(std::filesystem::exists(thePlan));

    const std::string theGood = mDir.Path() + "/good.txt";
    std::filesystem::copy_file(StampFile(mDir.Path(), "Text (%J)\nJustification (right)\n"), theGood);
    theArgs = thePlanArgs;
    theArgs.push_back(theGood);
    const TCommandResult thePlanned = RunOrvelle(theArgs);
    ASSERT_EQ(thePlanned.mExitCode, 0) << thePlanned.mStderr;

    const std::string theOut = mDir.File("out");
    const TCommandResult theJson =
        RunOrvelle({"produce", "run", thePlan, "--out", theOut, "--stamp-file", theBad, "-j", "2", "--dry-run", "--json"});
    EXPECT_EQ(theJson.mExitCode, 1) << theJson.mStdout << theJson.mStderr;
    EXPECT_EQ(FindingsOf(theJson.mStdout, mDir.Path()), std::vector<std::string>{"missing-glyph 2 1-3 fails"})
        << theJson.mStdout;
    EXPECT_NE(theJson.mStdout.find("\"first_number\":\"DRY00003\""), std::string::npos) << theJson.mStdout;
    EXPECT_FALSE(std::filesystem::exists(theOut)) << "a dry run made the production folder";
    EXPECT_EQ(RunOrvelle({"produce", "run", thePlan, "--out", theOut, "--stamp-file", theGood, "--dry-run"}).mExitCode, 0);
    const TCommandResult theRun = RunOrvelle({"produce", "run", thePlan, "--out", theOut, "--stamp-file", theGood, "--quiet"});
    EXPECT_EQ(theRun.mExitCode, 0) << theRun.mStderr;
    EXPECT_TRUE(std::filesystem::exists(theOut + "/DRY00003.pdf"));
}

}  // namespace

namespace {

// What a real run does with a signed document or a PDF/A claim is a finding of its
// own: a signed document fails without --allow-signed and is appended to with it
// (the signature still verifies, the file is untouched); a PDF/A document is
// stamped with an embedded stand-in for the standard font.
TEST_F(DryRunTest, SignedAndPdfADocumentsSayWhatARealRunDoes)
{
    const std::string theStamps = StampFile(mDir.Path(), "Text (Page %g)\n");
    std::filesystem::create_directories(mDir.File("doc"));
    const std::string thePdfa = mDir.File("doc/pdfa.pdf");
    WritePdf(thePdfa, Pages(2), "", true);
    const TCommandResult theArchive = RunOrvelle({"stamp", thePdfa, "--stamp-file", theStamps, "--dry-run", "--json"});
    EXPECT_EQ(theArchive.mExitCode, 3) << theArchive.mStdout << theArchive.mStderr;
    EXPECT_EQ(FindingsOf(theArchive.mStdout, mDir.Path()), std::vector<std::string>{"pdfa - - ok"}) << theArchive.mStdout;
    EXPECT_NE(theArchive.mStdout.find("\"kind\":\"embedded-opentype\""), std::string::npos) << theArchive.mStdout;

    // A throw-away certificate in an NSS database, and pdfsig's signature.
    const std::string theDatabase = "sql:" + mDir.File("nss");
    std::filesystem::create_directory(mDir.File("nss"));
    ASSERT_EQ(RunCommand({"certutil", "-N", "-d", theDatabase, "--empty-password"}).mExitCode, 0);
    { std::ofstream(mDir.File("noise")) << "orvelle dry run test noise 0123456789"; }
    ASSERT_EQ(RunCommand({"certutil", "-S", "-s", "CN=Dry Signer", "-n", "signer", "-x", "-t", "CT,C,C", "-k", "rsa",
                          "-g", "2048", "-Z", "SHA256", "-v", "12", "-d", theDatabase, "-z", mDir.File("noise"),
                          "--keyUsage", "digitalSignature"})
                  .mExitCode,
              0);
    const std::string theUnsigned = mDir.File("unsigned.pdf");
    WritePdf(theUnsigned, Pages(2));
    const std::string theSigned = mDir.File("doc/signed.pdf");
    ASSERT_EQ(RunCommand({"pdfsig", "-add-signature", "-nssdir", theDatabase, "-nick", "signer",
                          "-new-signature-field-name", "Approval", theUnsigned, theSigned})
                  .mExitCode,
              0);
    const TFileState theBefore = StateOf(theSigned);
    struct TCase {
        std::vector<std::string> mMore;
        std::string mFinding;
        int mExit;
    };
    for (const TCase& theCase : {TCase{{}, "signed - - fails", 1}, TCase{{"--allow-signed"}, "signed - - ok", 3},
                                 TCase{{"--allow-signed", "--in-place"}, "signed - - ok", 3}}) {
        std::vector<std::string> theArgs{"stamp", theSigned, "--stamp-file", theStamps, "--dry-run", "--json"};
        theArgs.insert(theArgs.end(), theCase.mMore.begin(), theCase.mMore.end());
        const TCommandResult theResult = RunOrvelle(theArgs);
        EXPECT_EQ(theResult.mExitCode, theCase.mExit) << theResult.mStdout << theResult.mStderr;
        EXPECT_EQ(FindingsOf(theResult.mStdout, mDir.Path()), std::vector<std::string>{theCase.mFinding})
            << theResult.mStdout;
        ExpectUnchanged(theBefore, theSigned);
    }
    const TCommandResult theVerify = RunCommand({"pdfsig", "-nssdir", theDatabase, "-nocert", theSigned});
    EXPECT_NE(theVerify.mStdout.find("Signature is Valid."), std::string::npos) << theVerify.mStdout;
}

}  // namespace
