// Published metrics of the 14 standard fonts, generated at build time from their
// AFM files (host/tools/gen_std14.py). Values in thousandths of the em.
#pragma once

struct TStd14Metrics {
    const char* mName;
    int mFlags;          // font descriptor flags
    int mBBox[4];        // left, bottom, right, top
    int mCapHeight;
    int mXHeight;
    int mAscender;
    int mDescender;
    int mItalicAngle;
    int mStemV;
    int mStemH;
    int mMaxWidth;
    int mAvgWidth;
    int mBuiltInEncoding;  // 1: widths by the font's own codes (Symbol, ZapfDingbats)
    short mWidths[256];    // by WinAnsi code, or by built-in code
};

extern const TStd14Metrics gStd14Metrics[];
extern const int gStd14MetricsCount;

// The metrics of a standard font by its exact PostScript name, or nullptr.
const TStd14Metrics* FindStd14Metrics(const char* inName);
