// The CLI on input a careless user or an attacker gives it: FIFOs and devices where
// files belong, image data that is not what it claims, values out of every range,
// preferences that are out of range or in the way. Every run has a time limit, so a
// run that would wait forever fails instead of hanging the suite.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace orvtest;

// timeout(1)'s status when the limit was reached.
constexpr int kTimedOut = 124;

// GoogleTest builds a new fixture object for each test, so each test has its own temporary folder,
// home and input document. The path methods are public because the preferences table below calls
// them from lambdas through a plain `const HostileInputTest&`; protected access is refused through
// a reference to the base type, even inside a derived test.
class HostileInputTest : public ::testing::Test {
public:
    std::string Home() const { return mDir.File("home"); }
    std::string PrefsFolder() const { return Home() + "/plug_ins"; }
    std::string PrefsPath() const { return PrefsFolder() + "/Orvelle.pdf"; }

protected:
    // Only the home folder is made here. The plug_ins folder is left out on purpose for the tests:
    // those that store preferences must create it first, and one case puts a file in its place.
    void SetUp() override
    {
        mInput = mDir.File("in.pdf");
        WriteSimplePdf(mInput, 2);
        fs::create_directories(Home());
    }

    TCommandResult Orvelle(const std::vector<std::string>& inArgs)
    {
        // `timeout` starts `env`, which sets ORVELLE_HOME for this run alone and then becomes the
        // program. When the 30 seconds are not used up, the status passed back is the program's
        // own, so the tests can compare it with 0, 1 or 2.
        std::vector<std::string> theArgv = {"timeout", "30", "env", "ORVELLE_HOME=" + Home(), OrvelleBinary()};
        theArgv.insert(theArgv.end(), inArgs.begin(), inArgs.end());
        TCommandResult theResult = RunCommand(theArgv);
        // This has to be an EXPECT: a GoogleTest ASSERT returns without a value, which does not
        // compile in a method that returns a result.
        EXPECT_NE(theResult.mExitCode, kTimedOut) << "orvelle waited until it was stopped";
        return theResult;
    }
    std::string Write(const std::string& inName, const std::string& inText)
    {
        const std::string thePath = mDir.File(inName);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a command reads the file. Opening it truncates, which lets the loops below reuse
        // one name for case after case.
        std::ofstream(thePath, std::ios::binary) << inText;
        return thePath;
    }
    std::string Fifo(const std::string& inName)
    {
        const std::string thePath = mDir.File(inName);
        // No test opens the writing end. A plain blocking open for reading would therefore never
        // return, and the time limit in Orvelle() would turn that into a failure.
        EXPECT_EQ(mkfifo(thePath.c_str(), 0600), 0);
        return thePath;
    }
    static std::string Text(const std::string& inPdf)
    {
        // The "-" sends the text to standard output. The exit status is not looked at, so a
        // document that pdftotext cannot read gives an empty string, and the caller's search for a
        // word then fails.
        return RunCommand({"pdftotext", "-q", inPdf, "-"}).mStdout;
    }
    static std::string Describe(const TCommandResult& inResult)
    {
        return "exit " + std::to_string(inResult.mExitCode) + "\nstderr:\n" + inResult.mStderr;
    }

    TTempDir mDir;
    std::string mInput;
};

// A stamp file of one text item with the given extra lines and options.
std::string TextStampFile(const std::string& inText, const std::string& inItemLines,
                          const std::string& inOptionLines = "")
{
    // The pieces are joined as they are, so each extra line must bring its own newline. Item lines
    // come after the Position line and option lines after the Version line; neither the text nor
    // the lines are escaped.
    return "Begin_Options\nVersion (2)\n" + inOptionLines + "End_Options\nBegin_Message\nName (words)\nText (" +
           inText + ")\nPosition (bottom)\n" + inItemLines + "End_Message\n";
}

