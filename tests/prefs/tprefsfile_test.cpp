// The preferences document: found, opened or created in the plug-ins folder, read
// and written through typed values, saved in full and only when a value changed;
// what happens when the folder, the file or an entry is not as expected.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "host/hostsave.h"
#include "platform/pregistry.h"
#include "stamp/plugin/tprefsfile.h"
#include "tests/prefs/prefstesthelp.h"

using namespace orvtest;
using namespace prefstest;

namespace {

// Compared byte for byte with the decoded page stream, so the space before the first line break
// and the leading spaces of the later lines count. The last line holds the same name that Pass
// gives as its second argument; change one without the other and the comparisons fail.
const std::string kNoteContent =
    "BT /PrefsFont 12 Tf 1.000000 0.000000 0.000000 1.000000 0.000000 0.000000 cm \n"
    "30 220 TD (This is a preferences file)Tj\n"
    " 0 -20 TD (used by the Acrobat Plug-in)Tj\n"
    " 0 -20 TD (Orvelle32.api)Tj ET";

// The pass lasts as long as the returned object: changes still unsaved are written when it is
// destroyed. That is why the tests put it in an inner block before they look at the file, and why
// a bare Pass() statement is enough to have the document made.
std::unique_ptr<TPrefsFile> Pass() { return std::make_unique<TPrefsFile>("Orvelle.pdf", "Orvelle32.api"); }

// An information entry of a preferences file as read by a separate opening:
// "absent", "int N", "bool N", "string TEXT" or "type N".
std::string StoredEntry(const std::string& inPath, const char* inKey)
{
    // The path is ours to release, and is needed only for the opening, so it goes right after
    // PDDocOpen.
    ASPathName thePath = ASFileSysCreatePathName(ASGetDefaultFileSys(), ASAtomFromString("Cstring"), inPath.c_str(),
                                                 nullptr);
    PDDoc theDoc = PDDocOpen(thePath, ASGetDefaultFileSys(), nullptr, true);
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    std::string theAnswer = "absent";
    CosObj theInfo = CosDocGetInfoDict(PDDocGetCosDoc(theDoc));
    // Two cases stay "absent": a document without an information dictionary, and a dictionary
    // without the key. The null test comes first so that CosDictKnown is asked only about a real
    // object.
    if (!CosObjEqual(theInfo, CosNewNull()) && CosDictKnown(theInfo, Atom(inKey))) {
        CosObj theEntry = CosDictGet(theInfo, Atom(inKey));
        switch (CosObjGetType(theEntry)) {
        case CosInteger:
            theAnswer = "int " + std::to_string(CosIntegerValue(theEntry));
            break;
        case CosBoolean:
            theAnswer = "bool " + std::to_string(CosBooleanValue(theEntry));
            break;
        case CosString: {
            ASTCount theLength = 0;
            // The length comes from the call and not from a closing zero, so a text with a zero
            // byte in it is answered in full. The bytes are copied into theAnswer while the
            // document is still open.
            const char* theBytes = CosStringValue(theEntry, &theLength);
            theAnswer = "string " + std::string(theBytes, static_cast<size_t>(theLength));
            break;
        }
        default:
            theAnswer = "type " + std::to_string(CosObjGetType(theEntry));
        }
    }
    PDDocClose(theDoc);
    return theAnswer;
}

int CountOf(const std::string& inText, const std::string& inPart)
{
    int theCount = 0;
    // The search goes on one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t thePos = inText.find(inPart); thePos != std::string::npos; thePos = inText.find(inPart, thePos + 1))
        ++theCount;
    return theCount;
}

// GoogleTest builds a new object of this class for each test, so neither the folder helper nor the
// list of alerts is shared between tests. Alerts pile up through a whole test; one that counts
// them in several stages has to call Clear in between.
class PrefsFileTest : public ::testing::Test {
protected:
    TPrefsFixture mFixture;
    TAlertCapture mAlerts;
};

}  // namespace

