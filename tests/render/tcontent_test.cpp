// The bytes of text and image stamps: the worked examples, placement by rotation and
// position, justification, lines, escapes, colours, word wrap, number writing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "comonsrc/tdatablock.h"
#include "stamp/tstampitem.h"
#include "stamp/tstamprender.h"
#include "stamp/ttextcontent.h"
#include "tests/render/rendertesthelp.h"
#include "tests/support/testsupport.h"

namespace {

using namespace orvtest;
using namespace rendertest;

TEST(FormatNumberTest, FourDigitsCutNotRounded)
{
    struct TCase {
        double mValue;
        const char* mText;
    };
    const TCase kCases[] = {
        {281.0, "281.0000"},
        {0.5, "0.5000"},
        {-0.5, "-0.5000"},
        {2.0 / 3.0, "0.6666"},
        {-2.0 / 3.0, "-0.6666"},
        {-0.0, "0.0000"},
        {-1e-17, "-0.0000"},
        {0.99999, "0.9999"},
        {5000000000.25, "5000000000.2500"},
        {-12345678901234.5, "-12345678901234.5000"},
        {1e20, "100000000000000000000.0000"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0000"},
        {std::numeric_limits<double>::infinity(), "0.0000"},
    };
    for (const TCase& theCase : kCases)
        EXPECT_STREQ(TTextContent::FormatNumber(theCase.mValue), theCase.mText) << theCase.mValue;
}

// Gives each test a fresh one-page document with one font and an item that uses it, so settings
// made in one test do not reach the next.
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mView = NewTestDocument(1);
        mDoc = AVDocGetPDDoc(mView);
        mPage = PDDocAcquirePage(mDoc, 0);
        // The worked example's measures: 10 points per byte at size 10, cap height 700,
        // ascent 700, descent -350.
        PDPageAddCosResource(mPage, "Font", "NewFont:0", MakeTestFont(mDoc, "TestFont", 1000, 700, 700, -350));
        mItem.SetText(TString("Hello"));
        mItem.SetFont(TString("TestFont"));
        mItem.SetSize(10);
    }
    void TearDown() override
    {
        PDPageRelease(mPage);
        CloseTestDocument(mView);
    }

    // The operators the item draws on the page with the margins 12, 12, 8, 8.
    std::string Operators(const char* inText)
    {
        // Sets up the content step by step instead of going through BuildTextContent, so a test
        // gets the operators as a string without a stream. The worked example holds both ways to
        // the same bytes. The text drawn is inText, whatever text the item holds.
        TTextContent theContent(mDoc, mPage);
        theContent.SetFontSize(mItem.GetSize());
        theContent.SetGray(static_cast<float>(mItem.GetGray() / 100.0));
        theContent.SetUseGray(mItem.IsGrayColorSpace());
        theContent.SetRGB(mItem.GetRed(), mItem.GetGreen(), mItem.GetBlue());
        theContent.SetFontName(mItem.GetBaseFont().GetText());
        theContent.SetTextMode(mItem.GetTextMode());
        PlaceText(mItem, mPage, theContent, 12, 12, 8, 8);
        TString theOut;
        theContent.Build(theOut, inText, static_cast<int32_t>(std::strlen(inText)));
        return theOut.GetText();
    }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
    PDPage mPage = nullptr;
    TStampItem mItem;
};

// Hello is 5 x 10 = 50 points wide, so in the box from 8 to 604 it starts at 8 + (596 - 50) / 2 =
// 281. The baseline lies the cap height of 7 below the top edge: 780 - 7 = 773. The step down is
// 10 x (700 + 350) / 700 = 15, and 25 moves to the middle for the empty last line.
constexpr const char* kWorkedExample =
    " q 0 0 612 792 re W n BT /NewFont:0 10 Tf 0 Tr 0.0000 g 1.0000 0.0000 0.0000 1.0000 281.0000 773.0000 Tm"
    " 0 Tw 0 Tc (Hello) Tj 25.0000 -15.0000 Td () Tj ET Q";

