/*
 * Draws a PDF page into an image through Poppler and paints outlined marks over it with QPainter.
 * Marks come in default user space, with the origin at the bottom left, and ToPixels carries each
 * point through crop box, turn and scale to the picture's pixels. Load must succeed before
 * RenderPage gives a picture. That picture is sampled for the stamps' colours, a contrasting
 * colour is picked from them, and DrawMarks paints last, since it changes the picture in place.
 * The geometry has to describe the same page as the picture, or the marks land elsewhere.
 */
#include "apps/preview/tpreviewrender.h"

#include <poppler-qt6.h>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// A turn as one of the four the page can be shown at.
int QuarterTurn(int inRotate)
{
    // C++ keeps the sign in a remainder, so 360 is added before the second one: -90 becomes 270,
    // and 450 becomes 90.
    const int theDegrees = ((inRotate % 360) + 360) % 360;
    // Rounds to the nearest quarter: 100 gives 145 / 90 = 1, so 90. 350 gives 395 / 90 = 4, which
    // the remainder by 4 brings back to 0.
    return ((theDegrees + 45) / 90) % 4 * 90;
}

double ColorDistance(const QColor& inA, const QColor& inB)
{
    const double theRed = inA.redF() - inB.redF();
    const double theGreen = inA.greenF() - inB.greenF();
    const double theBlue = inA.blueF() - inB.blueF();
    return std::sqrt(theRed * theRed + theGreen * theGreen + theBlue * theBlue);
}

// Sets line style and width for each kind. The hatching of hidden text is a brush, which DrawMarks
// sets; the crop box's inset there fits the width of 2 given here.
QPen MarkPen(TPreviewMarkKind inKind, const QColor& inColor)
{
    QPen thePen(inColor);
    thePen.setWidthF(2.0);
    thePen.setJoinStyle(Qt::MiterJoin);
    switch (inKind) {
    case TPreviewMarkKind::kCropBox:
        thePen.setStyle(Qt::DashLine);
        break;
    case TPreviewMarkKind::kTrimBox:
        thePen.setStyle(Qt::DotLine);
        break;
    case TPreviewMarkKind::kHiddenText:
        thePen.setWidthF(1.0);
        break;
    case TPreviewMarkKind::kProblem:
        thePen.setWidthF(4.0);
        break;
    case TPreviewMarkKind::kStampBox:
        break;
    }
    return thePen;
}

}  // namespace

TPreviewMark TPreviewMark::Rect(TPreviewMarkKind inKind, double inLeft, double inBottom, double inRight, double inTop)
{
    TPreviewMark theMark;
    theMark.mKind = inKind;
    // The corners go round the box in order; swapping two neighbours would make the drawn outline
    // cross itself.
    theMark.mOutline = {QPointF(inLeft, inBottom), QPointF(inRight, inBottom), QPointF(inRight, inTop), QPointF(inLeft, inTop)};
    return theMark;
}

double TPreviewPageGeometry::ShownWidth() const
{
    const double theWidth = std::abs(mCropRight - mCropLeft);
    const double theHeight = std::abs(mCropTop - mCropBottom);
    // A quarter turn swaps the sides: a 612 x 792 page turned by 90 is shown 792 wide.
    return QuarterTurn(mRotate) % 180 == 0 ? theWidth : theHeight;
}

double TPreviewPageGeometry::ShownHeight() const
{
    const double theWidth = std::abs(mCropRight - mCropLeft);
    const double theHeight = std::abs(mCropTop - mCropBottom);
    return QuarterTurn(mRotate) % 180 == 0 ? theHeight : theWidth;
}

QPointF TPreviewPageGeometry::ToPixels(QPointF inPoint, int inWidth, int inHeight) const
{
    // The box may be given with its corners swapped, so the smaller coordinate is taken as left
    // and bottom.
    const double theLeft = std::min(mCropLeft, mCropRight);
    const double theBottom = std::min(mCropBottom, mCropTop);
    const double theWidth = std::abs(mCropRight - mCropLeft);
    const double theHeight = std::abs(mCropTop - mCropBottom);
    const double theU = inPoint.x() - theLeft;
    const double theV = inPoint.y() - theBottom;
    // The page turned clockwise, then looked at from the top left.
    QPointF theShown;
    // User space counts upwards and pixels downwards, so the unturned case flips the height.
    // Turned by 90, the page's bottom left corner comes to the top left, so the point (0, 0) stays
    // (0, 0) with its axes swapped.
    switch (QuarterTurn(mRotate)) {
    case 90: theShown = QPointF(theV, theU); break;
    case 180: theShown = QPointF(theWidth - theU, theV); break;
    case 270: theShown = QPointF(theHeight - theV, theWidth - theU); break;
    default: theShown = QPointF(theU, theHeight - theV); break;
    }
    // An empty crop box would divide by zero; 1 stands in for a side of no length. Normally this
    // is a plain scale: on a 612 x 792 page drawn 1000 high, a point 396 below the top lands at
    // 500.
    const double theShownWidth = ShownWidth() > 0 ? ShownWidth() : 1;
    const double theShownHeight = ShownHeight() > 0 ? ShownHeight() : 1;
    return QPointF(theShown.x() * inWidth / theShownWidth, theShown.y() * inHeight / theShownHeight);
}

