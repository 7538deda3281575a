// The preview renderer on pages made here: a black rectangle painted by the page
// itself must come out where a mark given the same rectangle is drawn, whatever
// the page's turn and crop box; pictures fit the size asked for; the marks take a
// colour the stamps do not use; the module writes every picture or says which not.
#include "apps/preview/tpreviewjob.h"
#include "apps/preview/tpreviewrender.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct TBox {
    double mLeft, mBottom, mRight, mTop;
};

// One page: media box 0 0 inWidth inHeight, the crop box, the turn, and a black
// rectangle painted by the page's content.
QByteArray OnePage(double inWidth, double inHeight, const TBox& inCrop, int inRotate, const TBox& inBlack)
{
    QPDF theQPDF;
    theQPDF.emptyPDF();
    char theDict[400];
    std::snprintf(theDict, sizeof theDict,
                  "<< /Type /Page /MediaBox [0 0 %g %g] /CropBox [%g %g %g %g] /Rotate %d /Resources << >> >>", inWidth,
                  inHeight, inCrop.mLeft, inCrop.mBottom, inCrop.mRight, inCrop.mTop, inRotate);
    QPDFObjectHandle thePage = QPDFObjectHandle::parse(theDict);
    char theContent[200];
    std::snprintf(theContent, sizeof theContent, "0 0 0 rg %g %g %g %g re f", inBlack.mLeft, inBlack.mBottom,
                  inBlack.mRight - inBlack.mLeft, inBlack.mTop - inBlack.mBottom);
    thePage.replaceKey("/Contents", theQPDF.newStream(theContent));
    theQPDF.addPage(theQPDF.makeIndirectObject(thePage), false);
    QPDFWriter theWriter(theQPDF);
    theWriter.setOutputMemory();
    theWriter.write();
    std::shared_ptr<Buffer> theBuffer = theWriter.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(theBuffer->getBuffer()), static_cast<qsizetype>(theBuffer->getSize()));
}

// The smallest rectangle holding every pixel the test says yes to; empty when none.
template <typename TTest>
QRect Extent(const QImage& inImage, TTest inTest)
{
    int theLeft = inImage.width(), theTop = inImage.height(), theRight = -1, theBottom = -1;
    for (int y = 0; y < inImage.height(); ++y)
        for (int x = 0; x < inImage.width(); ++x)
            if (inTest(QColor(inImage.pixel(x, y)))) {
                theLeft = std::min(theLeft, x);
                theRight = std::max(theRight, x);
                theTop = std::min(theTop, y);
                theBottom = std::max(theBottom, y);
            }
    return theRight < 0 ? QRect() : QRect(QPoint(theLeft, theTop), QPoint(theRight, theBottom));
}

bool IsDark(const QColor& inColor) { return inColor.red() < 80 && inColor.green() < 80 && inColor.blue() < 80; }

struct TPageCase {
    const char* mName;
    double mWidth, mHeight;
    TBox mCrop;
    int mRotate;
    TBox mBlack;
};

void PrintTo(const TPageCase& inCase, std::ostream* outStream) { *outStream << inCase.mName; }

class PreviewPageTest : public ::testing::TestWithParam<TPageCase> {};

TEST_P(PreviewPageTest, AMarkLandsWhereThePagePaintsTheSameRectangle)
{
    const TPageCase& theCase = GetParam();
    TPreviewRenderer theRenderer;
    ASSERT_TRUE(theRenderer.Load(OnePage(theCase.mWidth, theCase.mHeight, theCase.mCrop, theCase.mRotate, theCase.mBlack)));
    ASSERT_EQ(theRenderer.PageCount(), 1);
    const QImage thePlain = theRenderer.RenderPage(0, 1000);
    ASSERT_FALSE(thePlain.isNull());
    EXPECT_LE(std::max(thePlain.width(), thePlain.height()), 1000);
    EXPECT_GE(std::max(thePlain.width(), thePlain.height()), 998);

    TPreviewPageGeometry theGeometry;
    theGeometry.mCropLeft = theCase.mCrop.mLeft;
    theGeometry.mCropBottom = theCase.mCrop.mBottom;
    theGeometry.mCropRight = theCase.mCrop.mRight;
    theGeometry.mCropTop = theCase.mCrop.mTop;
    theGeometry.mRotate = theCase.mRotate;
    // The turned page's shape is the picture's shape.
    EXPECT_NEAR(theGeometry.ShownWidth() / theGeometry.ShownHeight(), double(thePlain.width()) / thePlain.height(), 0.01);

    QImage theMarked = thePlain;
    const QColor theColor = PreviewMarkColor({Qt::black});
    TPreviewRenderer::DrawMarks(theMarked, theGeometry,
                                {TPreviewMark::Rect(TPreviewMarkKind::kStampBox, theCase.mBlack.mLeft, theCase.mBlack.mBottom,
                                                    theCase.mBlack.mRight, theCase.mBlack.mTop)},
                                theColor);
    const QRect theBlack = Extent(thePlain, IsDark);
    const QRect theMark = Extent(theMarked, [&](const QColor& inPixel) { return inPixel.rgb() == theColor.rgb(); });
    ASSERT_FALSE(theBlack.isEmpty());
    ASSERT_FALSE(theMark.isEmpty());
    EXPECT_NEAR(theMark.left(), theBlack.left(), 2) << theCase.mName;
    EXPECT_NEAR(theMark.right(), theBlack.right(), 2) << theCase.mName;
    EXPECT_NEAR(theMark.top(), theBlack.top(), 2) << theCase.mName;
    EXPECT_NEAR(theMark.bottom(), theBlack.bottom(), 2) << theCase.mName;
}

