// Font resources: reuse on the page, reuse from another page, new standard fonts and
// their names, the Text procedure set, inherited resources, and the font measures.
#include <gtest/gtest.h>

#include <string>

#include "stamp/tstampfont.h"
#include "stamp/tstampitem.h"
#include "stamp/tstamprender.h"
#include "stamp/ttextcontent.h"
#include "stamp/ttextfontrun.h"
#include "tests/render/rendertesthelp.h"
#include "tests/support/testsupport.h"

namespace {

using namespace orvtest;
using namespace rendertest;

ASAtom Atom(const char* inName)
{
    return ASAtomFromString(inName);
}

std::string NameOf(CosObj inObj)
{
    return CosObjGetType(inObj) == CosName ? ASAtomGetString(CosNameValue(inObj)) : std::string("(not a name)");
}

// A font dictionary as documents carry them: no widths, a standard font by name.
CosObj MakeNamedFont(PDDoc inDoc, const char* inBaseFont, const char* inName)
{
    CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
    CosObj theFont = CosNewDict(theCosDoc, true, 4);
    CosDictPut(theFont, Atom("Type"), CosNewName(theCosDoc, false, Atom("Font")));
    CosDictPut(theFont, Atom("Subtype"), CosNewName(theCosDoc, false, Atom("Type1")));
    CosDictPut(theFont, Atom("BaseFont"), CosNewName(theCosDoc, false, Atom(inBaseFont)));
    if (inName != nullptr)
        CosDictPut(theFont, Atom("Name"), CosNewName(theCosDoc, false, Atom(inName)));
    return theFont;
}

std::vector<std::string> ProcSetOf(PDPage inPage)
{
    CosObj theResources = CosDictGet(PDPageGetCosObj(inPage), Atom("Resources"));
    CosObj theProcSet = CosDictGet(theResources, Atom("ProcSet"));
    std::vector<std::string> theNames;
    if (CosObjGetType(theProcSet) != CosArray)
        return theNames;
    for (ASTCount i = 0; i < CosArrayLength(theProcSet); ++i)
        theNames.push_back(NameOf(CosArrayGet(theProcSet, i)));
    return theNames;
}

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mView = NewTestDocument(3);
        mDoc = AVDocGetPDDoc(mView);
        for (int i = 0; i < 3; ++i)
            mPages[i] = PDDocAcquirePage(mDoc, i);
    }
    void TearDown() override
    {
        for (PDPage thePage : mPages)
            PDPageRelease(thePage);
        CloseTestDocument(mView);
    }
    void RemoveResources(PDPage inPage) { CosDictPut(PDPageGetCosObj(inPage), Atom("Resources"), CosNewNull()); }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
    PDPage mPages[3] = {};
};

TEST_F(FontsTest, ExistingResourceOfTheFontIsReused)
{
    CosObj theF1 = MakeNamedFont(mDoc, "Helvetica-Bold", nullptr);
    PDPageAddCosResource(mPages[0], "Font", "F1", theF1);
    const int32_t theNext = PeekNewFontNumber();

    TStampItem theItem;
    theItem.SetText(TString("Reused"));
    CosObj theStream = BuildTextContent(theItem, mDoc, mPages[0], 12, 12, 8, 8);
    ASSERT_EQ(CosObjGetType(theStream), CosStream);
    EXPECT_TRUE(CosObjEqual(GetPageFont(mPages[0], "Helvetica-Bold"), theF1));
    EXPECT_EQ(PeekNewFontNumber(), theNext);

    TTextContent theContent(mDoc, mPages[0]);
    theContent.SetFontSize(12);
    TString theOut;
    theContent.Build(theOut, "x", 1);
    EXPECT_NE(std::string(theOut.GetText()).find(" BT /F1 12 Tf 0 Tr"), std::string::npos) << theOut.GetText();
}

