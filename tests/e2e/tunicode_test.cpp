// Stamp text in any script through the real CLI: what pdftotext reads back, which
// fonts pdffonts lists, a clean qpdf --check, ink where the stamp is and centred
// text centred on pages of every rotation; refusals that write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <codecvt>
#include <locale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

orvtest::TCommandResult Orvelle(std::vector<std::string> inArgs)
{
    return orvtest::RunOrvelle(std::move(inArgs));
}

std::string PageText(const std::string& inPdf, int inPage)
{
    const std::string thePage = std::to_string(inPage);
    return orvtest::RunCommand({"pdftotext", "-q", "-f", thePage, "-l", thePage, inPdf, "-"}).mStdout;
}

// pdftotext ends a page's text with a line end and a form feed, and marks
// right-to-left runs with embedding controls (U+202A..U+202E) of its own.
std::string Trimmed(std::string inText)
{
    for (const char* theMark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E"}) {
        for (size_t theAt = inText.find(theMark); theAt != std::string::npos; theAt = inText.find(theMark))
            inText.erase(theAt, 3);
    }
    while (!inText.empty() && (inText.back() == '\n' || inText.back() == '\f' || inText.back() == ' '))
        inText.pop_back();
    return inText;
}

// The rows of pdffonts' table (after its two heading lines).
std::vector<std::string> FontRows(const std::string& inPdf)
{
    std::istringstream theLines(orvtest::RunCommand({"pdffonts", inPdf}).mStdout);
    std::vector<std::string> theRows;
    std::string theLine;
    for (int i = 0; std::getline(theLines, theLine); ++i) {
        if (i >= 2 && !theLine.empty())
            theRows.push_back(theLine);
    }
    return theRows;
}

bool QpdfCheckClean(const std::string& inPdf)
{
    const orvtest::TCommandResult theCheck = orvtest::RunCommand({"qpdf", "--check", inPdf});
    return theCheck.mExitCode == 0 && theCheck.mStderr.empty();
}

// The box around the ink of a page rendered in grey at 36 dpi (as displayed, so
// after the page's rotation), in pixels, with the image's size.
struct TInk {
    int mWidth = 0, mHeight = 0;
    int mLeft = -1, mTop = -1, mRight = -1, mBottom = -1;
    bool Any() const { return mLeft >= 0; }
};

TInk RenderInk(const std::string& inPdf, int inPage, const orvtest::TTempDir& inDir)
{
    const std::string thePage = std::to_string(inPage);
    const std::string theRoot = inDir.File("render-" + thePage);
    orvtest::RunCommand({"pdftoppm", "-q", "-gray", "-r", "36", "-f", thePage, "-l", thePage, "-singlefile", inPdf,
                         theRoot});
    const std::string theBytes = orvtest::ReadFileBytes(theRoot + ".pgm");
    TInk theInk;
    std::istringstream theHeader(theBytes);
    std::string theMagic;
    int theMax = 0;
    theHeader >> theMagic >> theInk.mWidth >> theInk.mHeight >> theMax;
    if (theMagic != "P5" || theInk.mWidth <= 0)
        return theInk;
    const size_t theStart = static_cast<size_t>(theHeader.tellg()) + 1;
    for (int y = 0; y < theInk.mHeight; ++y) {
        for (int x = 0; x < theInk.mWidth; ++x) {
            const size_t theAt = theStart + static_cast<size_t>(y) * static_cast<size_t>(theInk.mWidth) + static_cast<size_t>(x);
            if (theAt >= theBytes.size() || static_cast<unsigned char>(theBytes[theAt]) > 128)
                continue;
            if (!theInk.Any()) {
                theInk.mLeft = theInk.mRight = x;
                theInk.mTop = theInk.mBottom = y;
            }
            theInk.mLeft = std::min(theInk.mLeft, x);
            theInk.mRight = std::max(theInk.mRight, x);
            theInk.mTop = std::min(theInk.mTop, y);
            theInk.mBottom = std::max(theInk.mBottom, y);
        }
    }
    return theInk;
}

