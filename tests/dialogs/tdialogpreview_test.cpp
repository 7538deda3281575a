// The stamp dialogs' preview, in-process with the plug-in code linked in: asked
// with a copy of the document, a dialog stamps the copy as its OK would, from the
// controls as they stand, and changes nothing else: not the document, not the
// edited item, not the stamp file, and the dialog stays open.
#include <gtest/gtest.h>

#include <string>

#include "host/hostbytes.h"
#include "host/hostscratch.h"
#include "platform/pchoosers.h"
#include "platform/pdialog.h"
#include "platform/pheadless.h"
#include "platform/ppreview.h"
#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tstampdialog.h"
#include "stamp/tstampfile.h"
#include "stamp/tstampitem.h"
#include "tests/support/testsupport.h"

using namespace orvtest;

namespace {

// Drives a real TStampDialog on a three-page document by sending it kPMPreview, then looks at what
// reached the scratch copy and what stayed as it was. The last message parameter decides the
// request: zero only asks whether the dialog has a preview, a copy's handle asks for the stamping.
// SetUp keeps the document's bytes in mBefore before a dialog exists, and the later comparisons
// rest on them. The fixture owns one copy at a time through mCopy, and closes it before the next
// is made or when the test ends.
class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHostInit();
        // The extension is a process-wide global, so the first test creates it and the later ones
        // find it set.
        if (gExtensionID == nullptr)
            gExtensionID = HostNewExtension("preview tests");
        // A function-local static: one main window is created on the first SetUp and shared by the
        // tests that follow in this process.
        static PWindow theMain = PCreateMainWindow("tests");
        gMainWindow = theMain;
        HostSetMainWindow(theMain);
        // Requests recorded by an earlier test would break the check that previewing asked for no
        // save.
        PGetHeadlessChooser().Clear();
        WriteSimplePdf(mDir.File("in.pdf"), 3);
        mView = OpenTestDocument(mDir.File("in.pdf"));
        mDoc = AVDocGetPDDoc(mView);
        mBefore = HostDocumentBytes(mDoc);
    }
    void TearDown() override
    {
        if (mCopy != nullptr)
            HostCloseScratchCopy(mCopy);
        // A failed ASSERT leaves the test body with its dialog still open. Closing it here, before
        // the document goes, keeps it out of the next test, where PGetActiveDialog could find it.
        for (PWindow theDialog : PGetDialogs())
            PUserClose(theDialog);
        CloseTestDocument(mView);
        PGetHeadlessBackend().SetInputSource(nullptr);
        EXPECT_EQ(PGetDialogs().size(), 0u) << "a dialog outlived its test";
    }

    static PWindow Item(int inId) { return PGetDlgItem(PGetActiveDialog(), inId); }

    // Asks the active dialog for its preview on a fresh copy; the copy's pages' contents.
    std::vector<std::string> PreviewPages()
    {
        // mCopy is about to be overwritten, so the earlier copy is closed first; TearDown closes
        // the last one.
        if (mCopy != nullptr)
            HostCloseScratchCopy(mCopy);
        mCopy = HostMakeScratchCopy(mDoc);
        EXPECT_EQ(PSendMessage(PGetActiveDialog(), kPMPreview, 0, reinterpret_cast<intptr_t>(mCopy)), 1);
        const std::string thePath = mDir.File("copy.pdf");
        FILE* theFile = std::fopen(thePath.c_str(), "wb");
        // DecodedPageContents reads from a path, so the copy in memory is written to a file first.
        // The same file name is overwritten on each call.
        const std::string theBytes = HostDocumentBytes(mCopy);
        std::fwrite(theBytes.data(), 1, theBytes.size(), theFile);
        std::fclose(theFile);
        std::vector<std::string> thePages;
        for (int i = 0; i < PDDocGetNumPages(mCopy); ++i)
            thePages.push_back(DecodedPageContents(thePath, i));
        return thePages;
    }
    // The dialog's own document is as it was opened.
    void ExpectDocumentUnchanged()
    {
        EXPECT_EQ(HostDocumentBytes(mDoc), mBefore);
        // The flag is checked as well as the bytes, since a document can be marked for saving
        // while its bytes still compare equal.
        EXPECT_EQ(PDDocGetFlags(mDoc) & PDDocNeedsSave, 0);
    }

    TTempDir mDir;
    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
    PDDoc mCopy = nullptr;
    std::string mBefore;
};

bool Has(const std::string& inContent, const char* inText) { return inContent.find(inText) != std::string::npos; }