TEST_F(FontsTest, FontOfAnotherPageIsAddedUnderItsOwnNameOrANewOne)
{
    CosObj theTimes = MakeNamedFont(mDoc, "Times-Roman", "F9");
    CosObj theCourier = MakeNamedFont(mDoc, "Courier", "F9");
    PDPageAddCosResource(mPages[0], "Font", "F9", theTimes);
    PDPageAddCosResource(mPages[2], "Font", "F9", theCourier);

    // Page 2 has no font: it shares page 1's dictionary under the name the font gives.
    EXPECT_TRUE(CosObjEqual(GetPageFont(mPages[1], "Times-Roman"), theTimes));
    EXPECT_TRUE(CosObjEqual(FindPageFontByResource(mPages[1], "F9"), theTimes));

    // Page 3 uses that name for another font: a new name is made.
    const int32_t theNumber = PeekNewFontNumber();
    EXPECT_TRUE(CosObjEqual(GetPageFont(mPages[2], "Times-Roman"), theTimes));
    const std::string theNewName = "NewFont:" + std::to_string(theNumber);
    EXPECT_TRUE(CosObjEqual(FindPageFontByResource(mPages[2], theNewName.c_str()), theTimes));
    EXPECT_TRUE(CosObjEqual(FindPageFontByResource(mPages[2], "F9"), theCourier));
    EXPECT_EQ(PeekNewFontNumber(), theNumber + 1);

    TStampFont theFont(theTimes, mDoc);
    TString theResourceName;
    theFont.GetResourceName(mPages[2], theResourceName);
    EXPECT_EQ(std::string(theResourceName.GetText()), theNewName);
}

TEST_F(FontsTest, NewStandardFontOnAPageWithoutResources)
{
    RemoveResources(mPages[0]);
    const int32_t theNumber = PeekNewFontNumber();
    CosObj theFont = GetPageFont(mPages[0], "Courier-Oblique");
    ASSERT_EQ(CosObjGetType(theFont), CosDict);
    EXPECT_TRUE(CosObjIsIndirect(theFont));
    const std::string theName = "NewFont:" + std::to_string(theNumber);
    EXPECT_EQ(NameOf(CosDictGet(theFont, Atom("Type"))), "Font");
    EXPECT_EQ(NameOf(CosDictGet(theFont, Atom("Subtype"))), "Type1");
    EXPECT_EQ(NameOf(CosDictGet(theFont, Atom("Name"))), theName);
    EXPECT_EQ(NameOf(CosDictGet(theFont, Atom("BaseFont"))), "Courier-Oblique");
    EXPECT_EQ(NameOf(CosDictGet(theFont, Atom("Encoding"))), "WinAnsiEncoding");
    EXPECT_FALSE(CosDictKnown(theFont, Atom("Widths")));
    EXPECT_FALSE(CosDictKnown(theFont, Atom("FontDescriptor")));
    EXPECT_TRUE(CosObjEqual(FindPageFontByResource(mPages[0], theName.c_str()), theFont));
    EXPECT_EQ(ProcSetOf(mPages[0]), std::vector<std::string>{"Text"});

    // A name that is none of the 14 is made the same way; numbering goes on across documents.
    AVDoc theOther = NewTestDocument(1);
    PDPage theOtherPage = PDDocAcquirePage(AVDocGetPDDoc(theOther), 0);
    CosObj theUnknown = GetPageFont(theOtherPage, "NoSuchFont-Black");
    EXPECT_EQ(NameOf(CosDictGet(theUnknown, Atom("Name"))), "NewFont:" + std::to_string(theNumber + 1));
    PDPageRelease(theOtherPage);
    CloseTestDocument(theOther);
}

TEST_F(FontsTest, NewNamesPassOverNamesThePageAlreadyUses)
{
    // As a page stamped by an earlier process carries them.
    const int32_t theNumber = PeekNewFontNumber();
    const std::string theTaken = "NewFont:" + std::to_string(theNumber);
    CosObj theEarlier = MakeNamedFont(mDoc, "Courier", theTaken.c_str());
    PDPageAddCosResource(mPages[0], "Font", theTaken.c_str(), theEarlier);

    CosObj theFont = GetPageFont(mPages[0], "Times-Italic");
    const std::string theNext = "NewFont:" + std::to_string(theNumber + 1);
    EXPECT_EQ(NameOf(CosDictGet(theFont, Atom("Name"))), theNext);
    EXPECT_TRUE(CosObjEqual(FindPageFontByResource(mPages[0], theTaken.c_str()), theEarlier));
    EXPECT_TRUE(CosObjEqual(FindPageFontByResource(mPages[0], theNext.c_str()), theFont));
}