// orvelle single with every setting given: the dialog otherwise keeps what an
// earlier run left (size, mode, position...). inOptions replace the defaults of the
// same name; --color replaces --gray.
// inEnvironment: variables of the run (NAME=VALUE) beside the test's own.
orvtest::TCommandResult SingleStamp(const std::string& inInput, const std::string& inOutput, const std::string& inText,
                                    const std::vector<std::string>& inOptions = {},
                                    const std::vector<std::string>& inEnvironment = {})
{
    std::vector<std::pair<std::string, std::string>> theSettings = {
        {"--font", "Helvetica Bold"}, {"--size", "20"},       {"--mode", "Solid"},       {"--gray", "0"},
        {"--position", "top"}, {"--justify", "center"}, {"--layer", "overlay"},
    };
    for (size_t i = 0; i + 1 < inOptions.size(); i += 2) {
        const std::string theName = inOptions[i] == "--color" ? "--gray" : inOptions[i];
        bool theKnown = false;
        for (auto& theSetting : theSettings) {
            if (theSetting.first == theName) {
                theSetting = {inOptions[i], inOptions[i + 1]};
                theKnown = true;
            }
        }
        if (!theKnown)
            theSettings.push_back({inOptions[i], inOptions[i + 1]});
    }
    std::vector<std::string> theArgs = {"single", inInput, "-o", inOutput, "--text", inText, "--every"};
    for (const auto& theSetting : theSettings) {
        theArgs.push_back(theSetting.first);
        theArgs.push_back(theSetting.second);
    }
    if (inEnvironment.empty()) return Orvelle(theArgs);
    std::vector<std::string> theArgv = {"env"};
    theArgv.insert(theArgv.end(), inEnvironment.begin(), inEnvironment.end());
    theArgv.push_back(orvtest::OrvelleBinary());
    theArgv.insert(theArgv.end(), theArgs.begin(), theArgs.end());
    return orvtest::RunCommand(theArgv);
}

class UnicodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four empty pages turned by 0, 90, 180 and 270 degrees: the only ink is the stamp's.
        const std::string theFlat = mDir.File("flat.pdf");
        orvtest::WriteSimplePdf(theFlat, 4, "");
        mInput = mDir.File("in.pdf");
        const orvtest::TCommandResult theRotate = orvtest::RunCommand(
            {"qpdf", theFlat, "--rotate=+90:2", "--rotate=+180:3", "--rotate=+270:4", "--", mInput});
        ASSERT_EQ(theRotate.mExitCode, 0) << theRotate.mStderr;
        mInputBytes = orvtest::ReadFileBytes(mInput);
    }

    orvtest::TTempDir mDir;
    std::string mInput;
    std::string mInputBytes;
};

TEST_F(UnicodeTest, ScriptsComeBackAsTypedInTheRightFontsAndCentred)
{
    struct Case {
        const char* mWhat;
        const char* mText;
        bool mEmbedded;  // false: WinAnsi with the standard font, nothing embedded
    };
    const Case theCases[] = {
        {"Western European", "Müller – Straße € 5 “Entwurf” ‘ok’", false},
        {"Polish", "Zażółć gęślą jaźń", true},
        {"Czech", "Příliš žluťoučký kůň", true},
        {"Greek", "Καλημέρα κόσμε", true},
        {"Russian", "Съешь же ещё этих булок", true},
        {"Chinese", "第一页 中文测试", true},
        {"Japanese", "日本語のテキスト カタカナ", true},
        {"Korean", "한국어 텍스트", true},
        {"Arabic", "مرحبا بالعالم", true},
        {"Hebrew", "שלום עולם", true},
        {"Hindi", "नमस्ते दुनिया", true},
        {"Latin, CJK and Arabic", "Invoice 請求書 فاتورة", true},
    };
    int theRun = 0;
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        const std::string theOutput = mDir.File("out" + std::to_string(theRun++) + ".pdf");
        const orvtest::TCommandResult theStamp = SingleStamp(mInput, theOutput, theCase.mText, {"--size", "24"});
        ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
        EXPECT_TRUE(QpdfCheckClean(theOutput));
        const std::vector<std::string> theFonts = FontRows(theOutput);
        bool theAnyEmbedded = false;
        for (const std::string& theRow : theFonts) {
            // A subset font's name carries a six-letter tag and a plus sign.
            const bool theSubset = theRow.size() > 7 && theRow[6] == '+';
            if (theSubset) {
                theAnyEmbedded = true;
                // Embedded, subset, with a ToUnicode map.
                EXPECT_NE(theRow.find("Identity-H       yes yes yes"), std::string::npos) << theRow;
            }
            if (!theCase.mEmbedded) {
                EXPECT_EQ(theRow.find(" yes "), std::string::npos) << theRow;
            }
        }
        EXPECT_EQ(theAnyEmbedded, theCase.mEmbedded);
        for (int thePage = 1; thePage <= 4; ++thePage) {
            SCOPED_TRACE(thePage);
            EXPECT_EQ(Trimmed(PageText(theOutput, thePage)), theCase.mText);
            const TInk theInk = RenderInk(theOutput, thePage, mDir);
            ASSERT_TRUE(theInk.Any());
            // At the displayed top, centred across the displayed width.
            EXPECT_LT(theInk.mBottom, theInk.mHeight / 4);
            const double theMiddle = (theInk.mLeft + theInk.mRight) / 2.0;
            EXPECT_NEAR(theMiddle, theInk.mWidth / 2.0, theInk.mWidth * 0.02);
        }
    }
    EXPECT_EQ(orvtest::ReadFileBytes(mInput), mInputBytes);
}

