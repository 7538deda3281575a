// Cos objects through the tables: identity, types, dictionaries, arrays, streams.
#include "tests/host/hosttesthelp.h"

#include <cstring>
#include <vector>

using namespace orvtest;

namespace {

// Gives each test a fresh two-page document, reached at three levels: the view, its PDDoc and its
// CosDoc. The view is the one thing closed at the end; the other two handles are taken from it and
// are of use while it is open. Tests build Cos objects in mCosDoc, and those that check the
// written file attach them to the root or to page 0 or 1 and save mDoc.
class CosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host has to be set up before the first call through the tables.
        TestHostInit();
        mView = NewTestDocument(2);
        mDoc = AVDocGetPDDoc(mView);
        mCosDoc = PDDocGetCosDoc(mDoc);
    }
    void TearDown() override { CloseTestDocument(mView); }
    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
    CosDoc mCosDoc = nullptr;
};

}  // namespace

TEST_F(CosTest, NullObjectsAreEqualAndBelongToNoDocument)
{
    EXPECT_TRUE(CosObjEqual(CosNewNull(), CosNewNull()));
    EXPECT_EQ(CosObjGetType(CosNewNull()), CosNull);
    EXPECT_EQ(CosObjGetDoc(CosNewNull()), nullptr);
    CosObj theDict = CosNewDict(mCosDoc, false, 2);
    // A missing key reads as the null object and raises nothing, so callers can test the result
    // instead of asking first.
    EXPECT_TRUE(CosObjEqual(CosDictGet(theDict, Atom("Missing")), CosNewNull()));
    EXPECT_FALSE(CosObjEqual(theDict, CosNewNull()));
}

TEST_F(CosTest, IdentityIsTheSameObjectNotAnEqualValue)
{
    CosObj theA = CosNewDict(mCosDoc, false, 1);
    CosObj theB = CosNewDict(mCosDoc, false, 1);
    EXPECT_FALSE(CosObjEqual(theA, theB));  // two empty direct dictionaries
    // The same holds for numbers: two objects made with the value 5 are still two objects.
    EXPECT_FALSE(CosObjEqual(CosNewInteger(mCosDoc, false, 5), CosNewInteger(mCosDoc, false, 5)));

    // A direct object put in two places is one object, read back from either.
    CosObj theHolder1 = CosNewDict(mCosDoc, true, 1);
    // One holder is an indirect dictionary and the other a direct array, so identity is checked
    // across both kinds of container.
    CosObj theHolder2 = CosNewArray(mCosDoc, false, 1);
    CosDictPut(theHolder1, Atom("Shared"), theA);
    CosArrayInsert(theHolder2, 0, theA);
    EXPECT_TRUE(CosObjEqual(CosDictGet(theHolder1, Atom("Shared")), theA));
    EXPECT_TRUE(CosObjEqual(CosArrayGet(theHolder2, 0), theA));
    EXPECT_TRUE(CosObjEqual(CosDictGet(theHolder1, Atom("Shared")), CosArrayGet(theHolder2, 0)));

    // Indirect objects: the same reference from two containers.
    CosObj theIndirect = CosNewDict(mCosDoc, true, 1);
    // theA and theB were shown above to be different objects, so what matches below is the value
    // they share and not the dictionaries.
    CosDictPut(theA, Atom("Ref"), theIndirect);
    CosDictPut(theB, Atom("Ref"), theIndirect);
    EXPECT_TRUE(CosObjEqual(CosDictGet(theA, Atom("Ref")), CosDictGet(theB, Atom("Ref"))));
    EXPECT_TRUE(CosObjIsIndirect(theIndirect));
    EXPECT_FALSE(CosObjIsIndirect(theA));
}

TEST_F(CosTest, DirectObjectsKeepTheirDocument)
{
    CosObj theDict = CosNewDict(mCosDoc, false, 1);
    // Holds although the dictionary has not been put into any container yet.
    EXPECT_EQ(CosObjGetDoc(theDict), mCosDoc);
    CosObj theInner = CosNewInteger(mCosDoc, false, 3);
    CosDictPut(theDict, Atom("N"), theInner);
    EXPECT_EQ(CosObjGetDoc(CosDictGet(theDict, Atom("N"))), mCosDoc);
    // A direct name can be made without a document and then reports none, whereas the indirect
    // dictionary below needs a document to be numbered in and raises.
    EXPECT_EQ(CosObjGetDoc(CosNewName(nullptr, false, Atom("X"))), nullptr);
    EXPECT_EQ(RaisedCode([&] { CosNewDict(nullptr, true, 1); }), kErrNoDocument);
}