// The black rectangle sits off centre towards the crop box's lower left, so that
// a turn the wrong way puts the mark in another corner.
const TPageCase kPageCases[] = {
    {"Letter", 612, 792, {0, 0, 612, 792}, 0, {72, 100, 300, 180}},
    {"Turned90", 612, 792, {0, 0, 612, 792}, 90, {72, 100, 300, 180}},
    {"Turned180", 612, 792, {0, 0, 612, 792}, 180, {72, 100, 300, 180}},
    {"Turned270", 612, 792, {0, 0, 612, 792}, 270, {72, 100, 300, 180}},
    {"TurnedMinus90", 612, 792, {0, 0, 612, 792}, -90, {72, 100, 300, 180}},
    {"CroppedOffOrigin", 612, 792, {50, 80, 560, 700}, 0, {120, 150, 260, 220}},
    {"CroppedTurned90", 612, 792, {50, 80, 560, 700}, 90, {120, 150, 260, 220}},
    {"CroppedTurned270", 612, 792, {50, 80, 560, 700}, 270, {120, 150, 260, 220}},
    {"LandscapeTurned180", 842, 595, {20, 30, 800, 580}, 180, {40, 50, 200, 120}},
};

INSTANTIATE_TEST_SUITE_P(Pages, PreviewPageTest, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<TPageCase>& inInfo) { return std::string(inInfo.param.mName); });

TEST(PreviewMarks, AMarkOffThePageShowsOnTheEdgeItLiesBeyond)
{
    TPreviewRenderer theRenderer;
    ASSERT_TRUE(theRenderer.Load(OnePage(612, 792, {0, 0, 612, 792}, 0, {10, 10, 20, 20})));
    QImage theImage = theRenderer.RenderPage(0, 1000);
    TPreviewPageGeometry theGeometry;
    const QColor theColor = PreviewMarkColor({});
    // Wholly above the page, over its left half.
    TPreviewRenderer::DrawMarks(theImage, theGeometry, {TPreviewMark::Rect(TPreviewMarkKind::kStampBox, 50, 800, 300, 830)}, theColor);
    const QRect theMark = Extent(theImage, [&](const QColor& inPixel) { return inPixel.rgb() == theColor.rgb(); });
    ASSERT_FALSE(theMark.isEmpty());
    EXPECT_LE(theMark.top(), 0);
    EXPECT_LE(theMark.bottom(), 4);
    EXPECT_LT(theMark.right(), theImage.width() / 2);
}

TEST(PreviewMarks, TheColourStaysClearOfTheStampsColours)
{
    struct TCase {
        std::vector<QColor> mStamps;
    };
    const TCase theCases[] = {
        {{}},
        {{QColor(255, 0, 255)}},
        {{QColor(250, 10, 240), QColor(0, 190, 255)}},
        {{Qt::black, Qt::red}},
        {{QColor(255, 0, 255), QColor(0, 190, 255), QColor(255, 120, 0)}},
    };
    for (const TCase& theCase : theCases) {
        const QColor theMark = PreviewMarkColor(theCase.mStamps);
        for (const QColor& theStamp : theCase.mStamps) {
            const int theDistance = std::abs(theMark.red() - theStamp.red()) + std::abs(theMark.green() - theStamp.green()) +
                                    std::abs(theMark.blue() - theStamp.blue());
            EXPECT_GT(theDistance, 150) << theMark.name().toStdString() << " next to " << theStamp.name().toStdString();
        }
    }
}

