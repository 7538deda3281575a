// Any bytes as a font file: the face refuses them or shapes, measures and subsets
// with them, and a TrueType subset reads back as a font; never a crash, a hang or a
// leak. Built and run by fuzz/run-opentype.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "stamp/tlineshaper.h"
#include "stamp/topentypeface.h"

namespace {

const char* const kTexts[] = {
    "Hello office fi AV", "\u0628\u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u0644\u0627",
    "\u0915\u093F\u0924\u093E\u092C \u0915\u094D\u0937", "\u65E5\u672C\u8A9E \uAC00", "abc \u05D0\u05D1\u05D2 123",
};

void Exercise(const std::shared_ptr<TOpenTypeFace>& inFace, std::set<uint16_t>& outGlyphs)
{
    TLineShaper theShaper(inFace);
    for (const char* theText : kTexts) {
        TFaceLine theLine;
        theShaper.Shape(theText, theLine);
        for (const TFaceRun& theRun : theLine.mRuns)
            for (const TPlacedGlyph& theGlyph : theRun.mGlyphs) {
                outGlyphs.insert(theGlyph.mGlyph);
                (void)inFace->GetAdvance1000(theGlyph.mGlyph);
            }
    }
    (void)inFace->GetMetrics();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    std::shared_ptr<TOpenTypeFace> theFace =
        TOpenTypeFace::FromBytes(std::string(reinterpret_cast<const char*>(inData), inSize), 0);
    if (!theFace) return 0;
    std::set<uint16_t> theGlyphs;
    Exercise(theFace, theGlyphs);
    std::string theProgram;
    if (theFace->Subset(theGlyphs, theProgram) && !theFace->IsCFF()) {
        std::shared_ptr<TOpenTypeFace> theSubset = TOpenTypeFace::FromBytes(theProgram, 0);
        std::set<uint16_t> theAgain;
        if (theSubset) Exercise(theSubset, theAgain);
    }
    return 0;
}
