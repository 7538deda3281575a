/*
 * Copies a document by writing it to memory and opening those bytes as a document of its own,
 * whose serial goes into a process-wide set. IsScratchCopy answers from that set;
 * SaveDocumentInFull uses it to refuse a save, and HostCloseScratchCopy to accept only copies made
 * here. A serial enters the set once its copy is complete and leaves it just before the copy is
 * deleted.
 */
#include "host/hostscratch.h"

#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>

#include <cstring>
#include <unordered_set>

namespace orvhost {
namespace {

// By serial, not by address: a document made later at the same address is no copy.
std::unordered_set<uint32_t>& ScratchSerials()
{
    static std::unordered_set<uint32_t> theSerials;
    return theSerials;
}

}  // namespace

bool IsScratchCopy(const THostDoc* inDoc) { return inDoc != nullptr && ScratchSerials().count(inDoc->mSerial) != 0; }

}  // namespace orvhost

using namespace orvhost;

PDDoc HostMakeScratchCopy(PDDoc inDoc)
{
    try {
        THostDoc* theDoc = CheckDoc(inDoc);
        const std::string theBytes = WriteDocumentToMemory(*theDoc, true, false);
        auto theQPDF = std::make_unique<QPDF>();
        theQPDF->setSuppressWarnings(true);
        // The input source owns its copy of the bytes for as long as qpdf reads them.
        auto* theBuffer = new Buffer(theBytes.size());
        std::memcpy(theBuffer->getBuffer(), theBytes.data(), theBytes.size());
        // The name only labels the source in qpdf's messages; nothing is read from that path.
        auto theSource = std::make_shared<BufferInputSource>(theDoc->mPath.empty() ? std::string("copy") : theDoc->mPath,
                                                             theBuffer, true);
        // Parsing and walking the pages now makes unreadable bytes fail before NewDoc makes a
        // document of them.
        theQPDF->processInputSource(theSource);
        (void)theQPDF->getAllPages();
        THostDoc* theCopy = NewDoc(std::move(theQPDF), theDoc->mPath);
        theCopy->mNoIncrementReason = "it is a copy in memory";
        ScratchSerials().insert(theCopy->mSerial);
        return reinterpret_cast<PDDoc>(theCopy);
    } catch (const ASException&) {
        throw;
    } catch (...) {
        throw ASException(CodeOfCurrentException());
    }
}

void HostCloseScratchCopy(PDDoc inCopy)
{
    if (inCopy == nullptr)
        return;
    try {
        THostDoc* theCopy = CheckDoc(inCopy);
        // An ordinary document is refused, so this call cannot delete the user's own.
        if (!IsScratchCopy(theCopy))
            Raise(kErrBadParameter);
        // The serial is read while the copy still exists, so this comes before DeleteDoc.
        ScratchSerials().erase(theCopy->mSerial);
        DeleteDoc(theCopy);
    } catch (const ASException&) {
        throw;
    } catch (...) {
        throw ASException(CodeOfCurrentException());
    }
}

// Has comes first: IsScratchCopy reads the serial through the pointer, which a stale handle would
// not survive.
bool HostIsScratchCopy(PDDoc inDoc) { return gDocs.Has(reinterpret_cast<THostDoc*>(inDoc)) && IsScratchCopy(reinterpret_cast<THostDoc*>(inDoc)); }