TEST_F(ContentTest, WorkedExampleOfTheTextStamp)
{
    EXPECT_EQ(std::string(kWorkedExample).size(), 156u);
    EXPECT_EQ(Operators("Hello"), kWorkedExample);

    // The stream itself: the same bytes, Length 156, UndoLevel 1, and nothing else
    // added to the page's fonts.
    CosObj theStream = BuildTextContent(mItem, mDoc, mPage, 12, 12, 8, 8);
    ASSERT_EQ(CosObjGetType(theStream), CosStream);
    EXPECT_TRUE(CosObjIsIndirect(theStream));
    EXPECT_EQ(StreamDictInteger(theStream, "Length"), 156);
    EXPECT_EQ(StreamDictInteger(theStream, "UndoLevel"), 1);
    PDPageAddCosContents(mPage, theStream);
    TTempDir theDir;
    SaveDocument(mView, theDir.File("worked.pdf"));
    EXPECT_EQ(DecodedPageContents(theDir.File("worked.pdf"), 0), kWorkedExample);
}

TEST_F(ContentTest, JustificationAlongTheTopEdge)
{
    struct TCase {
        int mJustification;
        double mX;
    };
    // center, left, right of a 50-point line in a box from 8 to 604.
    const TCase kCases[] = {{0, 281.0}, {1, 8.0}, {2, 554.0}};
    for (const TCase& theCase : kCases) {
        mItem.SetJustification(theCase.mJustification);
        const std::vector<double> theMatrix = TextMatrixOf(Operators("Hello"));
        ASSERT_EQ(theMatrix.size(), 6u);
        EXPECT_DOUBLE_EQ(theMatrix[4], theCase.mX) << theCase.mJustification;
        EXPECT_DOUBLE_EQ(theMatrix[5], 773.0);
    }
}

