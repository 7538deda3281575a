// The page tree as the host opens it, where only the host can see it: a node that
// qpdf cannot read inside an object stream is read again from its slice of the
// stream, with what qpdf lost after it there, and a sound tree is opened without a note.
#include "tests/host/hosttesthelp.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace orvtest;

// Three pages whose tree root sits in an object stream (left unencoded) and counts
// a number no 64-bit integer holds: written with a 19-digit count that fits, which
// is then overwritten in place by one that does not.
void WriteTreeInObjectStream(const std::string& inPath)
{
    const std::string theSound = inPath + ".sound";
    WriteSimplePdf(theSound, 3);
    QPDF theQPDF;
    theQPDF.processFile(theSound.c_str());
    theQPDF.getRoot().getKey("/Pages").replaceKey("/Count", QPDFObjectHandle::newInteger(1000000000000000000LL));
    QPDFWriter theWriter(theQPDF, inPath.c_str());
    theWriter.setObjectStreamMode(qpdf_o_generate);
    theWriter.setQDFMode(true);  // object streams unencoded
    theWriter.setStaticID(true);
    theWriter.write();
    std::string theBytes = ReadFileBytes(inPath);
    const size_t theAt = theBytes.find("/Count 1000000000000000000");
    ASSERT_NE(theAt, std::string::npos);
    ASSERT_EQ(theBytes.find("/Count 1000000000000000000", theAt + 1), std::string::npos);
    theBytes.replace(theAt, 26, "/Count 9999999999999999999");
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << theBytes;
}

TEST(PageTree, ANodeInAnObjectStreamIsReadAgain)
{
    TTempDir theDir;
    const std::string theInput = theDir.File("in.pdf");
    WriteTreeInObjectStream(theInput);
    ASSERT_NE(RunCommand({"qpdf", "--show-npages", theInput}).mStdout, "3\n") << "qpdf alone cannot count the pages";

    TAlertCapture theAlerts;
    PDDoc theDoc = OpenPDDoc(theInput);
    EXPECT_EQ(PDDocGetNumPages(theDoc), 3);
    ASSERT_EQ(theAlerts.Alerts().size(), 1u);
    EXPECT_EQ(theAlerts.Alerts()[0].mIcon, ALERT_NOTE);
    // The root, then the pages and the font after it in the stream, which qpdf gave up with it.
    EXPECT_EQ(theAlerts.Alerts()[0].mText,
              theInput +
                  ": its page tree was repaired when it was opened (object 3 0 held a number too large to be read, "
                  "taken as 0; 4 other objects lost with object stream 1 0 read again); what is written counts the "
                  "pages it holds.");
    const std::string theSaved = theDir.File("saved.pdf");
    SavePDDoc(theDoc, theSaved);
    PDDocClose(theDoc);
    EXPECT_EQ(QpdfCheck(theSaved), 0);
    EXPECT_NE(RunCommand({"pdfinfo", theSaved}).mStdout.find("Pages:           3\n"), std::string::npos);
    EXPECT_EQ(RunCommand({"pdftotext", "-q", theSaved, "-"}).mStdout, "Hello\n\n\fHello\n\n\fHello\n\n\f");
    EXPECT_NE(RunCommand({"pdffonts", theSaved}).mStdout.find("Helvetica"), std::string::npos);

    theAlerts.Clear();
    theDoc = OpenPDDoc(theSaved);
    EXPECT_EQ(PDDocGetNumPages(theDoc), 3);
    EXPECT_TRUE(theAlerts.Alerts().empty()) << "a tree that tells the truth is opened without a word";
    EXPECT_EQ(PDDocGetFlags(theDoc) & PDDocNeedsSave, 0);
    PDDocClose(theDoc);
}

}  // namespace