// A stamp file of one image item.
std::string ImageStampFile(const std::string& inName, int inWidth, int inHeight, const std::string& inColorSpace,
                           const std::string& inFilter, const std::string& inData, int inScale = 1)
{
    // The data goes in untouched, so the caller supplies the filter's end marker, or leaves
    // trouble behind it. The name must not hold a ')', because the refusal test below reads it
    // back up to the first one.
    return "Begin_Options\nVersion (2)\nEnd_Options\nBegin_Message\nName (" + inName +
           ")\nType (Image)\nWidth (" + std::to_string(inWidth) + ")\nHeight (" + std::to_string(inHeight) +
           ")\nBitsPerComponent (8)\nScale (" + std::to_string(inScale) + ")\nColorSpace (" + inColorSpace +
           ")\nFilter (" + inFilter + ")\nImageData\nBegin_Data\n" + inData + "\nEnd_Data\nEnd_Message\n";
}

// ---------------------------------------------------------------------------
// Nothing waits on a FIFO or reads a device: the input document, a font file and
// the preferences document are each checked to be a regular file.

TEST_F(HostileInputTest, AFifoOrDeviceAsTheDocumentIsRefusedNamingIt)
{
    const std::string theFifo = Fifo("fifo.pdf");
    const std::string theStamps = Write("stamps.txt", TextStampFile("Page %g", ""));
    struct TCase {
        const char* mLabel;
        std::vector<std::string> mArgs;
        // The path the message has to start with. It is a std::string because the FIFO's path is
        // known only at run time.
        std::string mNamed;
    };
    const std::string theOut = mDir.File("out.pdf");
    const TCase kCases[] = {
        {"single on a FIFO", {"single", theFifo, "-o", theOut, "--text", "X"}, theFifo},
        {"stamp on a FIFO", {"stamp", theFifo, "--stamp-file", theStamps, "-o", theOut}, theFifo},
        {"resave of a FIFO", {"resave", theFifo, "-o", theOut}, theFifo},
        {"stamp on a device", {"stamp", "/dev/zero", "--stamp-file", theStamps, "-o", theOut}, "/dev/zero"},
    };
    for (const TCase& theCase : kCases) {
        SCOPED_TRACE(theCase.mLabel);
        const TCommandResult theResult = Orvelle(theCase.mArgs);
        // Status 1 is a run that failed on its input; a wrong command line gives 2, as the --size
        // test below checks.
        EXPECT_EQ(theResult.mExitCode, 1) << Describe(theResult);
        EXPECT_NE(theResult.mStderr.find(theCase.mNamed + ": The file is not a regular file"), std::string::npos)
            << Describe(theResult);
        // All the cases share this output path, so a file left by one case would make the later
        // ones fail here too.
        EXPECT_FALSE(fs::exists(theOut));
    }
    // The refusals must leave the FIFO itself in place, neither removed nor replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_fifo(theFifo));
}

TEST_F(HostileInputTest, AFifoAsTheFontFileGivesANoticeAndTheFontByName)
{
    const std::string theProgram = Fifo("font.pfb");
    // The stamp file names only font.pfb. The metrics path comes from the same name with the
    // ending .pfm, and the expected notice complains about that file, so both have to be FIFOs for
    // the test to cover the pair.
    const std::string theMetrics = Fifo("font.pfm");
    const std::string theStamps = Write("stamps.txt", TextStampFile("FIFOFONT", "FontFile (" + theProgram + ")\n"));
    const std::string theOut = mDir.File("out.pdf");
    const TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theOut});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    EXPECT_NE(theResult.mStderr.find("orvelle: stamp: note: The font file " + theProgram + " cannot be used: its metrics file " +
                                     theMetrics + " cannot be opened: The file is not a regular file"),
              std::string::npos)
        << Describe(theResult);
    // The notice alone is not enough: the words must still reach the page in some other font, and
    // the result must be a sound document.
    EXPECT_NE(Text(theOut).find("FIFOFONT"), std::string::npos);
    EXPECT_EQ(RunCommand({"qpdf", "--check", theOut}).mExitCode, 0);
}