TEST_F(ContentTest, RotationAndPositionPlaceTheFirstLine)
{
    const double kHalfPi = std::acos(0.0);
    // Boxes less the margins 12 (top), 12 (bottom), 8 (left), 8 (right) as displayed.
    struct TBox {
        double L, B, R, T;
    };
    // A 612 by 792 page turned by 90 shows its left edge at the top, so the top margin puts the
    // left side at 12 and the bottom margin the right side at 600; the side margins give 8 and
    // 784. Opposite margins are equal, so 180 and 270 repeat the boxes of 0 and 90.
    const TBox kBoxes[4] = {{8, 12, 604, 780}, {12, 8, 600, 784}, {8, 12, 604, 780}, {12, 8, 600, 784}};
    struct TCase {
        int mRotation;
        int mPosition;
        int mAnchor;
        double mOriginX, mOriginY;
        double mStartX, mStartY;  // left-justified start of "Hello", for top and bottom
    };
    // The first baseline is one cap height, 7 points, inside the top edge but exactly on the
    // bottom edge. Inside means down only at rotation 0: at 90 it is to the right, 12 + 7 = 19, at
    // 180 up, 12 + 7 = 19, and at 270 to the left, 600 - 7 = 593. Diagonal rows carry 0, 0 as
    // their start, which the loop replaces.
    const TCase kCases[] = {
        {0, 0, kAnchorTop, 8, 780, 8, 773},       {0, 1, kAnchorBottom, 8, 12, 8, 12},
        {0, 2, kAnchorDiagonal, 8, 780, 0, 0},    {0, 3, kAnchorDiagonal, 8, 12, 0, 0},
        {90, 0, kAnchorTop, 12, 8, 19, 8},        {90, 1, kAnchorBottom, 600, 8, 600, 8},
        {90, 2, kAnchorDiagonal, 12, 8, 0, 0},    {90, 3, kAnchorDiagonal, 600, 8, 0, 0},
        {180, 0, kAnchorTop, 604, 12, 604, 19},   {180, 1, kAnchorBottom, 604, 780, 604, 780},
        {180, 2, kAnchorDiagonal, 604, 12, 0, 0}, {180, 3, kAnchorDiagonal, 604, 780, 0, 0},
        {270, 0, kAnchorTop, 600, 784, 593, 784}, {270, 1, kAnchorBottom, 12, 784, 12, 784},
        {270, 2, kAnchorDiagonal, 600, 784, 0, 0}, {270, 3, kAnchorDiagonal, 12, 784, 0, 0},
    };
    mItem.SetJustification(1);
    for (const TCase& theCase : kCases) {
        SCOPED_TRACE("rotation " + std::to_string(theCase.mRotation) + " position " +
                     std::to_string(theCase.mPosition));
        SetPageRotation(mPage, theCase.mRotation);
        mItem.SetPosition(theCase.mPosition);
        const int theQuarter = theCase.mRotation / 90;
        const TBox& theBox = kBoxes[theQuarter];
        const double theBase = kHalfPi * theQuarter;
        const double theW = theBox.R - theBox.L, theH = theBox.T - theBox.B;
        // The diagonal's slope is height over width as displayed; a quarter turn swaps the two.
        // Upright that is atan(768 / 596), about 52 degrees, sideways atan(588 / 776), about 37.
        // Position 2 runs down from the top corner, 3 up from the bottom one.
        const double theDiagonal = std::atan(theQuarter % 2 == 0 ? theH / theW : theW / theH);
        double theAngle = theBase;
        if (theCase.mPosition == 2)
            theAngle = theBase - theDiagonal;
        else if (theCase.mPosition == 3)
            theAngle = theBase + theDiagonal;

        TTextContent theContent(mDoc, mPage);
        PlaceText(mItem, mPage, theContent, 12, 12, 8, 8);
        EXPECT_EQ(theContent.GetAnchor(), theCase.mAnchor);
        EXPECT_EQ(theContent.GetJustification(), kJustifyLeft);
        EXPECT_NEAR(theContent.GetAngle(), theAngle, 1e-12);
        EXPECT_FLOAT_EQ(theContent.GetOriginX(), static_cast<float>(theCase.mOriginX));
        EXPECT_FLOAT_EQ(theContent.GetOriginY(), static_cast<float>(theCase.mOriginY));
        const ASFixedRect& theTextBox = theContent.GetTextBox();
        // ASFixed keeps 16 bits for the fraction, so an edge of 8 is stored as 8 x 65536 = 524288.
        EXPECT_EQ(theTextBox.left, static_cast<ASFixed>(theBox.L * 65536));
        EXPECT_EQ(theTextBox.bottom, static_cast<ASFixed>(theBox.B * 65536));
        EXPECT_EQ(theTextBox.right, static_cast<ASFixed>(theBox.R * 65536));
        EXPECT_EQ(theTextBox.top, static_cast<ASFixed>(theBox.T * 65536));

        const std::vector<double> theMatrix = TextMatrixOf(Operators("Hello"));
        ASSERT_EQ(theMatrix.size(), 6u);
        // The operators carry numbers cut to four digits, so the matrix can only be expected to
        // match to 1e-4.
        EXPECT_NEAR(theMatrix[0], std::cos(theAngle), 1e-4);
        EXPECT_NEAR(theMatrix[1], std::sin(theAngle), 1e-4);
        EXPECT_NEAR(theMatrix[2], -std::sin(theAngle), 1e-4);
        EXPECT_NEAR(theMatrix[3], std::cos(theAngle), 1e-4);
        double theStartX = theCase.mStartX, theStartY = theCase.mStartY;
        if (theCase.mAnchor == kAnchorDiagonal) {
            // Half the cap height below the corner, across the line: outside the
            // box, so a left-justified line starts right there.
            theStartX = theCase.mOriginX + std::sin(theAngle) * 3.5;
            theStartY = theCase.mOriginY - std::cos(theAngle) * 3.5;
        }
        EXPECT_NEAR(theMatrix[4], theStartX, 1e-3);
        EXPECT_NEAR(theMatrix[5], theStartY, 1e-3);
    }
}