TEST_F(CosTest, WrongTypesRaiseInsteadOfCrashing)
{
    CosObj theDict = CosNewDict(mCosDoc, false, 1);
    CosObj theArray = CosNewArray(mCosDoc, false, 1);
    CosObj theName = CosNewName(mCosDoc, false, Atom("Name"));
    struct TCase {
        const char* mWhat;
        std::function<void()> mCall;
    };
    // Each call is wrapped so that it runs inside RaisedCode and not while the table is built. The
    // rows cover reads, writes and the null object, and all must raise the same code.
    const TCase theCases[] = {
        {"integer of a dict", [&] { CosIntegerValue(theDict); }},
        {"boolean of a name", [&] { CosBooleanValue(theName); }},
        {"name of an array", [&] { CosNameValue(theArray); }},
        {"string of a name", [&] { CosStringValue(theName, nullptr); }},
        {"dict get on an array", [&] { CosDictGet(theArray, Atom("K")); }},
        {"dict put on a name", [&] { CosDictPut(theName, Atom("K"), theDict); }},
        {"array length of a dict", [&] { CosArrayLength(theDict); }},
        {"array insert into a dict", [&] { CosArrayInsert(theDict, 0, theName); }},
        {"stream dict of a dict", [&] { CosStreamDict(theDict); }},
        {"integer of null", [&] { CosIntegerValue(CosNewNull()); }},
    };
    for (const TCase& theCase : theCases) {
        EXPECT_EQ(RaisedCode(theCase.mCall), kErrWrongType) << theCase.mWhat;
    }
    // Words that were never handed out.
    CosObj theGarbage{0x12345678, 99};
    // A handle that was never issued gives kErrBadParameter, which sets it apart from a live
    // object of the wrong type.
    EXPECT_EQ(RaisedCode([&] { CosObjGetType(theGarbage); }), kErrBadParameter);
}

TEST_F(CosTest, ObjectsOfAClosedDocumentRaise)
{
    // A second document, so that the fixture's own stays open for TearDown.
    AVDoc theView = NewTestDocument(1);
    CosObj theDict = CosNewDict(PDDocGetCosDoc(AVDocGetPDDoc(theView)), true, 1);
    CloseTestDocument(theView);
    // The type would have been right for this call, so the code shows that the handle itself is
    // refused once its document is closed.
    EXPECT_EQ(RaisedCode([&] { CosDictGet(theDict, Atom("K")); }), kErrBadParameter);
}

TEST_F(CosTest, DictionaryPutGetRemoveKnown)
{
    CosObj theDict = CosNewDict(mCosDoc, true, 3);
    CosDictPut(theDict, Atom("Int"), CosNewInteger(mCosDoc, false, -42));
    CosDictPut(theDict, Atom("Bool"), CosNewBoolean(mCosDoc, false, true));
    CosDictPut(theDict, Atom("Name"), CosNewName(mCosDoc, false, Atom("WinAnsiEncoding")));
    EXPECT_EQ(CosIntegerValue(CosDictGet(theDict, Atom("Int"))), -42);
    EXPECT_TRUE(CosBooleanValue(CosDictGet(theDict, Atom("Bool"))));
    EXPECT_STREQ(ASAtomGetString(CosNameValue(CosDictGet(theDict, Atom("Name")))), "WinAnsiEncoding");
    EXPECT_TRUE(CosDictKnown(theDict, Atom("Int")));

    CosDictPut(theDict, Atom("Int"), CosNewNull());  // a null value removes the key
    EXPECT_FALSE(CosDictKnown(theDict, Atom("Int")));
    CosDictRemove(theDict, Atom("Bool"));
    EXPECT_FALSE(CosDictKnown(theDict, Atom("Bool")));
    // Removing a key that is not there is no error and leaves the other entries alone.
    CosDictRemove(theDict, Atom("NeverThere"));
    EXPECT_TRUE(CosDictKnown(theDict, Atom("Name")));
}

