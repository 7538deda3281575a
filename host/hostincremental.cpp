// Incremental updates: the file the document was read from, byte for byte, then
// every object the change record names, then a cross-reference section of the same
// kind as the file's last one (table or stream) with /Prev, and a trailer keeping
// /Root, /Info, /Encrypt and the first /ID element. qpdf writes no such update, so
// the writing is ours; qpdf only reads.
//
// In an encrypted document every string and stream written here is encrypted with
// the document's key and method, as a full save would, so the file opens with the
// same password.
#include "host/hostsave.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFCryptoProvider.hh>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orvhost {

namespace {

// Returns fewer bytes than asked when the file ends first, so callers must look at the size of the
// result. pread leaves the descriptor's own position alone.
std::string ReadAt(int inFd, long long inOffset, size_t inLength)
{
    std::string theBytes(inLength, '\0');
    size_t theDone = 0;
    while (theDone < inLength) {
        ssize_t theRead = pread(inFd, theBytes.data() + theDone, inLength - theDone,
                                static_cast<off_t>(inOffset + static_cast<long long>(theDone)));
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead < 0) Raise(ErrnoToCode(errno));
        if (theRead == 0) break;
        theDone += static_cast<size_t>(theRead);
    }
    theBytes.resize(theDone);
    return theBytes;
}

bool IsPdfSpace(char inChar)
{
    return inChar == ' ' || inChar == '\n' || inChar == '\r' || inChar == '\t' || inChar == '\f' || inChar == '\0';
}

// ---- encryption of what is written ----

struct TCrypt {
    // While this is false, Indirect passes no key and writes strings and streams as they are.
    bool mOn = false;
    int mV = 0;
    int mR = 0;
    QPDF::encryption_method_e mStrings = QPDF::e_none;
    QPDF::encryption_method_e mStreams = QPDF::e_none;
    // When false, Indirect leaves streams of type /Metadata unencrypted, while the strings in
    // their dictionaries are still encrypted.
    bool mMetadata = true;  // /EncryptMetadata
    std::string mFileKey;
    // Stays 0 0 when the encryption dictionary is direct in the trailer. An indirect one must be
    // written in the clear, because a reader needs its strings before it can derive the key.
    QPDFObjGen mEncryptDict;

    // Below V5 the object and generation numbers are mixed into the key, so bytes encrypted for
    // one object cannot be reused under another number. From V5 on the file key is used as it is.
    std::string ObjectKey(QPDFObjGen inGen, QPDF::encryption_method_e inMethod) const
    {
        bool theAES = inMethod == QPDF::e_aes || inMethod == QPDF::e_aesv3;
        return QPDF::compute_data_key(mFileKey, inGen.getObj(), inGen.getGen(), theAES, mV, mR);
    }
};

std::string RC4(const std::string& inKey, const std::string& inData)
{
    auto theCrypto = QPDFCryptoProvider::getImpl();
    std::string theOut(inData.size(), '\0');
    theCrypto->RC4_init(reinterpret_cast<const unsigned char*>(inKey.data()), static_cast<int>(inKey.size()));
    if (!inData.empty()) {
        theCrypto->RC4_process(reinterpret_cast<const unsigned char*>(inData.data()), inData.size(),
                               reinterpret_cast<unsigned char*>(theOut.data()));
    }
    theCrypto->RC4_finalize();
    return theOut;
}

// AES in CBC mode: a random 16-byte vector first, the data padded to whole blocks.
std::string AES(const std::string& inKey, const std::string& inData)
{
    constexpr size_t kBlock = QPDFCryptoImpl::rijndael_buf_size;
    auto theCrypto = QPDFCryptoProvider::getImpl();
    unsigned char theChain[kBlock];
    theCrypto->provideRandomData(theChain, kBlock);
    std::string theOut(reinterpret_cast<const char*>(theChain), kBlock);
    // The padding is 1 to 16 bytes, each holding the count, so a reader can always take it off.
    // For 20 bytes it is 12, and the result is 16 + 32 = 48 bytes; for 32 bytes a whole block of
    // 16 is added, giving 64.
    size_t thePad = kBlock - inData.size() % kBlock;
    std::string thePadded = inData;
    thePadded.append(thePad, static_cast<char>(thePad));
    theOut.reserve(kBlock + thePadded.size());
    theCrypto->rijndael_init(true, reinterpret_cast<const unsigned char*>(inKey.data()), inKey.size(), true,
                             theChain);
    unsigned char theIn[kBlock];
    unsigned char theBlockOut[kBlock];
    // The crypto object carries the chain from one call to the next, so the blocks must go through
    // it in order.
    for (size_t theAt = 0; theAt < thePadded.size(); theAt += kBlock) {
        std::memcpy(theIn, thePadded.data() + theAt, kBlock);
        theCrypto->rijndael_process(theIn, theBlockOut);
        theOut.append(reinterpret_cast<const char*>(theBlockOut), kBlock);
    }
    theCrypto->rijndael_finalize();
    return theOut;
}

