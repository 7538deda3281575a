// Signatures a document holds: signature fields with a value, a certification
// (/Perms /DocMDP) and usage-rights signatures (/Perms /UR3, /UR). A stamp in the
// page content invalidates every one of them, so front ends ask before changing
// such a document.
#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <set>

namespace orvhost {
namespace {

// A text string as UTF-8: UTF-16BE after its byte-order mark, else one byte a
// character (PDFDocEncoding agrees with Latin-1 on the letters of names).
std::string TextString(QPDFObjectHandle inString)
{
    // A missing /T or /Name comes here as a null object and reads as empty text.
    if (!inString.isString()) return std::string();
    std::string theBytes = inString.getStringValue();
    std::string theText;
    // Appends one code point as one to four UTF-8 bytes. U+00E9 takes the second branch: 0xc0 | 3
    // gives 0xc3 and 0x80 | 0x29 gives 0xa9.
    auto theAppend = [&](unsigned long inCode) {
        if (inCode < 0x80) {
            theText += static_cast<char>(inCode);
        } else if (inCode < 0x800) {
            theText += static_cast<char>(0xc0 | (inCode >> 6));
            theText += static_cast<char>(0x80 | (inCode & 0x3f));
        } else if (inCode < 0x10000) {
            theText += static_cast<char>(0xe0 | (inCode >> 12));
            theText += static_cast<char>(0x80 | ((inCode >> 6) & 0x3f));
            theText += static_cast<char>(0x80 | (inCode & 0x3f));
        } else {
            theText += static_cast<char>(0xf0 | (inCode >> 18));
            theText += static_cast<char>(0x80 | ((inCode >> 12) & 0x3f));
            theText += static_cast<char>(0x80 | ((inCode >> 6) & 0x3f));
            theText += static_cast<char>(0x80 | (inCode & 0x3f));
        }
    };
    if (theBytes.size() >= 2 && static_cast<unsigned char>(theBytes[0]) == 0xfe &&
        static_cast<unsigned char>(theBytes[1]) == 0xff) {
        // Starts after the byte-order mark and takes two bytes a turn; an odd byte at the end is
        // dropped.
        for (size_t theAt = 2; theAt + 1 < theBytes.size(); theAt += 2) {
            unsigned long theUnit = (static_cast<unsigned char>(theBytes[theAt]) << 8) |
                                    static_cast<unsigned char>(theBytes[theAt + 1]);
            // A surrogate pair makes one code point: 0xd83d 0xde00 gives 0x10000 + (0x3d << 10) +
            // 0x200 = 0x1f600. The extra step of 2 here and the loop's own then pass all four
            // bytes.
            if (theUnit >= 0xd800 && theUnit < 0xdc00 && theAt + 3 < theBytes.size()) {
                unsigned long theLow = (static_cast<unsigned char>(theBytes[theAt + 2]) << 8) |
                                       static_cast<unsigned char>(theBytes[theAt + 3]);
                theUnit = 0x10000 + ((theUnit - 0xd800) << 10) + (theLow - 0xdc00);
                theAt += 2;
            }
            theAppend(theUnit);
        }
        return theText;
    }
    // The bytes must be unsigned: a negative char would become a huge code and take the four-byte
    // branch.
    for (unsigned char theByte : theBytes) theAppend(theByte);
    return theText;
}

// State shared by the whole walk of the field tree. mCertification must be set before the walk
// starts, since WalkField compares values with it; it stays uninitialized when the document has no
// certification.
struct TWalk {
    std::vector<THostSignature> mFound;
    std::set<QPDFObjGen> mSeen;
    QPDFObjectHandle mCertification;
};

// Visits a field and then its kids, handing down the full name and whether the type is /Sig, as a
// kid may leave out both /T and /FT. A signature is recorded before those of its kids, so mFound
// follows document order.
void WalkField(TWalk& ioWalk, QPDFObjectHandle inField, const std::string& inParentName, bool inParentIsSig,
               int inDepth)
{
    // Direct objects have no number for mSeen to hold, so the depth limit is what bounds nesting
    // there; top-level fields have depth 0.
    if (!inField.isDictionary() || inDepth > 32) return;
    // Marked before its kids are visited, so a /Kids loop ends here and a field listed twice is
    // reported once, under the name of the first path to it.
    if (inField.isIndirect() && !ioWalk.mSeen.insert(inField.getObjGen()).second) return;
    std::string thePartial = TextString(inField.getKey("/T"));
    // Partial names are joined with dots: "Sig1" under "Form" becomes "Form.Sig1". A kid without
    // /T, such as a bare widget, keeps its parent's name.
    std::string theName = inParentName.empty() ? thePartial
                          : thePartial.empty() ? inParentName
                                               : inParentName + "." + thePartial;
    QPDFObjectHandle theType = inField.getKey("/FT");
    // A field's own /FT wins over the inherited type, so a text field below a signature field is
    // not taken for one.
    bool theIsSig = theType.isName() ? theType.getName() == "/Sig" : inParentIsSig;
    QPDFObjectHandle theValue = inField.getKey("/V");
    // An unsigned signature field has no /V and is skipped. The value is not handed down, so a
    // signed field's widgets add no entries of their own.
    if (theIsSig && theValue.isDictionary()) {
        THostSignature theSignature;
        theSignature.mField = theName;
        theSignature.mSigner = TextString(theValue.getKey("/Name"));
        // The certification is recognized by object identity, not content: both must be indirect
        // and share number and generation. Otherwise the field counts as a plain signature and
        // HostFindSignatures adds the certification separately.
        theSignature.mKind = ioWalk.mCertification.isInitialized() && theValue.isIndirect() &&
                                     ioWalk.mCertification.isIndirect() &&
                                     theValue.getObjGen() == ioWalk.mCertification.getObjGen()
                                 ? THostSignature::kCertification
                                 : THostSignature::kSignature;
        ioWalk.mFound.push_back(theSignature);
    }
    QPDFObjectHandle theKids = inField.getKey("/Kids");
    if (!theKids.isArray()) return;
    for (int theIndex = 0; theIndex < theKids.getArrayNItems(); ++theIndex)
        WalkField(ioWalk, theKids.getArrayItem(theIndex), theName, theIsSig, inDepth + 1);
}

}  // namespace
}  // namespace orvhost

