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

std::string HostDocumentBytes(AVDoc inDoc)
{
    orvhost::THostDoc* theDoc = DocOfView(inDoc);
    try {
        QPDFWriter theWriter(*theDoc->mQPDF);
        theWriter.setOutputMemory();
        // As the fast save writes: a renderer reads it the same way.
        theWriter.setObjectStreamMode(qpdf_o_preserve);
        theWriter.setCompressStreams(false);
        theWriter.setDecodeLevel(qpdf_dl_none);
        theWriter.setLinearization(false);
        // The renderer gets the pages as they read: a document opened with its user
        // password is drawn without it, so the front end keeps no password for that.
        // These bytes stay in memory; saving keeps the file's encryption.
        theWriter.setPreserveEncryption(false);
        theWriter.write();
        std::shared_ptr<Buffer> theBuffer = theWriter.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(theBuffer->getBuffer()), theBuffer->getSize());
    } catch (...) {
        orvhost::Raise(orvhost::CodeOfCurrentException());
    }
}

std::string HostDocumentPath(AVDoc inDoc) { return DocOfView(inDoc)->mPath; }