TEST_F(PrefsFileTest, FirstUseCreatesTheNoteDocumentAndEveryReadAnswersItsDefault)
{
    {
        // None of the three keys has been stored, so each read has to hand back the default given
        // in the call. The defaults are values that a plain zero or empty answer could not match.
        auto thePrefs = Pass();
        ASSERT_TRUE(thePrefs->HasDocument());
        TString theText;
        thePrefs->GetString(Atom("DefaultFont"), theText, "Helvetica Bold");
        EXPECT_STREQ(theText.GetText(), "Helvetica Bold");
        EXPECT_EQ(thePrefs->GetInteger(Atom("DefaultSize"), 12), 12);
        EXPECT_EQ(thePrefs->GetBoolean(Atom("DefaultUnderlay"), true), 1);
    }
    EXPECT_TRUE(mAlerts.Alerts().empty());
    ASSERT_TRUE(std::filesystem::exists(mFixture.PrefsPath()));

    // qpdf reads the file independently of the code that wrote it; exit code 0 means that it found
    // neither errors nor warnings.
    TCommandResult theCheck = RunCommand({"qpdf", "--check", mFixture.PrefsPath()});
    EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStdout << theCheck.mStderr;
    EXPECT_EQ(DecodedPageContents(mFixture.PrefsPath(), 0), kNoteContent);
    TCommandResult theText = RunCommand({"pdftotext", "-layout", mFixture.PrefsPath(), "-"});
    EXPECT_NE(theText.mStdout.find("This is a preferences file"), std::string::npos);
    EXPECT_NE(theText.mStdout.find("used by the Acrobat Plug-in"), std::string::npos);
    EXPECT_NE(theText.mStdout.find("Orvelle32.api"), std::string::npos);

    EXPECT_EQ(RunCommand({"qpdf", "--show-npages", mFixture.PrefsPath()}).mStdout, "1\n");
    // The QDF form without object streams writes the objects out as plain text, so dictionary
    // entries can be found by a simple search even if the saved file packs them.
    TCommandResult theObjects =
        RunCommand({"qpdf", "--qdf", "--object-streams=disable", mFixture.PrefsPath(), "-"});
    for (const char* thePart : {"/Type /Font", "/Subtype /Type1", "/Name /PrefsFont", "/BaseFont /Times-Bold",
                                "/Encoding /WinAnsiEncoding"})
        EXPECT_NE(theObjects.mStdout.find(thePart), std::string::npos) << thePart;
    // The page's font resource is named PrefsFont.
    const size_t theFonts = theObjects.mStdout.find("/Font <<");
    ASSERT_NE(theFonts, std::string::npos);
    // "/Font <<" is 8 characters long, so the search starts just behind it and skips blanks and
    // line breaks to the first key. The 11 characters compared are "/PrefsFont" and the space
    // after it, so a longer name with the same beginning does not pass.
    const size_t theName = theObjects.mStdout.find_first_not_of(" \n", theFonts + 8);
    EXPECT_EQ(theObjects.mStdout.compare(theName, 11, "/PrefsFont "), 0);
}

TEST_F(PrefsFileTest, TheNotePageIs270PointsSquare)
{
    // The temporary object is destroyed at the end of this statement, so the document is complete
    // on disk before it is opened again below.
    Pass();
    ASPathName thePath = ASFileSysCreatePathName(ASGetDefaultFileSys(), ASAtomFromString("Cstring"),
                                                 mFixture.PrefsPath().c_str(), nullptr);
    PDDoc theDoc = PDDocOpen(thePath, ASGetDefaultFileSys(), nullptr, true);
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    ASSERT_EQ(PDDocGetNumPages(theDoc), 1);
    PDPage thePage = PDDocAcquirePage(theDoc, 0);
    ASFixedRect theBox;
    PDPageGetMediaBox(thePage, &theBox);
    EXPECT_EQ(theBox.left, 0);
    EXPECT_EQ(theBox.bottom, 0);
    // Page boxes are in 16.16 fixed point, so 270 points are 270 * 65536 = 17694720; a plain 270
    // would not match.
    EXPECT_EQ(theBox.right, ASInt32ToFixed(270));
    EXPECT_EQ(theBox.top, ASInt32ToFixed(270));
    // The acquired page is given back before its document is closed.
    PDPageRelease(thePage);
    PDDocClose(theDoc);
}