// inGen must be the indirect object the bytes are written in, since a reader derives the key from
// that object's number.
std::string Encrypt(const TCrypt& inCrypt, QPDF::encryption_method_e inMethod, QPDFObjGen inGen,
                    const std::string& inData)
{
    switch (inMethod) {
    case QPDF::e_none:
        return inData;
    case QPDF::e_rc4:
        return RC4(inCrypt.ObjectKey(inGen, inMethod), inData);
    case QPDF::e_aes:
    case QPDF::e_aesv3:
        return AES(inCrypt.ObjectKey(inGen, inMethod), inData);
    default:
        Raise(kErrPDFSaveFailed);  // a method we cannot write
    }
}

TCrypt CryptOf(QPDF& inQPDF)
{
    TCrypt theCrypt;
    int theP = 0;
    QPDF::encryption_method_e theFile = QPDF::e_none;
    // theP and theFile only receive values the call insists on returning; nothing here uses them.
    theCrypt.mOn = inQPDF.isEncrypted(theCrypt.mR, theP, theCrypt.mV, theCrypt.mStreams, theCrypt.mStrings, theFile);
    if (!theCrypt.mOn) return theCrypt;
    // qpdf names the methods only for crypt filters (V4 and later); before those
    // everything is RC4.
    if (theCrypt.mV < 4) theCrypt.mStreams = theCrypt.mStrings = QPDF::e_rc4;
    theCrypt.mFileKey = inQPDF.getEncryptionKey();
    QPDFObjectHandle theDict = inQPDF.getTrailer().getKey("/Encrypt");
    if (theDict.isIndirect()) theCrypt.mEncryptDict = theDict.getObjGen();
    QPDFObjectHandle theMetadata = theDict.isDictionary() ? theDict.getKey("/EncryptMetadata") : QPDFObjectHandle();
    // A missing or non-boolean entry keeps the default of true, so metadata is encrypted unless
    // the file says otherwise.
    if (theMetadata.isInitialized() && theMetadata.isBool()) theCrypt.mMetadata = theMetadata.getBoolValue();
    return theCrypt;
}

// Encrypted strings can hold any byte, and the hex form needs no escapes: the bytes 0a ff become
// <0aff>.
std::string Hex(const std::string& inBytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string theText = "<";
    theText.reserve(inBytes.size() * 2 + 2);
    for (unsigned char theByte : inBytes) {
        theText += kDigits[theByte >> 4];
        theText += kDigits[theByte & 15];
    }
    theText += '>';
    return theText;
}

// ---- objects as bytes ----

class TObjectWriter {
public:
    TObjectWriter(const TCrypt& inCrypt) : mCrypt(inCrypt) {}

