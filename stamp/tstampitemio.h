// Reading one stamp item from a stamp file and writing it back, through the one
// table of item keys (tstampitemkeys.h).
#pragma once

#include <cstdint>

class TParamReader;
class TStampItem;
class TTextFile;
struct TReadReport;
struct TReadIndex;

// Reads item inIndex (counted from 0) into ioItem, set to its defaults first; false
// when there is no such item or it is bad. outReport (may be null) tells where and
// why reading stopped; ioIndex (may be null) answers the searches of the reader's lines.
bool ReadStampItem(TStampItem& ioItem, TParamReader& inReader, int32_t inVersion, int32_t inIndex,
                   TReadReport* outReport, TReadIndex* ioIndex);

// Appends the item's lines, as files of inVersion hold them.
void WriteStampItem(const TStampItem& inItem, TTextFile& ioFile, int32_t inVersion);