TEST_F(PrefsFileTest, WritingTheStoredValuesAgainLeavesTheFileAsItWas)
{
    {
        // The first pass stores the three values and saves them as the block ends; the bytes and
        // the stamp taken afterwards are what the second pass must leave alone.
        auto thePrefs = Pass();
        thePrefs->PutString(Atom("DefaultMessage"), TString("Page %g"));
        thePrefs->PutInteger(Atom("DefaultSize"), 20);
        thePrefs->PutBoolean(Atom("DefaultUnderlay"), false);
    }
    const std::string theBytes = ReadFileBytes(mFixture.PrefsPath());
    // The stamp is compared as well as the bytes, because a needless save could write the same
    // bytes again and go unseen.
    const TFileStamp theStamp = StampOf(mFixture.PrefsPath());
    {
        auto thePrefs = Pass();
        thePrefs->PutString(Atom("DefaultMessage"), TString("Page %g"));
        thePrefs->PutInteger(Atom("DefaultSize"), 20);
        thePrefs->PutBoolean(Atom("DefaultUnderlay"), false);
    }
    EXPECT_EQ(ReadFileBytes(mFixture.PrefsPath()), theBytes);
    EXPECT_EQ(StampOf(mFixture.PrefsPath()), theStamp);
    // Nothing was left beside it either (no temporary files of a save).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFixture.Folder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(PrefsFileTest, AChangedValueSavesTheWholeDocument)
{
    {
        auto thePrefs = Pass();
        // The size is 20 in both passes and only the message changes. Finding "int 20" at the end
        // shows that saving one changed value does not drop the unchanged ones.
        thePrefs->PutInteger(Atom("DefaultSize"), 20);
        thePrefs->PutString(Atom("DefaultMessage"), TString("first"));
    }
    const TFileStamp theStamp = StampOf(mFixture.PrefsPath());
    {
        auto thePrefs = Pass();
        thePrefs->PutInteger(Atom("DefaultSize"), 20);
        thePrefs->PutString(Atom("DefaultMessage"), TString("second"));
    }
    EXPECT_NE(StampOf(mFixture.PrefsPath()), theStamp);
    const std::string theBytes = ReadFileBytes(mFixture.PrefsPath());
    // A full save: one body, one end of file, no appended update.
    EXPECT_EQ(CountOf(theBytes, "%%EOF"), 1);
    EXPECT_EQ(RunCommand({"qpdf", "--check", mFixture.PrefsPath()}).mExitCode, 0);
    EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultMessage"), "string second");
    EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultSize"), "int 20");
    EXPECT_EQ(DecodedPageContents(mFixture.PrefsPath(), 0), kNoteContent);
}

TEST_F(PrefsFileTest, TextsAreKeptTo255Characters)
{
    // The limit is tried in both directions: 300 characters already in the file are read back as
    // 255, and 300 characters handed to PutString are stored as 255.
    const std::string theLong(300, 'x');
    WritePdfWithInfo(mFixture.PrefsPath(), "/DefaultMessage (" + theLong + ")");
    {
        auto thePrefs = Pass();
        TString theText;
        thePrefs->GetString(Atom("DefaultMessage"), theText, "");
        EXPECT_EQ(std::string(theText.GetText()), std::string(255, 'x'));
        // Another key and another letter are used here, so the stored result cannot be mistaken
        // for the long text that the file began with.
        thePrefs->PutString(Atom("DefaultDirectory"), TString(std::string(300, 'd').c_str()));
    }
    EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultDirectory"), "string " + std::string(255, 'd'));
}

struct TBadEntryCase {
    const char* mLabel;
    // Written into the file as raw PDF syntax. The test also works out the expected answers from
    // this text, so the spelling matters.
    const char* mEntry;  // under /K
};
// GoogleTest finds this function through the type of its argument and prints the label in failure
// messages, not the raw bytes of the struct.
void PrintTo(const TBadEntryCase& inCase, std::ostream* outStream) { *outStream << inCase.mLabel; }

class PrefsBadEntryTest : public PrefsFileTest, public ::testing::WithParamInterface<TBadEntryCase> {};

TEST_P(PrefsBadEntryTest, AnEntryOfAnotherTypeOrNullReadsAsTheDefaultWithoutAWord)
{
    WritePdfWithInfo(mFixture.PrefsPath(), std::string("/K ") + GetParam().mEntry);
    auto thePrefs = Pass();
    // The expected answers hang on exact spellings: an entry starting with '(' must be "(stored)",
    // and only "42" and "true" count as integer and boolean. A new case such as "7" would be
    // expected to read as -7 and would fail unless these tests are extended.
    const bool theIsString = std::string(GetParam().mEntry).front() == '(';
    const bool theIsInteger = std::string(GetParam().mEntry) == "42";
    const bool theIsBoolean = std::string(GetParam().mEntry) == "true";
    TString theText;
    thePrefs->GetString(Atom("K"), theText, "fallback");
    EXPECT_STREQ(theText.GetText(), theIsString ? "stored" : "fallback");
    // All three getters are run on the same entry, so "42" must give 42 here but the default as
    // text and as boolean. The real 2.5 must give -7, not a rounded 2.
    EXPECT_EQ(thePrefs->GetInteger(Atom("K"), -7), theIsInteger ? 42 : -7);
    // The default is false so that a stored true can be told from it; a stored false would look
    // the same as the default.
    EXPECT_EQ(thePrefs->GetBoolean(Atom("K"), false), theIsBoolean ? 1 : 0);
    EXPECT_TRUE(mAlerts.Alerts().empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, PrefsBadEntryTest,
                         ::testing::Values(TBadEntryCase{"String", "(stored)"}, TBadEntryCase{"Integer", "42"},
                                           TBadEntryCase{"Boolean", "true"}, TBadEntryCase{"Null", "null"},
                                           TBadEntryCase{"Real", "2.5"}, TBadEntryCase{"Name", "/Twelve"},
                                           TBadEntryCase{"Array", "[1 2]"}, TBadEntryCase{"Dictionary", "<< /A 1 >>"}),
                         [](const ::testing::TestParamInfo<TBadEntryCase>& inInfo) {
                             // The label becomes part of the test name, so it must be unique in
                             // the list and made of letters, digits or underscores.
                             return std::string(inInfo.param.mLabel);
                         });

TEST_F(PrefsFileTest, AValueOfAnotherTypeIsReplacedWithoutAWord)
{
    // The types are crossed on purpose: a text under the key written as an integer, and an integer
    // under the key written as a text.
    WritePdfWithInfo(mFixture.PrefsPath(), "/DefaultSize (twelve) /DefaultMessage 42");
    {
        auto thePrefs = Pass();
        thePrefs->PutInteger(Atom("DefaultSize"), 20);
        thePrefs->PutString(Atom("DefaultMessage"), TString("hello"));
    }
    EXPECT_TRUE(mAlerts.Alerts().empty());
    EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultSize"), "int 20");
    EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultMessage"), "string hello");
}

TEST_F(PrefsFileTest, PutIfNewStoresOnlyWhatDiffers)
{
    auto thePrefs = Pass();
    CosDoc theDoc = PDDocGetCosDoc(thePrefs->GetPDDoc());
    // The dictionary is a direct object that is never put into the information dictionary, so the
    // answers below depend on CosDictPutIfNew alone and not on stored settings.
    CosObj theDict = CosNewDict(theDoc, false, 4);
    // The length is passed separately because one of the texts has a zero byte in the middle.
    auto theString = [&](const char* inText, ASTCount inLength) {
        return CosNewString(theDoc, false, inText, inLength);
    };
    // The calls form a chain, each judged against what the one before left behind, so their order
    // matters. For the texts: "abc" is new, "abc" again is not, "abcd" differs in length, and
    // "abce" differs from "abcd" only in its last byte.
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("S"), theString("abc", 3)));
    EXPECT_FALSE(thePrefs->CosDictPutIfNew(theDict, Atom("S"), theString("abc", 3)));
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("S"), theString("abcd", 4)));
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("S"), theString("abce", 4)));
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("S"), theString("a\0c", 3)));
    EXPECT_FALSE(thePrefs->CosDictPutIfNew(theDict, Atom("S"), theString("a\0c", 3)));
    // An empty text is a value like any other: it replaces the stored one, and giving it again
    // changes nothing.
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("S"), theString("", 0)));
    EXPECT_FALSE(thePrefs->CosDictPutIfNew(theDict, Atom("S"), theString("", 0)));
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("I"), CosNewInteger(theDoc, false, 5)));
    EXPECT_FALSE(thePrefs->CosDictPutIfNew(theDict, Atom("I"), CosNewInteger(theDoc, false, 5)));
    // Same digits, other sign: -5 must count as different from the stored 5.
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("I"), CosNewInteger(theDoc, false, -5)));
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("B"), CosNewBoolean(theDoc, false, true)));
    EXPECT_FALSE(thePrefs->CosDictPutIfNew(theDict, Atom("B"), CosNewBoolean(theDoc, false, true)));
    EXPECT_TRUE(thePrefs->CosDictPutIfNew(theDict, Atom("B"), CosNewBoolean(theDoc, false, false)));

    // Turns a raised error into its code so that it can be compared; 0 means that the call came
    // back normally. Both returns must have the same type for the lambda's return type to be
    // deduced, hence ASErrorCode(0).
    auto theCode = [](auto inCall) {
        try {
            inCall();
        } catch (const ASException& theError) {
            return theError.GetCode();
        }
        return ASErrorCode(0);
    };
    // A null dictionary and a null value are told apart by their codes. Both errors reach the
    // caller as exceptions, and no alert is shown for them.
    EXPECT_EQ(theCode([&] { thePrefs->CosDictPutIfNew(CosNewNull(), Atom("I"), CosNewInteger(theDoc, false, 1)); }),
              kErrObjectNull);
    EXPECT_EQ(theCode([&] { thePrefs->CosDictPutIfNew(theDict, Atom("I"), CosNewNull()); }), kErrNoDocument);
    EXPECT_TRUE(mAlerts.Alerts().empty());
}