TEST_F(HostileInputTest, AFifoAsThePreferencesDocumentIsNamedAndLeftAlone)
{
    fs::create_directories(PrefsFolder());
    ASSERT_EQ(mkfifo(PrefsPath().c_str(), 0600), 0);
    // The exit status is not checked here. What counts is that the message names the file and that
    // the FIFO is still there afterwards.
    const TCommandResult theResult = Orvelle({"menus"});
    EXPECT_NE(theResult.mStderr.find("Error opening preferences file " + PrefsPath() +
                                     ": The file is not a regular file (a FIFO, device or socket). Remove or rename "
                                     "it"),
              std::string::npos)
        << Describe(theResult);
    EXPECT_TRUE(fs::is_fifo(PrefsPath()));
}

// ---------------------------------------------------------------------------
// Image data is checked against what the item says before any page is touched.

// The number of pixels of a rendered page that are clearly red.
int RedPixels(const std::string& inPdf, const std::string& inPrefix)
{
    // 20 dots per inch keeps the picture small: a page of 612 x 792 points becomes 170 x 220
    // pixels. Only the first page is rendered.
    EXPECT_EQ(RunCommand({"pdftoppm", "-r", "20", "-f", "1", "-l", "1", inPdf, inPrefix}).mExitCode, 0);
    std::string thePpm;
    // pdftoppm pads the page number to the width of the document's page count, so the name of page
    // 1 depends on how long the document is. If none of the names exists, thePpm stays empty and
    // the checks below fail.
    for (const char* theSuffix : {"-1.ppm", "-01.ppm", "-001.ppm"})
        if (fs::exists(inPrefix + theSuffix))
            thePpm = ReadFileBytes(inPrefix + theSuffix);
    std::istringstream theHeader(thePpm);
    std::string theMagic;
    int theWidth = 0, theHeight = 0, theMax = 0;
    theHeader >> theMagic >> theWidth >> theHeight >> theMax;
    EXPECT_EQ(theMagic, "P6");
    // The result -1 can't be mistaken for a count, so a caller that expects 0 fails when there is
    // no usable picture. The cast comes before the multiplication so that the product is worked
    // out in size_t and not in int.
    if (theWidth <= 0 || theHeight <= 0 || thePpm.size() < static_cast<size_t>(theWidth) * theHeight * 3)
        return -1;
    // The pixels are the last width x height x 3 bytes, so counting back from the end avoids
    // measuring the header. For 170 x 220 pixels that is 112200 bytes.
    const size_t theStart = thePpm.size() - static_cast<size_t>(theWidth) * theHeight * 3;
    int theRed = 0;
    for (size_t i = theStart; i + 2 < thePpm.size(); i += 3) {
        // Plain char may be signed. A full red of 255 would then read as -1 and never pass the
        // test for more than 200.
        const auto r = static_cast<unsigned char>(thePpm[i]);
        const auto g = static_cast<unsigned char>(thePpm[i + 1]);
        const auto b = static_cast<unsigned char>(thePpm[i + 2]);
        // White fails on green and blue, black fails on red, and the margins let slightly blended
        // red pixels count.
        theRed += (r > 200 && g < 80 && b < 80) ? 1 : 0;
    }
    return theRed;
}

