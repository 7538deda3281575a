// Helpers of the font engine tests: the installed fonts they use, and pages drawn
// with an embedded font set, saved and read back with poppler's and qpdf's tools.
#pragma once

#include <string>
#include <vector>

#include "host/sdk/piwrappers.h"
#include "stamp/tembeddedfontset.h"

namespace fonttest {

// Installed font files (scripts/setup installs their packages).
extern const char* const kDejaVuSans;
extern const char* const kLiberationSans;
extern const char* const kCJKCollection;     // Chinese, Japanese and Korean
extern const char* const kDevanagari;
extern const char* const kCFFFont;           // CFF outlines

// One line of text to draw on a page of a new document.
struct TLineSpec {
    int mPage = 0;
    std::string mText;
    TFontRequest mRequest;
    double mX = 72;
    double mY = 700;
    double mSize = 24;
};

struct TWritten {
    std::string mPath;
    std::vector<std::string> mMissing;   // DescribeCharacter of lines refused
    int mFonts = 0;
};

// Makes a document of inPages pages, draws each line through one font set (one run),
// finishes it and saves to inPath.
TWritten WriteLines(const std::string& inPath, int inPages, const std::vector<TLineSpec>& inLines);

// qpdf --check: exit code and output.
int QpdfCheck(const std::string& inPdf, std::string& outText);
// pdffonts rows after the header: name type encoding emb sub uni.
std::vector<std::vector<std::string>> PdfFonts(const std::string& inPdf);
// pdftotext of one page (zero-based), as it prints it.
std::string PageText(const std::string& inPdf, int inPage);
// The number of dark pixels (below 128) in a 72 dpi grey render of one page.
long InkOnPage(const std::string& inPdf, int inPage);

// The leftmost and rightmost columns with dark pixels of a 72 dpi render (points
// from the page's left edge); -1, -1 when there is no ink.
void InkColumns(const std::string& inPdf, int inPage, int& outLeft, int& outRight);
// pdftotext's text without the direction marks it puts around right-to-left text and
// without the blank lines and form feed it ends a page with.
std::string CleanText(const std::string& inText);

}  // namespace fonttest