// A PDF document that is not a preferences document (no information dictionary,
// or not the one note page) is kept aside like a damaged one and a new one made.
TEST_F(PrefsFileTest, AValidPdfThatIsNoPreferencesDocumentIsKeptAsideAndANewOneMade)
{
    // The first writer makes a document without an information dictionary, the second one with two
    // pages where a single note page is expected.
    const std::function<void(const std::string&)> theWriters[] = {
        [](const std::string& inPath) { WritePdfWithInfo(inPath, "", false); },
        [](const std::string& inPath) { WriteSimplePdf(inPath, 2); },
    };
    for (const auto& theWrite : theWriters) {
        // The folder is emptied for each writer. A ".bad" file left from the first round would
        // take the name that the second round expects to find.
        std::filesystem::remove_all(mFixture.Folder());
        std::filesystem::create_directories(mFixture.Folder());
        theWrite(mFixture.PrefsPath());
        const std::string theBytes = ReadFileBytes(mFixture.PrefsPath());
        mAlerts.Clear();
        {
            auto thePrefs = Pass();
            // The alert text is added only when there is one, since indexing an empty list would
            // break the failure message itself.
            ASSERT_TRUE(thePrefs->HasDocument()) << (mAlerts.Alerts().empty() ? "" : mAlerts.Alerts()[0].mText);
            EXPECT_EQ(thePrefs->GetInteger(Atom("DefaultSize"), 12), 12);
            thePrefs->PutInteger(Atom("DefaultSize"), 30);
        }
        ASSERT_EQ(mAlerts.Alerts().size(), 1u);
        // In these tests icon 3 goes with a file that was kept aside and replaced, so the pass can
        // go on; icon 1 goes with a missing document or a failed save.
        EXPECT_EQ(mAlerts.Alerts()[0].mIcon, 3);
        EXPECT_NE(mAlerts.Alerts()[0].mText.find("(it is not a preferences document); it was kept as " +
                                                 mFixture.PrefsPath() + ".bad"),
                  std::string::npos)
            << mAlerts.Alerts()[0].mText;
        EXPECT_EQ(ReadFileBytes(mFixture.PrefsPath() + ".bad"), theBytes);
        EXPECT_EQ(DecodedPageContents(mFixture.PrefsPath(), 0), kNoteContent);
        // The value comes from the new document: the default 12 was read first, then 30 was put
        // and saved as the block ended.
        EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultSize"), "int 30");
    }
}

