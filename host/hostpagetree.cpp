// The page tree as the document is opened: what qpdf could not read of it is read
// again, kids that are no page or lead back up the tree are dropped, and every node
// gets the count of the pages truly below it. A document that had pages is never
// opened with fewer: when they cannot be found it is refused.
#include "host/hostapp.h"
#include "host/hostinternal.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

namespace orvhost {

namespace {

const std::string kKids = "/Kids";
const std::string kCount = "/Count";

std::string Named(QPDFObjGen inGen) { return "object " + std::to_string(inGen.getObj()) + " " + std::to_string(inGen.getGen()); }

// The bytes of an object as the file holds them, from its cross-reference entry:
// after "N G obj" in the file, or its slice of an object stream. Empty when there is
// none to read.
std::string ObjectBytes(QPDF& inQPDF, int inFileFd, QPDFObjGen inGen, const std::map<QPDFObjGen, QPDFXRefEntry>& inXref)
{
    auto theEntry = inXref.find(inGen);
    if (theEntry == inXref.end()) return std::string();
    constexpr size_t kMostBytes = 1 << 20;  // a page tree node or a page dictionary is far smaller
    if (theEntry->second.getType() == 1) {
        std::string theBytes(kMostBytes, '\0');
        ssize_t theRead = pread(inFileFd, theBytes.data(), theBytes.size(), theEntry->second.getOffset());
        if (theRead <= 0) return std::string();
        theBytes.resize(static_cast<size_t>(theRead));
        const size_t theStart = theBytes.find("obj");
        const size_t theEnd = theBytes.find("endobj", theStart == std::string::npos ? 0 : theStart + 3);
        if (theStart == std::string::npos || theEnd == std::string::npos) return std::string();
        return theBytes.substr(theStart + 3, theEnd - theStart - 3);
    }
    if (theEntry->second.getType() != 2) return std::string();
    QPDFObjectHandle theStream = inQPDF.getObjectByID(theEntry->second.getObjStreamNumber(), 0);
    if (!theStream.isStream()) return std::string();
    QPDFObjectHandle theFirst = theStream.getDict().getKey("/First");
    QPDFObjectHandle theCount = theStream.getDict().getKey("/N");
    if (!theFirst.isInteger() || !theCount.isInteger()) return std::string();
    std::shared_ptr<Buffer> theBuffer = theStream.getStreamData(qpdf_dl_generalized);
    const std::string theData(reinterpret_cast<const char*>(theBuffer->getBuffer()), theBuffer->getSize());
    // The header: pairs of object number and offset after /First.
    const long long theFirstAt = theFirst.getIntValue();
    if (theFirstAt < 0 || static_cast<size_t>(theFirstAt) > theData.size()) return std::string();
    std::vector<long long> theNumbers;
    const char* theCursor = theData.c_str();
    const char* theHeaderEnd = theData.c_str() + theFirstAt;
    while (theCursor < theHeaderEnd) {
        char* theNext = nullptr;
        long long theValue = std::strtoll(theCursor, &theNext, 10);
        if (theNext == theCursor) break;
        theNumbers.push_back(theValue);
        theCursor = theNext;
    }
    const size_t theIndex = static_cast<size_t>(theEntry->second.getObjStreamIndex());
    if (2 * theIndex + 1 >= theNumbers.size() || theNumbers[2 * theIndex] != inGen.getObj()) return std::string();
    const long long theFrom = theFirstAt + theNumbers[2 * theIndex + 1];
    const long long theTo = 2 * theIndex + 3 < theNumbers.size() ? theFirstAt + theNumbers[2 * theIndex + 3]
                                                                 : static_cast<long long>(theData.size());
    if (theFrom < theFirstAt || theTo < theFrom || static_cast<size_t>(theTo) > theData.size()) return std::string();
    return theData.substr(static_cast<size_t>(theFrom), static_cast<size_t>(theTo - theFrom));
}

bool FitsInteger(const std::string& inText)
{
    errno = 0;
    char* theEnd = nullptr;
    (void)std::strtoll(inText.c_str(), &theEnd, 10);
    return errno != ERANGE;
}

// An object qpdf read as null because a number in it does not fit its integers
// (a page tree's /Count of 2^64 - 1): the same tokens with each such number as 0.
// A null handle when the object still cannot be read.
QPDFObjectHandle ReadAgain(QPDF& inQPDF, int inFileFd, QPDFObjGen inGen,
                           const std::map<QPDFObjGen, QPDFXRefEntry>& inXref, bool& outMended)
{
    // The strings of an encrypted file would need the file's key; none is read again.
    if (inQPDF.isEncrypted()) return QPDFObjectHandle();
    const std::string theBytes = ObjectBytes(inQPDF, inFileFd, inGen, inXref);
    if (theBytes.empty()) return QPDFObjectHandle();
    auto theInput = std::make_shared<BufferInputSource>(Named(inGen), theBytes);
    QPDFTokenizer theTokenizer;
    theTokenizer.allowEOF();
    std::string theText;
    bool& theMended = outMended;
    theMended = false;
    for (;;) {
        QPDFTokenizer::Token theToken = theTokenizer.readToken(theInput, Named(inGen), true);
        if (theToken.getType() == QPDFTokenizer::tt_eof) break;
        if (theToken.getType() == QPDFTokenizer::tt_bad) return QPDFObjectHandle();
        // A stream's data is not read here: page tree nodes and pages are dictionaries.
        if (theToken.isWord("stream")) return QPDFObjectHandle();
        if (theToken.getType() == QPDFTokenizer::tt_integer && !FitsInteger(theToken.getValue())) {
            theText += "0 ";
            theMended = true;
            continue;
        }
        theText += theToken.getRawValue();
        theText += ' ';
    }
    // qpdf reads an object stream's objects together: one it could not read may
    // take those after it along, which are then read again as they are.
    auto theEntry = inXref.find(inGen);
    if (!theMended && (theEntry == inXref.end() || theEntry->second.getType() != 2)) return QPDFObjectHandle();
    try {
        QPDFObjectHandle theObject = QPDFObjectHandle::parse(&inQPDF, theText, Named(inGen));
        return theObject;
    } catch (const std::exception&) {
        return QPDFObjectHandle();
    }
}

class TTreeRepair {
public:
    TTreeRepair(QPDF& ioQPDF, int inFileFd) : mQPDF(ioQPDF), mFileFd(inFileFd) {}
    TPageTreeRepair Run();

private:
    // inKid as a dictionary: read again when qpdf could not read it. Sets
    // mUnreadable when it is in the file but cannot be read.
    QPDFObjectHandle Resolve(QPDFObjectHandle inKid);
    // The other objects of object stream inStream that qpdf lost, read again.
    void Rescue(int inStream);
    void Walk(QPDFObjectHandle inRoot);
    void Count();
    void Note(const std::string& inWhat) { mResult.mRepairs.push_back(inWhat); }
    void Changed(QPDFObjectHandle inNode)
    {
        if (inNode.isIndirect()) mResult.mChanged.push_back(inNode);
    }

