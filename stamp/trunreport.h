// What a stamping run tells the user about the pages it reached: the pages an
// item selects, that they select none of the document's, how many were stamped.
// One wording for the viewer's messages and the command line's.
#pragma once

#include <cstdint>
#include <string>

// "pages 5 to 9", "pages 2 to last", "all pages"; with ", even pages only," or
// ", odd pages only," for a parity (1 even, 2 odd). Pages as stored: from 0, -1 the last.
std::string PageSelectionText(int32_t inStartPage, int32_t inEndPage, int16_t inParity = 0);

// "pages 5 to 9 select no page of the document's 3".
std::string NoPageSelectedText(const std::string& inSelection, int32_t inNumPages);

// "Stamped 2 of the document's 3 pages with items.txt."
std::string PagesStampedText(int32_t inStamped, int32_t inNumPages, const std::string& inStampFileName);

// Shows inText where the host shows the progress of runs (the viewer's status
// bar), after the run: it stays there until something else is shown.
void ShowRunStatus(const std::string& inText);