TEST_F(CosTest, NamesCarryNoSlashAndKeysGetExactlyOne)
{
    TTempDir theDir;
    CosObj theRoot = CosDocGetRoot(mCosDoc);
    // Hung on the root so that the name is reachable from the saved file's catalog and gets
    // written.
    CosDictPut(theRoot, Atom("OrvTest"), CosNewName(mCosDoc, false, Atom("Value")));
    EXPECT_STREQ(ASAtomGetString(CosNameValue(CosDictGet(theRoot, Atom("OrvTest")))), "Value");
    SavePDDoc(mDoc, theDir.File("names.pdf"));
    std::string theBytes = ReadFileBytes(theDir.File("names.pdf"));
    EXPECT_NE(theBytes.find("/OrvTest /Value"), std::string::npos);
    // A doubled slash would mean that a name was stored with its slash and given another on
    // writing.
    EXPECT_EQ(theBytes.find("//"), std::string::npos);
}

TEST_F(CosTest, StringsKeepEveryByte)
{
    // Seven bytes with zeros among them and a closing parenthesis last. A reader that stopped at
    // the first zero would report 2, so the length has to come from the object.
    const char theBytes[] = {'\xfe', '\xff', 0, 'A', 0, 0, ')'};
    CosObj theString = CosNewString(mCosDoc, false, theBytes, sizeof theBytes);
    ASTCount theLength = 0;
    const char* theValue = CosStringValue(theString, &theLength);
    // Asserted, since the comparison below reads this many bytes from the returned pointer.
    ASSERT_EQ(theLength, static_cast<ASTCount>(sizeof theBytes));
    EXPECT_EQ(std::memcmp(theValue, theBytes, sizeof theBytes), 0);
    // Still valid after reading another string.
    CosObj theOther = CosNewString(mCosDoc, false, "xyz", 3);
    (void)CosStringValue(theOther, nullptr);
    EXPECT_EQ(std::memcmp(theValue, theBytes, sizeof theBytes), 0);
    EXPECT_EQ(CosObjGetType(theString), CosString);
}

TEST_F(CosTest, ArrayInsertRemoveAndRange)
{
    CosObj theArray = CosNewArray(mCosDoc, false, 4);
    CosObj theOne = CosNewInteger(mCosDoc, false, 1);
    CosObj theTwo = CosNewInteger(mCosDoc, false, 2);
    // The inserts push later elements back: [2], then [1 2], then [1 2 1] with the same object
    // theOne at both ends.
    CosArrayInsert(theArray, 0, theTwo);
    CosArrayInsert(theArray, 0, theOne);
    CosArrayInsert(theArray, 2, theOne);  // at the end
    ASSERT_EQ(CosArrayLength(theArray), 3);
    // With three elements, index 3 would append; 4 would leave a gap, so it raises and the array
    // stays as it was.
    EXPECT_EQ(RaisedCode([&] { CosArrayInsert(theArray, 4, theOne); }), kErrRangeCheck);
    EXPECT_EQ(RaisedCode([&] { CosArrayInsert(theArray, -1, theOne); }), kErrRangeCheck);
    // Reading past the end is milder than inserting there: it gives the null object.
    EXPECT_TRUE(CosObjEqual(CosArrayGet(theArray, 7), CosNewNull()));

    // Removal takes the first element that is the same object, not an equal value.
    CosArrayRemove(theArray, CosNewInteger(mCosDoc, false, 1));
    // The integer passed in was newly made, so it matches no element although its value is 1.
    EXPECT_EQ(CosArrayLength(theArray), 3);
    // Takes away the element at index 0 and leaves the later theOne in place: [1 2 1] becomes [2
    // 1].
    CosArrayRemove(theArray, theOne);
    ASSERT_EQ(CosArrayLength(theArray), 2);
    EXPECT_TRUE(CosObjEqual(CosArrayGet(theArray, 0), theTwo));
    EXPECT_TRUE(CosObjEqual(CosArrayGet(theArray, 1), theOne));

    // Put replaces where insert shifts: [2 1] becomes [1 1], and the length stays 2.
    CosArrayPut(theArray, 0, theOne);
    EXPECT_EQ(CosIntegerValue(CosArrayGet(theArray, 0)), 1);
    CosArrayPut(theArray, 2, theTwo);  // at the length: appended
    EXPECT_EQ(CosArrayLength(theArray), 3);
    // An index far past the end raises instead of growing the array to reach it.
    EXPECT_EQ(RaisedCode([&] { CosArrayPut(theArray, 1000000000, theTwo); }), kErrRangeCheck);
}