TEST_F(ContentTest, DiagonalCentredTextIsCentredOnThePage)
{
    mItem.SetPosition(2);
    mItem.SetJustification(0);
    const std::vector<double> theMatrix = TextMatrixOf(Operators("Hello"));
    ASSERT_EQ(theMatrix.size(), 6u);
    // The line's middle (25 points along it) lies on the box's diagonal, near its centre.
    const double theMidX = theMatrix[4] + 25 * theMatrix[0];
    // The first two matrix numbers are the direction of the line, so 25 times them reaches the
    // middle of its 50 points.
    const double theMidY = theMatrix[5] + 25 * theMatrix[1];
    // 306, 396 is the middle of the box and of the page. A baseline half a cap height, 3.5 points,
    // off the diagonal is about 2.8 away in x and 2.1 in y, which a tolerance of 3 lets pass.
    EXPECT_NEAR(theMidX, 306, 3.0);
    EXPECT_NEAR(theMidY, 396, 3.0);
}

TEST_F(ContentTest, LinesEscapesAndBreaks)
{
    struct TCase {
        int mJustification;
        const char* mText;
        const char* mTail;  // what follows " (" after Tc
    };
    // Each Td is relative to the start of the line before, so a right-justified Hello (50 points)
    // followed by Hi (20) moves 30, then 20 to the empty last line. Real line ends in a row make
    // one break and the blanks or tabs behind them are dropped, while blanks at the very start
    // stay. Two backslash-n in a row do keep an empty line, hence the steps 50 and -20. An empty
    // text has no Td at all.
    const TCase kCases[] = {
        // Two centred lines: half the difference of their widths, then half the last one.
        {0, "Hello\r\n\r\n  Hi", "Hello) Tj 15.0000 -15.0000 Td (Hi) Tj 10.0000 -15.0000 Td () Tj ET Q"},
        {2, "Hello\nHi", "Hello) Tj 30.0000 -15.0000 Td (Hi) Tj 20.0000 -15.0000 Td () Tj ET Q"},
        {1, "  lead\n\n\ttrail", "  lead) Tj 0.0000 -15.0000 Td (trail) Tj 0.0000 -15.0000 Td () Tj ET Q"},
        {1, "a(b)c\\d", "a\\(b\\)c\\\\d) Tj 0.0000 -15.0000 Td () Tj ET Q"},
        {1, "ab\\ncd", "ab) Tj 0.0000 -15.0000 Td (cd) Tj 0.0000 -15.0000 Td () Tj ET Q"},
        // A backslash-n break measures its first line alone, as a real line end does.
        {0, "Hello\\nHi", "Hello) Tj 15.0000 -15.0000 Td (Hi) Tj 10.0000 -15.0000 Td () Tj ET Q"},
        {2, "Hello\\n\\nHi", "Hello) Tj 50.0000 -15.0000 Td () Tj -20.0000 -15.0000 Td (Hi) Tj 20.0000 -15.0000 Td () Tj ET Q"},
        {1, "", ") Tj ET Q"},
    };
    for (const TCase& theCase : kCases) {
        mItem.SetJustification(theCase.mJustification);
        const std::string theOperators = Operators(theCase.mText);
        const size_t theStart = theOperators.find("0 Tw 0 Tc (");
        ASSERT_NE(theStart, std::string::npos) << theCase.mText;
        EXPECT_EQ(theOperators.substr(theStart + 11), theCase.mTail) << theCase.mText;
    }
}

TEST_F(ContentTest, EscapedLineBreakPlacesTheFirstLineAsARealOne)
{
    // Stamp files write a text's line breaks as backslash-n: the stamp must sit where
    // the text with real line breaks sits.
    for (int theJustification : {0, 2}) {
        // Left-justified text starts at the edge whatever its width, so only these two can show a
        // wrong measure. Taken as one line of 9 bytes, the centred text would start at 8 + (596 -
        // 90) / 2 = 261 rather than 281.
        mItem.SetJustification(theJustification);
        EXPECT_EQ(TextMatrixOf(Operators("Hello\\nHi")), TextMatrixOf(Operators("Hello\nHi"))) << theJustification;
    }
}

