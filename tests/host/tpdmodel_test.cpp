// Documents, pages, fonts and saving through the tables, checked against the
// corpus and against tools no one here wrote (pdfinfo, qpdf --check).
#include "tests/host/hosttesthelp.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <sstream>

using namespace orvtest;

namespace {

// ASFixed holds 16 bits of fraction, so 65536 is 1.0 and 19660800 is 300.0.
double Points(ASFixed inValue) { return inValue / 65536.0; }

// Boxes run left, bottom, right, top, the order in which pdfinfo prints them. The zeros stay in
// place for whatever pdfinfo prints no line about.
struct TPageInfo {
    double mMedia[4] = {0, 0, 0, 0};
    double mCrop[4] = {0, 0, 0, 0};
    int mRotate = 0;
};

// Page boxes and rotation as poppler's pdfinfo reports them.
std::map<int, TPageInfo> PdfInfoPages(const std::string& inPath)
{
    std::map<int, TPageInfo> thePages;
    // With a page range pdfinfo prints its lines per page instead of once for the first page. It
    // cuts the range to the pages there are, so 100000 simply means up to the last one.
    TCommandResult theResult = RunCommand({"pdfinfo", "-f", "1", "-l", "100000", "-box", inPath});
    std::istringstream theLines(theResult.mStdout);
    std::string theLine;
    while (std::getline(theLines, theLine)) {
        int thePage = 0;
        char theWhat[32] = {0};
        double theBox[4];
        int theRotate = 0;
        // "Page 1 MediaBox: 0.00 0.00 612.00 792.00" converts all six fields. "Page 1 rot: 90"
        // matches here only as far as its one number, three fields, and so falls to the second
        // pattern. A size line fits neither and is dropped. The limit of 31 letters leaves room
        // for the terminator in theWhat.
        if (std::sscanf(theLine.c_str(), "Page %d %31[A-Za-z]: %lf %lf %lf %lf", &thePage, theWhat, &theBox[0],
                        &theBox[1], &theBox[2], &theBox[3]) == 6) {
            // The map entry is made only in the branches for the two boxes compared. Bleed, trim
            // and art boxes give a null target and are skipped.
            double* theTarget = std::strcmp(theWhat, "MediaBox") == 0  ? thePages[thePage].mMedia
                                : std::strcmp(theWhat, "CropBox") == 0 ? thePages[thePage].mCrop
                                                                       : nullptr;
            if (theTarget) std::copy(theBox, theBox + 4, theTarget);
        } else if (std::sscanf(theLine.c_str(), "Page %d rot: %d", &thePage, &theRotate) == 2) {
            thePages[thePage].mRotate = theRotate;
        }
    }
    return thePages;
}

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> theFiles;
    for (const auto& theEntry : std::filesystem::directory_iterator(CorpusDir() + "/pdf")) {
        if (theEntry.path().extension() == ".pdf") theFiles.push_back(theEntry.path().filename().string());
    }
    // A directory iterator promises no order, so sorting makes the tests go through the corpus in
    // the same order on each run.
    std::sort(theFiles.begin(), theFiles.end());
    return theFiles;
}

// A file whose pages share one indirect /Resources, whose /Font is indirect too.
void WriteSharedResourcesPdf(const std::string& inPath, int inPages)
{
    QPDF theQPDF;
    theQPDF.emptyPDF();
    // The font, the /Font dictionary and the resources are three separate indirect objects. A
    // change made in place to either dictionary would therefore show on each page, which is what
    // the sharing tests need.
    QPDFObjectHandle theFont = theQPDF.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Name /F1 >>"));
    QPDFObjectHandle theFonts = theQPDF.makeIndirectObject(QPDFObjectHandle::newDictionary());
    theFonts.replaceKey("/F1", theFont);
    QPDFObjectHandle theResources = theQPDF.makeIndirectObject(QPDFObjectHandle::newDictionary());
    theResources.replaceKey("/Font", theFonts);
    for (int theIndex = 0; theIndex < inPages; ++theIndex) {
        // The page is a direct dictionary while it is filled in and becomes an indirect object
        // when it is added. Each page has a content stream of its own; only the resources are
        // shared. The false given to addPage appends, keeping the pages in order.
        QPDFObjectHandle thePage = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 300] >>");
        thePage.replaceKey("/Resources", theResources);
        thePage.replaceKey("/Contents", theQPDF.newStream("BT /F1 10 Tf (x) Tj ET"));
        theQPDF.addPage(theQPDF.makeIndirectObject(thePage), false);
    }
    QPDFWriter theWriter(theQPDF, inPath.c_str());
    theWriter.write();
}

}  // namespace

