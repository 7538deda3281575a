// The embedded font set in real documents: lines of many scripts drawn through the
// host, saved, and checked with qpdf and poppler's tools; one font object per font for
// the whole run; refusals that leave the document alone.
#include "stamp/tembeddedfontset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "stamp/tstampfont.h"
#include "tests/fonts/fonttesthelp.h"
#include "tests/support/testsupport.h"

using namespace fonttest;

namespace {

// Only the file is set; class, bold and italic keep the defaults of TFontRequest, so a test that
// uses this asks for one font file and no particular style.
TFontRequest FileRequest(const char* inPath)
{
    TFontRequest theRequest;
    theRequest.mFontFile = inPath;
    return theRequest;
}

// The size is in bytes, and -1 stands for a file that stat cannot examine.
long FileSize(const std::string& inPath)
{
    struct stat theStat;
    return stat(inPath.c_str(), &theStat) == 0 ? static_cast<long>(theStat.st_size) : -1;
}

// Walks from the page dictionary through Resources and Font to the entry called inName. A missing
// Resources or Font dictionary gives a null object instead of a lookup in something that is not a
// dictionary. Only the page's own Resources entry is read, so resources inherited from a parent
// node of the page tree are not found.
CosObj PageFont(PDDoc inDoc, int inPage, const char* inName)
{
    PDPage thePage = PDDocAcquirePage(inDoc, inPage);
    CosObj theResources = CosDictGet(PDPageGetCosObj(thePage), ASAtomFromString("Resources"));
    // The page can be released this early because Cos objects belong to the document and not to
    // the acquired PDPage.
    PDPageRelease(thePage);
    if (CosObjGetType(theResources) != CosDict) return CosNewNull();
    CosObj theFonts = CosDictGet(theResources, ASAtomFromString("Font"));
    if (CosObjGetType(theFonts) != CosDict) return CosNewNull();
    return CosDictGet(theFonts, ASAtomFromString(inName));
}

}  // namespace

// Each case gets a page of its own, so page i of the saved file can be checked against kCases[i]
// alone.
TEST(EmbeddedFontSet, ScriptsComeBackFromTheSavedDocument)
{
    // An empty request leaves the choice of font to the set, which has to find one for each script
    // in the line. The others ask for a style by standard font name or for one particular file,
    // and the Greek and Cyrillic lines do so with names whose class and style must not stop the
    // characters from being found.
    const struct {
        const char* mText;
        TFontRequest mRequest;
    } kCases[] = {
        {"Zażółć gęślą jaźń", {}},
        {"Příliš žluťoučký kůň úpěl", FontRequestForStandardFont("Times-Bold")},
        {"Καλημέρα κόσμε", FontRequestForStandardFont("Courier")},
        {"Съешь же ещё этих мягких булок", FontRequestForStandardFont("Helvetica-Oblique")},
        {"第1页 共10页 中文", {}},
        {"日本語のテキスト カタカナ", {}},
        {"한국어 텍스트", {}},
        {"السلام عليكم لا", {}},
        {"שלום עולם", {}},
        {"नमस्ते दुनिया किताब", {}},
        {"Total: 日本 مرحبا", {}},
        {"किताब שלום", {}},
        {"office fi ffl", FileRequest(kCFFFont)},
        {"Hello 世界", FileRequest(kCJKCollection)},
    };
    const int theCount = static_cast<int>(std::size(kCases));
    std::vector<TLineSpec> theLines;
    for (int i = 0; i < theCount; ++i) {
        TLineSpec theSpec;
        theSpec.mPage = i;
        theSpec.mText = kCases[i].mText;
        theSpec.mRequest = kCases[i].mRequest;
        theLines.push_back(theSpec);
    }
    orvtest::TTempDir theDir;
    const TWritten theWritten = WriteLines(theDir.File("scripts.pdf"), theCount, theLines);
    // The message indexes mMissing[0], which is fine because gtest evaluates the streamed part
    // only when the assertion fails, and then there is at least one entry.
    ASSERT_TRUE(theWritten.mMissing.empty()) << theWritten.mMissing[0];

    std::string theCheck;
    EXPECT_EQ(QpdfCheck(theWritten.mPath, theCheck), 0) << theCheck;
    EXPECT_NE(theCheck.find("No syntax or stream encoding errors"), std::string::npos) << theCheck;
    EXPECT_EQ(theCheck.find("WARNING"), std::string::npos) << theCheck;

    const auto theFonts = PdfFonts(theWritten.mPath);
    // One pdffonts row per font made by the set: a font written twice, or counted but not
    // referenced from a page, would make the numbers differ.
    EXPECT_EQ(static_cast<int>(theFonts.size()), theWritten.mFonts);
    bool theHasCFF = false;
    for (const auto& theRow : theFonts) {
        SCOPED_TRACE(theRow[0]);
        // The columns up to index 5 are read below, so a row of another length has to end the test
        // here.
        ASSERT_EQ(theRow.size(), 6U);
        // In a name such as ABCDEF+Name the plus sign is at index 6. A name of 7 characters or
        // fewer has nothing after the plus sign, so it yields a space and fails.
        EXPECT_EQ(theRow[0].size() > 7 ? theRow[0][6] : ' ', '+');   // the six-letter subset tag
        // TrueType outlines are listed as CID TrueType and CFF outlines as CID Type 0C. The line
        // drawn with kCFFFont is there to make sure the second kind occurs, which theHasCFF
        // confirms after the loop.
        EXPECT_TRUE(theRow[1] == "CID TrueType" || theRow[1] == "CID Type 0C") << theRow[1];
        theHasCFF = theHasCFF || theRow[1] == "CID Type 0C";
        EXPECT_EQ(theRow[2], "Identity-H");
        EXPECT_EQ(theRow[3], "yes");  // embedded
        EXPECT_EQ(theRow[4], "yes");  // subset
        EXPECT_EQ(theRow[5], "yes");  // ToUnicode
    }
    EXPECT_TRUE(theHasCFF);
    for (int i = 0; i < theCount; ++i) {
        SCOPED_TRACE(kCases[i].mText);
        // Text and ink fail separately: pdftotext reads the character mapping and would succeed
        // with blank glyphs, while the pixel count would pass with a wrong mapping.
        EXPECT_EQ(CleanText(PageText(theWritten.mPath, i)), kCases[i].mText);
        EXPECT_GT(InkOnPage(theWritten.mPath, i), 50);
    }
}