    // inKeyGen: the indirect object whose key encrypts strings (none for the trailer).
    void Value(std::string& ioOut, QPDFObjectHandle inObj, const QPDFObjGen* inKeyGen, int inDepth)
    {
        // The limit turns endless recursion into a failed save. References end the descent just
        // below, so only direct nesting counts towards it.
        if (inDepth > 500) Raise(kErrPDFSaveFailed);  // a direct object inside itself
        // At depth 0 the object itself is spelled out even though it is indirect; anything
        // indirect below it becomes a reference such as "12 0 R". The trailer code starts at depth
        // 1 so that /Root is written as a reference too.
        if (inDepth > 0 && inObj.isIndirect()) {
            QPDFObjGen theGen = inObj.getObjGen();
            ioOut += std::to_string(theGen.getObj()) + " " + std::to_string(theGen.getGen()) + " R";
            return;
        }
        switch (inObj.getTypeCode()) {
        case ::ot_boolean:
            ioOut += inObj.getBoolValue() ? "true" : "false";
            break;
        case ::ot_integer:
            ioOut += std::to_string(inObj.getIntValue());
            break;
        case ::ot_real:
            ioOut += inObj.getRealValue();
            break;
        case ::ot_name:
            ioOut += inObj.unparse();
            break;
        case ::ot_string:
            // Without a key, or with the method e_none, the string keeps qpdf's plain notation.
            if (inKeyGen && mCrypt.mOn && mCrypt.mStrings != QPDF::e_none) {
                ioOut += Hex(Encrypt(mCrypt, mCrypt.mStrings, *inKeyGen, inObj.getStringValue()));
            } else {
                ioOut += inObj.unparse();
            }
            break;
        case ::ot_array: {
            ioOut += '[';
            int theCount = inObj.getArrayNItems();
            for (int theIndex = 0; theIndex < theCount; ++theIndex) {
                if (theIndex) ioOut += ' ';
                Value(ioOut, inObj.getArrayItem(theIndex), inKeyGen, inDepth + 1);
            }
            ioOut += ']';
            break;
        }
        case ::ot_dictionary:
            Dictionary(ioOut, inObj, inKeyGen, inDepth, nullptr);
            break;
        // Reached for null and for the types with no case above. A stream never belongs here:
        // Indirect writes one as an object of its own.
        default:
            ioOut += "null";
            break;
        }
    }

    // A dictionary; inSkip names a key left out (a stream's /Length).
    void Dictionary(std::string& ioOut, QPDFObjectHandle inDict, const QPDFObjGen* inKeyGen, int inDepth,
                    const char* inSkip)
    {
        ioOut += "<<";
        for (const std::string& theKey : inDict.getKeys()) {
            if (inSkip && theKey == inSkip) continue;
            // Going through a name object escapes characters that may not stand in a PDF name as
            // they are.
            ioOut += QPDFObjectHandle::newName(theKey).unparse();
            ioOut += ' ';
            Value(ioOut, inDict.getKey(theKey), inKeyGen, inDepth + 1);
        }
        ioOut += ">>";
    }

    // "N G obj ... endobj" for the document's object inGen as it is now.
    void Indirect(std::string& ioOut, QPDF& inQPDF, QPDFObjGen inGen)
    {
        QPDFObjectHandle theObj = inQPDF.getObject(inGen);
        ioOut += std::to_string(inGen.getObj()) + " " + std::to_string(inGen.getGen()) + " obj\n";
        // Decides for both strings and stream data. The encryption dictionary is the one object
        // left in the clear in an encrypted document.
        bool theEncrypt = mCrypt.mOn && inGen != mCrypt.mEncryptDict;
        const QPDFObjGen* theKeyGen = theEncrypt ? &inGen : nullptr;
        if (theObj.isStream()) {
            QPDFObjectHandle theDict = theObj.getDict();
            // Raw data still has its filters applied, so /Filter in the dictionary stays true, but
            // qpdf has already decrypted it. It therefore has to be encrypted again below.
            std::shared_ptr<Buffer> theRaw = theObj.getRawStreamData();
            std::string theData(reinterpret_cast<const char*>(theRaw->getBuffer()), theRaw->getSize());
            bool theClearMetadata = !mCrypt.mMetadata && theDict.getKey("/Type").isNameAndEquals("/Metadata");
            if (theEncrypt && !theClearMetadata && mCrypt.mStreams != QPDF::e_none)
                theData = Encrypt(mCrypt, mCrypt.mStreams, inGen, theData);
            // The old /Length is left out because encryption can change the size: with AES, 20
            // bytes become 48.
            Dictionary(ioOut, theDict, theKeyGen, 0, "/Length");
            // Takes off the closing ">>" that Dictionary wrote, so that /Length can be added as
            // the last key before it is closed again.
            ioOut.resize(ioOut.size() - 2);
            ioOut += "/Length " + std::to_string(theData.size()) + ">>\nstream\n";
            ioOut += theData;
            ioOut += "\nendstream";
        } else {
            Value(ioOut, theObj, theKeyGen, 0);
        }
        ioOut += "\nendobj\n";
    }

private:
    const TCrypt& mCrypt;
};

// One line of the cross-reference section. mOffset counts from the start of the whole file, not of
// the update; a free entry has 0 there and carries the generation for the next use of the number.
struct TEntry {
    int mObj;
    int mGen;
    bool mInUse;
    long long mOffset;
};

