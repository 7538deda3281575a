#include "host/hostbytes.h"

#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

namespace {
orvhost::THostDoc* DocOfView(AVDoc inDoc)
{
    auto* theView = static_cast<AcroViewHFTRec*>(HostGetTable(kAcroViewHFTName, kAcroViewHFTVersion));
    return orvhost::CheckDoc(theView->AVDocGetPDDoc(inDoc));
}
}  // namespace

namespace orvhost {

std::string WriteDocumentToMemory(THostDoc& inDoc, bool inDecrypt, bool inDeterministicID)
{
    QPDFWriter theWriter(*inDoc.mQPDF);
    theWriter.setOutputMemory();
    theWriter.setObjectStreamMode(qpdf_o_preserve);
    theWriter.setCompressStreams(false);
    theWriter.setDecodeLevel(qpdf_dl_none);
    theWriter.setLinearization(false);
    if (inDecrypt) theWriter.setPreserveEncryption(false);
    if (inDeterministicID) theWriter.setDeterministicID(true);
    theWriter.write();
    std::shared_ptr<Buffer> theBuffer = theWriter.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(theBuffer->getBuffer()), theBuffer->getSize());
}

}  // namespace orvhost

std::string HostDocumentBytes(AVDoc inDoc)
{
    orvhost::THostDoc* theDoc = DocOfView(inDoc);
    try {
        // The renderer gets the pages as they read: a document opened with its user
        // password is drawn without it, so the front end keeps no password for that.
        // These bytes stay in memory; saving keeps the file's encryption. The ID is
        // made from the content, not the clock: the same document gives the same
        // bytes, so a front end draws again only what changed.
        return orvhost::WriteDocumentToMemory(*theDoc, true, true);
    } catch (...) {
        orvhost::Raise(orvhost::CodeOfCurrentException());
    }
}

std::string HostDocumentBytes(PDDoc inDoc)
{
    orvhost::THostDoc* theDoc = orvhost::CheckDoc(inDoc);
    try {
        // An ID from the content, not the clock, where the encryption allows it: the
        // same document gives the same bytes.
        return orvhost::WriteDocumentToMemory(*theDoc, false, !theDoc->mQPDF->isEncrypted());
    } catch (const ASException&) {
        throw;
    } catch (...) {
        orvhost::Raise(orvhost::CodeOfCurrentException());
    }
}

std::string HostDocumentPath(AVDoc inDoc) { return DocOfView(inDoc)->mPath; }