// Takes the candidate whose nearest stamp colour is farthest away. With one stamp of pure magenta
// the distances are 0, about 1.25, 1.11 and 1.56, so green wins. Without stamp colours all
// candidates tie and the first, magenta, stays.
QColor PreviewMarkColor(const std::vector<QColor>& inStampColors)
{
    static const QColor kCandidates[] = {QColor(255, 0, 255), QColor(0, 190, 255), QColor(255, 120, 0), QColor(0, 170, 0)};
    QColor theBest = kCandidates[0];
    double theBestDistance = -1;
    for (const QColor& theCandidate : kCandidates) {
        double theNearest = std::numeric_limits<double>::max();
        for (const QColor& theStamp : inStampColors)
            theNearest = std::min(theNearest, ColorDistance(theCandidate, theStamp));
        // The small margin lets the earlier candidate win a tie, whatever the rounding.
        if (theNearest > theBestDistance + 1e-9) {
            theBestDistance = theNearest;
            theBest = theCandidate;
        }
    }
    return theBest;
}

std::vector<QColor> ColorsInStamps(const QImage& inImage, const TPreviewPageGeometry& inGeometry,
                                   const std::vector<TPreviewMark>& inMarks)
{
    // Colours counted in steps of 16 per component, so that the edges a renderer
    // smooths count with the colour they belong to.
    std::map<QRgb, long> theCounts;
    const QRect thePicture = inImage.rect();
    for (const TPreviewMark& theMark : inMarks) {
        if (theMark.mKind != TPreviewMarkKind::kStampBox || theMark.mOutline.size() < 2)
            continue;
        QPolygonF thePolygon;
        for (const QPointF& thePoint : theMark.mOutline)
            thePolygon << inGeometry.ToPixels(thePoint, inImage.width(), inImage.height());
        // Cutting the area to the picture keeps the pixel reads in range; a box wholly outside
        // leaves nothing to loop over. For a turned stamp this is the upright rectangle around it,
        // so some of the page beside it is counted too.
        const QRect theArea = thePolygon.boundingRect().toAlignedRect().intersected(thePicture);
        // Steps of 2 both ways read about a quarter of the pixels.
        for (int y = theArea.top(); y <= theArea.bottom(); y += 2)
            for (int x = theArea.left(); x <= theArea.right(); x += 2) {
                const QRgb thePixel = inImage.pixel(x, y);
                // All three components must be high for a pixel to be passed over as paper; a
                // light yellow with blue at 200 is counted.
                if (qRed(thePixel) > 235 && qGreen(thePixel) > 235 && qBlue(thePixel) > 235)
                    continue;
                // Dropping the low four bits groups close shades: 0x37 and 0x3C both count as
                // 0x30.
                ++theCounts[qRgb(qRed(thePixel) & 0xF0, qGreen(thePixel) & 0xF0, qBlue(thePixel) & 0xF0)];
            }
    }
    std::vector<std::pair<long, QRgb>> theRanked;
    for (const auto& [theColor, theCount] : theCounts)
        theRanked.emplace_back(theCount, theColor);
    std::sort(theRanked.begin(), theRanked.end(), [](const auto& inA, const auto& inB) { return inA.first > inB.first; });
    std::vector<QColor> theColors;
    // Keeps the four most used at most, so rare shades do not sway the choice. Setting bit 0x08
    // moves each component to the middle of its step: 0x30 becomes 0x38.
    for (size_t i = 0; i < theRanked.size() && i < 4; ++i)
        theColors.emplace_back(theRanked[i].second | 0x080808);
    return theColors;
}