// Compares the boxes, rotation and page count the host gives with those of pdfinfo, an independent
// reader, for each corpus file the host can open.
TEST(PDModelTest, BoxesAndRotationAgreeWithPdfinfoOverTheCorpus)
{
    ORV_SKIP_WITHOUT_CORPUS();
    int theCompared = 0;
    for (const std::string& theName : CorpusFiles()) {
        PDDoc theDoc = nullptr;
        // Files the host refuses, such as those that need a password, are passed over here; the
        // codes they raise are the matter of another test.
        if (RaisedCode([&] { theDoc = OpenPDDoc(CorpusPdf(theName)); }) != 0) continue;
        std::map<int, TPageInfo> theExpected = PdfInfoPages(CorpusPdf(theName));
        ASInt32 theCount = PDDocGetNumPages(theDoc);
        EXPECT_EQ(static_cast<size_t>(theCount), theExpected.size()) << theName;
        // pdfinfo counts pages from 1 and the host from 0, hence the + 1. The loop stops at the
        // first page pdfinfo did not report, so the lookup below finds an entry and does not add
        // an empty one to the map.
        for (ASInt32 theIndex = 0; theIndex < theCount && theExpected.count(theIndex + 1); ++theIndex) {
            const TPageInfo& thePage = theExpected[theIndex + 1];
            PDPage theHostPage = PDDocAcquirePage(theDoc, theIndex);
            ASFixedRect theMedia, theCrop;
            PDPageGetMediaBox(theHostPage, &theMedia);
            PDPageGetCropBox(theHostPage, &theCrop);
            // The rectangle's fields are put in pdfinfo's order, left, bottom, right, top, so that
            // one index serves both sides.
            const double theGot[2][4] = {
                {Points(theMedia.left), Points(theMedia.bottom), Points(theMedia.right), Points(theMedia.top)},
                {Points(theCrop.left), Points(theCrop.bottom), Points(theCrop.right), Points(theCrop.top)}};
            // pdfinfo prints two decimals, which can be off by 0.005, and a fixed number is exact
            // to 1/65536. A tolerance of 0.01 covers both.
            for (int theSide = 0; theSide < 4; ++theSide) {
                EXPECT_NEAR(theGot[0][theSide], thePage.mMedia[theSide], 0.01) << theName << " page " << theIndex;
                EXPECT_NEAR(theGot[1][theSide], thePage.mCrop[theSide], 0.01) << theName << " page " << theIndex;
            }
            EXPECT_EQ(PDPageGetRotate(theHostPage), thePage.mRotate) << theName << " page " << theIndex;
            EXPECT_EQ(PDPageGetNumber(theHostPage), theIndex);
            PDPageRelease(theHostPage);
            ++theCompared;
        }
        PDDocClose(theDoc);
    }
    // Files that do not open are skipped without a failure, so this floor keeps the test from
    // passing when hardly a page was compared.
    EXPECT_GT(theCompared, 100);
}

// A rotation found on a parent node must reach each page and its default matrix. A half turn has
// cosine -1, so both a and d are -fixedOne.
TEST(PDModelTest, InheritedAttributesAndDefaultMatrix)
{
    ORV_SKIP_WITHOUT_CORPUS();
    PDDoc theDoc = OpenPDDoc(CorpusPdf("rotate180-inherited-all-pages.pdf"));
    for (ASInt32 theIndex = 0; theIndex < PDDocGetNumPages(theDoc); ++theIndex) {
        PDPage thePage = PDDocAcquirePage(theDoc, theIndex);
        EXPECT_EQ(PDPageGetRotate(thePage), 180);
        ASFixedMatrix theMatrix;
        PDPageGetDefaultMatrix(thePage, &theMatrix);
        EXPECT_EQ(theMatrix.a, -fixedOne);
        EXPECT_EQ(theMatrix.d, -fixedOne);
        PDPageRelease(thePage);
    }
    PDDocClose(theDoc);

    // The counterpart without rotation: a scale of one, no skew in b and no shift in h and v.
    AVDoc theView = NewTestDocument(1, 270, 270);
    PDPage thePage = PDDocAcquirePage(AVDocGetPDDoc(theView), 0);
    ASFixedMatrix theMatrix;
    PDPageGetDefaultMatrix(thePage, &theMatrix);
    EXPECT_EQ(theMatrix.a, fixedOne);
    EXPECT_EQ(theMatrix.b, 0);
    EXPECT_EQ(theMatrix.h, 0);
    EXPECT_EQ(theMatrix.v, 0);
    PDPageRelease(thePage);
    CloseTestDocument(theView);
}

// Reads /Contents through the Cos layer in the forms a page may have it. An absent entry reads as
// a null object and raises nothing.
TEST(PDModelTest, ContentsAsStreamArrayOrAbsent)
{
    ORV_SKIP_WITHOUT_CORPUS();
    struct TCase {
        const char* mFile;
        ASInt32 mPage;
        CosType mType;
    };
    const TCase theCases[] = {
        {"minimal-F1-helvetica-qpdf.pdf", 0, CosStream},
        {"contents-array-dvipdfmx-vertical.pdf", 0, CosArray},
        {"contents-indirect-array-incremental-qpdf.pdf", 0, CosArray},
        {"contents-missing-qpdf.pdf", 0, CosNull},
    };
    for (const TCase& theCase : theCases) {
        PDDoc theDoc = OpenPDDoc(CorpusPdf(theCase.mFile));
        PDPage thePage = PDDocAcquirePage(theDoc, theCase.mPage);
        CosObj theContents = CosDictGet(PDPageGetCosObj(thePage), ASAtomFromString("Contents"));
        EXPECT_EQ(CosObjGetType(theContents), theCase.mType) << theCase.mFile;
        PDPageRelease(thePage);
        PDDocClose(theDoc);
    }
}

TEST(PDModelTest, AddContentsToAbsentStreamAndWrongContents)
{
    AVDoc theView = NewTestDocument(1);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    // Makes an indirect stream object from a text. The memory stream reads the bytes of inText,
    // which lives until the call returns, and it is closed only after CosNewStream has used it.
    auto theStream = [&](const std::string& inText) {
        ASStm theStm = ASMemStmRdOpen(inText.data(), inText.size());
        CosObj theResult = CosNewStream(theCosDoc, true, theStm, 0, false, CosNewNull(), CosNewNull(), -1);
        ASStmClose(theStm);
        return theResult;
    };
    PDPage thePage = PDDocAcquirePage(theDoc, 0);
    CosObj thePageDict = PDPageGetCosObj(thePage);
    // The first addition to a page without /Contents stores the stream itself. The second finds a
    // stream there and turns the entry into an array of two, "q" and then "Q".
    PDPageAddCosContents(thePage, theStream("q"));
    EXPECT_EQ(CosObjGetType(CosDictGet(thePageDict, Atom("Contents"))), CosStream);
    PDPageAddCosContents(thePage, theStream("Q"));
    CosObj theContents = CosDictGet(thePageDict, Atom("Contents"));
    ASSERT_EQ(CosObjGetType(theContents), CosArray);
    EXPECT_EQ(CosArrayLength(theContents), 2);

    // An integer is neither a stream nor an array, so there is nothing to append to. The call must
    // raise and leave the 7 in place instead of overwriting it.
    CosDictPut(thePageDict, Atom("Contents"), CosNewInteger(theCosDoc, false, 7));
    EXPECT_EQ(RaisedCode([&] { PDPageAddCosContents(thePage, theStream("x")); }), kErrBadContents);
    EXPECT_EQ(CosIntegerValue(CosDictGet(thePageDict, Atom("Contents"))), 7);  // nothing was lost
    // Both sides are wrong now, as /Contents is still 7 and the object added is an integer.
    // Getting kErrWrongType shows that the added object is judged before the page's own entry.
    EXPECT_EQ(RaisedCode([&] { PDPageAddCosContents(thePage, CosNewInteger(theCosDoc, false, 1)); }), kErrWrongType);
    PDPageRelease(thePage);
    CloseTestDocument(theView);
}