TEST_F(CosTest, StreamsFromMemoryWithTheirAttributes)
{
    const std::string theText = "BT /F1 12 Tf (stamp) Tj ET";
    ASStm theStm = ASMemStmRdOpen(theText.data(), theText.size());
    CosObj theAttributes = CosNewDict(mCosDoc, false, 2);
    CosDictPut(theAttributes, Atom("Length"), CosNewInteger(mCosDoc, false, 3));  // not the data's
    CosDictPut(theAttributes, Atom("UndoLevel"), CosNewInteger(mCosDoc, false, 1));
    // Start 0 and length -1 take the whole memory stream, and false says that the bytes are not
    // yet encoded.
    CosObj theStream = CosNewStream(mCosDoc, true, theStm, 0, false, theAttributes, CosNewNull(), -1);
    ASStmClose(theStm);
    EXPECT_EQ(CosObjGetType(theStream), CosStream);
    EXPECT_TRUE(CosObjIsIndirect(theStream));
    CosObj theDict = CosStreamDict(theStream);
    EXPECT_TRUE(CosObjEqual(theDict, CosStreamDict(theStream)));
    EXPECT_EQ(CosIntegerValue(CosDictGet(theDict, Atom("UndoLevel"))), 1);
    // The length is the data's, whatever the attributes said, and one object.
    EXPECT_TRUE(CosDictKnown(theDict, Atom("Length")));
    CosObj theLength = CosDictGet(theDict, Atom("Length"));
    // The text has 26 bytes, so the 3 given in the attributes must have been replaced.
    EXPECT_EQ(CosIntegerValue(theLength), static_cast<ASInt32>(theText.size()));
    // Asking twice, through a freshly fetched dictionary, must give the same object and not a new
    // number each time.
    EXPECT_TRUE(CosObjEqual(theLength, CosDictGet(CosStreamDict(theStream), Atom("Length"))));

    PDPage thePage = PDDocAcquirePage(mDoc, 0);
    PDPageAddCosContents(thePage, theStream);
    PDPageRelease(thePage);
    TTempDir theDir;
    SavePDDoc(mDoc, theDir.File("stream.pdf"));
    // The page had no content of its own, so the decoded page is exactly the added stream.
    EXPECT_EQ(DecodedPageContents(theDir.File("stream.pdf"), 0), theText);
    EXPECT_EQ(QpdfCheck(theDir.File("stream.pdf")), 0);
}

