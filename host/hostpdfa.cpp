// The PDF/A claim a document makes in its XMP metadata (pdfaid:part and
// pdfaid:conformance, as attributes or as elements). The claim decides how a stamp
// may be drawn: every font embedded, and for PDF/A-1 nothing transparent.
#include "host/hostinternal.h"

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orvhost {
namespace {

// The URI is looked for as plain text in the packet; no XML parser is involved. It is what
// identifies the claim, since a packet may bind it to a prefix of its own choosing.
constexpr const char* kPdfaNamespace = "http://www.aiim.org/pdfa/ns/id/";

// The prefixes the packet binds to the PDF/A identification namespace.
std::vector<std::string> PrefixesOf(const std::string& inXmp)
{
    std::vector<std::string> thePrefixes;
    // The search goes on one character past each hit, so a packet that binds the namespace more
    // than once gives its prefixes in the order they appear.
    for (size_t theAt = inXmp.find(kPdfaNamespace); theAt != std::string::npos;
         theAt = inXmp.find(kPdfaNamespace, theAt + 1)) {
        // xmlns:PREFIX="URI" or xmlns:PREFIX='URI'
        size_t theQuote = theAt;
        if (theQuote == 0) continue;
        // Looks backwards from the URI to the nearest equals sign, then to the xmlns: before it.
        // In xmlns:pdfaid="http the URI stands 2 behind the equals sign; a distance of 3 leaves
        // room for one space, and more means the sign belongs to something else.
        size_t theEquals = inXmp.rfind('=', theQuote);
        size_t theColon = inXmp.rfind("xmlns:", theEquals);
        if (theEquals == std::string::npos || theColon == std::string::npos || theAt - theEquals > 3) continue;
        // The 6 is the length of "xmlns:"; the example above leaves "pdfaid". Spaces between the
        // prefix and the equals sign are trimmed next.
        std::string thePrefix = inXmp.substr(theColon + 6, theEquals - theColon - 6);
        while (!thePrefix.empty() && std::isspace(static_cast<unsigned char>(thePrefix.back()))) thePrefix.pop_back();
        if (!thePrefix.empty()) thePrefixes.push_back(thePrefix);
    }
    return thePrefixes;
}

// The value of PREFIX:NAME="v", PREFIX:NAME='v' or <PREFIX:NAME>v</PREFIX:NAME>.
std::string ValueOf(const std::string& inXmp, const std::string& inQualified)
{
    // A hit that is neither a start tag nor an attribute is passed over. A closing tag has a slash
    // before the name, so it is tried as an attribute and fails for want of an equals sign.
    for (size_t theAt = inXmp.find(inQualified); theAt != std::string::npos;
         theAt = inXmp.find(inQualified, theAt + 1)) {
        size_t thePos = theAt + inQualified.size();
        if (theAt > 0 && inXmp[theAt - 1] == '<') {
            // The tag must end right behind the name, so a longer name that merely begins the same
            // is not taken for this one.
            if (thePos >= inXmp.size() || inXmp[thePos] != '>') continue;
            size_t theEnd = inXmp.find('<', thePos + 1);
            if (theEnd == std::string::npos) return std::string();
            std::string theValue = inXmp.substr(thePos + 1, theEnd - thePos - 1);
            while (!theValue.empty() && std::isspace(static_cast<unsigned char>(theValue.back()))) theValue.pop_back();
            size_t theStart = 0;
            while (theStart < theValue.size() && std::isspace(static_cast<unsigned char>(theValue[theStart]))) ++theStart;
            return theValue.substr(theStart);
        }
        while (thePos < inXmp.size() && std::isspace(static_cast<unsigned char>(inXmp[thePos]))) ++thePos;
        if (thePos >= inXmp.size() || inXmp[thePos] != '=') continue;
        ++thePos;
        while (thePos < inXmp.size() && std::isspace(static_cast<unsigned char>(inXmp[thePos]))) ++thePos;
        // Whichever quote opens the value must close it, so the other kind may stand inside.
        if (thePos >= inXmp.size() || (inXmp[thePos] != '"' && inXmp[thePos] != '\'')) continue;
        size_t theEnd = inXmp.find(inXmp[thePos], thePos + 1);
        if (theEnd == std::string::npos) return std::string();
        return inXmp.substr(thePos + 1, theEnd - thePos - 1);
    }
    return std::string();
}

}  // namespace

int PdfaClaimOf(THostDoc* inDoc, std::string& outConformance)
{
    // Cleared first, so that each return of 0 (no claim) also leaves no conformance behind.
    outConformance.clear();
    QPDFObjectHandle theMetadata = inDoc->mQPDF->getRoot().getKey("/Metadata");
    if (!theMetadata.isStream()) return 0;
    std::string theXmp;
    try {
        std::shared_ptr<Buffer> theData = theMetadata.getStreamData(qpdf_dl_generalized);
        theXmp.assign(reinterpret_cast<const char*>(theData->getBuffer()), theData->getSize());
    } catch (const std::exception&) {
        return 0;  // unreadable metadata claims nothing
    }
    for (const std::string& thePrefix : PrefixesOf(theXmp)) {
        std::string thePart = ValueOf(theXmp, thePrefix + ":part");
        // The first prefix whose part begins with a digit decides; the later ones are not looked
        // at.
        if (thePart.empty() || !std::isdigit(static_cast<unsigned char>(thePart[0]))) continue;
        int theNumber = 0;
        // At most three digits are read, which keeps the number far from overflowing: "2" gives 2
        // and "1234" gives 123.
        for (size_t theAt = 0; theAt < thePart.size() && theAt < 3 && std::isdigit(static_cast<unsigned char>(thePart[theAt])); ++theAt)
            theNumber = theNumber * 10 + (thePart[theAt] - '0');
        outConformance = ValueOf(theXmp, thePrefix + ":conformance");
        return theNumber;
    }
    return 0;
}

}  // namespace orvhost

using namespace orvhost;

ASInt32 Impl_PDDocGetPDFAClaim(PDDoc inDoc, char* outConformance, ASTCount inSize)
{
    THostDoc* theDoc = CheckDoc(inDoc);
    // Asked for every stamped page: the metadata is read once.
    if (theDoc->mPdfaPart < 0) theDoc->mPdfaPart = PdfaClaimOf(theDoc, theDoc->mPdfaConformance);
    const std::string& theConformance = theDoc->mPdfaConformance;
    int thePart = theDoc->mPdfaPart;
    if (outConformance && inSize > 0) {
        // One byte is kept for the terminator: a longer conformance is cut short, and a buffer of
        // size 1 gets an empty string.
        size_t theLength = std::min(theConformance.size(), static_cast<size_t>(inSize - 1));
        std::memcpy(outConformance, theConformance.data(), theLength);
        outConformance[theLength] = '\0';
    }
    return thePart;
}
