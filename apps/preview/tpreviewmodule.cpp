// The preview module's entry for the command line (tpreviewjob.h): the pictures
// made with the renderer the viewer uses, each file replaced whole or not at all.
#include "apps/preview/tpreviewjob.h"
#include "apps/preview/tpreviewrender.h"

#include <QFile>
#include <QSaveFile>

#include <exception>

namespace {

// Copies the job's plain number pairs into Qt points. They stay in default user space; the turn
// and the scale are applied when the mark is drawn.
TPreviewMark MarkOf(const TPreviewJobMark& inMark)
{
    TPreviewMark theMark;
    theMark.mKind = inMark.mKind;
    for (const auto& thePoint : inMark.mOutline)
        theMark.mOutline.emplace_back(thePoint.first, thePoint.second);
    return theMark;
}

// Draws the pages in order and stops at the first that fails, so the pictures of earlier pages are
// already in place when it answers 1.
int RunJob(const TPreviewJob& inJob, std::string& outWhy)
{
    TPreviewRenderer theRenderer;
    QString theWhy;
    if (!theRenderer.Load(QByteArray(inJob.mPdfBytes.data(), static_cast<qsizetype>(inJob.mPdfBytes.size())), &theWhy)) {
        outWhy = "cannot draw the result: " + theWhy.toStdString();
        return 1;
    }
    for (const TPreviewJobPage& thePage : inJob.mPages) {
        QImage theImage = theRenderer.RenderPage(thePage.mPageIndex, inJob.mFitPixels);
        if (theImage.isNull()) {
            // Page indices count from 0, the message from 1: index 0 is reported as page 1.
            outWhy = thePage.mOutPath + ": cannot draw page " + std::to_string(thePage.mPageIndex + 1);
            return 1;
        }
        TPreviewPageGeometry theGeometry;
        theGeometry.mCropLeft = thePage.mCropLeft;
        theGeometry.mCropBottom = thePage.mCropBottom;
        theGeometry.mCropRight = thePage.mCropRight;
        theGeometry.mCropTop = thePage.mCropTop;
        theGeometry.mRotate = thePage.mRotate;
        std::vector<TPreviewMark> theMarks;
        for (const TPreviewJobMark& theMark : thePage.mMarks)
            theMarks.push_back(MarkOf(theMark));
        // Must run before DrawMarks, while the picture still shows the page alone; otherwise the
        // colours of the marks would be counted as the stamps' own.
        std::vector<QColor> theColors = ColorsInStamps(theImage, theGeometry, theMarks);
        // Adds the colours the job declares to those found in the picture. 0xFF8000 splits into
        // red 255, green 128, blue 0.
        for (uint32_t theColor : thePage.mStampColors)
            theColors.emplace_back((theColor >> 16) & 0xFF, (theColor >> 8) & 0xFF, theColor & 0xFF);
        TPreviewRenderer::DrawMarks(theImage, theGeometry, theMarks, PreviewMarkColor(theColors));

        QSaveFile theFile(QFile::decodeName(thePage.mOutPath.c_str()));
        // QSaveFile writes to a temporary file and puts it in place of the target at commit. If a
        // step fails, the later ones are not run and an existing picture stays as it was.
        if (!theFile.open(QIODevice::WriteOnly) || !theImage.save(&theFile, "PNG") || !theFile.commit()) {
            outWhy = thePage.mOutPath + ": cannot write the preview: " + theFile.errorString().toStdString();
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Turns a standard exception into a message and the answer 1, so that it does not cross the C
// interface. A null job also answers 1, with no reason given. outWhy may be null; otherwise it is
// overwritten on success too, with an empty text.
extern "C" __attribute__((visibility("default"))) int OrvPreviewRunJob(const TPreviewJob* inJob, std::string* outWhy)
{
    std::string theWhy;
    int theResult = 1;
    try {
        theResult = inJob != nullptr ? RunJob(*inJob, theWhy) : 1;
    } catch (const std::exception& inError) {
        theWhy = std::string("cannot make the preview: ") + inError.what();
        theResult = 1;
    }
    if (outWhy != nullptr)
        *outWhy = theWhy;
    return theResult;
}