// A direct object given up with CosObjDestroy is no longer kept for its handle:
// the handle reads as null, while a stream made from it and a container it sits in
// keep what it held.
TEST_F(CosTest, DestroyedDirectObjectsAreLetGo)
{
    const std::string theText = "q Q";
    ASStm theStm = ASMemStmRdOpen(theText.data(), theText.size());
    CosObj theAttributes = CosNewDict(mCosDoc, false, 1);
    CosObj theLevel = CosNewInteger(mCosDoc, false, 7);
    CosDictPut(theAttributes, Atom("UndoLevel"), theLevel);
    CosObj theHolder = CosNewDict(mCosDoc, true, 1);
    // The dictionary gets two users, this holder and the stream made below, before its handle is
    // given up.
    CosDictPut(theHolder, Atom("Kept"), theAttributes);
    CosObj theStream = CosNewStream(mCosDoc, true, theStm, 0, false, theAttributes, CosNewNull(), -1);
    ASStmClose(theStm);
    // Both handles are destroyed after their last use as arguments. The containers hold the
    // objects themselves, not the handles.
    CosObjDestroy(theAttributes);
    CosObjDestroy(theLevel);

    EXPECT_EQ(CosObjGetType(theAttributes), CosNull);
    EXPECT_EQ(CosObjGetType(theLevel), CosNull);
    // The value is reached through the stream, by a path that uses neither of the destroyed
    // handles.
    EXPECT_EQ(CosIntegerValue(CosDictGet(CosStreamDict(theStream), Atom("UndoLevel"))), 7);
    CosObj theKept = CosDictGet(theHolder, Atom("Kept"));
    EXPECT_EQ(CosIntegerValue(CosDictGet(theKept, Atom("UndoLevel"))), 7);
    EXPECT_FALSE(CosObjEqual(theKept, theAttributes));  // read back, it is handed out anew
    EXPECT_FALSE(CosObjEqual(theKept, theLevel));
    // A new object made right after the two were given up is the likeliest to take over their
    // place, which the checks below depend on to mean something.
    CosObj theNew = CosNewArray(mCosDoc, false, 1);
    EXPECT_FALSE(CosObjEqual(theNew, theAttributes));
    EXPECT_FALSE(CosObjEqual(theNew, theLevel));
    // The objects handed out since may sit where the given-up ones were: the old
    // words still read as given up, and giving them up again touches no newcomer.
    EXPECT_EQ(CosObjGetType(theAttributes), CosNull);
    EXPECT_EQ(CosObjGetType(theLevel), CosNull);
    // Destroying a handle a second time must be harmless: it may not free whatever now sits in the
    // same place.
    CosObjDestroy(theAttributes);
    CosObjDestroy(theLevel);
    EXPECT_EQ(CosObjGetType(theKept), CosDict);
    EXPECT_EQ(CosObjGetType(theNew), CosArray);
    EXPECT_EQ(CosIntegerValue(CosDictGet(CosStreamDict(theStream), Atom("UndoLevel"))), 7);
    EXPECT_TRUE(CosObjEqual(CosDictGet(theHolder, Atom("Kept")), theKept));
}

// A stream's dictionary is one object however it is reached: from the stream, or
// read back from where it was put; it reads as nothing once its stream is destroyed.
TEST_F(CosTest, AStreamsDictionaryIsOneObject)
{
    const std::string theText = "q Q";
    ASStm theStm = ASMemStmRdOpen(theText.data(), theText.size());
    CosObj theStream = CosNewStream(mCosDoc, true, theStm, 0, false, CosNewNull(), CosNewNull(), -1);
    ASStmClose(theStm);
    CosObj theDict = CosStreamDict(theStream);
    EXPECT_EQ(CosObjGetType(theDict), CosDict);
    // The dictionary is direct although its stream is indirect, and the two handles are different
    // objects.
    EXPECT_FALSE(CosObjIsIndirect(theDict));
    EXPECT_FALSE(CosObjEqual(theDict, theStream));
    EXPECT_EQ(CosObjGetDoc(theDict), mCosDoc);
    // Asking the dictionary for a stream dictionary raises, so the two handles cannot stand in for
    // each other.
    EXPECT_EQ(RaisedCode([&] { CosStreamDict(theDict); }), kErrWrongType);

    CosObj theHolder = CosNewArray(mCosDoc, true, 1);
    CosArrayInsert(theHolder, 0, theDict);
    EXPECT_TRUE(CosObjEqual(CosArrayGet(theHolder, 0), theDict));
    // Written through one handle and read through the array, which shows that the array holds the
    // dictionary itself and not a copy.
    CosDictPut(theDict, Atom("Mark"), CosNewInteger(mCosDoc, false, 4));
    EXPECT_EQ(CosIntegerValue(CosDictGet(CosArrayGet(theHolder, 0), Atom("Mark"))), 4);
    // Removal goes by identity, so it works here because the element read back is the same object
    // as theDict.
    CosArrayRemove(theHolder, theDict);
    EXPECT_EQ(CosArrayLength(theHolder), 0);

    // An unrelated object that is live across the destroy below, to show that nothing else is
    // given up by mistake.
    CosObj theOther = CosNewDict(mCosDoc, false, 1);
    CosObjDestroy(theDict);  // gives up nothing: the stream still has it
    EXPECT_TRUE(CosObjEqual(CosStreamDict(theStream), theDict));
    EXPECT_EQ(CosObjGetType(theOther), CosDict);
    // The stream owns its dictionary, so destroying the stream is what finally turns theDict into
    // null.
    CosObjDestroy(theStream);
    EXPECT_EQ(CosObjGetType(theDict), CosNull);
}

