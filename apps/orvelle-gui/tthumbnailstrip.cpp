/*
 * Draws a column of equal cells, each holding a small page picture and its number, and lets a
 * click choose a page. Positions follow from the cell height and the scroll value alone, so
 * CellRect, painting and mouse hits must use the same CellHeight. SetDocument replaces document
 * and sizes together and drops the pictures; paintEvent then has Picture render what it needs and
 * erases what is far from the viewport. SetCurrentPage moves the mark without a signal, while a
 * left click on a cell moves it and emits PageClicked.
 */
#include "apps/orvelle-gui/tthumbnailstrip.h"

#include <poppler-qt6.h>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kBox = 96;     // a page is drawn to fit a square of this many pixels
constexpr int kMargin = 8;   // around the picture inside its cell
constexpr int kKeepAround = 4;  // pictures kept beyond the visible cells, either side
}  // namespace

TThumbnailStrip::TThumbnailStrip(QWidget* inParent) : QAbstractScrollArea(inParent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A click does not take the keyboard focus from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(true);
    QPalette thePalette = viewport()->palette();
    thePalette.setColor(QPalette::Window, QColor(0x70, 0x70, 0x70));
    viewport()->setPalette(thePalette);
}

TThumbnailStrip::~TThumbnailStrip() = default;

QSize TThumbnailStrip::sizeHint() const
{
    // Wide enough for the box, its margins, the frame and a vertical scroll bar, so the bar does
    // not cut into the pictures.
    return QSize(kBox + 2 * kMargin + 2 * frameWidth() + verticalScrollBar()->sizeHint().width(), 400);
}

void TThumbnailStrip::SetDocument(std::shared_ptr<Poppler::Document> inDocument, const std::vector<QSizeF>& inSizes)
{
    // Compared before mPageSizes is replaced. With an equal page count, as after an edit, the mark
    // and the scroll position stay; otherwise the mark goes to the first page, or to -1 when there
    // is none, and the strip scrolls to the top.
    const bool theSamePages = inSizes.size() == mPageSizes.size();
    mDocument = std::move(inDocument);
    mPageSizes = inSizes;
    mPictures.clear();
    if (!theSamePages)
        mCurrent = mPageSizes.empty() ? -1 : 0;
    UpdateScrollBars();
    if (!theSamePages)
        verticalScrollBar()->setValue(0);
    viewport()->update();
}

void TThumbnailStrip::ClearDocument() { SetDocument(nullptr, {}); }

// The box, a margin above and below it, and one line of text: 96 + 16 + 16 = 128 pixels with a
// font 16 high.
int TThumbnailStrip::CellHeight() const { return kBox + 2 * kMargin + fontMetrics().height(); }

QRect TThumbnailStrip::CellRect(int inPageIndex) const
{
    if (inPageIndex < 0 || inPageIndex >= PageCount())
        return {};
    return QRect(0, inPageIndex * CellHeight() - verticalScrollBar()->value(), viewport()->width(), CellHeight());
}

// Scales the longer side to kBox and centres the result in the box. A page of 612 x 792 points
// becomes 74 x 96 pixels, 8 below the top of its cell. An index out of range gives a null
// rectangle, as CellRect does.
QRect TThumbnailStrip::PictureRect(int inPageIndex) const
{
    const QRect theCell = CellRect(inPageIndex);
    if (theCell.isNull())
        return {};
    const QSizeF& thePoints = mPageSizes[static_cast<size_t>(inPageIndex)];
    // The floor of 1.0 keeps the division sound for a page of size zero.
    const double theLongest = std::max({thePoints.width(), thePoints.height(), 1.0});
    const QSize theSize(std::max(1, static_cast<int>(std::lround(thePoints.width() * kBox / theLongest))),
                        std::max(1, static_cast<int>(std::lround(thePoints.height() * kBox / theLongest))));
    const QPoint theTopLeft(theCell.left() + (theCell.width() - theSize.width()) / 2,
                            theCell.top() + kMargin + (kBox - theSize.height()) / 2);
    return QRect(theTopLeft, theSize);
}

void TThumbnailStrip::UpdateScrollBars()
{
    const int theHeight = PageCount() * CellHeight();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(CellHeight() / 2);
    verticalScrollBar()->setRange(0, std::max(0, theHeight - viewport()->height()));
}

// An index out of range is ignored and the old mark stays. Scrolling is done even when the page is
// already current, since the user may have scrolled its cell away.
void TThumbnailStrip::SetCurrentPage(int inPageIndex)
{
    if (inPageIndex < 0 || inPageIndex >= PageCount())
        return;
    if (inPageIndex != mCurrent) {
        mCurrent = inPageIndex;
        viewport()->update();
    }
    // Keep the current page's cell wholly in view.
    const QRect theCell = CellRect(inPageIndex);
    if (theCell.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + theCell.top());
    else if (theCell.bottom() >= viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + theCell.bottom() + 1 - viewport()->height());
}