// Runs of consecutive object numbers: (first, count).
std::vector<std::pair<int, int>> Runs(const std::vector<TEntry>& inEntries)
{
    // The entries must come in ascending object number. Objects 4, 5, 6 and 9 give (4, 3) and (9,
    // 1).
    std::vector<std::pair<int, int>> theRuns;
    for (const TEntry& theEntry : inEntries) {
        if (!theRuns.empty() && theRuns.back().first + theRuns.back().second == theEntry.mObj) {
            ++theRuns.back().second;
        } else {
            theRuns.push_back({theEntry.mObj, 1});
        }
    }
    return theRuns;
}

// The highest byte goes first: 0x012345 in 3 bytes is written as 01 23 45. Bits above inBytes
// bytes are dropped, so the caller must choose a width that fits.
void PutBigEndian(std::string& ioOut, unsigned long long inValue, int inBytes)
{
    for (int theShift = (inBytes - 1) * 8; theShift >= 0; theShift -= 8)
        ioOut += static_cast<char>((inValue >> theShift) & 0xff);
}

}  // namespace

// Finds what a later update has to build on: the file's length, the place of its last
// cross-reference section and the section's kind. When one cannot be found it records a reason,
// and SaveDocumentIncrementally then saves in full.
void ReadIncrementBase(THostDoc* inDoc)
{
    if (inDoc->mBaseFd < 0) {
        // A reason set earlier is more exact than this one, so it is kept.
        if (inDoc->mNoIncrementReason.empty()) inDoc->mNoIncrementReason = "it has not been saved to a file yet";
        return;
    }
    struct stat theInfo;
    if (fstat(inDoc->mBaseFd, &theInfo) != 0) Raise(ErrnoToCode(errno));
    inDoc->mBaseLength = theInfo.st_size;
    // Readers look for the last "startxref" near the end; so do we.
    long long theTailStart = std::max(0LL, inDoc->mBaseLength - 4096);
    std::string theTail = ReadAt(inDoc->mBaseFd, theTailStart, static_cast<size_t>(inDoc->mBaseLength - theTailStart));
    size_t theAt = theTail.rfind("startxref");
    long long theXref = -1;
    if (theAt != std::string::npos) {
        // 9 is the length of "startxref"; the number follows after white space.
        size_t thePos = theAt + 9;
        while (thePos < theTail.size() && IsPdfSpace(theTail[thePos])) ++thePos;
        if (thePos < theTail.size() && std::isdigit(static_cast<unsigned char>(theTail[thePos]))) {
            theXref = 0;
            // The bound stops the loop long before the multiplication by 10 could overflow. A
            // number that large is then refused as lying beyond the file.
            while (thePos < theTail.size() && std::isdigit(static_cast<unsigned char>(theTail[thePos])) &&
                   theXref < (1LL << 50))
                theXref = theXref * 10 + (theTail[thePos++] - '0');
        }
    }
    // Covers the -1 left when no number was found, as well as 0 and any offset at or past the end
    // of the file.
    if (theXref <= 0 || theXref >= inDoc->mBaseLength) {
        inDoc->mNoIncrementReason = "its last cross-reference section could not be found";
        return;
    }
    // 64 bytes are enough to tell the word "xref" from an object header such as "12 0 obj", which
    // starts a cross-reference stream.
    std::string theHead = ReadAt(inDoc->mBaseFd, theXref, 64);
    size_t thePos = 0;
    while (thePos < theHead.size() && IsPdfSpace(theHead[thePos])) ++thePos;
    if (theHead.compare(thePos, 4, "xref") == 0) {
        inDoc->mBaseXrefIsStream = false;
    } else if (thePos < theHead.size() && std::isdigit(static_cast<unsigned char>(theHead[thePos])) &&
               theHead.find("obj", thePos) != std::string::npos) {
        inDoc->mBaseXrefIsStream = true;
    } else {
        inDoc->mNoIncrementReason = "its last cross-reference section could not be found";
        return;
    }
    // Set only when the section was recognised; BuildIncrement writes it as /Prev.
    inDoc->mBaseXref = theXref;
}