TEST_F(PrefsFileTest, AFolderThatCannotBeFoundGivesThePlainAlertAndDefaults)
{
    // With the registry keys hidden the plug-ins folder cannot be looked up, so the alert can give
    // just the bare file name and no full path.
    PRegSetKeysHidden(true);
    {
        auto thePrefs = Pass();
        EXPECT_FALSE(thePrefs->HasDocument());
        EXPECT_EQ(thePrefs->GetInteger(Atom("DefaultSize"), 12), 12);
        // Writing without a document must be harmless and silent: the single alert counted below
        // covers the opening, the read and this write together.
        thePrefs->PutInteger(Atom("DefaultSize"), 30);
    }
    ASSERT_EQ(mAlerts.Alerts().size(), 1u);
    EXPECT_EQ(mAlerts.Alerts()[0].mIcon, 1);
    // rfind with start position 0 can match only at the very beginning, so this checks how the
    // text starts and leaves its end open.
    EXPECT_EQ(mAlerts.Alerts()[0].mText.rfind("Error finding path to preferences file Orvelle.pdf: the plug-ins "
                                              "folder is not known. Check the plug-ins folder;",
                                              0),
              0u)
        << mAlerts.Alerts()[0].mText;
    EXPECT_FALSE(std::filesystem::exists(mFixture.Folder()));
}