TEST(PreviewMarks, TheColourOfAStampSeenInItsBoxIsAvoided)
{
    // The page paints a magenta box, the colour the marks would take first.
    QPDF theQPDF;
    theQPDF.emptyPDF();
    QPDFObjectHandle thePage = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>");
    thePage.replaceKey("/Contents", theQPDF.newStream("1 0 1 rg 100 100 200 100 re f 0 0 0 rg 100 300 200 100 re f"));
    theQPDF.addPage(theQPDF.makeIndirectObject(thePage), false);
    QPDFWriter theWriter(theQPDF);
    theWriter.setOutputMemory();
    theWriter.write();
    std::shared_ptr<Buffer> theBuffer = theWriter.getBufferSharedPointer();
    TPreviewRenderer theRenderer;
    ASSERT_TRUE(theRenderer.Load(QByteArray(reinterpret_cast<const char*>(theBuffer->getBuffer()), static_cast<qsizetype>(theBuffer->getSize()))));
    const QImage theImage = theRenderer.RenderPage(0, 1000);
    const TPreviewPageGeometry theGeometry;
    const std::vector<QColor> theMagenta =
        ColorsInStamps(theImage, theGeometry, {TPreviewMark::Rect(TPreviewMarkKind::kStampBox, 90, 90, 310, 210)});
    ASSERT_FALSE(theMagenta.empty());
    EXPECT_GT(theMagenta.front().red(), 230);
    EXPECT_LT(theMagenta.front().green(), 30);
    EXPECT_GT(theMagenta.front().blue(), 230);
    EXPECT_NE(PreviewMarkColor(theMagenta).rgb(), QColor(255, 0, 255).rgb());
    // Only what lies in a stamp's box counts: the black box is outside it, and a
    // crop box mark counts for nothing.
    for (const QColor& theColor : theMagenta)
        EXPECT_GT(theColor.red() + theColor.blue(), 300) << theColor.name().toStdString();
    EXPECT_TRUE(ColorsInStamps(theImage, theGeometry, {TPreviewMark::Rect(TPreviewMarkKind::kCropBox, 0, 0, 612, 792)}).empty());
}

TEST(PreviewModule, WritesEveryPictureOrNamesTheOneItCouldNot)
{
    char theFolder[] = "/tmp/orvpreviewXXXXXX";
    ASSERT_NE(mkdtemp(theFolder), nullptr);
    const std::string theDir = theFolder;
    TPreviewJob theJob;
    const QByteArray theBytes = OnePage(612, 792, {0, 0, 612, 792}, 90, {72, 100, 300, 180});
    theJob.mPdfBytes.assign(theBytes.constData(), static_cast<size_t>(theBytes.size()));
    TPreviewJobPage thePage;
    thePage.mRotate = 90;
    thePage.mMarks.push_back({TPreviewMarkKind::kCropBox, {{0, 0}, {612, 0}, {612, 792}, {0, 792}}});
    thePage.mOutPath = theDir + "/one.png";
    theJob.mPages.push_back(thePage);
    std::string theWhy;
    ASSERT_EQ(OrvPreviewRunJob(&theJob, &theWhy), 0) << theWhy;
    QImage theImage(QString::fromStdString(thePage.mOutPath));
    ASSERT_FALSE(theImage.isNull());
    EXPECT_EQ(theImage.width(), 1000);  // turned: the page's height runs across
    EXPECT_LT(theImage.height(), theImage.width());

    // A page the document does not have, and a folder that is not there.
    theJob.mPages[0].mPageIndex = 3;
    EXPECT_EQ(OrvPreviewRunJob(&theJob, &theWhy), 1);
    EXPECT_NE(theWhy.find("page 4"), std::string::npos) << theWhy;
    theJob.mPages[0].mPageIndex = 0;
    theJob.mPages[0].mOutPath = theDir + "/missing/two.png";
    EXPECT_EQ(OrvPreviewRunJob(&theJob, &theWhy), 1);
    EXPECT_NE(theWhy.find(theDir + "/missing/two.png"), std::string::npos) << theWhy;
    // Bytes that are no PDF.
    theJob.mPdfBytes = "not a document";
    EXPECT_EQ(OrvPreviewRunJob(&theJob, &theWhy), 1);
    EXPECT_NE(theWhy.find("cannot draw"), std::string::npos) << theWhy;
    std::remove(thePage.mOutPath.c_str());
    rmdir(theFolder);
}

}  // namespace