TEST_F(HostileInputTest, ImageDataThatIsNotWhatItsItemSaysIsRefusedNamingTheItem)
{
    struct TCase {
        const char* mLabel;
        std::string mStamps;
        // The part of the message after "was not stamped: ". Character positions in it count from
        // 1, so the 'g' of "0g0g>" is at character 2.
        const char* mWhy;
    };
    // The byte counts follow from the items. Eight hex digits make 4 bytes, where 10000 x 10000 x
    // 1 needs 100000000; 24 digits make 12 bytes, where 2 x 1 x 3 needs 6. In the last two cases
    // "ff" and "rr" each decode to the single byte a 1 x 1 grey image needs, so the size is right
    // and only what follows the end marker can cause the refusal.
    const TCase kCases[] = {
        {"far too little data", ImageStampFile("huge", 10000, 10000, "DeviceGray", "ASCIIHexDecode", "00ff00ff>"),
         "its data decodes to 4 bytes where 10000 x 10000 samples of 1 component at 8 bits need 100000000."},
        {"one row too many", ImageStampFile("rows", 2, 1, "DeviceRGB", "ASCIIHexDecode", "ff0000ff0000ff0000ff0000>"),
         "its data decodes to 12 bytes where 2 x 1 samples of 3 components at 8 bits need 6."},
        {"not hex", ImageStampFile("letters", 2, 1, "DeviceGray", "ASCIIHexDecode", "0g0g>"),
         "its ASCIIHexDecode data holds 'g' at character 2, which is not a hex digit."},
        {"not ASCII85", ImageStampFile("braces", 4, 1, "DeviceGray", "ASCII85Decode", "ab{de~>"),
         "its ASCII85Decode data holds '{' at character 3, which is not an ASCII85 character."},
        // Data that closed the image early and drew the page red behind the stamp.
        {"operators after the end marker",
         ImageStampFile("red", 1, 1, "DeviceGray", "ASCIIHexDecode",
                        "ff> EI Q 1 0 0 rg 0 0 612 792 re f q BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx ID 00>"),
         "its data goes on after the end marker '>' at character 3."},
        {"ASCII85 operators after the end marker",
         ImageStampFile("red85", 1, 1, "DeviceGray", "ASCII85Decode", "rr~> EI Q 1 0 0 rg 0 0 612 792 re f q"),
         "its data goes on after the end marker '~>' at character 4."},
    };
    for (const TCase& theCase : kCases) {
        SCOPED_TRACE(theCase.mLabel);
        const std::string theStamps = Write("image.txt", theCase.mStamps);
        const std::string theOut = mDir.File("out.pdf");
        const TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theOut});
        EXPECT_EQ(theResult.mExitCode, 1) << Describe(theResult);
        // The 6 is the length of "Name (". For the first case the rest begins "huge)", and cutting
        // it at the ')' leaves "huge", the name the message must quote.
        const std::string theName = theCase.mStamps.substr(theCase.mStamps.find("Name (") + 6);
        const std::string theMessage = "The image of stamp item \"" + theName.substr(0, theName.find(')')) +
                                       "\" was not stamped: " + theCase.mWhy;
        EXPECT_NE(theResult.mStderr.find(theMessage), std::string::npos) << theMessage << "\n" << Describe(theResult);
        EXPECT_FALSE(fs::exists(theOut));
        // Reached only when the check above has already failed. It then tells whether the data
        // also painted the page, and removes the file so that the next case starts without one.
        if (fs::exists(theOut)) {
            EXPECT_EQ(RedPixels(theOut, mDir.File("page")), 0) << "the data took over the page";
            fs::remove(theOut);
        }
    }
}

// Five ASCII85 characters stand for four bytes, exactly what 4 x 1 grey samples at 8 bits need.
// The item is therefore valid, and refusing it would be as wrong as cutting it short.
TEST_F(HostileInputTest, ASoundImageWhoseDataSpellsEIIsDrawnWhole)
{
    // ASCII85 for four bytes is "EI!!!": taken for the operator, it would end the
    // image there and run "!!!~>" as content.
    const std::string theStamps =
        Write("image.txt", ImageStampFile("spells", 4, 1, "DeviceGray", "ASCII85Decode", "EI!!!~>", 20));
    const std::string theOut = mDir.File("out.pdf");
    const TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theOut});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    const TCommandResult theCheck = RunCommand({"qpdf", "--check", theOut});
    EXPECT_EQ(theCheck.mExitCode, 0) << theCheck.mStdout << theCheck.mStderr;
    const std::string theContents = DecodedPageContents(theOut, 0);
    // The search for "EI" starts at the image, so the same letters earlier in the content do not
    // count. The first "EI" found must be the one two characters into "~>EI", which also means the
    // data can't stand in the content with its own "EI" spelled out.
    const size_t theImage = theContents.find("BI");
    ASSERT_NE(theImage, std::string::npos) << theContents;
    // The only "EI" is the operator right after the data's end marker.
    EXPECT_EQ(theContents.find("EI", theImage), theContents.find("~>EI", theImage) + 2) << theContents;
    // The image is grey, so no pixel may be red. A failed rendering gives -1 and does not pass
    // either.
    EXPECT_EQ(RedPixels(theOut, mDir.File("page")), 0);
}