// Builds the whole update in memory and writes to no file. The bytes are valid only when placed
// exactly at mBaseLength, since every offset in them is counted from there. Without changes mBytes
// stays empty, which AppendInPlace takes as nothing to write.
TIncrement BuildIncrement(THostDoc* inDoc)
{
    TIncrement theIncrement;
    if (!HasChanges(inDoc)) return theIncrement;
    QPDF& theQPDF = *inDoc->mQPDF;
    TCrypt theCrypt = CryptOf(theQPDF);
    TObjectWriter theWriter(theCrypt);
    std::string& theOut = theIncrement.mBytes;
    // Starts on a line of its own even when the file does not end with a line end.
    theOut += '\n';

    std::vector<TEntry> theEntries;
    std::vector<QPDFObjGen> theGens = inDoc->mTouched.Sorted();
    for (QPDFObjGen theGen : inDoc->mRemoved) theGens.push_back(theGen);
    // Removed objects were added at the end of the list, and Runs needs them in their place by
    // number.
    std::sort(theGens.begin(), theGens.end());
    for (QPDFObjGen theGen : theGens) {
        if (inDoc->mRemoved.count(theGen)) {
            // A removed object gets no body, only a free entry. Its generation goes up by one,
            // from 0 to 1 for instance, and stops at 65535, the highest the format allows.
            theEntries.push_back(TEntry{theGen.getObj(), std::min(theGen.getGen() + 1, 65535), false, 0});
            continue;
        }
        // Must be taken before Indirect appends the object. For a base of 1000 bytes the first
        // object is at 1001, because of the line end put in first.
        long long theOffset = inDoc->mBaseLength + static_cast<long long>(theOut.size());
        theWriter.Indirect(theOut, theQPDF, theGen);
        theEntries.push_back(TEntry{theGen.getObj(), theGen.getGen(), true, theOffset});
    }

    QPDFObjectHandle theTrailer = theQPDF.getTrailer();
    // /Size is one more than the highest object number in the file. With an old size of 20 and a
    // new object 24 it becomes 25; it is never made smaller than the old one.
    long long theSize = 0;
    QPDFObjectHandle theOldSize = theTrailer.getKey("/Size");
    if (theOldSize.isInteger()) theSize = theOldSize.getIntValue();
    for (const auto& theXref : theQPDF.getXRefTable()) theSize = std::max<long long>(theSize, theXref.first.getObj() + 1);
    for (const TEntry& theEntry : theEntries) theSize = std::max<long long>(theSize, theEntry.mObj + 1);

    // The second /ID element names this revision: a digest of what it adds.
    auto theHash = QPDFCryptoProvider::getImpl();
    // The base length goes into the digest too, so the same added bytes after files of different
    // lengths give different identifiers.
    std::string theLength = std::to_string(inDoc->mBaseLength);
    theHash->MD5_init();
    theHash->MD5_update(reinterpret_cast<const unsigned char*>(theOut.data()), theOut.size());
    theHash->MD5_update(reinterpret_cast<const unsigned char*>(theLength.data()), theLength.size());
    theHash->MD5_finalize();
    QPDFCryptoImpl::MD5_Digest theRaw;
    theHash->MD5_digest(theRaw);
    std::string theNewId(reinterpret_cast<const char*>(theRaw), sizeof theRaw);
    // The file's own first element replaces this when there is one. It must not change in an
    // encrypted document: up to revision 4 the key is derived from it, and the password would stop
    // working. A file without an /ID gets the new value twice.
    std::string theFirstId = theNewId;
    QPDFObjectHandle theOldId = theTrailer.getKey("/ID");
    if (theOldId.isArray() && theOldId.getArrayNItems() >= 1 && theOldId.getArrayItem(0).isString())
        theFirstId = theOldId.getArrayItem(0).getStringValue();

    // The trailer's entries, written in the clear.
    std::string theKeys;
    // No key is passed, because strings in a trailer are never encrypted. An entry that is missing
    // reads as null and is left out.
    auto theRef = [&](const char* inKey) {
        QPDFObjectHandle theValue = theTrailer.getKey(inKey);
        if (theValue.isNull()) return;
        theKeys += std::string(inKey) + " ";
        theWriter.Value(theKeys, theValue, nullptr, 1);
    };
    theRef("/Root");
    theRef("/Info");
    theRef("/Encrypt");
    theKeys += "/ID[" + Hex(theFirstId) + Hex(theNewId) + "]";
    // Through /Prev a reader finds the objects this update does not list, in the sections before
    // it.
    theKeys += "/Prev " + std::to_string(inDoc->mBaseXref);

    // Taken before anything of the section is appended, so it is the offset of "xref" or of the
    // stream's object header. The same number goes after startxref.
    long long theXrefAt = inDoc->mBaseLength + static_cast<long long>(theOut.size());
    if (!inDoc->mBaseXrefIsStream) {
        theOut += "xref\n";
        // Runs on across all the runs; their counts add up to the number of entries, so each entry
        // is written once and in order.
        size_t theNext = 0;
        for (const auto& theRun : Runs(theEntries)) {
            theOut += std::to_string(theRun.first) + " " + std::to_string(theRun.second) + "\n";
            for (int theIndex = 0; theIndex < theRun.second; ++theIndex, ++theNext) {
                const TEntry& theEntry = theEntries[theNext];
                char theLine[32];
                // The format wants exactly 20 bytes a line: 10 digits, a space, 5 digits, a space,
                // the letter and a two-byte line end. An object at 1001 gives "0000001001 00000
                // n".
                std::snprintf(theLine, sizeof theLine, "%010lld %05d %c\r\n", theEntry.mInUse ? theEntry.mOffset : 0LL,
                              theEntry.mGen, theEntry.mInUse ? 'n' : 'f');
                theOut += theLine;
            }
        }
        theOut += "trailer\n<</Size " + std::to_string(theSize) + theKeys + ">>\n";
    } else {
        // The section is a stream object of its own; its number is taken from qpdf
        // so that objects made later never get it.
        QPDFObjGen theStreamGen = theQPDF.makeIndirectObject(QPDFObjectHandle::newNull()).getObjGen();
        // The stream lists itself, at the offset where it is about to be written. Its new number
        // is above the existing ones, so the entries stay in order.
        theEntries.push_back(TEntry{theStreamGen.getObj(), 0, true, theXrefAt});
        theSize = std::max<long long>(theSize, theStreamGen.getObj() + 1);
        // Finds the fewest bytes that hold theXrefAt. No object body starts later than that, so
        // this width fits every offset: 70000 is 0x11170 and needs 3.
        int theOffsetBytes = 1;
        while (theOffsetBytes < 8 && (theXrefAt >> (8 * theOffsetBytes)) != 0) ++theOffsetBytes;
        std::string theData;
        // Each row has the widths given in /W. With 3 offset bytes a row is 1 + 3 + 2 = 6 bytes,
        // and a generation of at most 65535 fits in the last two.
        for (const TEntry& theEntry : theEntries) {
            PutBigEndian(theData, theEntry.mInUse ? 1 : 0, 1);
            PutBigEndian(theData, theEntry.mInUse ? static_cast<unsigned long long>(theEntry.mOffset) : 0, theOffsetBytes);
            PutBigEndian(theData, static_cast<unsigned long long>(theEntry.mGen), 2);
        }
        std::string theIndex;
        for (const auto& theRun : Runs(theEntries))
            theIndex += (theIndex.empty() ? "" : " ") + std::to_string(theRun.first) + " " + std::to_string(theRun.second);
        // Written by hand, not through Indirect, because a cross-reference stream is not encrypted
        // even in an encrypted document.
        theOut += std::to_string(theStreamGen.getObj()) + " 0 obj\n<</Type/XRef/Size " + std::to_string(theSize) +
                  "/W[1 " + std::to_string(theOffsetBytes) + " 2]/Index[" + theIndex + "]" + theKeys +
                  "/Length " + std::to_string(theData.size()) + ">>\nstream\n";
        theOut += theData;
        theOut += "\nendstream\nendobj\n";
    }
    theOut += "startxref\n" + std::to_string(theXrefAt) + "\n%%EOF\n";
    theIncrement.mXref = theXrefAt;
    return theIncrement;
}