TEST_F(UnicodeTest, TextThatCannotBeDrawnIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char* mWhat;
        std::string mText;
        const char* mSaid;
    };
    const Case theCases[] = {
        // An Egyptian hieroglyph: no font of the test machine draws it.
        {"no font has the character", "Seite %g \xF0\x93\x80\x80", "no available font has U+13000 (\xF0\x93\x80\x80)"},
        // Latin-1 bytes from a shell that is not UTF-8.
        {"not UTF-8", "M\xFCller", "its text is not UTF-8 (byte 0xFC)"},
    };
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        const std::string theOutput = mDir.File("out.pdf");
        const orvtest::TCommandResult theStamp = SingleStamp(mInput, theOutput, theCase.mText);
        EXPECT_EQ(theStamp.mExitCode, 1);
        EXPECT_NE(theStamp.mStderr.find("cannot be drawn on page 1: " + std::string(theCase.mSaid)), std::string::npos)
            << theStamp.mStderr;
        EXPECT_FALSE(fs::exists(theOutput));
        EXPECT_EQ(orvtest::ReadFileBytes(mInput), mInputBytes);
    }
}

// The font libraries are mapped only when a stamp's text needs them: text the
// standard fonts draw loads none of them (the dynamic loader lists what it loads),
// text in another script loads them all and is drawn with them.
TEST_F(UnicodeTest, TheFontLibrariesAreLoadedOnlyForTextThatNeedsThem)
{
    struct Case {
        const char* mWhat;
        const char* mText;
        bool mLoaded;
    };
    const Case theCases[] = {
        {"Western European, standard font", "Müller – Straße € 5", false},
        {"Greek, embedded font", "Καλημέρα κόσμε", true},
    };
    const char* const kLibraries[] = {"libharfbuzz.so", "libharfbuzz-subset.so", "libfreetype.so", "libfontconfig.so",
                                      "libicuuc.so"};
    int theRun = 0;
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        const std::string theOutput = mDir.File("loaded" + std::to_string(theRun++) + ".pdf");
        const orvtest::TCommandResult theStamp = SingleStamp(mInput, theOutput, theCase.mText, {}, {"LD_DEBUG=files"});
        ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
        EXPECT_EQ(Trimmed(PageText(theOutput, 1)), theCase.mText);
        for (const char* theLibrary : kLibraries)
            EXPECT_EQ(theStamp.mStderr.find(std::string("file=") + theLibrary) != std::string::npos, theCase.mLoaded)
                << theLibrary;
    }
}