// ---------------------------------------------------------------------------
// Values out of range: stored ones read as their defaults, typed ones are refused.

TEST_F(HostileInputTest, StoredValuesOutOfRangeReachThePageAsTheirDefaults)
{
    struct TCase {
        const char* mLabel;
        std::string mStamps;
        const char* mExpected;  // in the page's content
        // What the stored value would give if it were written out unchanged. For the colour that
        // is 300 / 255 = 1.1765.
        const char* mNever;
    };
    // An out-of-range value must become the default and not the nearest limit: Red (300) has to
    // give 0.0000, not 1.0000. The space in front of " 0 Tr" and " 12 Tf" keeps a longer number
    // with the same ending, such as 10 or 112, from matching.
    const TCase kCases[] = {
        {"text mode far out", TextStampFile("MODE", "TextMode (99)\n"), " 0 Tr", "99 Tr"},
        {"text mode at the bottom", TextStampFile("MODE", "TextMode (-2147483648)\n"), " 0 Tr", "-2147483648 Tr"},
        {"size beyond any page", TextStampFile("SIZE", "Size (999999999)\n"), " 12 Tf", "999999999 Tf"},
        {"colour beyond full", TextStampFile("RGB", "ColorSpace (DeviceRGB)\nRed (300)\n"), "0.0000 0.0000 0.0000 rg",
         "1.1765"},
    };
    for (const TCase& theCase : kCases) {
        SCOPED_TRACE(theCase.mLabel);
        const std::string theStamps = Write("values.txt", theCase.mStamps);
        const std::string theOut = mDir.File("out.pdf");
        const TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theOut});
        ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
        const std::string theContents = DecodedPageContents(theOut, 0);
        EXPECT_NE(theContents.find(theCase.mExpected), std::string::npos) << theContents;
        EXPECT_EQ(theContents.find(theCase.mNever), std::string::npos) << theContents;
    }
}

// The margins try different ways of being out of range: 2147483648 is one more than a signed
// 32-bit integer holds, -2147483648 is the lowest it holds, and 99999 fits easily but is wider
// than the page.
TEST_F(HostileInputTest, MarginsBeyondAnyPageAreTheDefaultsAndTheStampShows)
{
    const std::string theStamps =
        Write("margins.txt", TextStampFile("MARGINS", "", "TopMargin (2147483648)\nBottomMargin (2147483648)\n"
                                                          "LeftMargin (-2147483648)\nRightMargin (99999)\n"));
    const std::string theOut = mDir.File("out.pdf");
    const TCommandResult theResult = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theOut});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // pdftotext finds only what lies on the page.
    EXPECT_NE(Text(theOut).find("MARGINS"), std::string::npos) << DecodedPageContents(theOut, 0);
}

TEST_F(HostileInputTest, ASizeNoPageCanShowIsRefusedAsUsage)
{
    // The first value does not fit in 64 bits, so it must be refused and not wrapped into range.
    // The others lie just above the upper limit, just below the lower one, and under zero.
    for (const char* theSize : {"100000000000000000000", "14401", "0", "-5"}) {
        SCOPED_TRACE(theSize);
        const TCommandResult theResult =
            Orvelle({"single", mInput, "-o", mDir.File("out.pdf"), "--text", "X", "--size", theSize});
        EXPECT_EQ(theResult.mExitCode, 2) << Describe(theResult);
        EXPECT_NE(theResult.mStderr.find("--size takes a whole number of points from 1 to 14400"), std::string::npos)
            << Describe(theResult);
    }
    // The upper limit itself is allowed. Together with 14401 above, this pins the edge of the
    // range from both sides.
    const TCommandResult theLargest =
        Orvelle({"single", mInput, "-o", mDir.File("out.pdf"), "--text", "X", "--size", "14400"});
    EXPECT_EQ(theLargest.mExitCode, 0) << Describe(theLargest);
}