TPreviewRenderer::TPreviewRenderer()
{
    // What the renderer says about odd documents is no news here: the picture shows
    // the page as well as it can be drawn.
    static const bool theQuiet = [] {
        // Sets the handler for the whole process; the static above makes it run once, however many
        // renderers are made.
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    (void)theQuiet;
}

// Defined here because the header only declares Poppler::Document, and unique_ptr needs the full
// type to delete it.
TPreviewRenderer::~TPreviewRenderer() = default;

// Replaces a document loaded earlier. After a failure there is none: PageCount gives 0 and
// RenderPage a null picture. A document that needs a password counts as a failure.
bool TPreviewRenderer::Load(const QByteArray& inBytes, QString* outWhy)
{
    mDocument = Poppler::Document::loadFromData(inBytes);
    if (!mDocument || mDocument->isLocked()) {
        // The reason is chosen before the reset below, since it depends on whether a document was
        // made at all.
        if (outWhy)
            *outWhy = mDocument ? QStringLiteral("the document is locked") : QStringLiteral("the renderer cannot read the document");
        mDocument.reset();
        return false;
    }
    mDocument->setRenderHint(Poppler::Document::Antialiasing, true);
    mDocument->setRenderHint(Poppler::Document::TextAntialiasing, true);
    return true;
}

int TPreviewRenderer::PageCount() const { return mDocument ? mDocument->numPages() : 0; }

// Answers a null picture for a failure of any kind, so callers must test isNull.
QImage TPreviewRenderer::RenderPage(int inPageIndex, int inFitPixels) const
{
    if (!mDocument || inPageIndex < 0 || inPageIndex >= mDocument->numPages() || inFitPixels <= 0)
        return QImage();
    std::unique_ptr<Poppler::Page> thePage = mDocument->page(inPageIndex);
    if (!thePage)
        return QImage();
    const QSizeF theSize = thePage->pageSizeF();
    const double theLonger = std::max(theSize.width(), theSize.height());
    if (theLonger <= 0)
        return QImage();
    // The renderer rounds the picture's size up: a hair less than the exact
    // resolution keeps the longer side within the size asked for.
    const double theDpi = 72.0 * inFitPixels / theLonger * (1.0 - 1e-6);
    QImage theImage = thePage->renderToImage(theDpi, theDpi);
    if (theImage.isNull())
        return theImage;
    // One fixed format without transparency, which both the pixel sampling and the painter can
    // work on.
    return theImage.convertToFormat(QImage::Format_RGB32);
}

// Marks are painted in the order given, so later ones lie on top. An outline with fewer than two
// points is skipped.
void TPreviewRenderer::DrawMarks(QImage& ioImage, const TPreviewPageGeometry& inGeometry, const std::vector<TPreviewMark>& inMarks,
                                 const QColor& inColor)
{
    if (ioImage.isNull())
        return;
    QPainter thePainter(&ioImage);
    thePainter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF thePicture(0, 0, ioImage.width(), ioImage.height());
    for (const TPreviewMark& theMark : inMarks) {
        if (theMark.mOutline.size() < 2)
            continue;
        QPolygonF thePolygon;
        for (const QPointF& thePoint : theMark.mOutline)
            thePolygon << inGeometry.ToPixels(thePoint, ioImage.width(), ioImage.height());
        QPen thePen = MarkPen(theMark.mKind, inColor);
        const QRectF theBounds = thePolygon.boundingRect();
        if (theMark.mKind == TPreviewMarkKind::kCropBox) {
            // The picture is the crop box: its line runs just inside the edge.
            thePainter.setPen(thePen);
            thePainter.setBrush(Qt::NoBrush);
            // The outline's own points are not used here. In a picture 100 wide the line runs from
            // 1 to 98, which keeps the 2 pixel pen within the picture.
            thePainter.drawRect(thePicture.adjusted(1, 1, -2, -2));
            continue;
        }
        if (!theBounds.intersects(thePicture.adjusted(-1, -1, 1, 1))) {
            // Wholly off the visible page: a thick bar on the edge it lies beyond.
            const QPointF theFrom(std::clamp(theBounds.left(), 0.0, thePicture.width() - 1),
                                  std::clamp(theBounds.top(), 0.0, thePicture.height() - 1));
            const QPointF theTo(std::clamp(theBounds.right(), 0.0, thePicture.width() - 1),
                                std::clamp(theBounds.bottom(), 0.0, thePicture.height() - 1));
            thePen.setWidthF(6.0);
            thePen.setStyle(Qt::SolidLine);
            thePainter.setPen(thePen);
            thePainter.drawLine(theFrom, theTo);
            continue;
        }
        thePainter.setPen(thePen);
        // The painter keeps its brush from one mark to the next, so it is set in both cases;
        // otherwise a box after hidden text would be hatched too.
        if (theMark.mKind == TPreviewMarkKind::kHiddenText)
            thePainter.setBrush(QBrush(inColor, Qt::BDiagPattern));
        else
            thePainter.setBrush(Qt::NoBrush);
        thePainter.drawPolygon(thePolygon);
    }
}
