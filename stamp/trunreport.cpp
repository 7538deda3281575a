/*
 * Turns the stored page numbers and counts of a run into wording for the user, and shows a
 * finished line through the host's progress monitor. The text functions keep no state and only
 * return strings; the result of PageSelectionText fits as the opening of NoPageSelectedText.
 * Stored pages count from 0 and shown pages from 1.
 */
#include "stamp/trunreport.h"

#include "host/sdk/piwrappers.h"

namespace {

std::string ShownPage(int32_t inPage)
{
    return inPage < 0 ? std::string("last") : std::to_string(static_cast<long>(inPage) + 1);
}

}  // namespace

std::string PageSelectionText(int32_t inStartPage, int32_t inEndPage, int16_t inParity)
{
    // Only the pair 0 and -1 reads "all pages"; 4 and 8 give "pages 5 to 9", and 1 and -1 give
    // "pages 2 to last".
    std::string theText = inStartPage == 0 && inEndPage == -1
                              ? std::string("all pages")
                              : "pages " + ShownPage(inStartPage) + " to " + ShownPage(inEndPage);
    // The closing comma lets a sentence run on, as in "all pages, even pages only, select no
    // page".
    if (inParity == 1)
        theText += ", even pages only,";
    else if (inParity == 2)
        theText += ", odd pages only,";
    return theText;
}

std::string NoPageSelectedText(const std::string& inSelection, int32_t inNumPages)
{
    return inSelection + " select no page of the document's " + std::to_string(static_cast<long>(inNumPages));
}

std::string PagesStampedText(int32_t inStamped, int32_t inNumPages, const std::string& inStampFileName)
{
    // The plural follows the document's page count, not the number stamped: "Stamped 1 of the
    // document's 3 pages".
    return "Stamped " + std::to_string(static_cast<long>(inStamped)) + " of the document's " +
           std::to_string(static_cast<long>(inNumPages)) + (inNumPages == 1 ? " page" : " pages") +
           (inStampFileName.empty() ? std::string() : " with " + inStampFileName) + ".";
}

void ShowRunStatus(const std::string& inText)
{
    // A status line is a courtesy: a host without one, or failing to show it,
    // changes nothing about the run.
    DURING
        void* theData = nullptr;
        ASProgressMonitor theMonitor = AVAppGetDocProgressMonitor(&theData);
        if (theMonitor != nullptr && theMonitor->setText != nullptr)
            theMonitor->setText(inText.c_str(), theData);
    HANDLER
    END_HANDLER
}