// Many direct objects made and given up in turn, others kept: each kept one keeps its
// words and its value, and one read again gets the same words each time.
TEST_F(CosTest, DirectObjectsStayThemselvesWhileOthersComeAndGo)
{
    CosObj theHolder = CosNewArray(mCosDoc, true, 0);
    std::vector<CosObj> theKept;
    for (int theIndex = 0; theIndex < 5000; ++theIndex) {
        // Made and destroyed within the same round, so that places keep coming free between the
        // objects that stay.
        CosObj theGone = CosNewInteger(mCosDoc, false, -theIndex);
        CosObj theDict = CosNewDict(mCosDoc, false, 1);
        CosDictPut(theDict, Atom("N"), CosNewInteger(mCosDoc, false, theIndex));
        // The index equals the current length, so this appends, and element theIndex holds the
        // dictionary whose N is theIndex.
        CosArrayInsert(theHolder, theIndex, theDict);
        CosObjDestroy(theGone);
        if (theIndex % 3 == 0) {
            CosObjDestroy(theDict);  // the array still holds it
        } else {
            theKept.push_back(theDict);
        }
    }
    // Walks theKept in step with the array: it moves on just for indexes that are not multiples of
    // 3, the ones whose handles were kept.
    size_t theNext = 0;
    for (int theIndex = 0; theIndex < 5000; ++theIndex) {
        CosObj theRead = CosArrayGet(theHolder, theIndex);
        EXPECT_EQ(CosIntegerValue(CosDictGet(theRead, Atom("N"))), theIndex);
        if (theIndex % 3 != 0) {
            // A kept handle must still equal what the array gives back, after thousands of others
            // came and went.
            EXPECT_TRUE(CosObjEqual(theRead, theKept[theNext++])) << theIndex;
        }
        // For the dictionaries whose handles were destroyed, the first read hands out a new
        // handle, and a second read must give that same one.
        EXPECT_TRUE(CosObjEqual(theRead, CosArrayGet(theHolder, theIndex)));
    }
    // Shows that every kept handle was compared: 3333 of the 5000, as 1667 indexes are multiples
    // of 3.
    EXPECT_EQ(theNext, theKept.size());
}