TEST_F(HostileInputTest, AStampEmptiedByTheRoomOfItsCodesGetsANotice)
{
    // A path of over 511 characters: %P does not fit, and nothing is left to draw.
    std::string theFolder = mDir.Path();
    // Three folders add 3 x 201 = 603 characters, past 511 however short the temporary path is.
    // They are nested because file systems commonly limit a single name to 255 bytes.
    for (int i = 0; i < 3; ++i)
        theFolder += "/" + std::string(200, static_cast<char>('a' + i));
    fs::create_directories(theFolder);
    const std::string theInput = theFolder + "/in.pdf";
    // The document itself has to lie in the deep folder, since the expansion of %P depends on
    // where the input is.
    fs::copy_file(mInput, theInput);
    const std::string theStamps = Write("path.txt", TextStampFile("%P", ""));
    const std::string theOut = mDir.File("out.pdf");
    const TCommandResult theResult = Orvelle({"stamp", theInput, "--stamp-file", theStamps, "-o", theOut});
    // An empty stamp is worth a note but is no failure, so the run still ends with 0.
    EXPECT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    EXPECT_NE(theResult.mStderr.find("orvelle: stamp: note: At least one stamp came out empty: its text with the codes "
                                     "expanded is longer than 511 characters."),
              std::string::npos)
        << Describe(theResult);

    // A path that fits says nothing.
    const TCommandResult theShort = Orvelle({"stamp", mInput, "--stamp-file", theStamps, "-o", theOut});
    EXPECT_EQ(theShort.mExitCode, 0) << Describe(theShort);
    EXPECT_EQ(theShort.mStderr.find("came out empty"), std::string::npos) << Describe(theShort);
}

// ---------------------------------------------------------------------------
// Preferences

// A preferences document as the plug-in makes it (one 270 x 270 page) with the
// given information entries.
void WritePreferences(const std::string& inPath, const std::string& inInfo)
{
    // An object's number is its index plus 1. The references "2 0 R", "3 0 R" and "4 0 R" are
    // written out by hand, so changing the order here breaks them; the information entries must
    // stay object 4.
    const std::vector<std::string> theObjects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 270 270] >>",
        "<< " + inInfo + " >>",
    };
    std::string thePdf = "%PDF-1.4\n";
    std::vector<size_t> theOffsets;
    for (size_t i = 0; i < theObjects.size(); ++i) {
        // The offset is taken before the object is added, so it points at the object's number. The
        // first one is 9, the length of the header line "%PDF-1.4" with its newline.
        theOffsets.push_back(thePdf.size());
        thePdf += std::to_string(i + 1) + " 0 obj\n" + theObjects[i] + "\nendobj\n";
    }
    const size_t theXref = thePdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. Four objects give a size of 5, here and in the trailer.
    thePdf += "xref\n0 " + std::to_string(theObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t theOffset : theOffsets) {
        char theLine[32];
        // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a
        // space, the 'n', a space and the newline. The space before the newline is part of that
        // count.
        std::snprintf(theLine, sizeof(theLine), "%010zu 00000 n \n", theOffset);
        thePdf += theLine;
    }
    thePdf += "trailer\n<< /Size " + std::to_string(theObjects.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\n" +
              "startxref\n" + std::to_string(theXref) + "\n%%EOF\n";
    // Binary mode matters because the offsets above count bytes; a translated newline would shift
    // every object after it.
    std::ofstream(inPath, std::ios::binary) << thePdf;
}

