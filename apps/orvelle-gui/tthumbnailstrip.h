// The strip of small pages beside the page view (the viewer's main window puts it
// in a dock): one cell per page, the current page marked and kept in view, a click
// going to that page. A page is rendered only when its cell scrolls into view, and
// pictures far from the view are forgotten again, so a long document costs no more
// than the cells on screen. It draws from the page view's own rendered document.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QSizeF>

#include <map>
#include <memory>
#include <vector>

namespace Poppler {
class Document;
}

class TThumbnailStrip : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TThumbnailStrip(QWidget* inParent = nullptr);
    ~TThumbnailStrip() override;

    // inSizes: the pages' sizes in points as shown (rotation applied).
    void SetDocument(std::shared_ptr<Poppler::Document> inDocument, const std::vector<QSizeF>& inSizes);
    void ClearDocument();

    int PageCount() const { return static_cast<int>(mPageSizes.size()); }
    int CurrentPage() const { return mCurrent; }
    // Marks the page and scrolls its cell into view.
    void SetCurrentPage(int inPageIndex);

    // The cell of a page and the rectangle of its picture, in viewport coordinates.
    QRect CellRect(int inPageIndex) const;
    QRect PictureRect(int inPageIndex) const;
    // How many pictures were rendered since the strip was made, and which pages are
    // held now (tests and benchmarks see that rendering follows the view).
    long RenderCount() const { return mRenderCount; }
    std::vector<int> HeldPages() const;
    // The device pixels a held picture has; empty when it is not held.
    QSize HeldPictureSize(int inPageIndex) const;

    QSize sizeHint() const override;

signals:
    void PageClicked(int inPageIndex);

protected:
    void paintEvent(QPaintEvent* inEvent) override;
    void resizeEvent(QResizeEvent* inEvent) override;
    void scrollContentsBy(int inDx, int inDy) override;
    void mousePressEvent(QMouseEvent* inEvent) override;

private:
    void UpdateScrollBars();
    int CellHeight() const;
    const QImage& Picture(int inPageIndex);

    std::shared_ptr<Poppler::Document> mDocument;
    std::vector<QSizeF> mPageSizes;
    std::map<int, QImage> mPictures;
    int mCurrent = -1;
    long mRenderCount = 0;
};
