// Incremental saves through the tables: what the change record puts into the
// update (exactly the indirect objects changed, whatever direct object the change
// went through), and the update itself read back by qpdf.
#include "tests/host/hosttesthelp.h"

#include <qpdf/QPDF.hh>

#include <fstream>
#include <functional>
#include <map>
#include <cctype>
#include <set>
#include <sstream>
#include <vector>

using namespace orvtest;

namespace {

// The object numbers written after the first inPrefix bytes ("N G obj" headers)
// and the numbers the update marks free.
struct TUpdate {
    // A set, so an object written twice in one update counts once; the generation is dropped.
    std::set<int> mWritten;
    std::set<int> mFreed;
};

// Reads the update as plain text, without a PDF reader, so a wrong update cannot be smoothed over
// by a repair. inPrefix is the size of the earlier file, whose own objects must not be counted; a
// prefix longer than inBytes makes substr throw.
TUpdate UpdateAfter(const std::string& inBytes, size_t inPrefix)
{
    TUpdate theUpdate;
    std::string theTail = inBytes.substr(inPrefix);
    // "N G obj" at the start of a line (read by hand: std::regex draws a false
    // uninitialised warning in the sanitizer build).
    std::istringstream theHeaders(theTail);
    for (std::string theLine; std::getline(theHeaders, theLine);) {
        std::istringstream theWords(theLine);
        int theNumber = -1, theGen = -1;
        std::string theKeyword;
        // The third word may have the body stuck to it, as in "12 0 obj<<", so only its start is
        // compared. Table entries begin with digits too, but their third word is "n" or "f". The
        // cast is needed because isdigit is undefined for negative chars.
        if (!theLine.empty() && std::isdigit(static_cast<unsigned char>(theLine[0])) &&
            (theWords >> theNumber >> theGen >> theKeyword) && theKeyword.rfind("obj", 0) == 0)
            theUpdate.mWritten.insert(theNumber);
    }
    // Free entries of the table: "start count" lines followed by 20-byte entries.
    size_t theXref = theTail.rfind("\nxref\n");
    // An update that ends in a cross-reference stream has no such line, and mFreed then stays
    // empty. The newline before "xref" keeps "startxref" from matching.
    if (theXref != std::string::npos) {
        // The 6 is the length of "\nxref\n", so reading begins at the first subsection header.
        std::istringstream theLines(theTail.substr(theXref + 6));
        std::string theLine;
        int theNumber = 0;
        while (std::getline(theLines, theLine) && theLine.rfind("trailer", 0) != 0) {
            int theFirst = 0, theCount = 0;
            // Length tells the two kinds of line apart: getline takes the "\n" off a 20-byte entry
            // and leaves 19 characters, while a header such as "3 2" is far shorter. That header
            // gives the next two entries the numbers 3 and 4.
            if (theLine.size() < 18 && std::sscanf(theLine.c_str(), "%d %d", &theFirst, &theCount) == 2) {
                theNumber = theFirst;
                continue;
            }
            // Ten digits, a space, five digits and a space put the type letter at index 17. Object
            // 0 would be counted like any other, so the expected sets below also require that the
            // update does not list it as free.
            if (theLine.size() >= 18 && theLine[17] == 'f') theUpdate.mFreed.insert(theNumber);
            ++theNumber;
        }
    }
    return theUpdate;
}

// Numbers of the input as it was before the change, from which the cases build their expected
// sets.
struct TNumbers {
    int mPage;
    int mContents;
    int mFont;
    int mRoot;
    int mNew;  // the number a new object takes: the first after the file's
};

// Uses qpdf and not the library under test, so the expected numbers do not depend on the code
// being checked. /Contents and /F1 must be indirect in the file, since a direct object has no
// number of its own to give.
TNumbers NumbersOf(const std::string& inPath)
{
    QPDF theQPDF;
    theQPDF.processFile(inPath.c_str());
    QPDFObjectHandle thePage = theQPDF.getAllPages().at(0);
    // The count plus one is the next number only while the file's objects are numbered from 1
    // without gaps.
    return TNumbers{thePage.getObjectID(), thePage.getKey("/Contents").getObjectID(),
                    thePage.getKey("/Resources").getKey("/Font").getKey("/F1").getObjectID(),
                    theQPDF.getRoot().getObjectID(), static_cast<int>(theQPDF.getObjectCount()) + 1};
}

// Names on this side are written without the slash ("Font"), while qpdf's getKey wants it
// ("/Font").
ASAtom Atom(const char* inName) { return ASAtomFromString(inName); }

// One change and what the saved update must then hold. The expected sets are functions because the
// object numbers are known only once the test has written its input.
struct TChangeCase {
    const char* mName;
    // Runs between opening and saving, both of which the test does itself; it must leave the
    // document open.
    std::function<void(PDDoc)> mChange;
    // The objects the update must hold (and nothing else), from the file's numbers.
    std::function<std::set<int>(const TNumbers&)> mWritten;
    // Compared for equality as well, so a number freed without need fails the case.
    std::function<std::set<int>(const TNumbers&)> mFreed;
    // What qpdf must read back from the saved file's first page ("" for nothing).
    const char* mKey;
    // Looked for as a part of the key's unparsed value, so other entries beside it do no harm; not
    // used when mKey is "".
    const char* mValue;
};

std::set<int> None(const TNumbers&) { return {}; }

// The page is released before its object is returned: callers use the object while the document is
// open and have no page to release.
CosObj FirstPage(PDDoc inDoc)
{
    PDPage thePage = PDDocAcquirePage(inDoc, 0);
    CosObj theObj = PDPageGetCosObj(thePage);
    PDPageRelease(thePage);
    return theObj;
}

// A case with both sets empty also demands an output equal to the input byte for byte. The names
// become test names, so they must stay different after their punctuation and spaces are replaced.
const TChangeCase kChangeCases[] = {
    {"reading changes nothing",
     [](PDDoc inDoc) {
         // The results are dropped on purpose: looking objects up must by itself leave the change
         // record empty.
         CosObj theResources = CosDictGet(FirstPage(inDoc), Atom("Resources"));
         (void)CosDictGet(CosDictGet(theResources, Atom("Font")), Atom("F1"));
         (void)CosDocGetInfoDict(PDDocGetCosDoc(inDoc));
     },
     None, None, "", ""},
    {"removing a key that is not there changes nothing",
     [](PDDoc inDoc) {
         // Tried on a stream's dictionary and on a page, since both could be marked by a removal
         // that removes nothing.
         CosObj theContents = CosDictGet(FirstPage(inDoc), Atom("Contents"));
         CosDictRemove(CosStreamDict(theContents), Atom("OrvMark"));
         CosDictRemove(FirstPage(inDoc), Atom("OrvMark"));
     },
     None, None, "", ""},
    {"a direct dictionary read out of the page marks the page",
     [](PDDoc inDoc) {
         // The dictionary changed lies two levels below the page, and neither level has a number
         // of its own, so the mark has to climb to the page.
         CosObj theFonts = CosDictGet(CosDictGet(FirstPage(inDoc), Atom("Resources")), Atom("Font"));
         CosDictPut(theFonts, Atom("F9"), CosNewName(PDDocGetCosDoc(inDoc), false, Atom("Marked")));
     },
     [](const TNumbers& inNumbers) { return std::set<int>{inNumbers.mPage}; }, None, "/Resources", "/F9 /Marked"},
    {"a direct object changed after it was put in marks the page",
     [](PDDoc inDoc) {
         CosDoc theDoc = PDDocGetCosDoc(inDoc);
         CosObj theInner = CosNewDict(theDoc, false, 1);
         CosObj theArray = CosNewArray(theDoc, false, 1);
         CosArrayPut(theArray, 0, theInner);
         CosDictPut(FirstPage(inDoc), Atom("OrvList"), theArray);
         // By now the inner dictionary sits in the array and the array in the page. The change is
         // made through the old handle alone, so it reaches the page only if each put recorded its
         // holder.
         CosDictPut(theInner, Atom("Late"), CosNewInteger(theDoc, false, 7));
     },
     [](const TNumbers& inNumbers) { return std::set<int>{inNumbers.mPage}; }, None, "/OrvList", "/Late 7"},
    {"a direct object given up leaves no holder to the one handed out after it",
     [](PDDoc inDoc) {
         CosDoc theDoc = PDDocGetCosDoc(inDoc);
         // Each round gives up a value held by the root, then makes and destroys a new direct
         // object. If a handle is used again while the old record of its holder remains, a later
         // change could mark the root; the expected set has the page alone.
         for (int theRound = 0; theRound < 3; ++theRound) {
             CosObj theType = CosDictGet(CosDocGetRoot(theDoc), Atom("Type"));  // held by the root
             CosObjDestroy(theType);
             CosObjDestroy(CosNewInteger(theDoc, false, theRound));
         }
         CosObj theFonts = CosDictGet(CosDictGet(FirstPage(inDoc), Atom("Resources")), Atom("Font"));
         CosDictPut(theFonts, Atom("F9"), CosNewName(theDoc, false, Atom("Marked")));
     },
     [](const TNumbers& inNumbers) { return std::set<int>{inNumbers.mPage}; }, None, "/Resources", "/F9 /Marked"},
    {"a new indirect object and the root it is put into",
     [](PDDoc inDoc) {
         CosDoc theDoc = PDDocGetCosDoc(inDoc);
         // The true makes this dictionary indirect, so it takes the number mNew; the boolean put
         // into it is direct and adds none. The root is written too because it gains a key.
         CosObj theNew = CosNewDict(theDoc, true, 1);
         CosDictPut(theNew, Atom("Fresh"), CosNewBoolean(theDoc, false, true));
         CosDictPut(CosDocGetRoot(theDoc), Atom("OrvNew"), theNew);
     },
     [](const TNumbers& inNumbers) { return std::set<int>{inNumbers.mRoot, inNumbers.mNew}; }, None, "", ""},
    {"a changed stream dictionary rewrites the stream with its data",
     [](PDDoc inDoc) {
         // The page holds a mere reference to the stream, so the page must not appear in the
         // update. That the data came along is shown by the search for "Hello" at the end of the
         // test.
         CosObj theContents = CosDictGet(FirstPage(inDoc), Atom("Contents"));
         CosDictPut(CosStreamDict(theContents), Atom("OrvMark"), CosNewInteger(PDDocGetCosDoc(inDoc), false, 3));
     },
     [](const TNumbers& inNumbers) { return std::set<int>{inNumbers.mContents}; }, None, "", ""},
    {"a destroyed object is marked free",
     [](PDDoc inDoc) {
         // The page's font dictionary still refers to the font afterwards; the page is not
         // rewritten for that, and qpdf must read the freed number as null.
         CosObj theFont = CosDictGet(CosDictGet(CosDictGet(FirstPage(inDoc), Atom("Resources")), Atom("Font")), Atom("F1"));
         CosObjDestroy(theFont);
     },
     None, [](const TNumbers& inNumbers) { return std::set<int>{inNumbers.mFont}; }, "", ""},
};

class IncrementalChangeTest : public ::testing::TestWithParam<TChangeCase> {};

// Saves to a second path, so that the input can be checked for being untouched and compared with
// the start of the output. The raw update is examined first, then the file as qpdf reads it.
TEST_P(IncrementalChangeTest, TheUpdateHoldsWhatChanged)
{
    const TChangeCase& theCase = GetParam();
    TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    const std::string theOutput = theDir.File("out.pdf");
    WriteSimplePdf(theInput, 2);
    const std::string theBefore = ReadFileBytes(theInput);
    TNumbers theNumbers = NumbersOf(theInput);

    PDDoc theDoc = OpenPDDoc(theInput);
    theCase.mChange(theDoc);
    ASPathName thePath = TestPath(theOutput);
    PDDocSave(theDoc, PDSaveIncremental, thePath, nullptr, nullptr, nullptr);
    ASFileSysReleasePath(nullptr, thePath);
    PDDocClose(theDoc);

    const std::string theAfter = ReadFileBytes(theOutput);
    // Fatal, because UpdateAfter below cuts at the old size and would throw on a shorter output.
    ASSERT_GE(theAfter.size(), theBefore.size());
    EXPECT_EQ(theAfter.substr(0, theBefore.size()), theBefore) << "the input is not a prefix of the output";
    EXPECT_EQ(ReadFileBytes(theInput), theBefore);
    EXPECT_EQ(QpdfCheck(theOutput), 0);
    TUpdate theUpdate = UpdateAfter(theAfter, theBefore.size());
    std::set<int> theExpected = theCase.mWritten(theNumbers);
    EXPECT_EQ(theUpdate.mWritten, theExpected);
    EXPECT_EQ(theUpdate.mFreed, theCase.mFreed(theNumbers));
    // With no change not even an empty cross-reference section may be appended.
    if (theExpected.empty() && theUpdate.mFreed.empty()) {
        EXPECT_EQ(theAfter, theBefore);
    }

    QPDF theRead;
    theRead.processFile(theOutput.c_str());
    QPDFObjectHandle thePage = theRead.getAllPages().at(0);
    if (*theCase.mKey) {
        EXPECT_NE(thePage.getKey(theCase.mKey).unparseResolved().find(theCase.mValue), std::string::npos);
    }
    // Asks for generation 0, the one the object had in the input.
    for (int theFreed : theUpdate.mFreed) EXPECT_TRUE(theRead.getObjectByID(theFreed, 0).isNull());
    EXPECT_NE(DecodedPageContents(theOutput, 0).find("Hello"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Changes, IncrementalChangeTest, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<TChangeCase>& inInfo) {
                             std::string theName;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "reading changes nothing" becomes "reading_changes_nothing".
                             for (const char* theChar = inInfo.param.mName; *theChar; ++theChar)
                                 theName += std::isalnum(static_cast<unsigned char>(*theChar)) ? *theChar : '_';
                             return theName;
                         });

// A file whose last cross-reference section is a table that also names a
// cross-reference stream (/XRefStm), the resources of its page in an object stream.
std::string HybridPdf()
{
    std::string theFile = "%PDF-1.5\n";
    std::map<int, size_t> theOffsets;
    // The offset is noted before the object is appended, so it points at the "N 0 obj" header. The
    // table is built from these offsets later, which lets objects be put in any order, as 8 before
    // 6.
    auto thePut = [&](int inNumber, const std::string& inBody) {
        theOffsets[inNumber] = theFile.size();
        theFile += std::to_string(inNumber) + " 0 obj\n" + inBody + "\nendobj\n";
    };
    // /Length is taken from the data itself and leaves out the newline before "endstream".
    auto theStream = [](const std::string& inDict, const std::string& inData) {
        return "<<" + inDict + " /Length " + std::to_string(inData.size()) + ">>\nstream\n" + inData + "\nendstream";
    };
    thePut(1, "<< /Type /Catalog /Pages 2 0 R >>");
    thePut(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    thePut(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 4 0 R >>");
    thePut(4, theStream("", "BT /F1 12 Tf 72 720 Td (Hello) Tj ET"));
    thePut(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The object stream's index: object 5 at offset 0, counted from /First. /First is the length
    // of this string, 4, where the dictionary begins.
    const std::string theHeader = "5 0 ";
    thePut(6, theStream("/Type /ObjStm /N 1 /First " + std::to_string(theHeader.size()),
                        theHeader + "<< /Font << /F1 8 0 R >> >>"));
    // Entry for object 5: type 2, in object stream 6, index 0.
    const std::string theEntries{'\x02', '\x00', '\x06', '\x00'};
    // The widths 1, 2 and 1 add up to the four bytes of the one entry, and /Index [5 1] gives it
    // to object 5 alone. The entry is built from a list of chars, as a string literal would end at
    // its first zero byte.
    thePut(7, theStream("/Type /XRef /Size 9 /W [1 2 1] /Index [5 1]", theEntries));
    const size_t theTable = theFile.size();
    theFile += "xref\n0 9\n0000000000 65535 f\r\n";
    for (int theNumber = 1; theNumber < 9; ++theNumber) {
        // A line is 20 characters and a terminating zero, so 32 is enough.
        char theLine[32];
        // The table calls object 5 free because it has no offset of its own; a reader finds it
        // through /XRefStm.
        if (theNumber == 5)
            std::snprintf(theLine, sizeof theLine, "0000000000 00001 f\r\n");
        else
            std::snprintf(theLine, sizeof theLine, "%010zu 00000 n\r\n", theOffsets[theNumber]);
        theFile += theLine;
    }
    theFile += "trailer\n<< /Size 9 /Root 1 0 R /XRefStm " + std::to_string(theOffsets[7]) + " >>\nstartxref\n" +
               std::to_string(theTable) + "\n%%EOF\n";
    return theFile;
}

// The update's cross-reference section is of the kind of the file's last one.
TEST(IncrementalSaveTest, TheSectionFollowsTheFilesKind)
{
    TTempDir theDir;
    struct TCase {
        const char* mName;
        std::function<void(const std::string&)> mMake;
        const char* mKind;  // of the update's section: "xref" table or an "/Type/XRef" stream
    };
    const TCase theCases[] = {
        {"table", [](const std::string& inPath) { WriteSimplePdf(inPath, 2); }, "\nxref\n"},
        {"stream",
         [](const std::string& inPath) {
             WriteSimplePdf(inPath + ".plain", 2);
             // A failed ASSERT leaves this lambda and not the test; the check of the input after
             // mMake is what ends the test then.
             ASSERT_EQ(RunCommand({"qpdf", "--object-streams=generate", inPath + ".plain", inPath}).mExitCode, 0);
         },
         "/Type/XRef"},
        {"hybrid", [](const std::string& inPath) { std::ofstream(inPath, std::ios::binary) << HybridPdf(); }, "\nxref\n"},
    };
    for (const TCase& theCase : theCases) {
        SCOPED_TRACE(theCase.mName);
        const std::string theInput = theDir.File(std::string(theCase.mName) + ".pdf");
        const std::string theOutput = theDir.File(std::string(theCase.mName) + "-out.pdf");
        theCase.mMake(theInput);
        ASSERT_EQ(QpdfCheck(theInput), 0) << theCase.mName;
        const std::string theBefore = ReadFileBytes(theInput);
        {
            TAlertCapture theAlerts;  // no note: each takes an update
            PDDoc theDoc = OpenPDDoc(theInput);
            CosObj theResources = CosDictGet(FirstPage(theDoc), Atom("Resources"));
            // In the hybrid file the resources are object 5, which the old table lists as free and
            // the old stream places in an object stream. The update must override both for the
            // change to be seen.
            CosDictPut(theResources, Atom("OrvMark"), CosNewInteger(PDDocGetCosDoc(theDoc), false, 5));
            ASPathName thePath = TestPath(theOutput);
            PDDocSave(theDoc, PDSaveIncremental, thePath, nullptr, nullptr, nullptr);
            ASFileSysReleasePath(nullptr, thePath);
            PDDocClose(theDoc);
            EXPECT_TRUE(theAlerts.Alerts().empty());
        }
        const std::string theAfter = ReadFileBytes(theOutput);
        ASSERT_GT(theAfter.size(), theBefore.size());
        EXPECT_EQ(theAfter.substr(0, theBefore.size()), theBefore);
        // The search starts where the old file ends, so the input's own sections cannot satisfy
        // it.
        EXPECT_NE(theAfter.find(theCase.mKind, theBefore.size()), std::string::npos);
        // Even after a hybrid file the update is a plain table and must not point to a
        // cross-reference stream.
        EXPECT_EQ(theAfter.find("/XRefStm", theBefore.size()), std::string::npos);
        EXPECT_EQ(QpdfCheck(theOutput), 0);
        QPDF theRead;
        theRead.processFile(theOutput.c_str());
        QPDFObjectHandle thePage = theRead.getAllPages().at(0);
        EXPECT_TRUE(thePage.getKey("/Resources").getKey("/OrvMark").isInteger());
        // The font was there before the change: the rewritten dictionary must keep its old entries
        // beside the new one.
        EXPECT_TRUE(thePage.getKey("/Resources").getKey("/Font").getKey("/F1").isDictionary());
        // A second, independent reader, in case qpdf is more forgiving about the new section.
        TCommandResult thePoppler = RunCommand({"pdftotext", theOutput, "-"});
        EXPECT_NE(thePoppler.mStdout.find("Hello"), std::string::npos) << thePoppler.mStderr;
    }
}

// Saved in place twice in one session: each update follows the one before, and
// both changes are read back.
TEST(IncrementalSaveTest, UpdatesFollowOneAnotherInOneSession)
{
    TTempDir theDir;
    const std::string thePath = theDir.File("doc.pdf");
    WriteSimplePdf(thePath, 3);
    const std::string theOriginal = ReadFileBytes(thePath);
    PDDoc theDoc = OpenPDDoc(thePath);
    CosDoc theCos = PDDocGetCosDoc(theDoc);
    CosDictPut(FirstPage(theDoc), Atom("OrvFirst"), CosNewInteger(theCos, false, 1));
    // With no path the save goes to the file the document was opened from, and the document stays
    // open for the next change.
    PDDocSave(theDoc, PDSaveIncremental, nullptr, nullptr, nullptr, nullptr);
    const std::string theFirst = ReadFileBytes(thePath);
    CosDictPut(CosDocGetRoot(theCos), Atom("OrvSecond"), CosNewDict(theCos, true, 0));
    PDDocSave(theDoc, PDSaveIncremental, nullptr, nullptr, nullptr, nullptr);
    PDDocClose(theDoc);

    const std::string theSecond = ReadFileBytes(thePath);
    EXPECT_EQ(theFirst.substr(0, theOriginal.size()), theOriginal);
    EXPECT_EQ(theSecond.substr(0, theFirst.size()), theFirst);
    EXPECT_EQ(QpdfCheck(thePath), 0);
    QPDF theRead;
    theRead.processFile(thePath.c_str());
    QPDFObjectHandle thePage = theRead.getAllPages().at(0);
    EXPECT_TRUE(thePage.getKey("/OrvFirst").isInteger());
    EXPECT_TRUE(theRead.getRoot().getKey("/OrvSecond").isDictionary());
    // The page changed before the first save only. Its absence here shows that a save empties the
    // change record, so the second update does not repeat the first.
    EXPECT_EQ(UpdateAfter(theSecond, theFirst.size()).mWritten.count(NumbersOf(thePath).mPage), 0u);
}

// One direct dictionary in every page of a document (as a stamping run shares one),
// read back from the pages again and again in another order: changed after a save,
// the next update holds every page that holds it, and no other object.
TEST(IncrementalSaveTest, ADictionaryInManyPagesMarksEveryOneWhenItChanges)
{
    constexpr int kPages = 70;
    TTempDir theDir;
    const std::string thePath = theDir.File("doc.pdf");
    WriteSimplePdf(thePath, kPages);
    PDDoc theDoc = OpenPDDoc(thePath);
    CosDoc theCos = PDDocGetCosDoc(theDoc);
    CosObj theShared = CosNewDict(theCos, false, 1);
    std::vector<CosObj> thePages;
    for (int i = 0; i < kPages; ++i) {
        PDPage thePage = PDDocAcquirePage(theDoc, i);
        thePages.push_back(PDPageGetCosObj(thePage));
        PDPageRelease(thePage);
        // The same direct handle goes into each page, so one object ends up with 70 holders.
        CosDictPut(thePages.back(), Atom("OrvShared"), theShared);
    }
    for (int theRound = 0; theRound < 5; ++theRound) {
        // The step grows with the round: the first visits pages 69, 68 and so on, the last 69, 64,
        // down to 4. Repeated lookups through different pages must neither lose a holder nor add a
        // wrong one.
        for (int i = kPages - 1; i >= 0; i -= 1 + theRound) {
            EXPECT_EQ(CosObjGetType(CosDictGet(thePages[static_cast<size_t>(i)], Atom("OrvShared"))), CosDict);
        }
    }
    PDDocSave(theDoc, PDSaveIncremental, nullptr, nullptr, nullptr, nullptr);
    const std::string theFirst = ReadFileBytes(thePath);
    // No page is touched here. The save before has emptied the record, so the pages can get into
    // the next update only through the holders of the shared dictionary.
    CosDictPut(theShared, Atom("Late"), CosNewInteger(theCos, false, 7));
    PDDocSave(theDoc, PDSaveIncremental, nullptr, nullptr, nullptr, nullptr);
    PDDocClose(theDoc);

    const std::string theSecond = ReadFileBytes(thePath);
    EXPECT_EQ(theSecond.substr(0, theFirst.size()), theFirst);
    EXPECT_EQ(QpdfCheck(thePath), 0);
    QPDF theRead;
    theRead.processFile(thePath.c_str());
    std::set<int> thePageNumbers;
    for (QPDFObjectHandle thePage : theRead.getAllPages()) {
        thePageNumbers.insert(thePage.getObjectID());
        EXPECT_EQ(thePage.getKey("/OrvShared").getKey("/Late").unparse(), "7") << thePage.getObjectID();
    }
    // Makes sure the pages are distinct objects, so that the comparison below really asks for 70
    // numbers.
    EXPECT_EQ(static_cast<int>(thePageNumbers.size()), kPages);
    EXPECT_EQ(UpdateAfter(theSecond, theFirst.size()).mWritten, thePageNumbers);
}

// After a full save, or on a document repaired when opened, the objects no longer
// match the file's bytes: the save is a full one, and a note says why.
TEST(IncrementalSaveTest, FallsBackToAFullSaveWithANote)
{
    TTempDir theDir;
    const std::string theDamaged = theDir.File("damaged.pdf");
    WriteSimplePdf(theDamaged, 1);
    std::string theBytes = ReadFileBytes(theDamaged);
    size_t theStart = theBytes.rfind("startxref\n");
    ASSERT_NE(theStart, std::string::npos);
    // Keeps the objects and the table but sends readers to byte 99 instead of the table, so that
    // opening the file has to repair it.
    theBytes = theBytes.substr(0, theStart) + "startxref\n99\n%%EOF\n";
    { std::ofstream(theDamaged, std::ios::binary) << theBytes; }
    const std::string theSaved = theDir.File("saved.pdf");
    WriteSimplePdf(theSaved, 1);

    struct TCase {
        std::string mPath;
        bool mFullSaveFirst;
        const char* mWhy;
    };
    for (const TCase& theCase : {TCase{theDamaged, false, "repaired"}, TCase{theSaved, true, "saved in full since"}}) {
        SCOPED_TRACE(theCase.mPath);
        TAlertCapture theAlerts;
        PDDoc theDoc = OpenPDDoc(theCase.mPath);
        if (theCase.mFullSaveFirst) PDDocSave(theDoc, PDSaveFull, nullptr, nullptr, nullptr, nullptr);
        // Read after the full save, if there is one, since these are the bytes that an appended
        // update would have left in place.
        const std::string theBefore = ReadFileBytes(theCase.mPath);
        CosDictPut(FirstPage(theDoc), Atom("OrvMark"), CosNewInteger(PDDocGetCosDoc(theDoc), false, 1));
        PDDocSave(theDoc, PDSaveIncremental, nullptr, nullptr, nullptr, nullptr);
        PDDocClose(theDoc);
        // Fatal, because the checks below index the first alert.
        ASSERT_EQ(theAlerts.Alerts().size(), 1u);
        EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_NOTE);
        EXPECT_NE(theAlerts.Alerts()[0].mText.find("saved in full"), std::string::npos) << theAlerts.Alerts()[0].mText;
        EXPECT_NE(theAlerts.Alerts()[0].mText.find(theCase.mWhy), std::string::npos) << theAlerts.Alerts()[0].mText;
        const std::string theAfter = ReadFileBytes(theCase.mPath);
        // An update would keep the old bytes as a prefix; a difference shows that the file was
        // written anew. The smaller size is taken because a full save may also come out shorter.
        EXPECT_NE(theAfter.substr(0, std::min(theAfter.size(), theBefore.size())), theBefore);
        EXPECT_EQ(QpdfCheck(theCase.mPath), 0);
    }
}

}  // namespace