// A new page goes after the index given, and -1 puts it before the first. By width the document
// grows from 100 to 400, 100 and then 400, 100, 400.
TEST(PDModelTest, PagesAreRefcountedHandlesAndCreatedInOrder)
{
    AVDoc theView = NewTestDocument(0);
    PDDoc theDoc = AVDocGetPDDoc(theView);
    EXPECT_EQ(PDDocGetNumPages(theDoc), 0);
    // The rectangle's fields are left, top, right, bottom, so theLarge is 400 wide and 500 high.
    // The widths are what tell the pages apart below.
    ASFixedRect theSmall{0, ASInt32ToFixed(100), ASInt32ToFixed(100), 0};
    ASFixedRect theLarge{0, ASInt32ToFixed(500), ASInt32ToFixed(400), 0};
    // PDDocCreatePage hands back an acquired page, so the caller owes a release even when it has
    // no use for the handle.
    PDPageRelease(PDDocCreatePage(theDoc, -1, theSmall));
    PDPageRelease(PDDocCreatePage(theDoc, -1, theLarge));  // becomes the first page
    PDPageRelease(PDDocCreatePage(theDoc, 1, theLarge));   // after the second
    ASSERT_EQ(PDDocGetNumPages(theDoc), 3);
    const int theWidths[] = {400, 100, 400};
    for (ASInt32 theIndex = 0; theIndex < 3; ++theIndex) {
        PDPage thePage = PDDocAcquirePage(theDoc, theIndex);
        ASFixedRect theBox;
        PDPageGetMediaBox(thePage, &theBox);
        EXPECT_EQ(ASFixedRoundToInt32(theBox.right), theWidths[theIndex]);
        EXPECT_EQ(PDPageGetNumber(thePage), theIndex);
        EXPECT_EQ(PDPageGetDoc(thePage), theDoc);
        PDPageRelease(thePage);
    }
    // Acquiring the same page twice gives the same handle and counts twice. One release must leave
    // theFirst usable, and the second gives it up.
    PDPage theFirst = PDDocAcquirePage(theDoc, 0);
    PDPage theAgain = PDDocAcquirePage(theDoc, 0);
    EXPECT_EQ(theFirst, theAgain);
    PDPageRelease(theAgain);
    EXPECT_EQ(PDPageGetNumber(theFirst), 0);  // still held once
    PDPageRelease(theFirst);
    // With three pages the valid indexes are 0 to 2. The -1 that PDDocCreatePage takes as "before
    // the first" is an error for PDDocAcquirePage, and creating after page 5 is out of range too.
    EXPECT_EQ(RaisedCode([&] { PDDocAcquirePage(theDoc, 3); }), kErrNoSuchPage);
    EXPECT_EQ(RaisedCode([&] { PDDocAcquirePage(theDoc, -1); }), kErrNoSuchPage);
    EXPECT_EQ(RaisedCode([&] { PDDocCreatePage(theDoc, 5, theSmall); }), kErrNoSuchPage);
    CloseTestDocument(theView);
}

TEST(PDModelTest, InfoEntriesAsRawBytes)
{
    ORV_SKIP_WITHOUT_CORPUS();
    PDDoc theDoc = OpenPDDoc(CorpusPdf("title-utf16-japanese-primopdf.pdf"));
    char theBuffer[512];
    ASTCount theCount = PDDocGetInfo(theDoc, "Title", theBuffer, sizeof theBuffer);
    // At least the two marker bytes and one UTF-16 unit must be there before the bytes are looked
    // at. The title comes back undecoded: FE FF marks big-endian UTF-16, and units of two bytes
    // make the count even.
    ASSERT_GE(theCount, 4);
    EXPECT_EQ(static_cast<unsigned char>(theBuffer[0]), 0xFE);
    EXPECT_EQ(static_cast<unsigned char>(theBuffer[1]), 0xFF);
    EXPECT_EQ(theCount % 2, 0);
    // An entry that does not exist counts as zero bytes and raises nothing.
    EXPECT_EQ(PDDocGetInfo(theDoc, "NoSuchEntry", theBuffer, sizeof theBuffer), 0);
    char theSmall[3];
    // The count is what was copied, not the full length of the title, so a caller cannot learn
    // from it how large a buffer is needed.
    EXPECT_EQ(PDDocGetInfo(theDoc, "Title", theSmall, sizeof theSmall), 2);  // cut, room for the terminator
    PDDocClose(theDoc);

    TTempDir theDir;
    {
        QPDF theQPDF;
        theQPDF.emptyPDF();
        QPDFObjectHandle theInfo = theQPDF.makeIndirectObject(QPDFObjectHandle::newDictionary());
        theInfo.replaceKey("/Author", QPDFObjectHandle::newString("Jane Q. Public"));
        theQPDF.getTrailer().replaceKey("/Info", theInfo);
        // A small page is added so that the file is a whole document and not only an /Info
        // dictionary.
        theQPDF.addPage(theQPDF.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 10 10] >>")),
                        false);
        std::string theOut = theDir.File("info.pdf");  // the writer keeps the name, not a copy
        QPDFWriter theWriter(theQPDF, theOut.c_str());
        theWriter.write();
    }
    theDoc = OpenPDDoc(theDir.File("info.pdf"));
    theCount = PDDocGetInfo(theDoc, "Author", theBuffer, sizeof theBuffer);
    // The string is built from the returned count, which leaves the terminator out. One byte too
    // many or too few would fail the comparison.
    EXPECT_EQ(std::string(theBuffer, static_cast<size_t>(theCount)), "Jane Q. Public");
    PDDocClose(theDoc);

    // A new document has no title to give, and asking for one is no error.
    AVDoc theView = NewTestDocument(1);
    EXPECT_EQ(PDDocGetInfo(AVDocGetPDDoc(theView), "Title", theBuffer, sizeof theBuffer), 0);
    CloseTestDocument(theView);
}

