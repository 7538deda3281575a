// PDF/A rules for stamps (tpdfa.h).
#include "stamp/tpdfa.h"

#include "comonpi/talerts.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tembeddedfontset.h"
#include "stamp/tstampitem.h"

int32_t PdfaPart(PDDoc inDoc, std::string* outLevel)
{
    char theConformance[16];
    const ASInt32 thePart = PDDocGetPDFAClaim(inDoc, theConformance, sizeof theConformance);
    // The level joins part and conformance without a separator: part 1 with "B" gives "1B".
    if (outLevel)
        *outLevel = std::to_string(thePart) + theConformance;
    return thePart;
}

void RefuseUnembeddableFont(const TStampItem& inItem, PDDoc inDoc, PDPage inPage, const char* inBaseFont)
{
    std::string theLevel;
    // A document that claims no PDF/A part may use any font, so the stamp goes on without a
    // message.
    if (PdfaPart(inDoc, &theLevel) <= 0)
        return;
    if (!FindStandardFontReplacement(inBaseFont).empty())
        return;
    std::string theName = inItem.GetName().GetText();
    // Only trailing spaces go, so a name of nothing but spaces ends empty; the empty test keeps
    // back() valid.
    while (!theName.empty() && theName.back() == ' ')
        theName.pop_back();
    const std::string theMessage = "The stamp \"" + theName + "\" cannot be drawn on page " +
                                   std::to_string(static_cast<long long>(PDPageGetNumber(inPage)) + 1) +
                                   ": the document claims PDF/A-" + theLevel +
                                   ", which needs every font embedded, and no font to embed stands in for " +
                                   inBaseFont + ". Choose another font for this stamp.";
    // The message comes before the raise, which leaves this function. StampDocument catches this
    // code and goes on to the next page only while its report is active.
    AlertMessage(theMessage.c_str());
    ASRaise(kErrTextNotDrawable);
}
