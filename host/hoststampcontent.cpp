// Which pages paint over the whole of their crop box with their own content
// (hoststampinternal.h): a scanned page's image, or a filled rectangle, under which
// an underlay cannot be seen. The content is parsed by qpdf, following the current
// transformation through q/Q/cm and into form XObjects; the stamps' own streams
// (those with an /UndoLevel) are left out.
#include "host/hoststampinternal.h"

#include "host/hostinternal.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>
#include <cmath>

namespace orvhost {

namespace {

// Painting that covers the box up to this much is still taken for the whole page.
constexpr double kCoverTolerance = 1.0;
// Form XObjects inside forms are followed this deep.
constexpr int kMaxFormDepth = 4;

using TMatrix = std::array<double, 6>;

TMatrix Multiply(const TMatrix& inFirst, const TMatrix& inThen)
{
    // Row vectors: a point goes through inFirst, then inThen.
    return TMatrix{inFirst[0] * inThen[0] + inFirst[1] * inThen[2], inFirst[0] * inThen[1] + inFirst[1] * inThen[3],
                   inFirst[2] * inThen[0] + inFirst[3] * inThen[2], inFirst[2] * inThen[1] + inFirst[3] * inThen[3],
                   inFirst[4] * inThen[0] + inFirst[5] * inThen[2] + inThen[4],
                   inFirst[4] * inThen[1] + inFirst[5] * inThen[3] + inThen[5]};
}

// Whether the rectangle (x, y, w, h) drawn through inMatrix covers inBox.
bool Covers(const TMatrix& inMatrix, double x, double y, double w, double h, const THostRect& inBox)
{
    // Only an upright or quarter-turned rectangle stays a rectangle.
    const bool theUpright = std::fabs(inMatrix[1]) < 1e-9 && std::fabs(inMatrix[2]) < 1e-9;
    const bool theTurned = std::fabs(inMatrix[0]) < 1e-9 && std::fabs(inMatrix[3]) < 1e-9;
    if (!theUpright && !theTurned) return false;
    double theLeft = HUGE_VAL, theBottom = HUGE_VAL, theRight = -HUGE_VAL, theTop = -HUGE_VAL;
    for (const auto& [px, py] : {std::pair{x, y}, std::pair{x + w, y}, std::pair{x, y + h}, std::pair{x + w, y + h}}) {
        const double X = inMatrix[0] * px + inMatrix[2] * py + inMatrix[4];
        const double Y = inMatrix[1] * px + inMatrix[3] * py + inMatrix[5];
        theLeft = std::min(theLeft, X), theRight = std::max(theRight, X);
        theBottom = std::min(theBottom, Y), theTop = std::max(theTop, Y);
    }
    return theLeft <= inBox.mLeft + kCoverTolerance && theBottom <= inBox.mBottom + kCoverTolerance &&
           theRight >= inBox.mRight - kCoverTolerance && theTop >= inBox.mTop - kCoverTolerance;
}

class TCoverFinder : public QPDFObjectHandle::ParserCallbacks {
public:
    TCoverFinder(const THostRect& inBox, QPDFObjectHandle inResources, const TMatrix& inMatrix, int inDepth)
        : mBox(inBox), mResources(inResources), mMatrix(inMatrix), mDepth(inDepth)
    {
    }
    bool Covered() const { return mCovered; }

    void handleObject(QPDFObjectHandle inObject) override
    {
        if (!inObject.isOperator()) {
            mOperands.push_back(inObject);
            return;
        }
        const std::string theOperator = inObject.getOperatorValue();
        Operator(theOperator);
        mOperands.clear();
        if (mCovered) terminateParsing();
    }
    void handleEOF() override {}

private:
    bool Numbers(size_t inCount, double* outValues) const
    {
        if (mOperands.size() < inCount) return false;
        const size_t theFirst = mOperands.size() - inCount;
        for (size_t i = 0; i < inCount; ++i) {
            QPDFObjectHandle theOperand = mOperands[theFirst + i];
            if (!theOperand.isNumber()) return false;
            outValues[i] = theOperand.getNumericValue();
            if (!std::isfinite(outValues[i])) return false;
        }
        return true;
    }

    void Operator(const std::string& inOperator)
    {
        double v[6];
        if (inOperator == "q") {
            mStack.push_back(mMatrix);
        } else if (inOperator == "Q") {
            if (!mStack.empty()) {
                mMatrix = mStack.back();
                mStack.pop_back();
            }
        } else if (inOperator == "cm") {
            if (Numbers(6, v)) mMatrix = Multiply(TMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}, mMatrix);
        } else if (inOperator == "re") {
            if (Numbers(4, v) && Covers(mMatrix, v[0], v[1], v[2], v[3], mBox)) mPendingCover = true;
        } else if (inOperator == "f" || inOperator == "F" || inOperator == "f*" || inOperator == "B" ||
                   inOperator == "B*" || inOperator == "b" || inOperator == "b*") {
            mCovered = mCovered || mPendingCover;
            mPendingCover = false;
        } else if (inOperator == "n" || inOperator == "S" || inOperator == "s") {
            mPendingCover = false;
        } else if (inOperator == "EI") {
            // An inline image fills the unit square of the current transformation.
            mCovered = mCovered || Covers(mMatrix, 0, 0, 1, 1, mBox);
        } else if (inOperator == "Do") {
            if (!mOperands.empty() && mOperands.back().isName()) Draw(mOperands.back().getName());
        }
    }