TEST_F(PrefsFileTest, AnEmptyFileNameMakesAPassWithoutADocument)
{
    // Unlike a folder that cannot be found, an empty name is no error: there is no document, reads
    // answer their defaults and no alert appears.
    TPrefsFile thePrefs("", "Orvelle32.api");
    EXPECT_FALSE(thePrefs.HasDocument());
    EXPECT_EQ(thePrefs.GetInteger(Atom("DefaultSize"), 12), 12);
    EXPECT_TRUE(mAlerts.Alerts().empty());
}

TEST_F(PrefsFileTest, ADocumentThatCannotBeCreatedNamesTheFileAndTheFolderToMend)
{
    // A plain file where the plug-ins folder should be.
    std::ofstream(mFixture.Folder()) << "not a folder";
    {
        auto thePrefs = Pass();
        EXPECT_FALSE(thePrefs->HasDocument());
        EXPECT_EQ(thePrefs->GetBoolean(Atom("DefaultUnderlay"), true), 1);
    }
    ASSERT_EQ(mAlerts.Alerts().size(), 1u);
    EXPECT_EQ(mAlerts.Alerts()[0].mIcon, 1);
    // The whole text is compared, so any change to the wording has to be made here too. The folder
    // is named twice, once as the cause and once as the thing to mend.
    EXPECT_EQ(mAlerts.Alerts()[0].mText, "Error creating preferences file " + mFixture.PrefsPath() + ": " +
                                             mFixture.Folder() + " is not a folder. Make " + mFixture.Folder() +
                                             " a folder you may write to; until then the settings are the defaults "
                                             "and are not remembered.");
    EXPECT_EQ(ReadFileBytes(mFixture.Folder()), "not a folder");
}