// Compares two independent results: the ink columns of a rendered page, and the width another font
// set computes for the same request and text.
TEST(EmbeddedFontSet, LinesSitWhereTheirShapedWidthSays)
{
    // Kerning, joining, reordering and wide glyphs: the drawn ink spans the measured
    // width (within the glyphs' side bearings) when every glyph lands where shaping put it.
    const struct {
        const char* mText;
        TFontRequest mRequest;
    } kCases[] = {
        {"AVATAR WAVE Ty", FileRequest(kLiberationSans)},
        {"\u0628\u0627\u0644\u0639\u0631\u0628\u064A\u0629", FileRequest(kDejaVuSans)},
        {"\u0915\u093F\u0924\u093E\u092C \u0915\u094D\u0937", FileRequest(kDevanagari)},
        {"\u65E5\u672C\u8A9E\u306E\uAC00", {}},
    };
    orvtest::TTempDir theDir;
    const double theX = 60;
    const double theSize = 40;
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.mText);
        TLineSpec theSpec;
        theSpec.mText = theCase.mText;
        theSpec.mRequest = theCase.mRequest;
        theSpec.mX = theX;
        theSpec.mY = 400;
        theSpec.mSize = theSize;
        // The same file name is used for each case, so the file has to be rendered before the next
        // turn of the loop overwrites it.
        const TWritten theWritten = WriteLines(theDir.File("width.pdf"), 1, {theSpec});
        ASSERT_TRUE(theWritten.mMissing.empty());
        // The width as the engine measured it, from a set of its own.
        AVDoc theView = orvtest::NewTestDocument(1);
        double theWidth = 0;
        {
            // The inner block ends the set before the document is closed. A set that ends
            // unfinished still embeds its fonts, so its document must be open at that moment.
            TEmbeddedFontSet theFonts(AVDocGetPDDoc(theView));
            theWidth = theFonts.ShapeLine(theCase.mRequest, theCase.mText).Width(theSize);
        }
        orvtest::CloseTestDocument(theView);
        int theLeft = 0, theRight = 0;
        InkColumns(theWritten.mPath, 0, theLeft, theRight);
        // For size 40 this allows 8 points on either side. A 72 dpi render has one column per
        // point, so columns compare directly with page coordinates. A page without ink reports -1,
        // which is 61 away from the expected 60 and fails.
        const double theTolerance = 0.2 * theSize;  // CJK glyphs stand well inside their em
        EXPECT_NEAR(theLeft, theX, theTolerance);
        EXPECT_NEAR(theRight, theX + theWidth, theTolerance);
    }
}