TEST_F(FontsTest, TextProcSetIsAddedOnlyWhenMissing)
{
    CosDoc theCosDoc = PDDocGetCosDoc(mDoc);
    auto theSetProcSet = [&](PDPage inPage, std::vector<const char*> inNames) {
        CosObj theResources = CosNewDict(theCosDoc, false, 2);
        CosObj theArray = CosNewArray(theCosDoc, false, 4);
        for (size_t i = 0; i < inNames.size(); ++i)
            CosArrayInsert(theArray, static_cast<ASTCount>(i), CosNewName(theCosDoc, false, Atom(inNames[i])));
        CosDictPut(theResources, Atom("ProcSet"), theArray);
        CosDictPut(PDPageGetCosObj(inPage), Atom("Resources"), theResources);
    };
    theSetProcSet(mPages[0], {"PDF", "Text"});
    theSetProcSet(mPages[1], {"PDF"});
    EnsureTextProcSet(mPages[0]);
    EnsureTextProcSet(mPages[1]);
    EXPECT_EQ(ProcSetOf(mPages[0]), (std::vector<std::string>{"PDF", "Text"}));
    EXPECT_EQ(ProcSetOf(mPages[1]), (std::vector<std::string>{"Text", "PDF"}));
}

TEST_F(FontsTest, InheritedResourcesAreKeptWhenAFontIsAdded)
{
    CosObj thePageDict = PDPageGetCosObj(mPages[0]);
    CosObj theParent = CosDictGet(thePageDict, Atom("Parent"));
    ASSERT_EQ(CosObjGetType(theParent), CosDict);
    RemoveResources(mPages[0]);
    CosDoc theCosDoc = PDDocGetCosDoc(mDoc);
    CosObj theInherited = CosNewDict(theCosDoc, false, 2);
    CosObj theFonts = CosNewDict(theCosDoc, false, 2);
    CosDictPut(theFonts, Atom("F1"), MakeNamedFont(mDoc, "Helvetica", nullptr));
    CosDictPut(theInherited, Atom("Font"), theFonts);
    CosDictPut(theParent, Atom("Resources"), theInherited);
    ASSERT_EQ(CosObjGetType(FindPageFontByResource(mPages[0], "F1")), CosDict);

    EXPECT_EQ(CosObjGetType(GetPageFont(mPages[0], "Times-Bold")), CosDict);
    // The page's content still finds the font it inherited.
    EXPECT_EQ(CosObjGetType(FindPageFontByResource(mPages[0], "F1")), CosDict);
    EXPECT_EQ(CosObjGetType(FindPageFontByName(mPages[0], "Times-Bold")), CosDict);
}

TEST_F(FontsTest, MeasuresComeFromTheHostsMetrics)
{
    // Helvetica-Bold by name only: the published metrics (H 722, e 556, l 278, o 611;
    // cap height 718, ascender 718, descender -207).
    CosObj theFont = GetPageFont(mPages[0], "Helvetica-Bold");
    TStampFont theStampFont(theFont, mDoc);
    EXPECT_NEAR(theStampFont.StringWidth("Hello", 5, 10), 24.45, 1e-9);
    EXPECT_NEAR(theStampFont.StringWidth("Hel\0lo", 6, 10), 15.56, 1e-9);
    EXPECT_NEAR(theStampFont.CapHeight(10), 7.18, 1e-9);
    EXPECT_NEAR(theStampFont.Ascent(10), 7.18, 1e-9);
    EXPECT_NEAR(theStampFont.Descent(10), -2.07, 1e-9);
    EXPECT_NEAR(theStampFont.Leading(10), 10.0 * (718 + 207) / 718, 1e-9);
    EXPECT_EQ(std::string(theStampFont.GetBaseFont().GetText()), "Helvetica-Bold");

    // A font the host has no metrics for measures 0 throughout.
    TStampFont theUnknown(GetPageFont(mPages[0], "NoMetricsFont"), mDoc);
    EXPECT_EQ(theUnknown.StringWidth("Hello", 5, 10), 0.0);
    EXPECT_EQ(theUnknown.CapHeight(10), 0.0);
    EXPECT_EQ(theUnknown.Leading(10), 0.0);
}

