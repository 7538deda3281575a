// The page-text reader: poppler's text layout of a PDF's pages, in a module of its
// own (liborv_pagetext.so) that the host loads only when a run compares stamps with
// a page's text. Linking poppler into every program cost each start about 13 ms and
// 10 MB of memory, for the one dry-run finding that needs it.
#pragma once

#include <cstddef>

extern "C" {

struct OrvPageTextDoc;

// One character's box in points on the page as shown, from the top left of its crop box.
typedef void (*OrvPageTextCharFn)(void* inContext, float inLeft, float inTop, float inRight, float inBottom);

struct OrvPageTextApi {
    int mVersion;  // kOrvPageTextVersion
    // Silences poppler's complaints about damaged files.
    void (*mQuiet)(void);
    // Null when the file cannot be read as a PDF or needs a password.
    OrvPageTextDoc* (*mOpenFile)(const char* inPath);
    OrvPageTextDoc* (*mOpenData)(const char* inData, size_t inSize);
    int (*mPageCount)(OrvPageTextDoc* inDoc);
    // Calls inEach for every character of the page (0-based); nothing for a page
    // that is not there.
    void (*mPageChars)(OrvPageTextDoc* inDoc, int inPage, OrvPageTextCharFn inEach, void* inContext);
    void (*mClose)(OrvPageTextDoc* inDoc);
};

// The module's one entry.
const OrvPageTextApi* OrvPageTextModule(void);
}

constexpr int kOrvPageTextVersion = 1;
constexpr const char* kOrvPageTextModuleName = "liborv_pagetext.so";
constexpr const char* kOrvPageTextEntryName = "OrvPageTextModule";