TEST_F(HostileInputTest, StoredPreferencesOutOfRangeStillStampTheText)
{
    fs::create_directories(PrefsFolder());
    // The command below gives no size, so the bad stored one would be used if it were not
    // replaced.
    WritePreferences(PrefsPath(), "/DefaultItemType 99 /DefaultTextMode 99 /DefaultSize 999999999");
    const std::string theOut = mDir.File("out.pdf");
    const TCommandResult theResult = Orvelle({"single", mInput, "-o", theOut, "--text", "REMEMBERED"});
    ASSERT_EQ(theResult.mExitCode, 0) << Describe(theResult);
    // Replacing stored values by their defaults is silent, so any note on standard error is a
    // failure.
    EXPECT_TRUE(theResult.mStderr.empty()) << Describe(theResult);
    EXPECT_NE(Text(theOut).find("REMEMBERED"), std::string::npos);
    const std::string theContents = DecodedPageContents(theOut, 0);
    EXPECT_NE(theContents.find(" 12 Tf 0 Tr"), std::string::npos) << theContents;
}

TEST_F(HostileInputTest, PreferencesInTheWayAreNamedWithWhatToDo)
{
    struct TCase {
        const char* mLabel;
        // A plain function pointer, so the lambdas in the table can't capture anything. They
        // receive the fixture as an argument to learn the paths.
        void (*mMake)(const HostileInputTest&);
        const char* mMessage;  // %P the preferences file, %F its folder
        bool mFails;           // an error (exit 1) rather than a note
    };
    const TCase kCases[] = {
        {"the folder is a file", [](const HostileInputTest& inTest) { std::ofstream(inTest.PrefsFolder()) << "x"; },
         "orvelle: menus: Error creating preferences file %P: %F is not a folder. Make %F a folder you may write to;", true},
        {"the file is a folder",
         [](const HostileInputTest& inTest) { fs::create_directories(inTest.PrefsPath()); },
         "orvelle: menus: Error opening preferences file %P: The file name or path cannot be used. Remove or rename it", true},
        {"another PDF document",
         [](const HostileInputTest& inTest) {
             fs::create_directories(inTest.PrefsFolder());
             WriteSimplePdf(inTest.PrefsPath(), 3);
         },
         "orvelle: menus: note: The preferences file %P could not be read (it is not a preferences document); it was kept "
         "as %P.bad and a new one was made.",
         false},
    };
    for (const TCase& theCase : kCases) {
        SCOPED_TRACE(theCase.mLabel);
        // The case before may have left a file or a folder at this path. remove_all takes either
        // away, and it is no error when nothing is there, as in the first round.
        fs::remove_all(PrefsFolder());
        theCase.mMake(*this);
        std::string theMessage = theCase.mMessage;
        // Each round searches again from the start until no "%P" is left, so "%P.bad" becomes the
        // path followed by ".bad". It ends only because the inserted path does not itself contain
        // "%P"; the same holds for "%F" below.
        for (size_t theAt; (theAt = theMessage.find("%P")) != std::string::npos;)
            theMessage.replace(theAt, 2, PrefsPath());
        for (size_t theAt; (theAt = theMessage.find("%F")) != std::string::npos;)
            theMessage.replace(theAt, 2, PrefsFolder());
        const TCommandResult theResult = Orvelle({"menus"});
        // Both sides are yes-or-no values: a case marked as failing needs a status other than 0,
        // and the note case needs 0.
        EXPECT_EQ(theResult.mExitCode == 0, !theCase.mFails) << Describe(theResult);
        EXPECT_NE(theResult.mStderr.find(theMessage), std::string::npos) << theMessage << "\n" << Describe(theResult);
        // Said once, however often the preferences are read.
        EXPECT_EQ(theResult.mStderr.find(theMessage, theResult.mStderr.find(theMessage) + 1), std::string::npos)
            << Describe(theResult);
    }
}

}  // namespace
