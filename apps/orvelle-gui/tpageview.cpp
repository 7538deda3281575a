/*
 * Draws a document's pages in one column inside a scroll area and keeps layout, scroll bars and a
 * cache of rendered images in step. SetDocument, ClearDocument and SetZoom change the inputs, drop
 * the cached images and call Relayout, which sets the page tops and then the scroll ranges.
 * Painting, PageRect and CurrentPage read those tops together with the scroll positions. Images
 * are made lazily, from paintEvent through PageImage. Loading, zooming, resizing and scrolling end
 * in EmitPageIfChanged, which signals only when the page under the middle of the view differs from
 * the last one reported.
 */
#include "apps/orvelle-gui/tpageview.h"

#include <poppler-qt6.h>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// Screen pixels per point at zoom 1: a page at 100 % has its size on a 96 dpi screen.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr int kGap = 12;  // between pages and around them
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;
// Rendered pages kept on either side of the visible ones.
constexpr int kKeepAround = 2;
}  // namespace

TPageView::TPageView(QWidget* inParent) : QAbstractScrollArea(inParent) {
    // The renderer's complaints about odd documents are no news to the user, who
    // sees the pages as well as they can be drawn.
    static const bool theQuiet = [] {
        // Poppler has one error function for the whole process, so a static initialiser sets it
        // once, when the first view is made.
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    (void)theQuiet;
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette thePalette = viewport()->palette();
    thePalette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(thePalette);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

TPageView::~TPageView() = default;

// The old position is read before anything changes, because Relayout may clamp the scroll bars to
// new ranges. A refused document does not leave the previous one on show: the view is cleared
// first, then the error is set.
bool TPageView::SetDocument(const QByteArray& inBytes, bool inKeepPosition, QString* outError) {
    const int theOldY = verticalScrollBar()->value();
    const int theOldX = horizontalScrollBar()->value();
    const int theOldPage = CurrentPage();
    std::unique_ptr<Poppler::Document> theDocument = Poppler::Document::loadFromData(inBytes);
    if (!theDocument || theDocument->isLocked()) {
        ClearDocument();
        if (outError)
            *outError = theDocument ? tr("the document is locked") : tr("the renderer cannot read the document");
        return false;
    }
    theDocument->setRenderHint(Poppler::Document::Antialiasing, true);
    theDocument->setRenderHint(Poppler::Document::TextAntialiasing, true);
    theDocument->setRenderHint(Poppler::Document::TextHinting, true);

    const int theCount = theDocument->numPages();
    std::vector<QSizeF> theSizes;
    theSizes.reserve(static_cast<size_t>(theCount));
    for (int i = 0; i < theCount; ++i) {
        std::unique_ptr<Poppler::Page> thePage = theDocument->page(i);
        // A page that cannot be loaded still gets a size, US Letter in points, so that the index
        // in mPageSizes stays the page number.
        theSizes.push_back(thePage ? thePage->pageSizeF() : QSizeF(612, 792));
    }
    // Must be compared before mPageSizes is replaced below. Exact scroll values are restored only
    // when each page has the size it had; otherwise the view returns to the top of the old page,
    // or to the last page if there are now fewer.
    const bool theSameLayout = inKeepPosition && theSizes == mPageSizes;
    mDocument = std::move(theDocument);
    mPageSizes = std::move(theSizes);
    mImages.clear();
    Relayout();
    if (inKeepPosition && theSameLayout) {
        verticalScrollBar()->setValue(theOldY);
        horizontalScrollBar()->setValue(theOldX);
    } else if (inKeepPosition && theOldPage >= 0) {
        GoToPage(std::min(theOldPage, PageCount() - 1));
    } else {
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue((horizontalScrollBar()->maximum()) / 2);
    }
    // CurrentPage answers -1 or more, so -2 never matches and EmitPageIfChanged below is sure to
    // signal. Without it, a new document with another page count but the same current page would
    // go unreported.
    mLastReportedPage = -2;
    viewport()->update();
    // Sent once document, sizes and layout are all in place, so a slot can already read Document()
    // and PageSizes().
    emit DocumentChanged();
    EmitPageIfChanged();
    return true;
}

void TPageView::ClearDocument() {
    mDocument.reset();
    mPageSizes.clear();
    mImages.clear();
    Relayout();
    mLastReportedPage = -2;
    viewport()->update();
    emit DocumentChanged();
    EmitPageIfChanged();
}

// The index is not checked here; callers pass one inside mPageSizes. At zoom 1 a page of 612 x 792
// points gives 816 x 1056 pixels, and a side never falls below 1 pixel.
QSize TPageView::PagePixelSize(int inPageIndex) const {
    const QSizeF& theSize = mPageSizes[static_cast<size_t>(inPageIndex)];
    const double theScale = kPixelsPerPoint * mZoom;
    return QSize(std::max(1, static_cast<int>(std::lround(theSize.width() * theScale))),
                 std::max(1, static_cast<int>(std::lround(theSize.height() * theScale))));
}

// Must run after each change of mPageSizes or mZoom, since the tops are in pixels at the current
// zoom. Two pages 1056 pixels high get the tops 12 and 1080 and a content height of 2148.
void TPageView::Relayout() {
    mPageTops.assign(mPageSizes.size(), 0);
    int theY = kGap;
    int theWidest = 0;
    for (size_t i = 0; i < mPageSizes.size(); ++i) {
        const QSize theSize = PagePixelSize(static_cast<int>(i));
        mPageTops[i] = theY;
        theY += theSize.height() + kGap;
        theWidest = std::max(theWidest, theSize.width());
    }
    mContentWidth = theWidest + 2 * kGap;
    mContentHeight = mPageSizes.empty() ? 0 : theY;
    UpdateScrollBars();
}

// The range ends where the last content pixel meets the viewport's edge: 2148 pixels in a view 600
// high scroll from 0 to 1548. Qt clamps the current value into the new range, which may itself
// scroll the view.
void TPageView::UpdateScrollBars() {
    const QSize theViewport = viewport()->size();
    verticalScrollBar()->setPageStep(theViewport.height());
    verticalScrollBar()->setRange(0, std::max(0, mContentHeight - theViewport.height()));
    horizontalScrollBar()->setPageStep(theViewport.width());
    horizontalScrollBar()->setRange(0, std::max(0, mContentWidth - theViewport.width()));
}

QRect TPageView::PageRect(int inPageIndex) const {
    if (inPageIndex < 0 || inPageIndex >= PageCount())
        return {};
    const QSize theSize = PagePixelSize(inPageIndex);
    // Pages narrower than the view are centred in the view, not in the content: 816 pixels in a
    // viewport of 1000 start at x = 92.
    const int theContentWidth = std::max(mContentWidth, viewport()->width());
    const int theX = (theContentWidth - theSize.width()) / 2 - horizontalScrollBar()->value();
    const int theY = mPageTops[static_cast<size_t>(inPageIndex)] - verticalScrollBar()->value();
    return QRect(QPoint(theX, theY), theSize);
}

// Finds the last page whose top is at or above the middle of the view. With tops 12 and 1080 a
// middle of 1079 is page 0 and 1080 is page 1, so the gap under a page counts as that page.
int TPageView::CurrentPage() const {
    if (mPageTops.empty())
        return -1;
    const int theMiddle = verticalScrollBar()->value() + viewport()->height() / 2;
    auto theIt = std::upper_bound(mPageTops.begin(), mPageTops.end(), theMiddle);
    if (theIt == mPageTops.begin())
        return 0;
    return static_cast<int>(theIt - mPageTops.begin()) - 1;
}

void TPageView::GoToPage(int inPageIndex) {
    if (mPageTops.empty())
        return;
    inPageIndex = std::clamp(inPageIndex, 0, PageCount() - 1);
    // Leaves the gap visible above the page. The scroll bar clamps the value, so a page near the
    // end may not reach the top of the view.
    verticalScrollBar()->setValue(mPageTops[static_cast<size_t>(inPageIndex)] - kGap);
    // setValue scrolls nothing when the value is unchanged, so the page is checked here as well; a
    // repeat is not signalled twice.
    EmitPageIfChanged();
}

void TPageView::SetZoom(double inZoom) {
    inZoom = std::clamp(inZoom, kMinZoom, kMaxZoom);
    if (std::abs(inZoom - mZoom) < 1e-6)
        return;
    // Keep the same point of the document under the middle of the view.
    const double theOldHeight = std::max(1, mContentHeight);
    // The middle is kept as a fraction of the content height. With height 2000, scroll 800 and a
    // view 400 high it is 0.5; if the height becomes 4000, the new scroll value is 2000 - 200 =
    // 1800.
    const double theRelative = (verticalScrollBar()->value() + viewport()->height() / 2.0) / theOldHeight;
    mZoom = inZoom;
    mImages.clear();
    Relayout();
    verticalScrollBar()->setValue(static_cast<int>(theRelative * mContentHeight - viewport()->height() / 2.0));
    viewport()->update();
    emit ZoomChanged(mZoom);
    EmitPageIfChanged();
}

void TPageView::FitWidth() {
    double theWidest = 0;
    for (const QSizeF& theSize : mPageSizes)
        theWidest = std::max(theWidest, theSize.width());
    if (theWidest <= 0)
        return;
    // Room for the vertical scroll bar is taken off whether or not it is showing. A viewport of
    // 856 with a bar 16 wide leaves 816 pixels, which is zoom 1 for a page 612 points wide.
    const int theRoom = viewport()->width() - 2 * kGap - verticalScrollBar()->sizeHint().width();
    SetZoom(std::max(kMinZoom, theRoom / (theWidest * kPixelsPerPoint)));
}

QSize TPageView::HeldImageSize(int inPageIndex) const {
    auto theIt = mImages.find(inPageIndex);
    return theIt == mImages.end() ? QSize() : theIt->second.size();
}

// Needs a document, which paintEvent checks first. The reference points into mImages and holds
// until that entry is replaced or erased.
const QImage& TPageView::PageImage(int inPageIndex) {
    const double theRatio = devicePixelRatioF();
    auto theIt = mImages.find(inPageIndex);
    // Rendered at the screen's own pixel ratio, so that a high-density screen shows
    // sharp pages; a page drawn for another screen (the window moved) is drawn again.
    if (theIt != mImages.end() && std::abs(theIt->second.devicePixelRatio() - theRatio) < 1e-6)
        return theIt->second;
    QImage theImage;
    if (std::unique_ptr<Poppler::Page> thePage = mDocument->page(inPageIndex)) {
        // 96 dpi times zoom times pixel ratio: zoom 1.5 on a screen of ratio 2 renders at 288 dpi.
        const double theDpi = 72.0 * kPixelsPerPoint * mZoom * theRatio;
        theImage = thePage->renderToImage(theDpi, theDpi);
        theImage.setDevicePixelRatio(theRatio);
        ++mRenderCount;
    }
    // A page that cannot be loaded is stored as a null image, which paintEvent shows as a white
    // sheet.
    mImages[inPageIndex] = std::move(theImage);
    return mImages[inPageIndex];
}

void TPageView::paintEvent(QPaintEvent* inEvent) {
    QPainter thePainter(viewport());
    const QRect theDirty = inEvent->rect();
    thePainter.fillRect(theDirty, QColor(0x80, 0x80, 0x80));
    if (!mDocument)
        return;
    const int theTop = verticalScrollBar()->value() + theDirty.top();
    const int theBottom = verticalScrollBar()->value() + theDirty.bottom();
    // The first page whose bottom reaches the dirty area.
    auto theIt = std::upper_bound(mPageTops.begin(), mPageTops.end(), theTop);
    // upper_bound gives the first page starting below the dirty top, so the one before it may
    // still reach into the area; at the very top there is none before, hence the max.
    int theFirst = std::max(0, static_cast<int>(theIt - mPageTops.begin()) - 1);
    // Stays below theFirst until a page is painted. The clean-up at the end tests this and forgets
    // nothing when no page was drawn.
    int theLast = theFirst - 1;
    for (int i = theFirst; i < PageCount() && mPageTops[static_cast<size_t>(i)] <= theBottom; ++i) {
        const QRect theRect = PageRect(i);
        if (!theRect.intersects(theDirty))
            continue;
        thePainter.fillRect(theRect.translated(2, 2), QColor(0x50, 0x50, 0x50));
        const QImage& theImage = PageImage(i);
        if (theImage.isNull())
            thePainter.fillRect(theRect, Qt::white);
        else
            thePainter.drawImage(theRect, theImage);
        theLast = i;
    }
    // Forget pages far from the view, so that a long document does not pile up images.
    for (auto theImageIt = mImages.begin(); theImageIt != mImages.end();) {
        // After painting pages 5 and 6, the images of pages 3 to 8 stay.
        if (theLast >= theFirst && (theImageIt->first < theFirst - kKeepAround || theImageIt->first > theLast + kKeepAround))
            theImageIt = mImages.erase(theImageIt);
        else
            ++theImageIt;
    }
}

void TPageView::resizeEvent(QResizeEvent* inEvent) {
    QAbstractScrollArea::resizeEvent(inEvent);
    UpdateScrollBars();
    EmitPageIfChanged();
}

// Repaints the whole viewport instead of shifting its pixels. Qt calls this for each change of a
// scroll value, so dragging the bar also updates the current page.
void TPageView::scrollContentsBy(int, int) {
    viewport()->update();
    EmitPageIfChanged();
}

void TPageView::wheelEvent(QWheelEvent* inEvent) {
    if (inEvent->modifiers() & Qt::ControlModifier) {
        // A usual wheel notch is 120 units and zooms by 1.25; two notches in one event give 1.25
        // squared, 1.5625. SetZoom keeps the result in range.
        const int theSteps = inEvent->angleDelta().y() / 120;
        if (theSteps != 0)
            SetZoom(mZoom * std::pow(1.25, theSteps));
        inEvent->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(inEvent);
}

void TPageView::EmitPageIfChanged() {
    const int thePage = CurrentPage();
    if (thePage != mLastReportedPage) {
        mLastReportedPage = thePage;
        emit CurrentPageChanged(thePage, PageCount());
    }
}