    void Draw(const std::string& inName)
    {
        if (!mResources.isDictionary()) return;
        QPDFObjectHandle theXObjects = mResources.getKey("/XObject");
        if (!theXObjects.isDictionary()) return;
        QPDFObjectHandle theXObject = theXObjects.getKey(inName);
        if (!theXObject.isStream()) return;
        QPDFObjectHandle theDict = theXObject.getDict();
        QPDFObjectHandle theSubtype = theDict.getKey("/Subtype");
        if (!theSubtype.isName()) return;
        if (theSubtype.getName() == "/Image") {
            mCovered = mCovered || Covers(mMatrix, 0, 0, 1, 1, mBox);
            return;
        }
        if (theSubtype.getName() != "/Form" || mDepth >= kMaxFormDepth) return;
        TMatrix theMatrix = mMatrix;
        QPDFObjectHandle theFormMatrix = theDict.getKey("/Matrix");
        if (theFormMatrix.isArray() && theFormMatrix.getArrayNItems() == 6) {
            TMatrix theValues{};
            for (int i = 0; i < 6; ++i) {
                QPDFObjectHandle theItem = theFormMatrix.getArrayItem(i);
                if (!theItem.isNumber()) return;
                theValues[static_cast<size_t>(i)] = theItem.getNumericValue();
            }
            theMatrix = Multiply(theValues, mMatrix);
        }
        QPDFObjectHandle theResources = theDict.getKey("/Resources");
        TCoverFinder theForm(mBox, theResources.isDictionary() ? theResources : mResources, theMatrix, mDepth + 1);
        try {
            theXObject.parseAsContents(&theForm);
        } catch (const std::exception&) {
            return;  // a form that cannot be read paints nothing we can count on
        }
        mCovered = mCovered || theForm.Covered();
    }

    THostRect mBox;
    QPDFObjectHandle mResources;
    TMatrix mMatrix;
    int mDepth;
    std::vector<TMatrix> mStack;
    std::vector<QPDFObjectHandle> mOperands;
    bool mPendingCover = false;
    bool mCovered = false;
};

// Whether the streams hold an operator that can paint a cover (re, Do, an inline
// image's EI) at all: parsing every object of a page costs far more than looking
// for these, and most pages hold none.
bool MayPaintACover(QPDFObjectHandle inStreams)
{
    const auto theIsDelimiter = [](char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0' || c == '/' || c == '(' ||
               c == ')' || c == '[' || c == ']' || c == '<' || c == '>' || c == '{' || c == '}' || c == '%';
    };
    for (int i = 0; i < inStreams.getArrayNItems(); ++i) {
        std::string theData;
        try {
            std::shared_ptr<Buffer> theBuffer = inStreams.getArrayItem(i).getStreamData(qpdf_dl_generalized);
            theData.assign(reinterpret_cast<const char*>(theBuffer->getBuffer()), theBuffer->getSize());
        } catch (const std::exception&) {
            return true;  // unreadable here: let the parser say what it can
        }
        for (const char* theOperator : {"re", "Do", "EI"}) {
            for (size_t theAt = theData.find(theOperator); theAt != std::string::npos;
                 theAt = theData.find(theOperator, theAt + 1)) {
                const bool theStart = theAt == 0 || theIsDelimiter(theData[theAt - 1]);
                const bool theEnd = theAt + 2 >= theData.size() || theIsDelimiter(theData[theAt + 2]);
                if (theStart && theEnd) return true;
            }
        }
    }
    return false;
}

}  // namespace

std::set<int32_t> PagesCoveredByTheirContent(PDDoc inDoc, const std::set<int32_t>& inPages,
                                             const std::map<int32_t, THostPageGeometry>& inGeometry)
{
    std::set<int32_t> theCovered;
    THostDoc* theDoc = CheckDoc(inDoc);
    const std::vector<QPDFObjectHandle>& thePages = theDoc->mQPDF->getAllPages();
    for (int32_t thePageIndex : inPages) {
        auto theGeometry = inGeometry.find(thePageIndex);
        if (theGeometry == inGeometry.end() || thePageIndex < 0 ||
            static_cast<size_t>(thePageIndex) >= thePages.size())
            continue;
        QPDFPageObjectHelper thePage(thePages[static_cast<size_t>(thePageIndex)]);
        // The page's own streams: the stamps' streams carry the mark of their run.
        QPDFObjectHandle theContents = thePage.getObjectHandle().getKey("/Contents");
        QPDFObjectHandle theOwn = QPDFObjectHandle::newArray();
        const auto theAdd = [&](QPDFObjectHandle inStream) {
            if (inStream.isStream() && !inStream.getDict().hasKey("/UndoLevel")) theOwn.appendItem(inStream);
        };
        if (theContents.isArray()) {
            for (int i = 0; i < theContents.getArrayNItems(); ++i) theAdd(theContents.getArrayItem(i));
        } else {
            theAdd(theContents);
        }
        if (theOwn.getArrayNItems() == 0 || !MayPaintACover(theOwn)) continue;
        TCoverFinder theFinder(theGeometry->second.mCropBox, thePage.getAttribute("/Resources", false),
                               TMatrix{1, 0, 0, 1, 0, 0}, 0);
        try {
            QPDFObjectHandle::parseContentStream(theOwn, &theFinder);
        } catch (const std::exception&) {
            // Broken content is a finding of its own; what was read before the break counts.
        }
        if (theFinder.Covered()) theCovered.insert(thePageIndex);
    }
    return theCovered;
}

}  // namespace orvhost
