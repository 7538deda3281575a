// What opening an encrypted file takes: the forms of a password to try, the name of
// an encryption qpdf cannot open, and the sentence for the user when an open fails.
// The open itself is OpenDocumentFile (hostpdmodel.cpp).
#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <qpdf/QUtil.hh>

#include <cstdio>
#include <cstring>

namespace orvhost {

THostOpenKey::~THostOpenKey() { WipeSecret(mPassword); }

void WipeSecret(std::string& ioSecret)
{
    // explicit_bzero is not removed as a dead store, as memset before a free may be.
    explicit_bzero(ioSecret.data(), ioSecret.size());
    ioSecret.clear();
}

THostPasswordForms::~THostPasswordForms()
{
    for (std::string& theForm : mForms) WipeSecret(theForm);
}

void PasswordForms(const THostOpenKey& inKey, THostPasswordForms& outForms)
{
    outForms.mForms.push_back(inKey.mPassword);
    if (inKey.mIsHexKey) return;
    bool theAscii = true;
    for (unsigned char c : inKey.mPassword) theAscii = theAscii && c < 0x80;
    std::string theDoc;
    if (!theAscii && QUtil::utf8_to_pdf_doc(inKey.mPassword, theDoc) && theDoc != inKey.mPassword)
        outForms.mForms.push_back(theDoc);
    WipeSecret(theDoc);
}

namespace {

// A name from the file, printable: other bytes as #xx, as PDF writes them.
std::string PrintableName(QPDFObjectHandle inName)
{
    std::string theText;
    for (unsigned char c : inName.getName().substr(1)) {
        if (c > 0x20 && c < 0x7f && c != '#') {
            theText += static_cast<char>(c);
        } else {
            char theHex[4];
            std::snprintf(theHex, sizeof theHex, "#%02x", c);
            theText += theHex;
        }
    }
    return theText;
}

bool HasRecipients(QPDFObjectHandle inDict)
{
    if (inDict.getKey("/Recipients").isArray() || inDict.getKey("/Recipients").isString()) return true;
    QPDFObjectHandle theFilters = inDict.getKey("/CF");
    if (!theFilters.isDictionary()) return false;
    for (const std::string& theKey : theFilters.getKeys()) {
        QPDFObjectHandle theFilter = theFilters.getKey(theKey);
        if (theFilter.isDictionary() && theFilter.getKey("/Recipients").isArray()) return true;
    }
    return false;
}

}  // namespace
}  // namespace orvhost

using namespace orvhost;

std::string HostUnsupportedEncryption(QPDF& inQPDF)
{
    try {
        QPDFObjectHandle theDict = inQPDF.getTrailer().getKey("/Encrypt");
        if (!theDict.isDictionary()) return std::string();
        QPDFObjectHandle theFilter = theDict.getKey("/Filter");
        const bool theStandard = theFilter.isName() && theFilter.getName() == "/Standard";
        if (!theStandard) {
            // Public-key handlers encrypt the file key for each recipient's certificate;
            // their sub-filters are the adbe.pkcs7 family.
            QPDFObjectHandle theSub = theDict.getKey("/SubFilter");
            const bool thePkcs7 = theSub.isName() && theSub.getName().rfind("/adbe.pkcs7", 0) == 0;
            if (thePkcs7 || HasRecipients(theDict) || (theFilter.isName() && theFilter.getName() == "/Adobe.PubSec"))
                return "public-key";
            return theFilter.isName() ? "security handler " + PrintableName(theFilter) : "an unnamed security handler";
        }
        // What qpdf 11.3 reads: revisions 2 to 6 with versions 1, 2, 4 and 5.
        QPDFObjectHandle theR = theDict.getKey("/R");
        QPDFObjectHandle theV = theDict.getKey("/V");
        if (theR.isInteger() && (theR.getIntValue() < 2 || theR.getIntValue() > 6))
            return "revision " + std::to_string(theR.getIntValue());
        if (theV.isInteger()) {
            const long long theVersion = theV.getIntValue();
            if (theVersion != 1 && theVersion != 2 && theVersion != 4 && theVersion != 5)
                return "version " + std::to_string(theVersion);
        }
    } catch (const std::exception&) {
        // A dictionary that cannot be read is damage, not a method.
    }
    return std::string();
}

std::string THostOpenError::Text(const std::string& inPath) const
{
    if (GetCode() == kErrPDFEncryption && !mMethod.empty())
        return inPath + " uses an encryption method this tool cannot open (" + mMethod + ")";
    return inPath + ": " + HostErrorText(GetCode());
}