TEST(EmbeddedFontSet, OneFontObjectServesEveryPageOfTheRun)
{
    orvtest::TTempDir theDir;
    // Writes one document of inPages pages with a numbered line on each. The page count is part of
    // the file name, so the small and the large file exist side by side for the size comparison.
    auto theRun = [&theDir](int inPages) {
        std::vector<TLineSpec> theLines;
        for (int i = 0; i < inPages; ++i) {
            TLineSpec theSpec;
            theSpec.mPage = i;
            // Page numbers from 1 to 9 only, so every run uses the same glyphs.
            theSpec.mText = "第" + std::to_string(i % 9 + 1) + "页 共9页";
            theLines.push_back(theSpec);
        }
        return WriteLines(theDir.File("pages" + std::to_string(inPages) + ".pdf"), inPages, theLines);
    };
    // Ten pages already show all the digits: i from 0 to 8 gives 1 to 9, and i = 9 gives 1 again.
    // Both files therefore hold the same glyphs, and their sizes differ only by what the pages
    // add.
    const TWritten theSmall = theRun(10);
    const TWritten theLarge = theRun(60);
    ASSERT_EQ(theLarge.mFonts, 1) << "one font holds the CJK text and the digits";
    EXPECT_EQ(PdfFonts(theLarge.mPath).size(), 1U);
    // Fifty more pages add their contents and resources, not another font.
    EXPECT_LT(FileSize(theLarge.mPath) - FileSize(theSmall.mPath), 50 * 400);
    // The limit of 61440 bytes holds only if the CJK font is cut down to the few glyphs used.
    EXPECT_LT(FileSize(theSmall.mPath), 60 * 1024);
    // The first, a middle and the last page: index 30 must read 4 (30 % 9 + 1) and index 59 must
    // read 6.
    for (int thePage : {0, 30, 59}) EXPECT_EQ(CleanText(PageText(theLarge.mPath, thePage)),
                                               "第" + std::to_string(thePage % 9 + 1) + "页 共9页");

    // In the host: every page lists the very same dictionary under the same name.
    AVDoc theView = orvtest::NewTestDocument(3);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    {
        TEmbeddedFontSet theFonts(theDoc);
        // The number is read before anything is drawn, since it predicts the resource name the set
        // will give its first font.
        const std::string theName = "NewFont:" + std::to_string(PeekNewFontNumber());
        // The line is a reference to a result the set keeps, so it is used only inside this block,
        // while the set exists.
        const TShapedLine& theLine = theFonts.ShapeLine(TFontRequest{}, "日本");
        ASSERT_EQ(theLine.mRuns.size(), 1U);
        for (int i = 0; i < 3; ++i) {
            PDPage thePage = PDDocAcquirePage(theDoc, i);
            std::string theContent;
            theFonts.AppendShowLine(thePage, theLine, 12, theContent);
            PDPageRelease(thePage);
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the content begins by selecting the font.
            EXPECT_EQ(theContent.rfind("/" + theName + " 12.0000 Tf", 0), 0U) << theContent;
            EXPECT_TRUE(CosObjEqual(PageFont(theDoc, i, theName.c_str()), theLine.mRuns[0].mFontDict));
        }
        EXPECT_TRUE(theFonts.Finish());
        // Only the length is compared, so the test does not depend on the letters of the tag: 7
        // for the tag and its plus sign and 17 for the name make 24.
        EXPECT_EQ(theFonts.GetBaseFont(0).size(), 7 + std::string("WenQuanYiMicroHei").size());
        EXPECT_TRUE(theFonts.Finish()) << "a second Finish does nothing";
    }
    orvtest::CloseTestDocument(theView);
}

// Puts an unrelated font on the page under the very name the set would choose next, then checks
// that the set moves to another name there and leaves the existing entry in place.
TEST(EmbeddedFontSet, APageUsingTheNameForAnotherFontKeepsIt)
{
    AVDoc theView = orvtest::NewTestDocument(1);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    // Has to be read before the set draws; otherwise the name would not be the one the set tries
    // first, and no clash would arise.
    const std::string theName = "NewFont:" + std::to_string(PeekNewFontNumber());
    // An indirect object has an identity of its own, so the later CosObjEqual shows that the entry
    // is still this dictionary and not merely a similar one.
    CosObj theOther = CosNewDict(theCosDoc, true, 2);
    CosDictPut(theOther, ASAtomFromString("Type"), CosNewName(theCosDoc, false, ASAtomFromString("Font")));
    PDPage thePage = PDDocAcquirePage(theDoc, 0);
    PDPageAddCosResource(thePage, "Font", theName.c_str(), theOther);
    {
        TEmbeddedFontSet theFonts(theDoc);
        const TShapedLine& theLine = theFonts.ShapeLine(TFontRequest{}, "Ελληνικά");
        std::string theContent;
        theFonts.AppendShowLine(thePage, theLine, 10, theContent);
        // The space after the name keeps a longer number from matching: a search for NewFont:1
        // must not find NewFont:12.
        EXPECT_EQ(theContent.find("/" + theName + " "), std::string::npos) << theContent;
        EXPECT_TRUE(CosObjEqual(PageFont(theDoc, 0, theName.c_str()), theOther));
        // Drawn again on that page: the same other name, no third one.
        std::string theAgain;
        theFonts.AppendShowLine(thePage, theLine, 10, theAgain);
        EXPECT_EQ(theAgain, theContent);
    }
    PDPageRelease(thePage);
    orvtest::CloseTestDocument(theView);
}