TEST(PDModelTest, EncryptionPermissionsGiveTheEditBit)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TestHostInit();
    int theSeen = 0;
    for (const std::string& theName : CorpusFiles()) {
        // The corpus names carry the expectation. Files whose user password must be typed are left
        // out because OpenPDDoc gives none, and "nomodify" marks those whose permissions withhold
        // editing.
        if (theName.rfind("enc-", 0) != 0 || theName.find("user-password-required") != std::string::npos) continue;
        PDDoc theDoc = OpenPDDoc(CorpusPdf(theName));
        bool theForbidden = theName.find("nomodify") != std::string::npos;
        // Only the bit in question is masked out, so other permissions may differ from file to
        // file. The open bit must be set even where editing is forbidden.
        EXPECT_EQ(PDDocGetPermissions(theDoc) & pdPermEdit, theForbidden ? 0 : pdPermEdit) << theName;
        EXPECT_EQ(PDDocGetPermissions(theDoc) & pdPermOpen, pdPermOpen) << theName;
        PDDocClose(theDoc);
        ++theSeen;
    }
    // The loop passes trivially if no name matches, so a least number of files is asked for.
    EXPECT_GE(theSeen, 6);
    // An unencrypted document has no permissions to withhold, so the edit bit is set.
    PDDoc theDoc = OpenPDDoc(CorpusPdf("minimal-F1-helvetica-qpdf.pdf"));
    EXPECT_EQ(PDDocGetPermissions(theDoc) & pdPermEdit, pdPermEdit);
    PDDocClose(theDoc);
}

TEST(PDModelTest, RefusedFilesRaiseClearCodes)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    {
        std::FILE* theFile = std::fopen(theDir.File("text.pdf").c_str(), "w");
        std::fputs("This is a plain text file, not a PDF document.\n", theFile);
        std::fclose(theFile);
    }
    // The path is held as a std::string because the rows are built from temporaries, whose
    // character pointers would be dead by the time the loop runs.
    struct TCase {
        std::string mPath;
        ASErrorCode mCode;
    };
    const TCase theCases[] = {
        {CorpusPdf("enc-user-password-required-libreoffice.pdf"), kErrPDFPassword},
        {CorpusPdf("unreadable-no-trailer-qpdf.pdf"), kErrPDFDamaged},
        {theDir.File("text.pdf"), kErrPDFNotPDF},
        {theDir.File("missing.pdf"), kErrFileNotFound},
        {theDir.Path(), kErrBadPath},
    };
    for (const TCase& theCase : theCases) {
        // Nothing is closed here because the open is expected to raise and so to return no
        // document.
        EXPECT_EQ(RaisedCode([&] { OpenPDDoc(theCase.mPath); }), theCase.mCode) << theCase.mPath;
    }
    char theText[128];
    // The message should tell the user that a password is the matter, so one word is looked for
    // and the rest of the wording stays free.
    EXPECT_NE(std::string(ASGetErrorString(kErrPDFPassword, theText, sizeof theText)).find("password"),
              std::string::npos);
}

// Opening a damaged file is only half of it: the copy written from it must also pass qpdf's check,
// so the repair has to reach the saved file.
TEST(PDModelTest, DamagedFilesAreRepaired)
{
    ORV_SKIP_WITHOUT_CORPUS();
    for (const char* theName : {"xref-repair-helloworld-bad.pdf", "xref-repair-word2019-incremental.pdf"}) {
        PDDoc theDoc = OpenPDDoc(CorpusPdf(theName));
        EXPECT_GT(PDDocGetNumPages(theDoc), 0) << theName;
        TTempDir theDir;
        SavePDDoc(theDoc, theDir.File("repaired.pdf"));
        EXPECT_EQ(QpdfCheck(theDir.File("repaired.pdf")), 0) << theName;
        PDDocClose(theDoc);
    }
}