// Something in the way that is no file of ours (a folder here; a FIFO is tried
// through the CLI, with a time limit) is named and left alone.
TEST_F(PrefsFileTest, AFolderInThePlaceOfTheFileIsNamedAndLeftAlone)
{
    // Makes the parents as well, so the plug-ins folder is in order and just the file's own name
    // is taken by a folder.
    std::filesystem::create_directories(mFixture.PrefsPath());
    {
        auto thePrefs = Pass();
        EXPECT_FALSE(thePrefs->HasDocument());
        EXPECT_EQ(thePrefs->GetInteger(Atom("DefaultSize"), 12), 12);
    }
    ASSERT_EQ(mAlerts.Alerts().size(), 1u);
    EXPECT_EQ(mAlerts.Alerts()[0].mText, "Error opening preferences file " + mFixture.PrefsPath() + ": " +
                                             HostErrorText(kErrBadPath) +
                                             " Remove or rename it so that a new one can be made; until then the "
                                             "settings are the defaults and are not remembered.");
    // A damaged file is moved to ".bad", but a folder must stay where it is under its own name.
    EXPECT_TRUE(std::filesystem::is_directory(mFixture.PrefsPath()));
}

struct TDamageCase {
    const char* mLabel;
    // A C string, written and compared up to its closing zero, so a case cannot contain a zero
    // byte.
    const char* mBytes;
};
void PrintTo(const TDamageCase& inCase, std::ostream* outStream) { *outStream << inCase.mLabel; }

class PrefsDamageTest : public PrefsFileTest, public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(PrefsDamageTest, ADamagedFileIsKeptAsideAndANewOneMade)
{
    // No pass has run yet, so the folder has to be made here before the damaged file can be
    // written into it.
    std::filesystem::create_directories(mFixture.Folder());
    std::ofstream(mFixture.PrefsPath(), std::ios::binary) << GetParam().mBytes;
    {
        auto thePrefs = Pass();
        ASSERT_TRUE(thePrefs->HasDocument());
        EXPECT_EQ(thePrefs->GetInteger(Atom("DefaultSize"), 12), 12);
    }
    ASSERT_EQ(mAlerts.Alerts().size(), 1u);
    EXPECT_EQ(mAlerts.Alerts()[0].mIcon, 3);
    EXPECT_NE(mAlerts.Alerts()[0].mText.find(mFixture.PrefsPath() + ".bad"), std::string::npos)
        << mAlerts.Alerts()[0].mText;
    // Being kept aside means the same bytes under a new name, so whatever the user had can still
    // be looked at.
    EXPECT_EQ(ReadFileBytes(mFixture.PrefsPath() + ".bad"), GetParam().mBytes);
    EXPECT_EQ(DecodedPageContents(mFixture.PrefsPath(), 0), kNoteContent);

    // The new document is used from then on, without another word.
    mAlerts.Clear();
    // Opens the document made by the pass above; if that one were not accepted, a second alert
    // would show up here.
    Pass();
    EXPECT_TRUE(mAlerts.Alerts().empty());

    // A second damaged file does not take the place of the first.
    std::ofstream(mFixture.PrefsPath(), std::ios::binary | std::ios::trunc) << "damaged again";
    // ".bad" is already taken, so this file must go to ".bad2" while the first one keeps its
    // bytes.
    Pass();
    EXPECT_EQ(ReadFileBytes(mFixture.PrefsPath() + ".bad"), GetParam().mBytes);
    EXPECT_EQ(ReadFileBytes(mFixture.PrefsPath() + ".bad2"), "damaged again");
}