// Moves the base on to the file as just written, so the next update is counted from its end and
// points back to this one. A new descriptor in inFd becomes the document's and the old one is
// closed; -1 keeps the old one.
void IncrementWritten(THostDoc* inDoc, int inFd, const TIncrement& inIncrement)
{
    if (inFd >= 0 && inFd != inDoc->mBaseFd) {
        if (inDoc->mBaseFd >= 0) close(inDoc->mBaseFd);
        inDoc->mBaseFd = inFd;
    }
    // With nothing written, mXref holds no section offset, so the old base has to stay.
    if (!inIncrement.mBytes.empty()) {
        inDoc->mBaseLength += static_cast<long long>(inIncrement.mBytes.size());
        inDoc->mBaseXref = inIncrement.mXref;
    }
    ClearChanges(inDoc);
}

namespace {

// While bytes go into a file: a file-size limit gives an error instead of killing
// the process, and interrupting signals wait until the file is whole again.
class TSaveSignalGuard {
public:
    // With SIGXFSZ ignored, a write over the limit fails with EFBIG and takes the ordinary error
    // path. That setting holds for the whole process, while the blocked signals are blocked for
    // this thread only.
    TSaveSignalGuard()
    {
        struct sigaction theIgnore {};
        theIgnore.sa_handler = SIG_IGN;
        sigemptyset(&theIgnore.sa_mask);
        sigaction(SIGXFSZ, &theIgnore, &mOldXfsz);
        sigset_t theBlock;
        sigemptyset(&theBlock);
        for (int theSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&theBlock, theSignal);
        pthread_sigmask(SIG_BLOCK, &theBlock, &mOldMask);
    }
    ~TSaveSignalGuard()
    {
        sigaction(SIGXFSZ, &mOldXfsz, nullptr);
        // A signal that arrived while blocked is delivered once the old mask is back, so the guard
        // must outlive the writing and its clean-up.
        pthread_sigmask(SIG_SETMASK, &mOldMask, nullptr);
    }
    TSaveSignalGuard(const TSaveSignalGuard&) = delete;
    TSaveSignalGuard& operator=(const TSaveSignalGuard&) = delete;

private:
    struct sigaction mOldXfsz {};
    sigset_t mOldMask;
};

// Answers 0, or the errno of the write that failed.
int WriteAllAt(int inFd, const std::string& inBytes, long long inOffset)
{
    size_t theDone = 0;
    while (theDone < inBytes.size()) {
        ssize_t theWritten = pwrite(inFd, inBytes.data() + theDone, inBytes.size() - theDone,
                                    static_cast<off_t>(inOffset + static_cast<long long>(theDone)));
        if (theWritten < 0 && errno == EINTR) continue;
        if (theWritten < 0) return errno;
        // A write that makes no progress would otherwise keep the loop running for good.
        if (theWritten == 0) return EIO;
        theDone += static_cast<size_t>(theWritten);
    }
    return 0;
}


// The update appended to the file itself. Only the new bytes are written; on any
// failure the file is cut back to its old length, so it stays as it was.
[[noreturn]] void FailAppending(const std::string& inShown, int inErrno)
{
    // The errno comes as an argument because the calls that undo an append may change the global
    // one before this runs.
    throw THostSaveError(ErrnoToCode(inErrno), THostSaveError::TKind::kFailed,
                         inShown + ": cannot save: " + std::strerror(inErrno));
}

void AppendInPlace(THostDoc* inDoc, const std::string& inShown, const TIncrement& inIncrement)
{
    // An object qpdf could not hold would be appended as null: nothing is written.
    if (AllocationFailed()) Raise(kErrNoMemory);
    // There is nothing to append, so the file is not even opened.
    if (inIncrement.mBytes.empty()) {
        IncrementWritten(inDoc, -1, inIncrement);
        return;
    }
    // Opened without O_TRUNC or O_CREAT: the existing bytes must stay, and a file that has gone is
    // an error.
    int theFd = open(inShown.c_str(), O_WRONLY | O_CLOEXEC);
    if (theFd < 0) FailAppending(inShown, errno);
    // Writes at the length the offsets were computed for, not at whatever the end of the file is
    // now.
    int theErrno = WriteAllAt(theFd, inIncrement.mBytes, inDoc->mBaseLength);
    if (!theErrno && fsync(theFd) != 0) theErrno = errno;
    if (theErrno) {
        (void)ftruncate(theFd, static_cast<off_t>(inDoc->mBaseLength));
        (void)fsync(theFd);
        close(theFd);
        FailAppending(inShown, theErrno);
    }
    // A close may report a write the system deferred.
    if (close(theFd) != 0) {
        theErrno = errno;
        // After a failed close the descriptor must not be used again, so the file is opened anew
        // by its path to be cut back.
        int theCut = open(inShown.c_str(), O_WRONLY | O_CLOEXEC);
        if (theCut >= 0) {
            (void)ftruncate(theCut, static_cast<off_t>(inDoc->mBaseLength));
            (void)fsync(theCut);
            close(theCut);
        }
        FailAppending(inShown, theErrno);
    }
    // The document's own descriptor is open on this same file and sees the appended bytes, so no
    // new one is handed over.
    IncrementWritten(inDoc, -1, inIncrement);
}

}  // namespace

