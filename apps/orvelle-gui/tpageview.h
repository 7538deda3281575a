// The page view of the viewer: the pages of the active document, rendered from
// the document's bytes in memory, one under the other, with zoom and scrolling.
// Only the pages that are visible are rendered, and a rendered page is kept until
// the document or the zoom changes.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace Poppler {
class Document;
}

class TPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPageView(QWidget* inParent = nullptr);
    ~TPageView() override;

    // Shows the document given by its bytes. With inKeepPosition the view stays on
    // the same place (a redraw after a change); otherwise it starts at page 1.
    // Answers false, with the view empty and outError set, when poppler refuses them.
    bool SetDocument(const QByteArray& inBytes, bool inKeepPosition, QString* outError = nullptr);
    void ClearDocument();
    bool HasDocument() const { return mDocument != nullptr; }

    int PageCount() const { return static_cast<int>(mPageSizes.size()); }
    int CurrentPage() const;  // 0-based; the page under the middle of the view; -1 when empty
    void GoToPage(int inPageIndex);

    double Zoom() const { return mZoom; }
    void SetZoom(double inZoom);
    // Zoom so that the widest page fits the view's width.
    void FitWidth();

    // How many page images were rendered since the view was made: lets tests and
    // benchmarks see that a redraw renders the visible pages only.
    long RenderCount() const { return mRenderCount; }
    // The rectangle of a page in viewport coordinates.
    QRect PageRect(int inPageIndex) const;
    // The device pixels of a page's held picture; empty when none is held. On a
    // screen with more pixels per point the picture has as many more.
    QSize HeldImageSize(int inPageIndex) const;

    // The rendered document and its page sizes in points, for the thumbnails.
    std::shared_ptr<Poppler::Document> Document() const { return mDocument; }
    const std::vector<QSizeF>& PageSizes() const { return mPageSizes; }

signals:
    // A new document (or none) is shown: the thumbnails follow.
    void DocumentChanged();
    void CurrentPageChanged(int inPageIndex, int inPageCount);
    void ZoomChanged(double inZoom);

protected:
    void paintEvent(QPaintEvent* inEvent) override;
    void resizeEvent(QResizeEvent* inEvent) override;
    void scrollContentsBy(int inDx, int inDy) override;
    void wheelEvent(QWheelEvent* inEvent) override;

private:
    void Relayout();
    void UpdateScrollBars();
    QSize PagePixelSize(int inPageIndex) const;
    const QImage& PageImage(int inPageIndex);
    void EmitPageIfChanged();

    std::shared_ptr<Poppler::Document> mDocument;
    std::vector<QSizeF> mPageSizes;  // in points, as displayed (rotation applied)
    std::vector<int> mPageTops;      // layout, in pixels at the current zoom
    int mContentWidth = 0;
    int mContentHeight = 0;
    double mZoom = 1.0;
    std::map<int, QImage> mImages;
    long mRenderCount = 0;
    int mLastReportedPage = -2;
};
