// Stamp text in any script through the real CLI: what pdftotext reads back, which
// fonts pdffonts lists, a clean qpdf --check, ink where the stamp is and centred
// text centred on pages of every rotation; refusals that write nothing.
#include <gtest/gtest.h>

#include <algorithm>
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
        const orvtest::TCommandResult theStamp =
            Orvelle({"single", mInput, "-o", theOutput, "--text", theCase.mText, "--position", "top", "--justify",
                     "center", "--size", "24", "--every"});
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

TEST_F(UnicodeTest, ACharacterNoFontHasIsRefusedAndNothingIsWritten)
{
    // An Egyptian hieroglyph: no font of the test machine draws it.
    const std::string theOutput = mDir.File("out.pdf");
    const orvtest::TCommandResult theStamp =
        Orvelle({"single", mInput, "-o", theOutput, "--text", "Seite %g \xF0\x93\x80\x80", "--every"});
    EXPECT_EQ(theStamp.mExitCode, 1);
    EXPECT_NE(theStamp.mStderr.find("U+13000 (\xF0\x93\x80\x80)"), std::string::npos) << theStamp.mStderr;
    EXPECT_NE(theStamp.mStderr.find("page 1"), std::string::npos) << theStamp.mStderr;
    EXPECT_FALSE(fs::exists(theOutput));
    EXPECT_EQ(orvtest::ReadFileBytes(mInput), mInputBytes);
}

}  // namespace