// The cases are a text that is no PDF, a file of zero length, and a PDF header followed by an
// object that breaks off.
INSTANTIATE_TEST_SUITE_P(Files, PrefsDamageTest,
                         ::testing::Values(TDamageCase{"NotAPdf", "these are not the preferences you are looking for\n"},
                                           TDamageCase{"Empty", ""},
                                           TDamageCase{"HeaderOnly", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<"}),
                         [](const ::testing::TestParamInfo<TDamageCase>& inInfo) {
                             return std::string(inInfo.param.mLabel);
                         });

TEST_F(PrefsFileTest, ATruncatedFileNeverStopsThePlugIn)
{
    {
        auto thePrefs = Pass();
        thePrefs->PutInteger(Atom("DefaultSize"), 20);
    }
    std::string theBytes = ReadFileBytes(mFixture.PrefsPath());
    // A PDF keeps its cross-reference data and trailer near the end, so cutting the file in half
    // takes away what a reader starts from.
    theBytes.resize(theBytes.size() / 2);
    std::ofstream(mFixture.PrefsPath(), std::ios::binary | std::ios::trunc) << theBytes;
    {
        auto thePrefs = Pass();
        ASSERT_TRUE(thePrefs->HasDocument());
        // 24 and not 20 again, so that the value found at the end cannot be the one from before
        // the cut.
        thePrefs->PutInteger(Atom("DefaultSize"), 24);
    }
    // Too damaged to repair: kept aside with one note, and a new document holds the value.
    EXPECT_EQ(ReadFileBytes(mFixture.PrefsPath() + ".bad"), theBytes);
    ASSERT_EQ(mAlerts.Alerts().size(), 1u);
    EXPECT_EQ(mAlerts.Alerts()[0].mIcon, 3);
    EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultSize"), "int 24");
    EXPECT_EQ(RunCommand({"qpdf", "--check", mFixture.PrefsPath()}).mExitCode, 0);
}

TEST_F(PrefsFileTest, ADocumentThatCannotBeWrittenIsReportedOnce)
{
    // The document has to exist first, so that the passes in the loop open it without trouble and
    // fail only when they save.
    Pass();
    const std::string theMoved = mFixture.Home() + "/moved";
    for (int thePass = 0; thePass < 2; ++thePass) {
        {
            auto thePrefs = Pass();
            thePrefs->PutInteger(Atom("DefaultSize"), 30 + thePass);
            // The folder goes away while the pass holds the document open.
            std::filesystem::rename(mFixture.Folder(), theMoved);
            std::ofstream(mFixture.Folder()) << "in the way";
        }
        // The plain file must go before the folder can be renamed back to its old place, where the
        // next round and the final check need it.
        std::filesystem::remove(mFixture.Folder());
        std::filesystem::rename(theMoved, mFixture.Folder());
    }
    // Two passes failed, each with its own object and its own value (30, then 31), yet one alert
    // is expected for both.
    ASSERT_EQ(mAlerts.Alerts().size(), 1u);
    EXPECT_EQ(mAlerts.Alerts()[0].mIcon, 1);
    EXPECT_EQ(mAlerts.Alerts()[0].mText.rfind("Error saving preferences file " + mFixture.PrefsPath() + ": ", 0), 0u)
        << mAlerts.Alerts()[0].mText;
    EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultSize"), "absent");
}

TEST_F(PrefsFileTest, AFailedSaveIsReportedAndTheChangeIsSavedLater)
{
    Pass();
    // Kept for the comparison after the failed save, which must leave the old document whole and
    // not half overwritten.
    const std::string theBefore = ReadFileBytes(mFixture.PrefsPath());
    {
        auto thePrefs = Pass();
        thePrefs->PutInteger(Atom("DefaultSize"), 44);
        // The disk fills half-way through the write.
        orvhost::SetSaveFaultForTesting(orvhost::TSaveFault{300, ENOSPC});
        EXPECT_FALSE(thePrefs->Save());
        // The fault is switched off before the block ends; otherwise the closing save, which the
        // last check depends on, would run into it too.
        orvhost::SetSaveFaultForTesting(std::nullopt);
        EXPECT_EQ(ReadFileBytes(mFixture.PrefsPath()), theBefore);
        // One entry in the folder means that the failed save left no partial file beside the
        // document.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFixture.Folder()),
                                std::filesystem::directory_iterator()),
                  1);
        ASSERT_EQ(mAlerts.Alerts().size(), 1u);
        EXPECT_EQ(mAlerts.Alerts()[0].mText.rfind("Error saving preferences file " + mFixture.PrefsPath() + ": ", 0), 0u)
            << mAlerts.Alerts()[0].mText;
        // The change is still there to save: the end of the pass saves it.
    }
    EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultSize"), "int 44");
    {
        auto thePrefs = Pass();
        thePrefs->PutInteger(Atom("DefaultSize"), 45);
        EXPECT_TRUE(thePrefs->Save());
        // Read while the pass is still open, so it is the explicit Save that put 45 on disk and
        // not the end of the pass.
        EXPECT_EQ(StoredEntry(mFixture.PrefsPath(), "DefaultSize"), "int 45");
    }
}