using namespace orvhost;

std::vector<THostSignature> HostFindSignatures(PDDoc inDoc)
{
    try {
        // An ASException keeps its code on the way out; anything else is turned into one.
        return HostFindSignatures(*CheckDoc(inDoc)->mQPDF);
    } catch (const ASException&) {
        throw;
    } catch (...) {
        throw ASException(CodeOfCurrentException());
    }
}

std::vector<THostSignature> HostFindSignatures(QPDF& inQPDF)
{
    try {
        QPDFObjectHandle theRoot = inQPDF.getRoot();
        TWalk theWalk;
        QPDFObjectHandle thePerms = theRoot.getKey("/Perms");
        // Must precede the field walk, which needs the certification to tell the kinds apart.
        if (thePerms.isDictionary() && thePerms.getKey("/DocMDP").isDictionary())
            theWalk.mCertification = thePerms.getKey("/DocMDP");
        QPDFObjectHandle theForm = theRoot.getKey("/AcroForm");
        // Without a form the handle stays uninitialized, hence the isInitialized test before its
        // type is asked.
        QPDFObjectHandle theFields = theForm.isDictionary() ? theForm.getKey("/Fields") : QPDFObjectHandle();
        if (theFields.isInitialized() && theFields.isArray()) {
            for (int theIndex = 0; theIndex < theFields.getArrayNItems(); ++theIndex)
                WalkField(theWalk, theFields.getArrayItem(theIndex), std::string(), false, 0);
        }
        bool theCertificationSeen = false;
        for (const THostSignature& theFound : theWalk.mFound)
            theCertificationSeen |= theFound.mKind == THostSignature::kCertification;
        // A certification that no visited field holds as its value still counts; it is added with
        // an empty field name.
        if (theWalk.mCertification.isInitialized() && !theCertificationSeen) {
            theWalk.mFound.push_back(THostSignature{THostSignature::kCertification, std::string(),
                                                    TextString(theWalk.mCertification.getKey("/Name"))});
        }
        if (thePerms.isDictionary()) {
            // At most one usage-rights entry is reported: /UR is looked at only when /UR3 is not a
            // dictionary.
            for (const char* theKey : {"/UR3", "/UR"}) {
                QPDFObjectHandle theRights = thePerms.getKey(theKey);
                if (!theRights.isDictionary()) continue;
                theWalk.mFound.push_back(
                    THostSignature{THostSignature::kUsageRights, std::string(), TextString(theRights.getKey("/Name"))});
                break;
            }
        }
        return theWalk.mFound;
    } catch (...) {
        throw ASException(CodeOfCurrentException());
    }
}

// Joins the entries in the order given, such as: signature field "Sig1" signed by Ann; a
// usage-rights signature. An empty list gives an empty string.
std::string HostSignaturesText(const std::vector<THostSignature>& inSignatures)
{
    std::string theText;
    for (const THostSignature& theSignature : inSignatures) {
        if (!theText.empty()) theText += "; ";
        switch (theSignature.mKind) {
        case THostSignature::kSignature:
            theText += "signature field \"" + theSignature.mField + "\"";
            break;
        case THostSignature::kCertification:
            // The field name is empty for a certification taken straight from /Perms, so the
            // wording without a field is used.
            theText += theSignature.mField.empty() ? std::string("a certification signature")
                                                   : "certification signature in field \"" + theSignature.mField + "\"";
            break;
        case THostSignature::kUsageRights:
            theText += "a usage-rights signature";
            break;
        }
        if (!theSignature.mSigner.empty()) theText += " signed by " + theSignature.mSigner;
    }
    return theText;
}