// Many streams whose attributes hold numbers, repeated and more kinds than a
// document shares one object for: each stream keeps its own values when another
// stream's are replaced or removed, in memory and in the saved file.
TEST_F(CosTest, NumbersInNewStreamsStayEachStreamsOwn)
{
    // With 25 levels over 60 streams, values recur: streams 3, 28 and 53 all start at level 3.
    constexpr int kStreams = 60;
    auto theLevelOf = [](int inIndex) { return inIndex % 25; };  // values repeat, more than a few kinds
    CosObj theHolder = CosNewArray(mCosDoc, true, kStreams);
    // Hung on the root so that the array and its streams are saved, and can be found again by key
    // in the reopened file.
    CosDictPut(CosDocGetRoot(mCosDoc), Atom("Kept"), theHolder);
    std::vector<CosObj> theStreams;
    for (int theIndex = 0; theIndex < kStreams; ++theIndex) {
        ASStm theStm = ASMemStmRdOpen("q Q", 3);
        CosObj theAttributes = CosNewDict(mCosDoc, false, 2);
        CosObj theLevel = CosNewInteger(mCosDoc, false, theLevelOf(theIndex));
        CosDictPut(theAttributes, Atom("UndoLevel"), theLevel);
        CosDictPut(theAttributes, Atom("Width"), CosNewInteger(mCosDoc, false, 7));
        theStreams.push_back(CosNewStream(mCosDoc, true, theStm, 0, false, theAttributes, CosNewNull(), -1));
        ASStmClose(theStm);
        // The handles go at once, as in a long stamping run, so the streams must not depend on
        // them.
        CosObjDestroy(theAttributes);
        CosObjDestroy(theLevel);
        CosArrayInsert(theHolder, theIndex, theStreams.back());
    }
    // What each stream should read: the first two streams of level 3 change.
    std::vector<int> theExpected;
    for (int theIndex = 0; theIndex < kStreams; ++theIndex) theExpected.push_back(theLevelOf(theIndex));
    // Stream 3 gets a new number and stream 28 loses its entry. If the streams shared one
    // changeable object, stream 53 would no longer read 3.
    CosDictPut(CosStreamDict(theStreams[3]), Atom("UndoLevel"), CosNewInteger(mCosDoc, false, 99));
    theExpected[3] = 99;
    CosDictRemove(CosStreamDict(theStreams[28]), Atom("UndoLevel"));
    // Marks an entry that should be missing. Real levels run from 0 to 24, so -1 cannot be
    // mistaken for one.
    theExpected[28] = -1;

    // Takes the holder as an argument because the saved document has its own objects. The ASSERT
    // leaves the lambda alone, not the whole test.
    auto theCheck = [&](CosObj inHolder, const char* inWhen) {
        ASSERT_EQ(CosArrayLength(inHolder), kStreams) << inWhen;
        for (int theIndex = 0; theIndex < kStreams; ++theIndex) {
            CosObj theDict = CosStreamDict(CosArrayGet(inHolder, theIndex));
            CosObj theLevel = CosDictGet(theDict, Atom("UndoLevel"));
            if (theExpected[theIndex] < 0) {
                // The removed entry is checked by type, since asking null for its integer value
                // would raise.
                EXPECT_EQ(CosObjGetType(theLevel), CosNull) << inWhen << " " << theIndex;
            } else {
                EXPECT_EQ(CosIntegerValue(theLevel), theExpected[theIndex]) << inWhen << " " << theIndex;
            }
            EXPECT_EQ(CosIntegerValue(CosDictGet(theDict, Atom("Width"))), 7) << inWhen << " " << theIndex;
        }
    };
    theCheck(theHolder, "in memory");
    TTempDir theDir;
    SavePDDoc(mDoc, theDir.File("numbers.pdf"));
    EXPECT_EQ(QpdfCheck(theDir.File("numbers.pdf")), 0);
    PDDoc theSaved = OpenPDDoc(theDir.File("numbers.pdf"));
    // Looked up afresh from the reopened document's root: theHolder belongs to mDoc and says
    // nothing about the file.
    theCheck(CosDictGet(CosDocGetRoot(PDDocGetCosDoc(theSaved)), Atom("Kept")), "saved");
    PDDocClose(theSaved);
}

TEST_F(CosTest, StreamsFromEncodedBytesKeepTheirFilter)
{
    const std::string theHex = "48656C6C6F20776F726C64>";  // "Hello world"
    ASStm theStm = ASMemStmRdOpen(theHex.data(), theHex.size());
    CosObj theAttributes = CosNewDict(mCosDoc, false, 2);
    CosDictPut(theAttributes, Atom("Filter"), CosNewName(mCosDoc, false, Atom("ASCIIHexDecode")));
    // Here true says that the bytes are already encoded, so they are stored as they are, and the
    // Filter entry tells readers how to decode them.
    CosObj theStream = CosNewStream(mCosDoc, true, theStm, 0, true, theAttributes, CosNewNull(), -1);
    ASStmClose(theStm);
    EXPECT_STREQ(ASAtomGetString(CosNameValue(CosDictGet(CosStreamDict(theStream), Atom("Filter")))), "ASCIIHexDecode");
    PDPage thePage = PDDocAcquirePage(mDoc, 1);
    PDPageAddCosContents(thePage, theStream);
    PDPageRelease(thePage);
    TTempDir theDir;
    SavePDDoc(mDoc, theDir.File("hex.pdf"));
    EXPECT_EQ(DecodedPageContents(theDir.File("hex.pdf"), 1), "Hello world");

    // A part of the memory stream: from a start, for a length.
    theStm = ASMemStmRdOpen("0123456789", 10);
    // Start 2 and length 3 pick "234" out of the ten digits.
    CosObj thePart = CosNewStream(mCosDoc, true, theStm, 2, false, CosNewNull(), CosNewNull(), 3);
    // Start 11 lies past the ten bytes and raises. The memory stream is closed after this call
    // because both calls read from it.
    EXPECT_EQ(RaisedCode([&] { CosNewStream(mCosDoc, true, theStm, 11, false, CosNewNull(), CosNewNull(), -1); }),
              kErrRangeCheck);
    ASStmClose(theStm);
    // Page 1 already carries the hexadecimal stream, so the part goes to page 0, where it is the
    // sole content.
    thePage = PDDocAcquirePage(mDoc, 0);
    PDPageAddCosContents(thePage, thePart);
    PDPageRelease(thePage);
    SavePDDoc(mDoc, theDir.File("part.pdf"));
    EXPECT_EQ(DecodedPageContents(theDir.File("part.pdf"), 0), "234");
}