// Saves twice over the file the document was opened from, with a change before each save, then
// reopens it to see that both changes and the three pages are there.
TEST(PDModelTest, SaveThenReopenAndSaveOverItsOwnPath)
{
    TTempDir theDir;
    std::string thePath = theDir.File("doc.pdf");
    WriteSimplePdf(thePath, 3);
    PDDoc theDoc = OpenPDDoc(thePath);
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    CosDictPut(CosDocGetRoot(theCosDoc), Atom("OrvFirst"), CosNewInteger(theCosDoc, false, 1));
    // A change through the Cos layer alone is enough to mark the document as needing a save, and a
    // full save clears the mark.
    EXPECT_TRUE(PDDocGetFlags(theDoc) & PDDocNeedsSave);
    PDDocSave(theDoc, PDSaveFull, nullptr, nullptr, nullptr, nullptr);  // its own path
    EXPECT_FALSE(PDDocGetFlags(theDoc) & PDDocNeedsSave);
    // The open document keeps reading the file it was opened from.
    CosDictPut(CosDocGetRoot(theCosDoc), Atom("OrvSecond"), CosNewInteger(theCosDoc, false, 2));
    // The last page is read between the two saves, when the path already holds the new file. Its
    // contents must still be found for the second save to write them.
    PDPage thePage = PDDocAcquirePage(theDoc, 2);
    EXPECT_EQ(CosObjGetType(CosDictGet(PDPageGetCosObj(thePage), Atom("Contents"))), CosStream);
    PDPageRelease(thePage);
    PDDocSave(theDoc, PDSaveFull, nullptr, nullptr, nullptr, nullptr);
    PDDocClose(theDoc);

    EXPECT_EQ(QpdfCheck(thePath), 0);
    theDoc = OpenPDDoc(thePath);
    theCosDoc = PDDocGetCosDoc(theDoc);
    EXPECT_EQ(PDDocGetNumPages(theDoc), 3);
    EXPECT_EQ(CosIntegerValue(CosDictGet(CosDocGetRoot(theCosDoc), Atom("OrvFirst"))), 1);
    EXPECT_EQ(CosIntegerValue(CosDictGet(CosDocGetRoot(theCosDoc), Atom("OrvSecond"))), 2);
    PDDocClose(theDoc);
    // Looks at the decoded content too, since a file can pass the check and still have lost the
    // text of a page.
    EXPECT_NE(DecodedPageContents(thePath, 2).find("Hello"), std::string::npos);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(theDir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(PDModelTest, EncryptedDocumentsStayEncryptedWhenSaved)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    PDDoc theDoc = OpenPDDoc(CorpusPdf("enc-aes128-v4-qpdf.pdf"));
    SavePDDoc(theDoc, theDir.File("enc.pdf"));
    PDDocClose(theDoc);
    // qpdf is given no password, so the saved file must still open with an empty user password.
    // The check also has to pass, which rules out a file that is marked as encrypted but cannot be
    // read.
    TCommandResult theResult = RunCommand({"qpdf", "--check", theDir.File("enc.pdf")});
    EXPECT_EQ(theResult.mExitCode, 0);
    // qpdf prints this sentence for a plain file, so its absence shows that the encryption was
    // kept.
    EXPECT_EQ(theResult.mStdout.find("File is not encrypted"), std::string::npos);
}

TEST(PDModelTest, AFailedSaveLeavesTheOldFileWhole)
{
    TTempDir theDir;
    std::string thePath = theDir.File("doc.pdf");
    WriteSimplePdf(thePath, 2);
    // The bytes are taken before the host opens the file and compared after it is closed, so a
    // write at any point between would show.
    std::string theBefore = ReadFileBytes(thePath);
    PDDoc theDoc = OpenPDDoc(thePath);
    // Gives the document an unsaved change. The failed saves below must not clear the mark, or the
    // change could be dropped on closing without notice.
    CosDictPut(CosDocGetRoot(PDDocGetCosDoc(theDoc)), Atom("Changed"), CosNewInteger(PDDocGetCosDoc(theDoc), false, 1));

    // A target that is a folder, and one whose folder does not exist.
    std::filesystem::create_directory(theDir.File("folder.pdf"));
    // The two failures have separate codes: the target being a folder is a bad path, while a
    // missing parent folder is a file not found.
    EXPECT_EQ(RaisedCode([&] { SavePDDoc(theDoc, theDir.File("folder.pdf")); }), kErrBadPath);
    EXPECT_EQ(RaisedCode([&] { SavePDDoc(theDoc, theDir.File("none/doc.pdf")); }), kErrFileNotFound);
    EXPECT_TRUE(PDDocGetFlags(theDoc) & PDDocNeedsSave);
    PDDocClose(theDoc);
    EXPECT_EQ(ReadFileBytes(thePath), theBefore);
    // Two entries are doc.pdf and folder.pdf. A third would be a temporary file left behind by a
    // failed save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(theDir.Path()), std::filesystem::directory_iterator()), 2);
}

// A resource added to one page must not appear on pages that use the same dictionary, whether they
// share it by reference or inherit it from a parent node.
TEST(PDModelTest, AddingAResourceNeverChangesOtherPages)
{
    ORV_SKIP_WITHOUT_CORPUS();
    TTempDir theDir;
    WriteSharedResourcesPdf(theDir.File("shared.pdf"), 3);
    PDDoc theDoc = OpenPDDoc(theDir.File("shared.pdf"));
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    CosObj theFont = CosNewDict(theCosDoc, true, 5);
    CosDictPut(theFont, Atom("Type"), CosNewName(theCosDoc, false, Atom("Font")));
    CosDictPut(theFont, Atom("BaseFont"), CosNewName(theCosDoc, false, Atom("Times-Bold")));
    PDPage thePage = PDDocAcquirePage(theDoc, 1);
    // Page 1 refers to the same /Resources and /Font objects as pages 0 and 2. The addition
    // therefore has to go into a copy of both, as a copy of the outer dictionary alone would still
    // lead to the shared /Font.
    PDPageAddCosResource(thePage, "Font", "NewFont:0", theFont);
    PDPageRelease(thePage);
    for (ASInt32 theIndex = 0; theIndex < 3; ++theIndex) {
        PDPage theOther = PDDocAcquirePage(theDoc, theIndex);
        CosObj theFonts = CosDictGet(CosDictGet(PDPageGetCosObj(theOther), Atom("Resources")), Atom("Font"));
        // NewFont:0 is known on page 1 only, while F1 is known on all three: the copy carries over
        // what the page already used.
        EXPECT_EQ(CosDictKnown(theFonts, Atom("NewFont:0")), theIndex == 1 ? 1 : 0) << theIndex;
        EXPECT_TRUE(CosDictKnown(theFonts, Atom("F1")));
        PDPageRelease(theOther);
    }
    SavePDDoc(theDoc, theDir.File("out.pdf"));
    PDDocClose(theDoc);
    EXPECT_EQ(QpdfCheck(theDir.File("out.pdf")), 0);

    // A page that inherits its resources gets its own copy.
    theDoc = OpenPDDoc(CorpusPdf("inherited-attrs-mixed-qpdf.pdf"));
    theCosDoc = PDDocGetCosDoc(theDoc);
    thePage = PDDocAcquirePage(theDoc, 0);
    PDPageAddCosResource(thePage, "Font", "Extra", CosNewDict(theCosDoc, true, 1));
    PDPageRelease(thePage);
    thePage = PDDocAcquirePage(theDoc, 1);
    CosObj theSecond = CosDictGet(PDPageGetCosObj(thePage), Atom("Resources"));
    // The second page may have no /Resources of its own, and then there is no dictionary on it to
    // look into.
    if (!CosObjEqual(theSecond, CosNewNull())) {
        EXPECT_FALSE(CosDictKnown(CosDictGet(theSecond, Atom("Font")), Atom("Extra")));
    }
    PDPageRelease(thePage);
    PDDocClose(theDoc);
}

namespace {
// Collects font names for CollectFont. The default limit is far above the number of fonts in these
// files, so a walk ends early only where a test lowers it.
struct TFontWalk {
    std::vector<std::string> mNames;
    size_t mStopAfter = 1000;
};
// Returning false ends the walk. The name is added before the sizes are compared, so with
// mStopAfter at 1 the first font is kept and 1 < 1 stops there.
ASBool CollectFont(PDFont inFont, void* inClientData)
{
    auto* theWalk = static_cast<TFontWalk*>(inClientData);
    char theName[128];
    PDFontGetName(inFont, theName, sizeof theName);
    theWalk->mNames.push_back(theName);
    return theWalk->mNames.size() < theWalk->mStopAfter;
}
// Records each resource as "F1=Helvetica", the name in the dictionary and then the font's own. The
// client data must point to a vector of strings, as the cast cannot check it. It returns true to
// go on to the end.
ASBool CollectResource(PDFont inFont, const char* inName, void* inClientData)
{
    char theName[128];
    PDFontGetName(inFont, theName, sizeof theName);
    static_cast<std::vector<std::string>*>(inClientData)->push_back(std::string(inName) + "=" + theName);
    return true;
}
}  // namespace

// Pages that shared one resource dictionary and get the same resource under the
// same name share the result; anything else added, to them or to the dictionary
// they shared, reaches only the page it was added to.
TEST(PDModelTest, PagesGivenTheSameResourceShareTheResult)
{
    // Five pages start with one dictionary, and each step below uses up one or more of them: once
    // a page is given a resource it no longer refers to the original.
    TTempDir theDir;
    WriteSharedResourcesPdf(theDir.File("shared.pdf"), 5);
    PDDoc theDoc = OpenPDDoc(theDir.File("shared.pdf"));
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    // The font is one indirect object, so adding it to two pages is adding the same resource and
    // not merely an equal one.
    CosObj theFont = CosNewDict(theCosDoc, true, 2);
    CosDictPut(theFont, Atom("BaseFont"), CosNewName(theCosDoc, false, Atom("Times-Bold")));
    CosObj theOther = CosNewDict(theCosDoc, true, 2);
    CosDictPut(theOther, Atom("BaseFont"), CosNewName(theCosDoc, false, Atom("Courier")));
    std::vector<PDPage> thePages;
    for (ASInt32 i = 0; i < 5; ++i) thePages.push_back(PDDocAcquirePage(theDoc, i));
    // Looks the dictionary up afresh on each call, because an addition replaces the page's
    // /Resources entry and a kept object would be the old one.
    auto theResources = [&](int inPage) { return CosDictGet(PDPageGetCosObj(thePages[inPage]), Atom("Resources")); };
    // Gives the fonts of a page as one text, so that a single comparison shows missing, extra and
    // foreign entries alike.
    auto theFonts = [&](int inPage) {
        std::vector<std::string> theNames;
        PDResourceEnumMonitorRec theMonitor{20, ASCallbackCreateProto(nullptr, &CollectResource), nullptr, nullptr,
                                            nullptr};
        PDPageEnumResources(thePages[inPage], &theMonitor, &theNames);
        std::string theText;
        for (const std::string& theName : theNames) theText += theName + " ";
        return theText;
    };

    // Page 0 gets a changed copy and page 1, asking for the same font under the same name, is
    // given that copy. Page 2 asks for another name and needs a copy of its own.
    PDPageAddCosResource(thePages[0], "Font", "NewFont:0", theFont);
    PDPageAddCosResource(thePages[1], "Font", "NewFont:0", theFont);
    PDPageAddCosResource(thePages[2], "Font", "NewFont:1", theFont);  // another name
    // Two pages can refer to one dictionary only if it is an indirect object.
    EXPECT_TRUE(CosObjIsIndirect(theResources(0)));
    EXPECT_TRUE(CosObjEqual(theResources(0), theResources(1)));
    EXPECT_FALSE(CosObjEqual(theResources(0), theResources(2)));

    // A second addition to a sharing page stays on that page.
    PDPageAddCosResource(thePages[1], "Font", "F9", theOther);
    // Page 1 left the dictionary it shared with page 0 when F9 was added, so page 0 does not list
    // it. F9 came after NewFont:0 but stands before it: the expected texts are in order of name.
    EXPECT_EQ(theFonts(0), "F1=Helvetica NewFont:0=Times-Bold ");
    EXPECT_EQ(theFonts(1), "F1=Helvetica F9=Courier NewFont:0=Times-Bold ");
    // The result changed through the Cos table is not handed out again.
    CosDictPut(CosDictGet(theResources(0), Atom("Font")), Atom("F8"), theOther);
    // Page 3 asks for just what page 0 asked for, but page 0's dictionary holds F8 by now. Reusing
    // it would bring F8 onto page 3, so a new copy of the original is due.
    PDPageAddCosResource(thePages[3], "Font", "NewFont:0", theFont);
    EXPECT_FALSE(CosObjEqual(theResources(3), theResources(0)));
    EXPECT_EQ(theFonts(3), "F1=Helvetica NewFont:0=Times-Bold ");
    // Nor after the dictionary the pages shared changed.
    CosDictPut(CosDictGet(theResources(4), Atom("Font")), Atom("F7"), theOther);
    // Page 4 is the last to use the original dictionary, which has just gained F7. A copy made for
    // page 3 before that would lack F7, so page 4 needs one made from the dictionary as it is now.
    PDPageAddCosResource(thePages[4], "Font", "NewFont:0", theFont);
    EXPECT_EQ(theFonts(4), "F1=Helvetica F7=Courier NewFont:0=Times-Bold ");
    // Page 3 was copied before F7 was put in and must not show it, which holds only if its /Font
    // dictionary was copied as well.
    EXPECT_EQ(theFonts(3), "F1=Helvetica NewFont:0=Times-Bold ");

    // The pages stay acquired through all the steps, since the two lambdas read them, and are
    // released before the document is closed.
    for (PDPage thePage : thePages) PDPageRelease(thePage);
    SavePDDoc(theDoc, theDir.File("out.pdf"));
    PDDocClose(theDoc);
    EXPECT_EQ(QpdfCheck(theDir.File("out.pdf")), 0);
}

// Four pages lead to one font, which must be reported once and not four times.
TEST(PDModelTest, FontsEnumeratedOncePerDictionaryAndStopEarly)
{
    TTempDir theDir;
    WriteSharedResourcesPdf(theDir.File("shared.pdf"), 4);
    PDDoc theDoc = OpenPDDoc(theDir.File("shared.pdf"));
    ASCallback theProc = ASCallbackCreateProto(nullptr, &CollectFont);
    TFontWalk theWalk;
    // The range from 0 to -1 takes in the whole document; the walk after the next addition finds a
    // font that is only on page 2.
    PDDocEnumFonts(theDoc, 0, -1, theProc, &theWalk, nullptr, nullptr);
    EXPECT_EQ(theWalk.mNames, std::vector<std::string>{"Helvetica"});

    PDPage thePage = PDDocAcquirePage(theDoc, 2);
    CosDoc theCosDoc = PDDocGetCosDoc(theDoc);
    CosObj theFont = CosNewDict(theCosDoc, true, 5);
    CosDictPut(theFont, Atom("BaseFont"), CosNewName(theCosDoc, false, Atom("Courier")));
    // Page 2 now has its own font dictionary with F1 and F2, and the other pages keep the one they
    // shared.
    PDPageAddCosResource(thePage, "Font", "F2", theFont);
    std::vector<std::string> theResources;
    PDResourceEnumMonitorRec theMonitor{20, ASCallbackCreateProto(nullptr, &CollectResource), nullptr, nullptr, nullptr};
    PDPageEnumResources(thePage, &theMonitor, &theResources);
    EXPECT_EQ(theResources, (std::vector<std::string>{"F1=Helvetica", "F2=Courier"}));
    PDPageRelease(thePage);

    // The names add up in theWalk, so it is emptied before each further walk.
    theWalk = TFontWalk{};
    PDDocEnumFonts(theDoc, 0, -1, theProc, &theWalk, nullptr, nullptr);
    // Helvetica is now reached through two dictionaries but is the same font object in both, so it
    // is still listed once.
    EXPECT_EQ(theWalk.mNames, (std::vector<std::string>{"Helvetica", "Courier"}));
    theWalk = TFontWalk{};
    theWalk.mStopAfter = 1;
    PDDocEnumFonts(theDoc, 0, -1, theProc, &theWalk, nullptr, nullptr);
    EXPECT_EQ(theWalk.mNames.size(), 1u);

    // A font from its dictionary: the same handle, no walk.
    EXPECT_TRUE(CosObjEqual(PDFontGetCosObj(PDFontFromCosObj(theFont)), theFont));
    // Asking twice for the font of one dictionary gives equal handles, so callers may compare
    // fonts by handle.
    EXPECT_EQ(PDFontFromCosObj(theFont), PDFontFromCosObj(theFont));
    char theName[4];
    // Four bytes hold three characters and the terminator: "Courier" is cut to "Cou" and the count
    // returned is 3.
    EXPECT_EQ(PDFontGetName(PDFontFromCosObj(theFont), theName, sizeof theName), 3);
    EXPECT_STREQ(theName, "Cou");
    // The callbacks are destroyed only after the last walk that uses them.
    ASCallbackDestroy(theMonitor.fontProc);
    ASCallbackDestroy(theProc);
    PDDocClose(theDoc);
}

// The page's own resources name no font; the only one sits in the resources of a form the page
// draws. A walk that looked at page dictionaries alone would come back empty.
TEST(PDModelTest, FontsOfFormXObjectsAreEnumeratedToo)
{
    TTempDir theDir;
    {
        QPDF theQPDF;
        theQPDF.emptyPDF();
        QPDFObjectHandle theFont = theQPDF.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>"));
        QPDFObjectHandle theForm = theQPDF.newStream("BT /FX 9 Tf (in a form) Tj ET");
        theForm.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        theForm.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        theForm.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 100 100]"));
        theForm.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /Font << >> >>"));
        // getDict and getKey give handles to the same direct dictionaries, not copies, so the font
        // put in here ends up in the form itself.
        theForm.getDict().getKey("/Resources").getKey("/Font").replaceKey("/FX", theFont);
        // The form uses itself too: the walk must not go round for ever.
        theForm.getDict().getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary());
        theForm.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Me", theForm);
        QPDFObjectHandle thePage =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] /Resources << /XObject << >> >> >>");
        thePage.getKey("/Resources").getKey("/XObject").replaceKey("/Fm1", theForm);
        thePage.replaceKey("/Contents", theQPDF.newStream("/Fm1 Do"));
        theQPDF.addPage(theQPDF.makeIndirectObject(thePage), false);
        std::string theOut = theDir.File("form.pdf");
        QPDFWriter theWriter(theQPDF, theOut.c_str());
        theWriter.write();
    }
    PDDoc theDoc = OpenPDDoc(theDir.File("form.pdf"));
    ASCallback theProc = ASCallbackCreateProto(nullptr, &CollectFont);
    TFontWalk theWalk;
    PDDocEnumFonts(theDoc, 0, -1, theProc, &theWalk, nullptr, nullptr);
    // One name shows two things: the walk went into the form, and the form's reference to itself
    // did not make it report the font again.
    EXPECT_EQ(theWalk.mNames, std::vector<std::string>{"Times-Italic"});
    ASCallbackDestroy(theProc);
    PDDocClose(theDoc);
}