// A run over the late pages of a longer document: the font its first page makes or
// takes from an earlier page is the one every later page gets, under the same rules
// of names as a font found by walking the document.
class LateRunFontsTest : public ::testing::Test {
protected:
    static constexpr int kPages = 60;
    void SetUp() override
    {
        mView = NewTestDocument(kPages);
        mDoc = AVDocGetPDDoc(mView);
    }
    void TearDown() override
    {
        if (mView != nullptr)
            CloseTestDocument(mView);
    }
    // GetPageFont on the page of index inIndex; also answers the name the page lists it under.
    CosObj FontOnPage(int inIndex, const char* inPostScriptName, std::string* outResourceName = nullptr)
    {
        PDPage thePage = PDDocAcquirePage(mDoc, inIndex);
        CosObj theFont = GetPageFont(thePage, inPostScriptName);
        if (outResourceName != nullptr) {
            TStampFont theStampFont(theFont, mDoc);
            TString theName;
            theStampFont.GetResourceName(thePage, theName);
            *outResourceName = theName.GetText();
        }
        PDPageRelease(thePage);
        return theFont;
    }
    void AddFont(int inIndex, const char* inResourceName, CosObj inFont)
    {
        PDPage thePage = PDDocAcquirePage(mDoc, inIndex);
        PDPageAddCosResource(thePage, "Font", inResourceName, inFont);
        PDPageRelease(thePage);
    }

    AVDoc mView = nullptr;
    PDDoc mDoc = nullptr;
};

TEST_F(LateRunFontsTest, FontMadeOnTheFirstStampedPageIsSharedByEveryLaterPage)
{
    const int32_t theNumber = PeekNewFontNumber();
    const std::string theName = "NewFont:" + std::to_string(theNumber);
    // A page of the run already uses the name the new font will carry, for another font.
    CosObj theCourier = MakeNamedFont(mDoc, "Courier", theName.c_str());
    AddFont(45, theName.c_str(), theCourier);

    std::string theResourceName;
    CosObj theFirst = FontOnPage(40, "Times-Roman", &theResourceName);
    ASSERT_EQ(CosObjGetType(theFirst), CosDict);
    EXPECT_EQ(theResourceName, theName);
    EXPECT_EQ(NameOf(CosDictGet(theFirst, Atom("Name"))), theName);
    for (int i = 41; i < kPages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(CosObjEqual(FontOnPage(i, "Times-Roman", &theResourceName), theFirst));
        // Its own name, except where the page holds that name already.
        EXPECT_EQ(theResourceName, i == 45 ? "NewFont:" + std::to_string(theNumber + 1) : theName);
    }
    EXPECT_EQ(PeekNewFontNumber(), theNumber + 2);
    // A later item over earlier pages shares it too.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(CosObjEqual(FontOnPage(i, "Times-Roman"), theFirst));
    EXPECT_EQ(PeekNewFontNumber(), theNumber + 2);
    // Another font is its own.
    CosObj theOther = FontOnPage(50, "Courier-Bold");
    EXPECT_FALSE(CosObjEqual(theOther, theFirst));
    EXPECT_TRUE(CosObjEqual(FontOnPage(51, "Courier-Bold"), theOther));
    EXPECT_TRUE(CosObjEqual(FontOnPage(52, "Times-Roman"), theFirst));
}

