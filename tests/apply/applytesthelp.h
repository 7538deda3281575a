// Helpers of the stamp application tests: pages with content made through the Cos
// table, marked stamp streams like the builders make, and the content array of a
// page written as names ("q S Q T") so that a layout reads as a table row.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/sdk/piwrappers.h"
#include "tests/support/testsupport.h"

namespace applytest {

ASAtom Atom(const char* inName);

// An indirect stream holding inBytes, with "UndoLevel" 1 when inMarked.
CosObj NewStream(PDDoc inDoc, const std::string& inBytes, bool inMarked);

// The page's "Contents" elements (empty when it is not an array).
std::vector<CosObj> ContentsElements(PDPage inPage);
CosType ContentsType(PDPage inPage);
void SetContents(PDPage inPage, CosObj inContents);

// The q and Q streams stored under "SaveStreams" (null objects when absent).
CosObj SaveStream(PDPage inPage, const char* inKey);

// The content array as names: every element found in inNames by identity gets
// its name, the stored q and Q streams are "q" and "Q", anything else "?".
std::string Layout(PDPage inPage, const std::map<std::string, CosObj>& inNames);

// Indices of the pages whose content holds a stream marked with "UndoLevel".
std::vector<int> MarkedPages(PDDoc inDoc);
// Number of marked streams on one page.
int MarkedCount(PDPage inPage);

using orvtest::RaisedCode;

// A page acquired for the length of a test block.
class TPage {
public:
    TPage(PDDoc inDoc, int inIndex) : mPage(PDDocAcquirePage(inDoc, inIndex)) {}
    ~TPage() { PDPageRelease(mPage); }
    TPage(const TPage&) = delete;
    TPage& operator=(const TPage&) = delete;
    operator PDPage() const { return mPage; }

private:
    PDPage mPage;
};

// Writes a stamp file made of the given lines (CR LF line ends).
void WriteStampFile(const std::string& inPath, const std::vector<std::string>& inLines);

}  // namespace applytest