TEST_F(Preview, SingleStampShowsTheControlsAsTheyStandAndKeepsTheItem)
{
    TStampItem theItem;
    theItem.SetText(TString("Kept"));
    auto* theDialog = new TStampDialog(mDoc, &theItem);
    theDialog->Show();
    PWindow theWindow = PGetActiveDialog();
    EXPECT_EQ(PSendMessage(theWindow, kPMPreview, 0, 0), 1);  // it has one

    ASSERT_TRUE(PUserType(Item(kIdText), "Typed (page %g)"));
    std::vector<std::string> thePages = PreviewPages();
    ASSERT_EQ(thePages.size(), 3u);
    // %g gives the page number counted from 1, so index 0 expects "Typed \(page 1\)". The
    // backslashes are there because the content stream holds a PDF string, in which the
    // parentheses are escaped.
    for (size_t i = 0; i < thePages.size(); ++i)
        EXPECT_TRUE(Has(thePages[i], ("Typed \\(page " + std::to_string(i + 1) + "\\)").c_str())) << thePages[i];
    ExpectDocumentUnchanged();
    EXPECT_STREQ(theItem.GetText().GetText(), "Kept");
    EXPECT_EQ(PGetActiveDialog(), theWindow);  // still open

    // A second look follows the next edit: even pages only.
    ASSERT_TRUE(PUserClick(Item(kIdEvenPages)));
    thePages = PreviewPages();
    EXPECT_FALSE(Has(thePages[0], "Typed"));
    EXPECT_TRUE(Has(thePages[1], "Typed \\(page 2\\)"));
    EXPECT_FALSE(Has(thePages[2], "Typed"));
    // The copy followed the even-pages button, yet the item's own parity is still 0: the edit has
    // not reached the item.
    EXPECT_EQ(theItem.GetPageParity(), 0);

    // Cancel: nothing was ever stamped on the document.
    ASSERT_TRUE(PUserClick(Item(kIdCancel)));
    ExpectDocumentUnchanged();
}

TEST_F(Preview, ParameterFileShowsEveryItemWithTheShownOnesEditsAndWritesNothing)
{
    // A file with two items; the second is shown and edited, not saved.
    const std::string theStampPath = mDir.File("stamps.txt");
    {
        TStampFile theFile;
        TStampItem theFirst;
        theFirst.SetName(TString("First"));
        theFirst.SetText(TString("From the file"));
        theFile.AddItem(theFirst);
        TStampItem theSecond;
        theSecond.SetName(TString("Second"));
        theSecond.SetText(TString("Second as saved"));
        theFile.AddItem(theSecond);
        ASPathName thePath = ASPathFromPlatformPath(theStampPath.c_str());
        theFile.SaveAs(thePath, true);
        ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    }
    const std::string theFileBefore = ReadFileBytes(theStampPath);
    ASPathName thePath = ASPathFromPlatformPath(theStampPath.c_str());
    auto* theDialog = new TStampDialog(mDoc, thePath);
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    theDialog->Show();
    ASSERT_TRUE(PUserSelect(Item(kIdItemList), 1));
    ASSERT_TRUE(PUserType(Item(kIdText), "Second as edited"));
    ASSERT_TRUE(PUserClick(Item(kIdRange)));
    // With start and end both 3, only thePages[2] may carry the edited item, while the first item
    // still shows on all three pages.
    ASSERT_TRUE(PUserType(Item(kIdStartPage), "3"));
    ASSERT_TRUE(PUserType(Item(kIdEndPage), "3"));

    const std::vector<std::string> thePages = PreviewPages();
    ASSERT_EQ(thePages.size(), 3u);
    for (const std::string& theContent : thePages)
        EXPECT_TRUE(Has(theContent, "From the file"));
    // The short word matches both "Second as saved" and "Second as edited", so neither version may
    // appear here.
    EXPECT_FALSE(Has(thePages[0], "Second"));
    EXPECT_FALSE(Has(thePages[1], "Second"));
    EXPECT_TRUE(Has(thePages[2], "Second as edited"));
    ExpectDocumentUnchanged();
    EXPECT_EQ(ReadFileBytes(theStampPath), theFileBefore);
    EXPECT_TRUE(PGetHeadlessChooser().GetRequests().empty());  // no save was asked for
    EXPECT_EQ(PGetWindowTextString(Item(kIdText)), "Second as edited");
    EXPECT_EQ(theDialog->GetCurrentIndex(), 1);
    ASSERT_TRUE(PUserClick(Item(kIdCancel)));
    EXPECT_EQ(ReadFileBytes(theStampPath), theFileBefore);
}

TEST_F(Preview, WithoutADocumentThereIsNoPreview)
{
    TStampItem theItem;
    theItem.SetText(TString("x"));
    auto* theDialog = new TStampDialog(nullptr, &theItem);
    theDialog->Show();
    EXPECT_EQ(PSendMessage(PGetActiveDialog(), kPMPreview, 0, 0), 0);
    mCopy = HostMakeScratchCopy(mDoc);
    EXPECT_EQ(PSendMessage(PGetActiveDialog(), kPMPreview, 0, reinterpret_cast<intptr_t>(mCopy)), 0);
    // The scratch copy starts with the document's bytes, so equality with mBefore shows that the
    // refused request stamped nothing.
    EXPECT_EQ(HostDocumentBytes(mCopy), mBefore);
    ASSERT_TRUE(PUserClick(Item(kIdCancel)));
}

}  // namespace