TEST_F(ContentTest, ColourAndTextMode)
{
    struct TCase {
        const char* mColorSpace;
        int mTextMode;
        int mGray;
        int mRed, mGreen, mBlue;
        const char* mColour;
    };
    // Text mode 1 draws outlines and needs the stroking operators G and RG; the other modes here
    // use g and rg. 128 / 255 is 0.50196, cut to 0.5019. DeviceCMYK is written as RGB too.
    const TCase kCases[] = {
        {"DeviceGray", 0, 50, 0, 0, 0, " 0 Tr 0.5000 g "},
        {"DeviceGray", 1, 100, 0, 0, 0, " 1 Tr 1.0000 G "},
        {"DeviceGray", 3, 0, 0, 0, 0, " 3 Tr 0.0000 g "},
        {"DeviceRGB", 0, 0, 255, 0, 0, " 0 Tr 1.0000 0.0000 0.0000 rg "},
        {"DeviceRGB", 1, 0, 0, 128, 255, " 1 Tr 0.0000 0.5019 1.0000 RG "},
        {"DeviceCMYK", 0, 0, 0, 255, 0, " 0 Tr 0.0000 1.0000 0.0000 rg "},
    };
    for (const TCase& theCase : kCases) {
        mItem.SetColorSpace(TString(theCase.mColorSpace));
        mItem.SetTextMode(theCase.mTextMode);
        mItem.SetGray(theCase.mGray);
        mItem.SetRGB(static_cast<int16_t>(theCase.mRed), static_cast<int16_t>(theCase.mGreen),
                     static_cast<int16_t>(theCase.mBlue));
        const std::string theOperators = Operators("Hello");
        EXPECT_NE(theOperators.find(std::string(" Tf") + theCase.mColour), std::string::npos)
            << theCase.mColorSpace << " " << theCase.mTextMode << ": " << theOperators;
    }
}

TEST_F(ContentTest, WordWrapBreaksAtTheLastBlankThatFits)
{
    mItem.SetJustification(1);
    mItem.SetWrap(1);
    // Words of 9 bytes and a blank, 10 points a byte: the box of 596 points takes six words.
    std::string theText;
    for (int i = 0; i < 8; ++i)
        theText += std::string(9, static_cast<char>('a' + i)) + " ";
    // 596 points hold 59 bytes: six words and the five blanks between them. The blank at the break
    // is left out of both lines, so the second one starts with the seventh word.
    const std::string theOperators = Operators(theText.c_str());
    const std::string theFirst = theText.substr(0, 59);
    EXPECT_NE(theOperators.find("(" + theFirst + ") Tj 0.0000 -15.0000 Td (gggggggg"), std::string::npos)
        << theOperators;

    // A single word wider than the box is drawn whole.
    const std::string theWord(70, 'w');
    EXPECT_NE(Operators(theWord.c_str()).find("(" + theWord + ") Tj"), std::string::npos);

    // Without wrap the long line stays one line.
    mItem.SetWrap(0);
    EXPECT_NE(Operators(theText.c_str()).find("(" + theText + ") Tj"), std::string::npos);
}

TEST_F(ContentTest, ZeroCapHeightUsesTheEmForTheLeading)
{
    // The usual step divides by the cap height, as in 10 x 1050 / 700 = 15; a cap height of 0
    // rules that out, and the em of 1000 takes its place.
    PDPageAddCosResource(mPage, "Font", "Z", MakeTestFont(mDoc, "ZeroCap", 1000, 0, 800, -200));
    mItem.SetFont(TString("ZeroCap"));
    mItem.SetJustification(1);
    const std::string theOperators = Operators("a\nb");
    // size 10 x (800 + 200) / 1000; no cap height, so the baseline stays at the top edge.
    EXPECT_NE(theOperators.find("/Z 10 Tf"), std::string::npos);
    EXPECT_NE(theOperators.find("8.0000 780.0000 Tm"), std::string::npos) << theOperators;
    EXPECT_NE(theOperators.find("(a) Tj 0.0000 -10.0000 Td (b)"), std::string::npos) << theOperators;
}