// A line with one character that no font has is refused as a whole, and neither shaping it nor
// trying to draw it may leave a trace in the document.
TEST(EmbeddedFontSet, ARefusedLineAddsNothing)
{
    AVDoc theView = orvtest::NewTestDocument(1);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    {
        TEmbeddedFontSet theFonts(theDoc);
        // The character without a font stands between drawable ones, so the checks below show that
        // the drawable parts are not kept as runs either.
        const TShapedLine& theLine = theFonts.ShapeLine(TFontRequest{}, "abc \U0010FFFD \u65E5");
        EXPECT_FALSE(theLine.IsDrawable());
        EXPECT_EQ(DescribeCharacter(theLine.mMissing), "U+10FFFD (\U0010FFFD)");
        EXPECT_TRUE(theLine.mRuns.empty());
        PDPage thePage = PDDocAcquirePage(theDoc, 0);
        std::string theContent;
        // Drawing a refused line is allowed and appends nothing, so a caller that goes on after a
        // refusal does not get half a line.
        theFonts.AppendShowLine(thePage, theLine, 10, theContent);
        PDPageRelease(thePage);
        EXPECT_TRUE(theContent.empty());
        // Fonts looked at while shaping do not count; the number stays 0 as long as nothing is
        // drawn.
        EXPECT_EQ(theFonts.GetNumFonts(), 0);
        // Equal addresses show that the set returns its stored result for the same request and
        // text, refusals included.
        EXPECT_EQ(&theFonts.ShapeLine(TFontRequest{}, "abc \U0010FFFD \u65E5"), &theLine) << "asked once";
        // Empty text is not a refusal: it is drawable and has zero width.
        const TShapedLine& theEmpty = theFonts.ShapeLine(TFontRequest{}, "");
        EXPECT_TRUE(theEmpty.IsDrawable());
        EXPECT_EQ(theEmpty.mAdvance, 0);
    }
    // Checked after the block, so it also covers the end of the set: with no font in use, its
    // destructor must not change the document.
    EXPECT_EQ(PDDocGetFlags(theDoc) & PDDocNeedsSave, 0);
    orvtest::CloseTestDocument(theView);
}

TEST(EmbeddedFontSet, FontFilesThatCannotBeUsedAreNamedAndPassedOver)
{
    orvtest::TTempDir theDir;
    {
        // The name ends in .ttf but the content is plain text, so the problem can be found only by
        // reading the file, not from its extension.
        FILE* theFile = std::fopen(theDir.File("fake.ttf").c_str(), "wb");
        std::fputs("not a font", theFile);
        std::fclose(theFile);
    }
    AVDoc theView = orvtest::NewTestDocument(1);
    {
        TEmbeddedFontSet theFonts(AVDocGetPDDoc(theView));
        const TFontRequest theFake = FileRequest(theDir.File("fake.ttf").c_str());
        EXPECT_FALSE(theFonts.GetFontFileProblem(theFake).empty());
        EXPECT_TRUE(theFonts.GetFontFileProblem(FileRequest(kDejaVuSans)).empty());
        // A request that names no file has no file problem to report.
        EXPECT_TRUE(theFonts.GetFontFileProblem(TFontRequest{}).empty());
        // The text is still drawn, with the fonts of the style.
        EXPECT_TRUE(theFonts.ShapeLine(theFake, "Ελληνικά").IsDrawable());
        const TFontMetrics theMetrics = theFonts.GetMetrics(FileRequest(kDejaVuSans));
        // The expected ascent comes from the same file loaded directly, which shows that
        // GetMetrics used the font asked for and not a fallback.
        EXPECT_EQ(theMetrics.mAscent, TOpenTypeFace::Load(kDejaVuSans, 0)->GetMetrics().mAscent);
    }
    orvtest::CloseTestDocument(theView);
}