std::vector<int> TThumbnailStrip::HeldPages() const
{
    std::vector<int> thePages;
    for (const auto& [thePage, theImage] : mPictures)
        thePages.push_back(thePage);
    return thePages;
}

QSize TThumbnailStrip::HeldPictureSize(int inPageIndex) const
{
    auto theIt = mPictures.find(inPageIndex);
    return theIt == mPictures.end() ? QSize() : theIt->second.size();
}

// Needs a document and a valid index, which paintEvent ensures. The reference holds until that
// entry of mPictures is replaced or erased.
const QImage& TThumbnailStrip::Picture(int inPageIndex)
{
    const double theRatio = devicePixelRatioF();
    auto theIt = mPictures.find(inPageIndex);
    // A picture made for another screen's pixel ratio is made again, sharp for this one.
    if (theIt != mPictures.end() && std::abs(theIt->second.devicePixelRatio() - theRatio) < 1e-6)
        return theIt->second;
    QImage theImage;
    if (std::unique_ptr<Poppler::Page> thePage = mDocument->page(inPageIndex)) {
        const QSize theSize = PictureRect(inPageIndex).size();
        const QSizeF& thePoints = mPageSizes[static_cast<size_t>(inPageIndex)];
        // The resolution that makes the page as wide as its rectangle: 74 pixels for 612 points is
        // about 8.7 dpi, doubled on a screen of ratio 2. The height follows from the same figure,
        // and drawImage evens out the rounding.
        const double theDpi = 72.0 * theSize.width() / std::max(1.0, thePoints.width()) * theRatio;
        theImage = thePage->renderToImage(theDpi, theDpi);
        theImage.setDevicePixelRatio(theRatio);
        ++mRenderCount;
    }
    mPictures[inPageIndex] = std::move(theImage);
    return mPictures[inPageIndex];
}

void TThumbnailStrip::paintEvent(QPaintEvent* inEvent)
{
    QPainter thePainter(viewport());
    const QRect theDirty = inEvent->rect();
    thePainter.fillRect(theDirty, viewport()->palette().color(QPalette::Window));
    if (!mDocument || PageCount() == 0)
        return;
    const int theCell = CellHeight();
    // Cells are equally high, so a division finds them: at scroll 300 with cells of 128, rows 0 to
    // 399 cover pages 2 to 5. The clamp handles the empty area under the last cell.
    const int theFirst = std::clamp((verticalScrollBar()->value() + theDirty.top()) / theCell, 0, PageCount() - 1);
    const int theLast = std::clamp((verticalScrollBar()->value() + theDirty.bottom()) / theCell, 0, PageCount() - 1);
    for (int i = theFirst; i <= theLast; ++i) {
        const QRect theRect = PictureRect(i);
        if (i == mCurrent)
            thePainter.fillRect(CellRect(i).adjusted(2, 2, -2, -2), palette().color(QPalette::Highlight));
        thePainter.fillRect(theRect.translated(2, 2), QColor(0x40, 0x40, 0x40));
        const QImage& theImage = Picture(i);
        if (theImage.isNull())
            thePainter.fillRect(theRect, Qt::white);
        else
            thePainter.drawImage(theRect, theImage);
        // The label starts half a margin under the box, 108 pixels below the cell's top, and shows
        // the page number counted from 1.
        const QRect theLabel(0, CellRect(i).top() + kMargin + kBox + kMargin / 2, viewport()->width(), fontMetrics().height());
        thePainter.setPen(i == mCurrent ? palette().color(QPalette::HighlightedText) : QColor(Qt::white));
        thePainter.drawText(theLabel, Qt::AlignHCenter | Qt::AlignTop, QString::number(i + 1));
    }
    // Forget pictures far from the view.
    const int theTop = verticalScrollBar()->value() / theCell;
    const int theBottom = (verticalScrollBar()->value() + viewport()->height()) / theCell;
    for (auto theIt = mPictures.begin(); theIt != mPictures.end();) {
        if (theIt->first < theTop - kKeepAround || theIt->first > theBottom + kKeepAround)
            theIt = mPictures.erase(theIt);
        else
            ++theIt;
    }
}

void TThumbnailStrip::resizeEvent(QResizeEvent* inEvent)
{
    QAbstractScrollArea::resizeEvent(inEvent);
    UpdateScrollBars();
}

void TThumbnailStrip::scrollContentsBy(int, int) { viewport()->update(); }

void TThumbnailStrip::mousePressEvent(QMouseEvent* inEvent)
{
    if (inEvent->button() != Qt::LeftButton || PageCount() == 0)
        return QAbstractScrollArea::mousePressEvent(inEvent);
    // Worked out before SetCurrentPage, which may scroll the strip and put another cell under the
    // mouse.
    const int thePage = (verticalScrollBar()->value() + inEvent->position().toPoint().y()) / CellHeight();
    if (thePage >= 0 && thePage < PageCount()) {
        // The mark moves first, so a slot of PageClicked already finds the new page in
        // CurrentPage(). A click on the current page is signalled too.
        SetCurrentPage(thePage);
        emit PageClicked(thePage);
    }
    inEvent->accept();
}
