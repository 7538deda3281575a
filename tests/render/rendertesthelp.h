// Helpers of the rendering tests: test font dictionaries, stamping a page through the
// item's builders, saving, and reading back renders made by pdftoppm.
#pragma once

#include <string>
#include <vector>

#include "host/sdk/piwrappers.h"

class TStampItem;

namespace rendertest {

// A Type 1 font dictionary with /Widths for every code (all inWidth) and a
// descriptor with the given cap height, ascent and descent.
CosObj MakeTestFont(PDDoc inDoc, const char* inBaseFont, int inWidth, int inCapHeight, int inAscent, int inDescent);

// Sets the page's own /Rotate.
void SetPageRotation(PDPage inPage, int inRotation);

// The six numbers before " Tm" in a content, or an empty list.
std::vector<double> TextMatrixOf(const std::string& inContent);

// The value of an integer entry of a stream's dictionary.
ASInt32 StreamDictInteger(CosObj inStream, const char* inKey);

// Builds the item's content for page inPage (text or image by its type) with the
// margins 12, 12, 8, 8 and adds it behind the page's contents, which are put in
// q ... Q first as a stamping run does; answers whether there was content.
bool StampPage(TStampItem& ioItem, PDDoc inDoc, int inPage);

// Saves the document through the host.
void SaveDocument(AVDoc inView, const std::string& inPath);

// A grey render of one page by pdftoppm.
struct TGrayImage {
    int mWidth = 0;
    int mHeight = 0;
    std::vector<unsigned char> mPixels;
    unsigned char At(int inX, int inY) const { return mPixels[static_cast<size_t>(inY) * mWidth + inX]; }
};
TGrayImage RenderPage(const std::string& inPdf, int inPage, int inDpi);

// Pixels that differ by more than inThreshold between two renders of one size.
struct TDiff {
    long mCount = 0;
    double mCenterX = 0;   // centroid of the differing pixels, 0..1 of the width
    double mCenterY = 0;   // 0..1 of the height, from the top
    double mLeftHalfY = 0;   // centroid height of the differing pixels in the left half
    double mRightHalfY = 0;  // and in the right half
    long mLeftCount = 0;
    long mRightCount = 0;
};
TDiff DiffImages(const TGrayImage& inBefore, const TGrayImage& inAfter, int inThreshold = 60);

// The text pdftotext finds on a page.
std::string PageText(const std::string& inPdf, int inPage);

}  // namespace rendertest
