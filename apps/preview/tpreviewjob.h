// A preview job as the command line hands it to the preview module: the result
// document's bytes, and for each page to draw where its picture goes and what is
// marked on it. Standard library only, so that the command line needs no Qt to
// build it; the module (liborv_preview.so, tpreviewrender.h) is loaded only when a
// preview is asked for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a mark stands for; each kind has its own line, so a picture needs no legend
// to tell a stamp's box from the crop box.
enum class TPreviewMarkKind : int32_t {
    kStampBox = 0,    // the box a stamp occupies: a solid line
    kCropBox = 1,     // the visible page: a dashed line along the picture's edge
    kTrimBox = 2,     // a dotted line
    kHiddenText = 3,  // existing text a stamp covers: hatched
    kProblem = 4      // any other area a finding names: a thick line
};

struct TPreviewJobMark {
    TPreviewMarkKind mKind = TPreviewMarkKind::kStampBox;
    std::vector<std::pair<double, double>> mOutline;  // default user space, closed
};

struct TPreviewJobPage {
    int32_t mPageIndex = 0;  // counted from 0
    // The crop box (within the media box) in default user space, and /Rotate.
    double mCropLeft = 0, mCropBottom = 0, mCropRight = 612, mCropTop = 792;
    int32_t mRotate = 0;
    std::vector<TPreviewJobMark> mMarks;
    std::vector<uint32_t> mStampColors;  // 0xRRGGBB of the stamps on the page: the marks avoid them
    std::string mOutPath;                // the PNG written
};

struct TPreviewJob {
    std::string mPdfBytes;
    int32_t mFitPixels = 1000;  // the longer side of each picture
    std::vector<TPreviewJobPage> mPages;
};

// The module's one entry: writes every page's PNG (each replaced whole or not at
// all). Answers 0, or 1 with outWhy naming the file and the problem.
extern "C" int OrvPreviewRunJob(const TPreviewJob* inJob, std::string* outWhy);
inline constexpr const char* kPreviewModuleName = "liborv_preview.so";
inline constexpr const char* kPreviewEntryName = "OrvPreviewRunJob";