TEST(PDModelTest, WidthsAndMetricsFromTheFontOrTheStandard14)
{
    AVDoc theView = NewTestDocument(1);
    CosDoc theCosDoc = PDDocGetCosDoc(AVDocGetPDDoc(theView));
    // Makes a font with nothing but a /BaseFont, so any width or metric it yields must come from
    // the standard tables by that name.
    auto theFontNamed = [&](const char* inName) {
        CosObj theFont = CosNewDict(theCosDoc, true, 5);
        CosDictPut(theFont, Atom("BaseFont"), CosNewName(theCosDoc, false, Atom(inName)));
        return PDFontFromCosObj(theFont);
    };
    ASInt16 theWidths[256];
    PDFontMetrics theMetrics;
    PDFontGetWidths(theFontNamed("Helvetica"), theWidths);
    EXPECT_EQ(theWidths['A'], 667);
    EXPECT_EQ(theWidths[' '], 278);
    EXPECT_EQ(theWidths[0x80], 556);   // the Euro at its WinAnsi code
    EXPECT_EQ(theWidths[0xE9], 556);   // eacute by WinAnsi code
    EXPECT_EQ(theWidths[0x93], 333);   // quotedblleft
    PDFontGetMetrics(theFontNamed("Helvetica"), &theMetrics, sizeof theMetrics);
    EXPECT_EQ(theMetrics.capHeight, 718);
    EXPECT_EQ(theMetrics.ascent, 718);
    EXPECT_EQ(theMetrics.descent, -207);
    PDFontGetMetrics(theFontNamed("Times-Roman"), &theMetrics, sizeof theMetrics);
    EXPECT_EQ(theMetrics.capHeight, 662);
    EXPECT_EQ(theMetrics.ascent, 683);
    EXPECT_EQ(theMetrics.descent, -217);
    PDFontGetWidths(theFontNamed("Courier-Bold"), theWidths);
    EXPECT_EQ(theWidths['i'], 600);
    PDFontGetWidths(theFontNamed("Symbol"), theWidths);
    EXPECT_EQ(theWidths[0x61], 631);  // alpha in the font's own encoding

    // theWidths still holds the values of Symbol and theMetrics those of Times-Roman. The zeros
    // expected here therefore show that an unknown font clears the output instead of leaving it
    // alone.
    PDFontGetWidths(theFontNamed("NotAStandardFont"), theWidths);
    EXPECT_EQ(theWidths['A'], 0);
    PDFontGetMetrics(theFontNamed("NotAStandardFont"), &theMetrics, sizeof theMetrics);
    EXPECT_EQ(theMetrics.capHeight, 0);

    // A font's own widths and descriptor win.
    CosObj theFont = CosNewDict(theCosDoc, true, 5);
    CosDictPut(theFont, Atom("BaseFont"), CosNewName(theCosDoc, false, Atom("Helvetica")));
    // The widths count from /FirstChar: with 65, entry 0 is for 'A' and gives 500, and entry 1 is
    // for 'B' and gives 510.
    CosDictPut(theFont, Atom("FirstChar"), CosNewInteger(theCosDoc, false, 65));
    CosObj theArray = CosNewArray(theCosDoc, false, 2);
    CosArrayInsert(theArray, 0, CosNewInteger(theCosDoc, false, 500));
    CosArrayInsert(theArray, 1, CosNewInteger(theCosDoc, false, 510));
    CosDictPut(theFont, Atom("Widths"), theArray);
    CosObj theDescriptor = CosNewDict(theCosDoc, true, 2);
    CosDictPut(theDescriptor, Atom("CapHeight"), CosNewInteger(theCosDoc, false, 700));
    CosDictPut(theFont, Atom("FontDescriptor"), theDescriptor);
    PDFontGetWidths(PDFontFromCosObj(theFont), theWidths);
    EXPECT_EQ(theWidths['A'], 500);
    EXPECT_EQ(theWidths['B'], 510);
    // 'C' is code 67, past the two entries. It is 0 and not Helvetica's standard width, so a
    // font's own /Widths replaces the standard table as a whole.
    EXPECT_EQ(theWidths['C'], 0);
    PDFontGetMetrics(PDFontFromCosObj(theFont), &theMetrics, sizeof theMetrics);
    // Metrics are filled in one by one, unlike the widths: the cap height comes from the
    // descriptor, 700 in place of the standard 718.
    EXPECT_EQ(theMetrics.capHeight, 700);
    EXPECT_EQ(theMetrics.ascent, 718);  // not in the descriptor: the standard metrics
    CloseTestDocument(theView);
}

// Goes from the document to its file, then to a path object and back to a string, which must equal
// the path that was opened, space included.
TEST(PDModelTest, DocumentFileAndPathForms)
{
    TTempDir theDir;
    WriteSimplePdf(theDir.File("named doc.pdf"), 1);
    PDDoc theDoc = OpenPDDoc(theDir.File("named doc.pdf"));
    ASFile theFile = PDDocGetFile(theDoc);
    // Stops the test here if there is no file, as the calls below need one.
    ASSERT_NE(theFile, nullptr);
    ASPathName thePath = ASFileAcquirePathName(theFile);
    char* theDIPath = ASFileSysDIPathFromPath(ASGetDefaultFileSys(), thePath, nullptr);
    EXPECT_EQ(std::string(theDIPath), theDir.File("named doc.pdf"));
    // Both results belong to the caller and go back in different ways: the string through ASfree,
    // the path object to the file system that made it.
    ASfree(theDIPath);
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    PDDocClose(theDoc);

    // A document that was newly made and not yet saved has no file, which is told by a null and
    // not by an error.
    AVDoc theView = NewTestDocument(1);
    EXPECT_EQ(PDDocGetFile(AVDocGetPDDoc(theView)), nullptr);
    CloseTestDocument(theView);
}
