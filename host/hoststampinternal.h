// Internals of a stamping run's report (hoststampreport.h), shared by its files:
//   hoststampreport.cpp    the table procedures, the records, the pages' geometry
//   hoststamptext.cpp      the page's own text, read by poppler on a thread of its own
//   hoststampcontent.cpp   what the page's own content paints (a cover over the whole page)
//                          and where its text can lie
//   hoststampfindings.cpp  the findings
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "host/hoststampreport.h"

struct THostContentCheck;

namespace orvhost {

struct THostDoc;
class TPageContentCheck;

// An overlay's outline on the page as shown, to compare with the page's own text.
struct TTextQuery {
    size_t mRecord = 0;      // index of the record in the report
    int32_t mPage = 0;
    double mViewQuad[8] = {};
};

// How much of the page's own text one overlay covers: characters whose middle lies
// inside its outline, and their box on the page as shown.
struct TTextHit {
    size_t mRecord = 0;
    int64_t mCount = 0;
    THostRect mViewArea;
};

// The characters of the document's own pages, read by poppler from its file while
// the run goes on, for the pages asked for; each page is read once. Several readers
// share the pages (page i goes to reader i mod n), each with the file open on its
// own, so that reading keeps up with the run.
class TPageTextReader {
public:
    explicit TPageTextReader(std::string inPath);
    TPageTextReader(const TPageTextReader&) = delete;
    TPageTextReader& operator=(const TPageTextReader&) = delete;
    ~TPageTextReader();

    void Ask(const TTextQuery& inQuery);
    // Waits for every query asked; answers the hits in the order asked (queries that
    // cover no text give none). False when the file could not be read as a PDF: no
    // text was compared.
    bool Finish(std::vector<TTextHit>& outHits);

private:
    struct TReader {
        std::mutex mMutex;
        std::condition_variable mWake;
        std::deque<TTextQuery> mQueries;
        bool mDone = false;
        bool mReadable = true;
        std::vector<TTextHit> mHits;
        std::thread mThread;
    };
    struct TWarm;
    void Work(TReader& ioReader);
    void Stop();

    std::string mPath;
    // A small document read on the starting thread before the readers start, and held
    // until they end (see the .cpp).
    std::unique_ptr<TWarm> mWarm;
    std::vector<std::unique_ptr<TReader>> mReaders;
};

// Where a page's own text may lie: a bound in default user space (floats, rounded outwards).
struct TTextArea {
    float mLeft, mBottom, mRight, mTop;
};

// What a page's own content shows and paints, as the file has it (the stamps a run
// adds are left out).
struct TPageContent {
    bool mCovered = false;        // paints over the whole of its crop box (an image, a filled rectangle)
    bool mTextAnywhere = false;   // its text could not be bounded: it may lie anywhere
    std::vector<TTextArea> mText; // every character poppler finds has its middle inside one
    // It restores a graphics state it never saved, so it draws differently behind the
    // brackets a run puts in front of it: its covers are read again as the run leaves it.
    bool mRestoresUnsaved = false;

    // Whether a box (default user space) may hold the middle of one of its characters.
    bool MayMeetText(const THostRect& inBox) const;
    void AddTextArea(const THostRect& inArea);
};

// Reads pages' own content once each (hoststampcontent.cpp), keeping what it found,
// the fonts' widths and its buffers for the next page.
class TContentReader {
public:
    explicit TContentReader(PDDoc inDoc);
    TContentReader(const TContentReader&) = delete;
    TContentReader& operator=(const TContentReader&) = delete;
    ~TContentReader();

    const TPageContent& Read(int32_t inPage, const THostRect& inCropBox);
    // Reads a page not read yet (inPageObject: the page at that index) in one pass
    // that also gives the page content check's finding (hostcontentcheck.h). False
    // when the page was read already, or the pass could not give the finding (a
    // stream that does not decode, a document with no file's objects): the check is
    // then to be read on its own.
    bool ReadChecked(int32_t inPage, QPDFObjectHandle inPageObject, const THostRect& inCropBox,
                     THostContentCheck& outCheck);
    // Whether the page as the run leaves it (its q and Q brackets read with its own
    // content, this run's stamps left out) paints over its crop box, as poppler draws
    // it. Not kept: asked only of pages that restore more than they save.
    bool CoveredAsLeft(int32_t inPage, const THostRect& inCropBox);

    struct TFont;
    struct TOperand;

private:
    class TScan;
    enum class TDecoded { kDone, kPart, kFailed };
    // False when the page content check was given and could not be read to its end.
    bool ReadPage(QPDFObjectHandle inPage, const THostRect& inCropBox, TPageContent& ioOut,
                  TPageContentCheck* ioCheck, bool inAsLeft = false);
    bool Decode(QPDFObjectHandle inStream, std::string& outData);
    TDecoded Decode(QPDFObjectHandle inStream, std::string& outData, bool& outAttempted);
    const TFont& Font(QPDFObjectHandle inFont);
    std::string& Buffer(int inDepth);
    std::vector<TOperand>& Operands(int inDepth);

    THostDoc* mDoc;
    int mLastFileObject = 0;  // 0: the document has no file's objects to tell apart
    // What was found, by page index (read: mRead), and for any index outside the document.
    TPageContent& Slot(int32_t inPage, bool& outFresh);
    std::vector<TPageContent> mPages;
    std::vector<bool> mRead;
    std::unordered_map<int32_t, TPageContent> mOtherPages;
    std::map<QPDFObjGen, std::unique_ptr<TFont>> mFonts;
    std::map<std::pair<QPDFObjGen, std::string>, const TFont*> mFontNames;  // by resources and name
    struct TLastFontName {
        bool mKnown = false;
        QPDFObjGen mResources;
        std::string mName;
        const TFont* mFont = nullptr;
    } mLastFontName;  // the entry of mFontNames found last
    std::vector<std::unique_ptr<TFont>> mDirectFonts;
    std::vector<std::string> mBuffers;           // decoded streams, by form depth
    std::vector<std::vector<TOperand>> mOperands;  // by form depth
    std::vector<QPDFObjectHandle> mResources;      // the page's and its forms' resources
};

// Of the pages marked in inPages (by index), those whose own content paints over the
// whole of their crop box (an image or a filled rectangle), marked the same way; the
// stamps of the report are not looked at.
std::vector<char> PagesCoveredByTheirContent(TContentReader& ioReader, const std::vector<char>& inPages,
                                             const std::map<int32_t, THostPageGeometry>& inGeometry);

// The report's findings from its records, the page text hits and the document.
void FindStampProblems(PDDoc inDoc, const THostReportInput& inInput, const std::vector<TTextHit>& inHits,
                       TContentReader& ioContent, THostStampReport& ioReport);

// A box on the page as shown back in default user space (the page's matrix inverted).
THostRect ViewToUserBox(const THostRect& inViewBox, const THostPageGeometry& inPage);

}  // namespace orvhost
