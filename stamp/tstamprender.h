// Drawing a stamp item on one page: its codes expanded, its text laid out and drawn,
// or its image placed; the result is a new content stream of the document, marked
// with the item's undo level. The margins (points) shrink the page's box, on the
// sides of the page as it is displayed.
//
// A text stamp goes through three seams, each one place:
//   choose a font    ChooseTextFont: the font the text is drawn in, made available on
//                    the page, and the text's bytes in that font's encoding
//   measure a line   TTextContent::MeasureLine (widths from TStampFont::StringWidth)
//   write text       TTextContent::Build: the text operators, line by line
#pragma once

#include <cstdint>
#include <string>

#include "comonsrc/tstring.h"
#include "host/sdk/astypes.h"

class TStampItem;
class TTextContent;

// Expands the item's percent codes in ioText for inPage, at the current local time.
void ExpandCodes(const TStampItem& inItem, TString& ioText, PDPage inPage);

// Whether the item's text, expanded for inPage, is longer than the room of an
// expansion (kStampCodeRoom): what tells a stamp emptied by the room from one whose
// codes had nothing to give.
bool OutgrowsRoom(const TStampItem& inItem, PDPage inPage);

// Sets ioContent's font for drawing inText (UTF-8, codes expanded) and answers the
// bytes that draw it in that font. A font file the item names is embedded on first
// use; the item then names the embedded font and no longer the file, so later pages
// of the run reuse it. A character the font cannot draw is refused: one alert
// naming it, the item and the page, and kErrTextNotDrawable is raised.
std::string ChooseTextFont(TStampItem& ioItem, PDDoc inDoc, PDPage inPage, const TString& inText,
                           TTextContent& ioContent);

// Sets ioContent's justification, text box, wrap, anchor and origin for the item's
// position on the page.
void PlaceText(const TStampItem& inItem, PDPage inPage, TTextContent& ioContent, int32_t inTop, int32_t inBottom,
               int32_t inLeft, int32_t inRight);

// The content stream of a text item on inPage; the null object when it draws nothing.
CosObj BuildTextContent(TStampItem& ioItem, PDDoc inDoc, PDPage inPage, int32_t inTop, int32_t inBottom,
                        int32_t inLeft, int32_t inRight);
// Its operators alone (empty when it draws nothing); the fonts are on the page.
std::string BuildTextBytes(TStampItem& ioItem, PDDoc inDoc, PDPage inPage, int32_t inTop, int32_t inBottom,
                           int32_t inLeft, int32_t inRight);

// The content stream of an image item on inPage, centred in the margins' box; the
// null object without data or filter.
CosObj BuildImageContent(const TStampItem& inItem, PDDoc inDoc, PDPage inPage, int32_t inTop, int32_t inBottom,
                         int32_t inLeft, int32_t inRight);
// Its operators alone (empty without data or filter).
std::string BuildImageBytes(const TStampItem& inItem, PDPage inPage, int32_t inTop, int32_t inBottom, int32_t inLeft,
                            int32_t inRight);

// inLength bytes of stamp operators as a new stream of the document, unfiltered, with
// the mark (inUndoLevel) that lets the last run be taken off again.
CosObj NewStampStream(PDDoc inDoc, const char* inBytes, int32_t inLength, int32_t inUndoLevel);