TEST_F(ContentTest, ResourceNamesAreWrittenAsValidNames)
{
    // A document may name a font resource with bytes that end a name in the operators.
    PDPageAddCosResource(mPage, "Font", "My Font(1)", MakeTestFont(mDoc, "Spaced", 1000, 700, 700, -350));
    mItem.SetFont(TString("Spaced"));
    // A byte that would end the name becomes # and its two hex digits: a blank is 20, the
    // parentheses 28 and 29.
    EXPECT_NE(Operators("Hello").find(" BT /My#20Font#281#29 10 Tf 0 Tr"), std::string::npos);
}

TEST_F(ContentTest, TheClipIsTheWholeCropBox)
{
    CosObj thePageDict = PDPageGetCosObj(mPage);
    CosDoc theCosDoc = PDDocGetCosDoc(mDoc);
    CosObj theCrop = CosNewArray(theCosDoc, false, 4);
    // Left, bottom, right, top. The clip is written as corner, width and height, so 500 - 10 = 490
    // and 700 - 20 = 680; the margins of 12 and 8 do not narrow it.
    const ASInt32 kEdges[4] = {10, 20, 500, 700};
    for (int i = 0; i < 4; ++i)
        CosArrayInsert(theCrop, i, CosNewInteger(theCosDoc, false, kEdges[i]));
    CosDictPut(thePageDict, ASAtomFromString("CropBox"), theCrop);
    EXPECT_EQ(Operators("Hello").substr(0, 23), " q 10 20 490 680 re W n");
}

// Gives each test a one-page document and a black image of 100 by 50 samples. No page is held open
// here: a test that calls the builder itself acquires a page and releases it.
class ImageContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mView = NewTestDocument(1);
        mDoc = AVDocGetPDDoc(mView);
        mItem.SetType(kStampTypeImage);
        mItem.SetWidth(100);
        mItem.SetHeight(50);
        mItem.SetBitsPerComponent(8);
        mItem.SetScale(1);
        mItem.SetColorSpace(TString("DeviceGray"));
        mItem.SetFilter(TString("ASCIIHexDecode"));
        // A black image: 5000 samples of 00.
        auto theData = std::make_shared<TDataBlock>(10001);
        const std::string theHex = std::string(10000, '0') + ">";
        theData->Append(theHex.data(), static_cast<int32_t>(theHex.size()));
        mItem.SetImageData(theData);
    }
    void TearDown() override { CloseTestDocument(mView); }

    std::string StampAndRead(const std::string& inPath)
    {
        EXPECT_TRUE(StampPage(mItem, mDoc, 0));
        SaveDocument(mView, inPath);
        return DecodedPageContents(inPath, 0);
    }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
    TStampItem mItem;
};

TEST_F(ImageContentTest, WorkedExampleOfTheImageStamp)
{
    TTempDir theDir;
    const std::string thePath = theDir.File("image.pdf");
    const std::string theContent = StampAndRead(thePath);
    // The image is centred in the box: 306 - 100 / 2 = 256 and 396 - 50 / 2 = 371.
    const std::string thePrefix =
        " q 100 0 0 50 256 371 cm BI/Width 100 /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter "
        "/ASCIIHexDecode ID ";
    ASSERT_GT(theContent.size(), thePrefix.size());
    EXPECT_EQ(theContent.substr(0, thePrefix.size()), thePrefix);
    EXPECT_EQ(theContent.substr(thePrefix.size()), std::string(10000, '0') + ">EI Q");

    // Drawn where the operators say: the middle of the page is black, a corner is not.
    const TGrayImage theImage = RenderPage(thePath, 0, 72);
    // At 72 dpi a pixel is one point. Rows count from the top, so a page height of 375 is row 792
    // - 375 = 417. The image spans x 256 to 356, which puts 260 inside and 250 outside.
    ASSERT_EQ(theImage.mWidth, 612);
    EXPECT_LT(theImage.At(306, 396), 40);
    EXPECT_LT(theImage.At(260, 792 - 375), 40);
    EXPECT_GT(theImage.At(250, 792 - 375), 200);
    EXPECT_GT(theImage.At(20, 20), 200);
}