    QPDF& mQPDF;
    int mFileFd;
    std::map<QPDFObjGen, QPDFXRefEntry> mXref;
    bool mHaveXref = false;
    TPageTreeRepair mResult;
    struct TNode {
        QPDFObjectHandle mNode;
        long long mPages;  // the pages right below it; all below it once counted
        long mParent;      // index in mNodes, -1 for the root
    };
    std::vector<TNode> mNodes;  // inner nodes in the order walked, each before its kids
    std::set<QPDFObjGen> mReadAgain;      // objects read again, already noted
    std::set<int> mRescued;               // object streams whose lost objects were read again
};

QPDFObjectHandle TTreeRepair::Resolve(QPDFObjectHandle inKid)
{
    if (inKid.isDictionary()) return inKid;
    // A kid that is no dictionary, or a reference to nothing, names a page that is
    // not there: the tree cannot be read. One that qpdf could not read may be read again.
    mResult.mUnreadable = true;
    if (!inKid.isIndirect()) return inKid;
    if (!mHaveXref) {
        mXref = mQPDF.getXRefTable();
        mHaveXref = true;
    }
    const QPDFObjGen theGen = inKid.getObjGen();
    bool theMended = false;
    QPDFObjectHandle theObject = ReadAgain(mQPDF, mFileFd, theGen, mXref, theMended);
    if (!theObject.isDictionary()) return inKid;
    mResult.mUnreadable = false;
    mQPDF.replaceObject(theGen, theObject);
    mReadAgain.insert(theGen);
    Note(Named(theGen) + (theMended ? " held a number too large to be read, taken as 0"
                                    : " was lost with the object stream holding it and was read again"));
    QPDFObjectHandle theNow = mQPDF.getObject(theGen);
    Changed(theNow);
    auto theEntry = mXref.find(theGen);
    if (theEntry != mXref.end() && theEntry->second.getType() == 2) Rescue(theEntry->second.getObjStreamNumber());
    return theNow;
}

// qpdf gives up on the rest of an object stream at the first object it cannot
// read: fonts and resources after it would be lost from what is written.
void TTreeRepair::Rescue(int inStream)
{
    if (!mRescued.insert(inStream).second) return;
    int theRescued = 0;
    for (const auto& theEntry : mXref) {
        if (theEntry.second.getType() != 2 || theEntry.second.getObjStreamNumber() != inStream) continue;
        if (mReadAgain.count(theEntry.first) != 0 || !mQPDF.getObject(theEntry.first).isNull()) continue;
        bool theMended = false;
        QPDFObjectHandle theObject = ReadAgain(mQPDF, mFileFd, theEntry.first, mXref, theMended);
        if (!theObject.isInitialized() || theObject.isNull()) continue;
        mQPDF.replaceObject(theEntry.first, theObject);
        mReadAgain.insert(theEntry.first);
        Changed(mQPDF.getObject(theEntry.first));
        ++theRescued;
    }
    if (theRescued > 0)
        Note(std::to_string(theRescued) + (theRescued == 1 ? " other object" : " other objects") +
             " lost with object stream " + std::to_string(inStream) + " 0 read again");
}

// Every inner node once, from the root down, without recursion (a tree may be
// deeper than the stack), counting the pages right below each as it goes. A node
// met a second time is dropped where it is met again: it would list its pages
// twice, or for ever.
void TTreeRepair::Walk(QPDFObjectHandle inRoot)
{
    std::set<QPDFObjGen> theSeen;
    struct TToDo {
        QPDFObjectHandle mNode;
        long mParent;
    };
    std::vector<TToDo> theToDo{{inRoot, -1}};
    if (inRoot.isIndirect()) theSeen.insert(inRoot.getObjGen());
    while (!theToDo.empty()) {
        QPDFObjectHandle theNode = theToDo.back().mNode;
        const long theParent = theToDo.back().mParent;
        theToDo.pop_back();
        const long theIndex = static_cast<long>(mNodes.size());
        mNodes.push_back({theNode, 0, theParent});
        QPDFObjectHandle theKids = theNode.getKey(kKids);
        if (!theKids.isArray()) continue;
        long long thePages = 0;
        for (int i = 0; i < theKids.getArrayNItems(); ++i) {
            QPDFObjectHandle theKid = Resolve(theKids.getArrayItem(i));
            if (mResult.mUnreadable) return;
            if (!theKid.hasKey(kKids)) {
                ++thePages;
                continue;
            }
            if (!theKid.isIndirect() || theSeen.insert(theKid.getObjGen()).second) {
                theToDo.push_back({theKid, theIndex});
                continue;
            }
            Note(Named(theNode.getObjGen()) + " listed " + Named(theKid.getObjGen()) + ", a node already in the tree");
            theKids.eraseItem(i);
            --i;
            Changed(theNode);
        }
        mNodes[static_cast<size_t>(theIndex)].mPages = thePages;
    }
}

// The true count of every inner node, the deepest first: each node's kids were
// walked after it, so going back over the walk finishes every kid before its node.
void TTreeRepair::Count()
{
    for (size_t i = mNodes.size(); i-- > 0;) {
        TNode& theNode = mNodes[i];
        const long long theCount = theNode.mPages;
        if (theNode.mParent >= 0) mNodes[static_cast<size_t>(theNode.mParent)].mPages += theCount;
        QPDFObjectHandle theStored = theNode.mNode.getKey(kCount);
        if (theStored.isInteger() && theStored.getIntValue() == theCount) continue;
        QPDFObjectHandle theChanged = theNode.mNode;
        theChanged.replaceKey(kCount, QPDFObjectHandle::newInteger(theCount));
        Changed(theChanged);
        if (mReadAgain.count(theChanged.getObjGen()) != 0) continue;
        const std::string thePages = std::to_string(theCount) + (theCount == 1 ? " page" : " pages");
        Note(Named(theChanged.getObjGen()) +
             (theStored.isInteger() ? " counted " + std::to_string(theStored.getIntValue()) + " for " + thePages
              : theStored.isNull() ? " gave no count for " + thePages
                                   : " gave a count that is no whole number for " + thePages));
    }
}

TPageTreeRepair TTreeRepair::Run()
{
    // A catalog that names a page or a node below the root: the root is up its
    // parents, where qpdf looks for it too when it lists the pages (done here
    // first, so that the tree walked and counted is the one that is written).
    QPDFObjectHandle theCatalog = mQPDF.getRoot();
    QPDFObjectHandle theNamed = theCatalog.getKey("/Pages");
    QPDFObjectHandle theTop = theNamed;
    std::set<QPDFObjGen> theUp;
    while (theTop.isDictionary() && theTop.hasKey("/Parent") && theUp.insert(theTop.getObjGen()).second)
        theTop = theTop.getKey("/Parent");
    if (!theUp.empty()) {
        theCatalog.replaceKey("/Pages", theTop);
        Changed(theCatalog);
        Note(Named(theNamed.getObjGen()) + " stood for the root, which is " + Named(theTop.getObjGen()));
    }
    QPDFObjectHandle theRoot = Resolve(theCatalog.getKey("/Pages"));
    if (mResult.mUnreadable || !theRoot.isDictionary()) {
        mResult.mUnreadable = true;
        return mResult;
    }
    // A root read again has lost the count it gave.
    QPDFObjectHandle theRootCount = theRoot.getKey("/Count");
    const bool theSaysEmpty = mReadAgain.empty() && theRootCount.isInteger() && theRootCount.getIntValue() == 0;
    Walk(theRoot);
    if (mResult.mUnreadable) return mResult;
    // qpdf lists the pages from /Kids alone; it also makes a page listed twice into
    // two pages.
    if (mQPDF.getAllPages().empty() && !theSaysEmpty) {
        // No page where the root said there were some, or could not say: the pages
        // are where the tree does not lead.
        mResult.mUnreadable = true;
        return mResult;
    }
    Count();
    return mResult;
}

}  // namespace

TPageTreeRepair RepairPageTree(QPDF& ioQPDF, int inFileFd) { return TTreeRepair(ioQPDF, inFileFd).Run(); }

std::string PageTreeNote(const std::string& inPath, const TPageTreeRepair& inRepair)
{
    constexpr size_t kMostNamed = 3;
    std::string theText = inPath + ": its page tree was repaired when it was opened (";
    for (size_t i = 0; i < inRepair.mRepairs.size() && i < kMostNamed; ++i) theText += (i ? "; " : "") + inRepair.mRepairs[i];
    if (inRepair.mRepairs.size() > kMostNamed)
        theText += "; and " + std::to_string(inRepair.mRepairs.size() - kMostNamed) + " more";
    return theText + "); what is written counts the pages it holds.";
}

}  // namespace orvhost

long long HostCountPages(QPDF& ioQPDF, const std::string& inPath, bool& outRepaired)
{
    outRepaired = false;
    const int theFd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (theFd < 0) return -1;
    try {
        const orvhost::TPageTreeRepair theRepair = orvhost::RepairPageTree(ioQPDF, theFd);
        close(theFd);
        if (theRepair.mUnreadable) return -1;
        outRepaired = !theRepair.mRepairs.empty();
        return static_cast<long long>(ioQPDF.getAllPages().size());
    } catch (...) {
        close(theFd);
        throw;
    }
}