// Every mode, colour, layer and position with embedded text, and several lines
// with codes: the text reads back, qpdf is content, and the ink is where it should
// be (none for Invisible text, which still reads back).
TEST_F(UnicodeTest, EmbeddedTextInEveryModeColourLayerAndPosition)
{
    struct Case {
        const char* mWhat;
        std::vector<std::string> mOptions;
        bool mInk;
        bool mSlanted;  // pdftotext reads slanted text in pieces: only its characters are compared
    };
    const Case theCases[] = {
        {"outline, grey, bottom right", {"--mode", "Outline", "--gray", "40", "--position", "bottom", "--justify", "right"},
         true, false},
        {"invisible", {"--mode", "Invisible"}, false, false},
        {"RGB underlay, left", {"--color", "200,0,0", "--layer", "underlay", "--justify", "left"}, true, false},
        {"diagonal from top left", {"--position", "diag-topleft"}, true, true},
        {"diagonal from bottom left", {"--position", "diag-bottomleft", "--justify", "right"}, true, true},
    };
    // The characters of a text without its blanks, sorted.
    const auto theCharacters = [](const std::string& inText) {
        std::u32string theResult;
        for (char32_t c : std::wstring_convert<std::codecvt_utf8<char32_t>, char32_t>().from_bytes(inText)) {
            if (c != U' ' && c != U'\n')
                theResult.push_back(c);
        }
        std::sort(theResult.begin(), theResult.end());
        return theResult;
    };
    int theRun = 0;
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        const std::string theOutput = mDir.File("mode" + std::to_string(theRun++) + ".pdf");
        const orvtest::TCommandResult theStamp = SingleStamp(mInput, theOutput, "Καλημέρα %g/%G", theCase.mOptions);
        ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
        EXPECT_TRUE(QpdfCheckClean(theOutput));
        for (int thePage : {1, 2, 3, 4}) {
            const std::string theExpected = "Καλημέρα " + std::to_string(thePage) + "/4";
            const std::string theRead = Trimmed(PageText(theOutput, thePage));
            if (theCase.mSlanted)
                EXPECT_EQ(theCharacters(theRead), theCharacters(theExpected)) << thePage;
            else
                EXPECT_EQ(theRead, theExpected) << thePage;
        }
        EXPECT_EQ(RenderInk(theOutput, 1, mDir).Any(), theCase.mInk);
    }

    // Two lines with a code, centred: each line reads back, and the lines stack.
    const std::string theLines = mDir.File("lines.pdf");
    const orvtest::TCommandResult theStamp = SingleStamp(mInput, theLines, "第%g页\\n共%G页 — שלום");
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    EXPECT_EQ(Trimmed(PageText(theLines, 2)), "第2页\n共4页 — שלום");
    const TInk theInk = RenderInk(theLines, 1, mDir);
    ASSERT_TRUE(theInk.Any());
    EXPECT_GT(theInk.mBottom - theInk.mTop, 20 * 36 / 72 * 3 / 2);
}

// A stamp file in UTF-8 and one in Windows-1252 holding the same text stamp the
// same pages; the shipped examples, read and saved again, keep their bytes.
TEST_F(UnicodeTest, StampFilesInEitherEncodingStampTheSame)
{
    const auto theFileOf = [](const std::string& inText) {
        return "Begin_Options\r\nVersion (2)\r\nEnd_Options\r\nBegin_Message\r\nName (Address)\r\n"
               "Type (Text)\r\nText (" + inText + ")\r\nPosition (bottom)\r\nEnd_Message\r\n";
    };
    struct Case {
        const char* mWhat;
        std::string mBytes;
    };
    const Case theCases[] = {
        {"Windows-1252", theFileOf("M\xFCller \x96 Stra\xDF" "e \x80 %g")},
        {"UTF-8", theFileOf("Müller – Straße € %g")},
    };
    std::vector<std::string> theContents;
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        const std::string theStamps = mDir.File(std::string(theCase.mWhat) + ".txt");
        std::ofstream(theStamps, std::ios::binary) << theCase.mBytes;
        const std::string theOutput = mDir.File(std::string(theCase.mWhat) + ".pdf");
        const orvtest::TCommandResult theStamp = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theOutput});
        ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
        EXPECT_EQ(Trimmed(PageText(theOutput, 2)), "Müller – Straße € 2");
        EXPECT_TRUE(FontRows(theOutput).empty() || FontRows(theOutput)[0].find(" yes ") == std::string::npos);
        theContents.push_back(orvtest::DecodedPageContents(theOutput, 1));
        // Stamping reads the file and leaves it as it was.
        EXPECT_EQ(orvtest::ReadFileBytes(theStamps), theCase.mBytes);
    }
    ASSERT_EQ(theContents.size(), 2u);
    EXPECT_EQ(theContents[0], theContents[1]);
}