TEST_F(ImageContentTest, ScaleKeepsTheImageCentredAndMarkersClose)
{
    // With the 2 by 2 samples set below, the image is 4 points each way and its corner moves to
    // 306 - 2 = 304 and 396 - 2 = 394.
    mItem.SetScale(2);
    // Data without its end marker gets one, so "EI" is not read as data.
    auto theData = std::make_shared<TDataBlock>(100);
    theData->Append("00ff00ff", 8);
    mItem.SetImageData(theData);
    mItem.SetWidth(2);
    mItem.SetHeight(2);
    TTempDir theDir;
    const std::string theContent = StampAndRead(theDir.File("scaled.pdf"));
    EXPECT_EQ(theContent.substr(0, 26), " q 4 0 0 4 304 394 cm BI/W");
    EXPECT_EQ(theContent.substr(theContent.size() - 13), "00ff00ff>EI Q");

    mItem.SetFilter(TString("ASCII85Decode"));
    auto the85 = std::make_shared<TDataBlock>(100);
    // These data already end in their marker ~>, so the expected length has no second one. The
    // stream is only built and measured, never added to the page.
    the85->Append("zz~>", 4);
    mItem.SetImageData(the85);
    PDPage thePage = PDDocAcquirePage(mDoc, 0);
    CosObj theStream = BuildImageContent(mItem, mDoc, thePage, 12, 12, 8, 8);
    PDPageRelease(thePage);
    EXPECT_EQ(StreamDictInteger(theStream, "UndoLevel"), 1);
    EXPECT_EQ(StreamDictInteger(theStream, "Length"),
              static_cast<ASInt32>(std::string(" q 4 0 0 4 304 394 cm BI/Width 2 /Height 2 /BitsPerComponent 8 "
                                               "/ColorSpace /DeviceGray /Filter /ASCII85Decode ID zz~>EI Q")
                                       .size()));
}

TEST_F(ImageContentTest, ImageLargerThanTheBoxIsDrawnPastItsEdges)
{
    // Larger than the box of 596 by 768 in both directions. The image is neither shrunk nor pushed
    // to an edge, so its corner gets negative coordinates.
    mItem.SetWidth(1000);
    mItem.SetHeight(1000);
    PDPage thePage = PDDocAcquirePage(mDoc, 0);
    CosObj theStream = BuildImageContent(mItem, mDoc, thePage, 12, 12, 8, 8);
    PDPageRelease(thePage);
    ASSERT_EQ(CosObjGetType(theStream), CosStream);
    PDPage theAgain = PDDocAcquirePage(mDoc, 0);
    PDPageAddCosContents(theAgain, theStream);
    PDPageRelease(theAgain);
    TTempDir theDir;
    SaveDocument(mView, theDir.File("large.pdf"));
    const std::string theContent = DecodedPageContents(theDir.File("large.pdf"), 0);
    // x = 8 + 298 - 500, y = 12 + 384 - 500.
    EXPECT_EQ(theContent.substr(0, 30), " q 1000 0 0 1000 -194 -104 cm ");
}

TEST_F(ImageContentTest, NoDataOrNoFilterDrawsNothing)
{
    PDPage thePage = PDDocAcquirePage(mDoc, 0);
    // The image data are still in place, so the filter alone decides here. The null object is what
    // StampPage takes as no content, leaving the page as it is.
    mItem.SetFilter(TString(""));
    EXPECT_EQ(CosObjGetType(BuildImageContent(mItem, mDoc, thePage, 12, 12, 8, 8)), CosNull);
    mItem.SetFilter(TString("ASCIIHexDecode"));
    mItem.SetImageData(nullptr);
    EXPECT_EQ(CosObjGetType(BuildImageContent(mItem, mDoc, thePage, 12, 12, 8, 8)), CosNull);
    PDPageRelease(thePage);
}

}  // namespace