// Inside a run the remembered font is checked once and each page's answer is kept:
// a second item over the same pages gets the same font under the same names, and
// the pages gain no second resource for it.
TEST_F(LateRunFontsTest, ASecondItemOfARunGetsTheFirstItemsAnswers)
{
    const int32_t theNumber = PeekNewFontNumber();
    const std::string theName = "NewFont:" + std::to_string(theNumber);
    AddFont(45, theName.c_str(), MakeNamedFont(mDoc, "Courier", theName.c_str()));
    TTextFontRun theRun(mDoc);
    std::vector<std::string> theFirstNames;
    CosObj theFont = FontOnPage(40, "Times-Roman");
    for (int theItem = 0; theItem < 2; ++theItem) {
        for (int i = 40; i < kPages; ++i) {
            SCOPED_TRACE(i);
            // As the text builder asks: the name comes with the font.
            PDPage thePage = PDDocAcquirePage(mDoc, i);
            TStampFont theStampFont(thePage, "Times-Roman");
            TString theResourceName;
            theStampFont.GetResourceName(thePage, theResourceName);
            EXPECT_TRUE(CosObjEqual(GetPageFont(thePage, "Times-Roman"), theFont));
            if (theItem == 0)
                theFirstNames.push_back(theResourceName.GetText());
            else
                EXPECT_EQ(theResourceName.GetText(), theFirstNames[static_cast<size_t>(i - 40)]);
            CosObj theFonts = CosDictGet(CosDictGet(PDPageGetCosObj(thePage), Atom("Resources")), Atom("Font"));
            int theTimes = 0;
            for (const std::string& theKey : {theName, "NewFont:" + std::to_string(theNumber + 1)})
                theTimes += CosObjEqual(CosDictGet(theFonts, Atom(theKey.c_str())), theFont) ? 1 : 0;
            EXPECT_EQ(theTimes, 1);
            PDPageRelease(thePage);
        }
    }
    EXPECT_EQ(theFirstNames[5], "NewFont:" + std::to_string(theNumber + 1));
    EXPECT_EQ(theFirstNames[6], theName);
    EXPECT_EQ(PeekNewFontNumber(), theNumber + 2);
    theRun.Finish();
}

TEST_F(LateRunFontsTest, FontOfAnEarlierPageIsSharedByEveryPageOfALateRun)
{
    CosObj theTimes = MakeNamedFont(mDoc, "Times-Roman", "F7");
    AddFont(5, "F7", theTimes);
    const int32_t theNumber = PeekNewFontNumber();
    std::string theResourceName;
    for (int i = 40; i < kPages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(CosObjEqual(FontOnPage(i, "Times-Roman", &theResourceName), theTimes));
        EXPECT_EQ(theResourceName, "F7");
    }
    EXPECT_EQ(PeekNewFontNumber(), theNumber);
}

TEST_F(LateRunFontsTest, FontThatIsNoLongerThatFontIsNotReused)
{
    CosObj theFirst = FontOnPage(40, "Times-Roman");
    ASSERT_EQ(CosObjGetType(theFirst), CosDict);
    // The dictionary now names another font: pages asking for the first get a new one.
    CosDictPut(theFirst, Atom("BaseFont"), CosNewName(PDDocGetCosDoc(mDoc), false, Atom("Courier")));
    CosObj theSecond = FontOnPage(41, "Times-Roman");
    ASSERT_EQ(CosObjGetType(theSecond), CosDict);
    EXPECT_FALSE(CosObjEqual(theSecond, theFirst));
    EXPECT_EQ(NameOf(CosDictGet(theSecond, Atom("BaseFont"))), "Times-Roman");
    EXPECT_TRUE(CosObjEqual(FontOnPage(42, "Times-Roman"), theSecond));
}

TEST_F(LateRunFontsTest, FontOfAClosedDocumentIsNotReusedInTheNext)
{
    CosObj theOld = FontOnPage(40, "Times-Roman");
    ASSERT_EQ(CosObjGetType(theOld), CosDict);
    CloseTestDocument(mView);
    // The next document may well get the same handles as the closed one.
    mView = NewTestDocument(kPages);
    mDoc = AVDocGetPDDoc(mView);
    const int32_t theNumber = PeekNewFontNumber();
    CosObj theNew = FontOnPage(40, "Times-Roman");
    ASSERT_EQ(CosObjGetType(theNew), CosDict);
    EXPECT_TRUE(CosObjGetDoc(theNew) == PDDocGetCosDoc(mDoc));
    EXPECT_EQ(PeekNewFontNumber(), theNumber + 1);
    EXPECT_TRUE(CosObjEqual(FontOnPage(41, "Times-Roman"), theNew));
}

}  // namespace