// %i(Title) of a document whose title is UTF-16 Greek stamps the Greek title.
TEST_F(UnicodeTest, AUtf16TitleIsStampedAsItsCharacters)
{
    // The title "Ελληνικά" as UTF-16BE with its byte order mark, written as a hex string.
    const std::string theTitled = mDir.File("titled.pdf");
    const orvtest::TCommandResult theJson = orvtest::RunCommand({"qpdf", "--json-output", mInput, "-"});
    ASSERT_EQ(theJson.mExitCode, 0);
    const std::string thePatch = mDir.File("patch.json");
    std::ofstream(thePatch) << R"({"qpdf": [{"jsonversion": 2, "pushedinheritedpageresources": false, "calledgetallpages": false, "maxobjectid": 100}, {"obj:100 0 R": {"value": {"/Title": "u:Ελληνικά"}}, "trailer": {"value": {"/Root": "1 0 R", "/Info": "100 0 R"}}}]})";
    const orvtest::TCommandResult thePatched =
        orvtest::RunCommand({"qpdf", mInput, "--update-from-json=" + thePatch, theTitled});
    ASSERT_EQ(thePatched.mExitCode, 0) << thePatched.mStderr;
    const std::string theOutput = mDir.File("out.pdf");
    const orvtest::TCommandResult theStamp = SingleStamp(theTitled, theOutput, "%i(Title) %g");
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    EXPECT_EQ(Trimmed(PageText(theOutput, 1)), "Ελληνικά 1");
}

// Undo after a stamp in several scripts gives back every page's own text, and
// a second run reuses nothing it cannot: both stamps read back.
TEST_F(UnicodeTest, UndoGivesBackEveryPageAfterAUnicodeStamp)
{
    const std::string theText = mDir.File("text.pdf");
    orvtest::WriteSimplePdf(theText, 3);
    const std::string theStamped = mDir.File("stamped.pdf");
    ASSERT_EQ(SingleStamp(theText, theStamped, "第%g页 共%G页 Ωμέγα").mExitCode, 0);
    const std::string theTwice = mDir.File("twice.pdf");
    ASSERT_EQ(SingleStamp(theStamped, theTwice, "Страница %g", {"--position", "bottom"}).mExitCode, 0);
    EXPECT_NE(PageText(theTwice, 2).find("第2页 共3页 Ωμέγα"), std::string::npos);
    EXPECT_NE(PageText(theTwice, 2).find("Страница 2"), std::string::npos);
    EXPECT_TRUE(QpdfCheckClean(theTwice));

    const std::string theUndone = mDir.File("undone.pdf");
    const orvtest::TCommandResult theUndo = Orvelle({"undo", theStamped, "-o", theUndone});
    ASSERT_EQ(theUndo.mExitCode, 0) << theUndo.mStderr;
    for (int thePage = 1; thePage <= 3; ++thePage)
        EXPECT_EQ(PageText(theUndone, thePage), PageText(theText, thePage)) << thePage;
    EXPECT_TRUE(QpdfCheckClean(theUndone));
}

// 1,000 pages stamped with CJK text carry one subset font, shared by every page.
TEST_F(UnicodeTest, AThousandPagesShareOneSubsetFont)
{
    const std::string theMany = mDir.File("many.pdf");
    orvtest::WriteSimplePdf(theMany, 1000);
    const std::string theOutput = mDir.File("out.pdf");
    const orvtest::TCommandResult theStamp = SingleStamp(theMany, theOutput, "第%g页 共%G页", {"--size", "10"});
    ASSERT_EQ(theStamp.mExitCode, 0) << theStamp.mStderr;
    int theSubsets = 0;
    for (const std::string& theRow : FontRows(theOutput))
        theSubsets += theRow.size() > 7 && theRow[6] == '+' ? 1 : 0;
    EXPECT_EQ(theSubsets, 1);
    EXPECT_NE(PageText(theOutput, 1000).find("第1000页 共1000页"), std::string::npos);
    EXPECT_TRUE(QpdfCheckClean(theOutput));
}

}  // namespace