TEST(EmbeddedFontSet, ASetEndedWithoutFinishStillEmbedsItsFonts)
{
    orvtest::TTempDir theDir;
    AVDoc theView = orvtest::NewTestDocument(1);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    {
        TEmbeddedFontSet theFonts(theDoc);
        const TShapedLine& theLine = theFonts.ShapeLine(TFontRequest{}, "Ελληνικά");
        PDPage thePage = PDDocAcquirePage(theDoc, 0);
        // AppendShowLine appends the font selection and the show operators but neither BT, a
        // position nor ET, so the caller has to put the text object around them.
        std::string theContent = "BT 72 700 Td\n";
        theFonts.AppendShowLine(thePage, theLine, 20, theContent);
        theContent += "ET\n";
        CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
        ASStm theStream = ASMemStmRdOpen(theContent.data(), theContent.size());
        // PDF streams must be indirect objects, hence the first true. The data is not encoded, so
        // the length passed is simply the byte count of theContent.
        PDPageAddCosContents(thePage, CosNewStream(theCosDoc, true, theStream, 0, false, CosNewDict(theCosDoc, false, 1),
                                                   CosNewNull(), static_cast<ASInt32>(theContent.size())));
        ASStmClose(theStream);
        PDPageRelease(thePage);
        // An error would end the run here; the set goes out of scope unfinished.
    }
    // Saving has to follow the block, because it is the end of the set that writes the font into
    // the document.
    HostSaveDocument(theView, theDir.File("early.pdf").c_str());
    orvtest::CloseTestDocument(theView);
    const auto theFonts = PdfFonts(theDir.File("early.pdf"));
    ASSERT_EQ(theFonts.size(), 1U);
    EXPECT_EQ(theFonts[0][3], "yes");
    EXPECT_EQ(CleanText(PageText(theDir.File("early.pdf"), 0)), "Ελληνικά");
}

TEST(EmbeddedFontSet, ALineDrawnAfterFinishGetsItsGlyphs)
{
    orvtest::TTempDir theDir;
    AVDoc theView = orvtest::NewTestDocument(2);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    // Draws one line on one page through the set passed in, so the test can place a Finish between
    // two drawings that share the same font.
    auto theDraw = [&](TEmbeddedFontSet& ioFonts, int inPage, const char* inText) {
        const TShapedLine& theLine = ioFonts.ShapeLine(TFontRequest{}, inText);
        PDPage thePage = PDDocAcquirePage(theDoc, inPage);
        std::string theContent = "BT 72 700 Td\n";
        ioFonts.AppendShowLine(thePage, theLine, 20, theContent);
        theContent += "ET\n";
        ASStm theStream = ASMemStmRdOpen(theContent.data(), theContent.size());
        PDPageAddCosContents(thePage, CosNewStream(theCosDoc, true, theStream, 0, false, CosNewDict(theCosDoc, false, 1),
                                                   CosNewNull(), static_cast<ASInt32>(theContent.size())));
        ASStmClose(theStream);
        PDPageRelease(thePage);
    };
    {
        TEmbeddedFontSet theFonts(theDoc);
        theDraw(theFonts, 0, "Ελληνικά");
        EXPECT_TRUE(theFonts.Finish());
        // Kept as a string of its own, because the next Finish is expected to change the set's
        // name for this font.
        const std::string theFirstName = theFonts.GetBaseFont(0);
        theDraw(theFonts, 1, "Ωμέγα ψ");  // glyphs the first page did not use
        EXPECT_TRUE(theFonts.Finish());
        EXPECT_NE(theFonts.GetBaseFont(0), theFirstName) << "a new subset, a new tag";
        const std::string theSecondName = theFonts.GetBaseFont(0);
        EXPECT_TRUE(theFonts.Finish());
        EXPECT_EQ(theFonts.GetBaseFont(0), theSecondName) << "nothing new: not written again";
    }
    HostSaveDocument(theView, theDir.File("late.pdf").c_str());
    orvtest::CloseTestDocument(theView);
    // The second Finish must replace the font data of the first one; a second font object would
    // show up here as another row.
    EXPECT_EQ(PdfFonts(theDir.File("late.pdf")).size(), 1U);
    // Page 1 holds the line drawn after the first Finish. Its text and ink prove that the added
    // glyphs reached both the character mapping and the outlines.
    EXPECT_EQ(CleanText(PageText(theDir.File("late.pdf"), 1)), "Ωμέγα ψ");
    EXPECT_GT(InkOnPage(theDir.File("late.pdf"), 1), 50);
}