TEST_F(CosTest, ChangesMarkTheDocumentForSaving)
{
    // Cleared first, since making the document may have set the flag already and the checks below
    // would then prove nothing.
    PDDocClearFlags(mDoc, PDDocNeedsSave);
    CosObj theDict = CosNewDict(mCosDoc, false, 1);  // a new direct object changes nothing yet
    EXPECT_EQ(PDDocGetFlags(mDoc) & PDDocNeedsSave, 0);
    // The new dictionary becomes part of the document at this point, by a change to the root, and
    // that is what must set the flag.
    CosDictPut(CosDocGetRoot(mCosDoc), Atom("X"), theDict);
    EXPECT_EQ(PDDocGetFlags(mDoc) & PDDocNeedsSave, PDDocNeedsSave);
}

TEST_F(CosTest, InfoDictionaryIsNullWhenAbsent)
{
    // Comes first, because the files opened below are found in the corpus.
    ORV_SKIP_WITHOUT_CORPUS();
    PDDoc theDoc = OpenPDDoc(CorpusPdf("minimal-F1-helvetica-qpdf.pdf"));  // its trailer has no /Info
    EXPECT_TRUE(CosObjEqual(CosDocGetInfoDict(PDDocGetCosDoc(theDoc)), CosNewNull()));
    PDDocClose(theDoc);
    theDoc = OpenPDDoc(CorpusPdf("title-utf16-chinese-quartz.pdf"));
    CosObj theInfo = CosDocGetInfoDict(PDDocGetCosDoc(theDoc));
    EXPECT_EQ(CosObjGetType(theInfo), CosDict);
    // The information dictionary belongs to the document it was read from, not to the fixture's.
    EXPECT_EQ(CosObjGetDoc(theInfo), PDDocGetCosDoc(theDoc));
    PDDocClose(theDoc);
    // A new document starts with an empty one.
    EXPECT_EQ(CosObjGetType(CosDocGetInfoDict(mCosDoc)), CosDict);
}

TEST(CoreTest, AtomsAreStableAndExceptionsCarryTheirCode)
{
    // This test has no fixture, so it sets up the host itself.
    TestHostInit();
    ASAtom theAtom = ASAtomFromString("OrvelleAtomTest");
    EXPECT_EQ(ASAtomFromString("OrvelleAtomTest"), theAtom);
    // Looks a string up without making an atom for it, so it finds the one made above.
    EXPECT_EQ(ASAtomExistsForString("OrvelleAtomTest"), theAtom);
    // Holds as long as nothing in the same process makes an atom of this string.
    EXPECT_EQ(ASAtomExistsForString("OrvelleNeverMade"), ASAtomNull);
    EXPECT_STREQ(ASAtomGetString(theAtom), "OrvelleAtomTest");

    // Starts at 0 so that the last check fails if the handler is never entered.
    ASErrorCode theSeen = 0;
    DURING
        ASRaise(kErrBadContents);
    HANDLER
        theSeen = ERRORCODE;
        // Inside the handler the code can be read in two ways, by the macro and by the call, and
        // both must agree.
        EXPECT_EQ(ASGetExceptionErrorCode(), kErrBadContents);
    END_HANDLER
    EXPECT_EQ(theSeen, kErrBadContents);
}