void SaveDocumentIncrementally(THostDoc* inDoc, const std::string& inPath, const THostSaveOptions& inOptions,
                               ASProgressMonitor inMonitor, void* inMonitorData)
{
    const std::string theShown = inPath.empty() ? inDoc->mPath : inPath;
    if (theShown.empty() || IsScratchCopy(inDoc)) Raise(kErrBadParameter);
    std::string theWhyNot = inDoc->mNoIncrementReason;
    struct stat theBase;
    // The file's length must still be the one recorded at the last read or save, or the offsets
    // would be wrong. This call also fills theBase, which the comparison with the target below
    // relies on.
    if (theWhyNot.empty() && (fstat(inDoc->mBaseFd, &theBase) != 0 || theBase.st_size != inDoc->mBaseLength))
        theWhyNot = "its file was changed by another program since it was opened";
    if (!theWhyNot.empty()) {
        std::string theNote = theShown + ": saved in full, not as an incremental update: " + theWhyNot + ".";
        Impl_AVAlert(ALERT_NOTE, theNote.c_str(), "OK", nullptr, nullptr, false);
        SaveDocumentInFull(inDoc, inPath, inOptions, inMonitor, inMonitorData);
        return;
    }
    CheckSaveTarget(theShown, inOptions);
    CallMonitor(inMonitor, inMonitorData, 0);
    CallMonitor(inMonitor, inMonitorData, 1, 1);
    try {
        // Built before any file is touched and before signals are held back, so a failure here
        // leaves the target as it was.
        TIncrement theIncrement = BuildIncrement(inDoc);
        struct stat theTarget;
        // Device and inode are compared, not paths, so a symbolic or hard link to the base file
        // counts as the same file.
        bool theSame = stat(theShown.c_str(), &theTarget) == 0 && theTarget.st_dev == theBase.st_dev &&
                       theTarget.st_ino == theBase.st_ino;
        TSaveSignalGuard theGuard;
        // Appending in place is kept for a file the effective user owns; any other target takes
        // the copy and rename below.
        if (theSame && theTarget.st_uid == geteuid()) {
            AppendInPlace(inDoc, theShown, theIncrement);
        } else {
            // A copy of the file with the update after it, renamed into place.
            std::string theReal = AtomicSave(theShown, inOptions, [&](TSaveStream& ioStream) {
                // Copies exactly the base length, so the update lands at the offset its entries
                // were computed for.
                ioStream.CopyFrom(inDoc->mBaseFd, static_cast<uint64_t>(inDoc->mBaseLength));
                ioStream.Write(theIncrement.mBytes);
            });
            // The new file is the base of the next update.
            int theFd = open(theReal.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat theNew;
            long long theLength = inDoc->mBaseLength + static_cast<long long>(theIncrement.mBytes.size());
            // A file of another length is not the one just written and cannot serve as a base.
            if (theFd >= 0 && (fstat(theFd, &theNew) != 0 || theNew.st_size != theLength)) {
                close(theFd);
                theFd = -1;
            }
            if (theFd < 0) {
                // The save itself succeeded, so the changes are cleared all the same. The reason
                // set next makes later incremental saves go out in full.
                IncrementWritten(inDoc, -1, theIncrement);
                inDoc->mNoIncrementReason = "its saved file could not be opened again";
            } else {
                IncrementWritten(inDoc, theFd, theIncrement);
            }
        }
    } catch (...) {
        // Matches the call with 0 above, as the last line does on the normal path. The exception
        // goes on to the caller, with the document's path and its PDDocNeedsSave flag unchanged.
        CallMonitor(inMonitor, inMonitorData, 3);
        throw;
    }
    inDoc->mPath = AbsolutePath(theShown);
    if (inDoc->mFile) inDoc->mFile->mPath = inDoc->mPath;
    inDoc->mFlags &= ~PDDocNeedsSave;
    CallMonitor(inMonitor, inMonitorData, 2, 1);
    CallMonitor(inMonitor, inMonitorData, 3);
}

}  // namespace orvhost
