// The preview renderer: a page of a PDF held in memory drawn as it will look,
// with marks on top (the box of each stamp, the crop box, areas a finding speaks
// of) in a colour the stamps do not use. Shared by both front ends: the viewer
// links it, the command line loads it only when a preview is asked for
// (tpreviewmodule.h), so that its other commands start without Qt.
#pragma once

#include "apps/preview/tpreviewjob.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

namespace Poppler {
class Document;
}

// A mark: a closed outline in default user space (a rectangle, or the turned box
// of a diagonal stamp).
struct TPreviewMark {
    TPreviewMarkKind mKind = TPreviewMarkKind::kStampBox;
    std::vector<QPointF> mOutline;
    static TPreviewMark Rect(TPreviewMarkKind inKind, double inLeft, double inBottom, double inRight, double inTop);
};

// How a page is shown: its crop box in default user space and its turn (0, 90, 180
// or 270 degrees clockwise, as /Rotate says).
struct TPreviewPageGeometry {
    double mCropLeft = 0, mCropBottom = 0, mCropRight = 612, mCropTop = 792;
    int mRotate = 0;
    // Where a point of default user space lands on a picture of inWidth x inHeight
    // pixels of the page as shown (top-left origin).
    QPointF ToPixels(QPointF inPoint, int inWidth, int inHeight) const;
    double ShownWidth() const;   // in points, turn applied
    double ShownHeight() const;
};

// The colour for the marks: of a few clearly different ones, the farthest from
// every colour the stamps on the page use.
QColor PreviewMarkColor(const std::vector<QColor>& inStampColors);
// The colours a drawing of the page shows inside the stamps' boxes (white and the
// near-white left out), most used first: what the marks must stay clear of, for
// images and text alike, whatever colour the stamp file gave.
std::vector<QColor> ColorsInStamps(const QImage& inImage, const TPreviewPageGeometry& inGeometry,
                                   const std::vector<TPreviewMark>& inMarks);

class TPreviewRenderer {
public:
    TPreviewRenderer();
    ~TPreviewRenderer();
    TPreviewRenderer(const TPreviewRenderer&) = delete;
    TPreviewRenderer& operator=(const TPreviewRenderer&) = delete;

    // Takes the document's bytes (nothing is written anywhere). False, with the
    // reason, when the renderer cannot read them.
    bool Load(const QByteArray& inBytes, QString* outWhy = nullptr);
    int PageCount() const;

    // The page as shown, scaled so that its longer side is inFitPixels.
    QImage RenderPage(int inPageIndex, int inFitPixels) const;
    // The marks drawn onto a picture of the page made by RenderPage.
    static void DrawMarks(QImage& ioImage, const TPreviewPageGeometry& inGeometry, const std::vector<TPreviewMark>& inMarks,
                          const QColor& inColor);

private:
    std::unique_ptr<Poppler::Document> mDocument;
};
