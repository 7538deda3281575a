// The data of an image item, checked before it goes into a page and written so that
// nothing in it can end the inline image early. Stamp files come from anywhere: data
// that is not what its filter, width, height, colour space and bits say would draw
// garbage at best, and at worst (an "EI" inside it) hand the page to whatever follows.
// The renderer that writes the image is tstampitemrender.cpp; the run that calls the
// check is tstampitemapply.cpp.
#pragma once

#include <cstdint>
#include <string>

class TStampItem;

// Empty when the item's image can be drawn as it is; otherwise a message naming the
// item and saying what is wrong. Decodes the data through its filter
// (ASCIIHexDecode or ASCII85Decode): every character must belong to the filter,
// nothing may follow its end marker, and the decoded bytes must be exactly
// height rows of (width x components x bits per component) bits, each row
// rounded up to whole bytes.
std::string CheckImageData(const TStampItem& inItem);

// The encoded data as written between "ID" and "EI": every "E" directly followed
// by "I" gets a blank between the two. Both filters skip white space, so the image
// is the same, and no reader that looks for "EI" can find it inside the data.
std::string InlineImageData(const char* inData, int32_t inLength);
