/*
 * Checks the rules a stamp item keeps about its own values: what it starts with, what the setters
 * store for values out of range, how font and color space names are mapped, and what CopyTo moves.
 * Cases sit in local tables that a loop runs through the setters and getters, with a trace naming
 * the case that failed. The CopyTo test fills two items with differing values and asks a pair of
 * predicates per field which side the result came from. The last tests follow the shared image
 * block through copies and resets with a deleter that counts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comonsrc/tdatablock.h"
#include "comonsrc/tstring.h"
#include "stamp/tstampitem.h"

namespace {

// Gives a std::string so that EXPECT_EQ compares the characters and prints them when they differ.
// The text pointer must not be null, since a std::string cannot be built from one.
std::string Str(const TString& inText)
{
    return inText.GetText();
}

// The settings that both construction and SetDefaults give.
void ExpectDefaultSettings(const TStampItem& inItem)
{
    EXPECT_EQ(inItem.GetType(), kStampTypeText);
    EXPECT_EQ(inItem.GetStartPage(), 0);
    // -1 is also the lowest end page the setter stores, so this default can be set again by hand;
    // see the EndPage cases in NumericSetterRules.
    EXPECT_EQ(inItem.GetEndPage(), -1);
    EXPECT_EQ(inItem.GetPageParity(), 0);
    EXPECT_EQ(inItem.GetPageIncrement(), 1);
    EXPECT_EQ(inItem.GetPosition(), 0);
    EXPECT_EQ(inItem.GetJustification(), 0);
    EXPECT_EQ(inItem.GetUnderlay(), 0);
    EXPECT_EQ(inItem.GetSize(), 12);
    EXPECT_EQ(inItem.GetGray(), 0);
    EXPECT_EQ(inItem.GetRed(), 0);
    EXPECT_EQ(inItem.GetGreen(), 0);
    EXPECT_EQ(inItem.GetBlue(), 0);
    EXPECT_EQ(Str(inItem.GetText()), "");
    EXPECT_EQ(Str(inItem.GetName()), "New Item");
    EXPECT_EQ(Str(inItem.GetFont()), "Helvetica Bold");
    // The base font is the PostScript form that goes with the display name on the line before. The
    // two defaults must change together, or a new item would differ from one on which SetFont was
    // called with the same name.
    EXPECT_EQ(Str(inItem.GetBaseFont()), "Helvetica-Bold");
    EXPECT_EQ(Str(inItem.GetFontFile()), "");
    EXPECT_EQ(inItem.GetTextMode(), 0);
    EXPECT_EQ(inItem.GetWrap(), 0);
    EXPECT_EQ(inItem.GetScale(), 1);
    EXPECT_EQ(Str(inItem.GetColorSpace()), "DeviceGray");
    // Follows from the color space name just checked: IsGrayColorSpace holds for exactly
    // "DeviceGray".
    EXPECT_TRUE(inItem.IsGrayColorSpace());
    EXPECT_EQ(inItem.GetImageData(), nullptr);
}

TEST(StampItem, NewItemDefaults)
{
    const TStampItem theItem;
    ExpectDefaultSettings(theItem);
    // These checks are kept out of the helper because it also runs after SetDefaults, which does
    // not reset the filter or the no-text flag.
    EXPECT_EQ(theItem.GetUndoLevel(), 1);
    EXPECT_EQ(theItem.HadNoText(), 0);
    EXPECT_EQ(Str(theItem.GetFilter()), "");
}

TEST(StampItem, SetDefaultsLeavesTheImageShapeFilterAndRunState)
{
    // Each field the helper looks at is first moved off its default, so one that SetDefaults
    // forgot would still show the value set here.
    TStampItem theItem;
    theItem.SetType(kStampTypeImage);
    theItem.SetStartPage(3);
    theItem.SetEndPage(9);
    theItem.SetPageParity(2);
    theItem.SetPageIncrement(4);
    // 3 and, on the next line, 2 are the highest values the setter cases show as kept. One higher
    // would be stored as 0, which is the default, and the check after SetDefaults would prove
    // nothing.
    theItem.SetPosition(3);
    theItem.SetJustification(2);
    theItem.SetUnderlay(1);
    theItem.SetSize(30);
    theItem.SetGray(70);
    theItem.SetRGB(1, 2, 3);
    theItem.SetText(TString("Page %p"));
    theItem.SetName(TString("Mine"));
    theItem.SetFont(TString("Courier"));
    theItem.SetFontFile(TString("f.pfb"));
    theItem.SetTextMode(3);
    theItem.SetWrap(1);
    theItem.SetWidth(40);
    theItem.SetHeight(30);
    theItem.SetBitsPerComponent(4);
    theItem.SetScale(5);
    theItem.SetGrayColorSpace(false);
    theItem.SetFilter(TString("ASCII85Decode"));
    theItem.SetNoText(1);
    // The test keeps a reference of its own, which makes the item's reference countable: with the
    // item holding the block too the count is 2, and it falls back to 1 once SetDefaults lets go.
    auto theData = std::make_shared<TDataBlock>(16);
    theItem.SetImageData(theData);

    theItem.SetDefaults();

    ExpectDefaultSettings(theItem);
    // The item's reference to the block is dropped; the block itself lives on here.
    EXPECT_EQ(theData.use_count(), 1);
    // Left alone:
    EXPECT_EQ(theItem.GetWidth(), 40);
    EXPECT_EQ(theItem.GetHeight(), 30);
    EXPECT_EQ(theItem.GetBitsPerComponent(), 4);
    EXPECT_EQ(Str(theItem.GetFilter()), "ASCII85Decode");
    EXPECT_EQ(theItem.GetUndoLevel(), 1);
    EXPECT_EQ(theItem.HadNoText(), 1);
}

TEST(StampItem, NumericSetterRules)
{
    using Setter = void (*)(TStampItem&, int32_t);
    using Getter = int32_t (*)(const TStampItem&);
    // One setter and its getter as plain function pointers. The lambdas below capture nothing, so
    // they convert to these types, and the casts inside them bridge the accessors that work with
    // int16_t.
    struct Field {
        const char* mName;
        Setter mSet;
        Getter mGet;
    };
    const Field kSize{"Size", [](TStampItem& i, int32_t v) { i.SetSize(v); }, [](const TStampItem& i) { return i.GetSize(); }};
    const Field kGray{"Gray", [](TStampItem& i, int32_t v) { i.SetGray(v); }, [](const TStampItem& i) { return i.GetGray(); }};
    const Field kPosition{"Position", [](TStampItem& i, int32_t v) { i.SetPosition(v); },
                          [](const TStampItem& i) { return i.GetPosition(); }};
    const Field kJustification{"Justification", [](TStampItem& i, int32_t v) { i.SetJustification(v); },
                               [](const TStampItem& i) { return i.GetJustification(); }};
    const Field kStartPage{"StartPage", [](TStampItem& i, int32_t v) { i.SetStartPage(v); },
                           [](const TStampItem& i) { return i.GetStartPage(); }};
    const Field kEndPage{"EndPage", [](TStampItem& i, int32_t v) { i.SetEndPage(v); },
                         [](const TStampItem& i) { return i.GetEndPage(); }};
    // SetRGB takes the three channels at once. Passing 0 for the other two means a channel stored
    // in the wrong place reads back as 0 and not as the value given, for example 300 for red.
    const Field kRed{"Red", [](TStampItem& i, int32_t v) { i.SetRGB(static_cast<int16_t>(v), 0, 0); },
                     [](const TStampItem& i) { return static_cast<int32_t>(i.GetRed()); }};
    const Field kGreen{"Green", [](TStampItem& i, int32_t v) { i.SetRGB(0, static_cast<int16_t>(v), 0); },
                       [](const TStampItem& i) { return static_cast<int32_t>(i.GetGreen()); }};
    const Field kBlue{"Blue", [](TStampItem& i, int32_t v) { i.SetRGB(0, 0, static_cast<int16_t>(v)); },
                      [](const TStampItem& i) { return static_cast<int32_t>(i.GetBlue()); }};
    const Field kType{"Type", [](TStampItem& i, int32_t v) { i.SetType(v); }, [](const TStampItem& i) { return i.GetType(); }};
    const Field kTextMode{"TextMode", [](TStampItem& i, int32_t v) { i.SetTextMode(v); },
                          [](const TStampItem& i) { return i.GetTextMode(); }};
    const Field kScale{"Scale", [](TStampItem& i, int32_t v) { i.SetScale(v); }, [](const TStampItem& i) { return i.GetScale(); }};
    // The casts to int16_t lose nothing for the values used below; a new case has to stay within
    // that range to test what it says.
    const Field kParity{"PageParity", [](TStampItem& i, int32_t v) { i.SetPageParity(static_cast<int16_t>(v)); },
                        [](const TStampItem& i) { return static_cast<int32_t>(i.GetPageParity()); }};
    const Field kIncrement{"PageIncrement", [](TStampItem& i, int32_t v) { i.SetPageIncrement(static_cast<int16_t>(v)); },
                           [](const TStampItem& i) { return static_cast<int32_t>(i.GetPageIncrement()); }};

    // The rows show four kinds of rule. A size below 1 becomes the default 12. Gray is clamped to
    // 0..100, so 101 gives 100 and -1 gives 0. A position outside 0..3 or a justification outside
    // 0..2 falls back to 0, not to the nearest limit. Start and end pages are raised to at least
    // -1, so -7 gives -1. The remaining fields store what they are given, negative values
    // included.
    const struct {
        // Refers to one of the constants above, so these must be declared before the table and
        // live as long as it does.
        const Field& mField;
        int32_t mValue;
        int32_t mStored;
    } theCases[] = {
        {kSize, 0, 12}, {kSize, -5, 12}, {kSize, 1, 1}, {kSize, 300, 300},
        {kGray, 101, 100}, {kGray, -1, 0}, {kGray, 0, 0}, {kGray, 100, 100}, {kGray, 55, 55},
        {kPosition, 4, 0}, {kPosition, -1, 0}, {kPosition, 3, 3}, {kPosition, 1, 1},
        {kJustification, 3, 0}, {kJustification, -1, 0}, {kJustification, 2, 2},
        {kStartPage, -7, -1}, {kStartPage, 0, 0}, {kStartPage, 5, 5},
        {kEndPage, 0, 0}, {kEndPage, -2, -1}, {kEndPage, 41, 41},
        {kRed, 300, 300}, {kGreen, -4, -4}, {kBlue, 999, 999},
        {kType, 2, 2}, {kTextMode, 7, 7}, {kScale, 0, 0}, {kScale, -3, -3},
        {kParity, 5, 5}, {kIncrement, 0, 0}, {kIncrement, -2, -2},
    };
    for (const auto& theCase : theCases) {
        // All cases share one assertion, so a failure would not tell them apart by its line; the
        // trace adds the field and the input, such as "Size -5".
        SCOPED_TRACE(std::string(theCase.mField.mName) + " " + std::to_string(theCase.mValue));
        TStampItem theItem;
        theCase.mField.mSet(theItem, 9);  // a value every rule keeps, so that a no-op setter shows
        theCase.mField.mSet(theItem, theCase.mValue);
        EXPECT_EQ(theCase.mField.mGet(theItem), theCase.mStored);
    }
}

TEST(StampItem, SetFontMapsDisplayNamesExactly)
{
    // Every display name of the table gives its PostScript name.
    for (const TFontNameEntry& theEntry : FontNameTable) {
        TStampItem theItem;
        // Starts from another font so that a stale base font shows. A new item already has
        // Helvetica-Bold, and an entry giving that name would otherwise pass even if SetFont did
        // nothing.
        theItem.SetFont(TString("Zapf Dingbats"));
        theItem.SetFont(TString(theEntry.mDisplayName));
        EXPECT_EQ(Str(theItem.GetBaseFont()), theEntry.mPostScriptName) << theEntry.mDisplayName;
    }
    // A name that is not the table's, however near, is used as it is.
    for (const char* theName : {"times roman", "Times Roman ", "Times-Roman", "Garamond", ""}) {
        SCOPED_TRACE(theName);
        TStampItem theItem;
        theItem.SetFont(TString("Zapf Dingbats"));
        theItem.SetFont(TString(theName));
        // The near misses are a different case, a trailing space and the PostScript spelling
        // itself. Lookup must be exact and by display name, and a name it does not find goes into
        // both fields, replacing the Zapf Dingbats pair.
        EXPECT_EQ(Str(theItem.GetFont()), theName);
        EXPECT_EQ(Str(theItem.GetBaseFont()), theName);
    }
}

TEST(StampItem, SetTextModeByName)
{
    // The mode expected after the call. 7 is none of the modes the three known names give, so an
    // untouched mode cannot be mistaken for a mapped one.
    const struct {
        const char* mName;
        int32_t mMode;
    } theCases[] = {
        {"Solid", 0}, {"Outline", 1}, {"Invisible", 3},
        // Anything else leaves the mode as it was (7 here).
        {"outline", 7}, {"OUTLINE", 7}, {"Outline ", 7}, {"Fill", 7}, {"", 7}, {nullptr, 7},
    };
    for (const auto& theCase : theCases) {
        // One of the names is a null pointer, which SetTextModeByName has to accept and ignore;
        // the trace gets a readable word in its place.
        SCOPED_TRACE(theCase.mName == nullptr ? "null" : theCase.mName);
        TStampItem theItem;
        theItem.SetTextMode(7);
        theItem.SetTextModeByName(theCase.mName);
        EXPECT_EQ(theItem.GetTextMode(), theCase.mMode);
    }
}

TEST(StampItem, GrayColorSpace)
{
    TStampItem theItem;
    // A new item is already gray, so false goes first; only then does the later call with true
    // have something to change.
    theItem.SetGrayColorSpace(false);
    EXPECT_EQ(Str(theItem.GetColorSpace()), "DeviceRGB");
    EXPECT_FALSE(theItem.IsGrayColorSpace());
    theItem.SetGrayColorSpace(true);
    EXPECT_EQ(Str(theItem.GetColorSpace()), "DeviceGray");
    EXPECT_TRUE(theItem.IsGrayColorSpace());
    const struct {
        const char* mName;
        bool mGray;
    } theCases[] = {{"DeviceGray", true}, {"devicegray", false}, {"DeviceGray ", false}, {"DeviceCMYK", false}};
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.mName);
        // The gray state comes from the name alone, compared exactly. DeviceCMYK shows that not
        // being gray does not imply DeviceRGB. The item is reused because each case replaces the
        // name completely.
        theItem.SetColorSpace(TString(theCase.mName));
        EXPECT_EQ(theItem.IsGrayColorSpace(), theCase.mGray);
    }
}

// CopyTo: a source with one set of values and a destination with another; each
// field must end up with the source's value when its group is copied, and keep the
// destination's otherwise.
void FillSource(TStampItem& ioItem, int32_t inType, const std::shared_ptr<TDataBlock>& inData)
{
    // Apart from the type, each value here differs from the one in FillDestination and lies within
    // what its setter stores unchanged. When a field is added, keep both true, or the predicates
    // can no longer tell which side a value came from.
    ioItem.SetType(inType);
    ioItem.SetStartPage(2);
    ioItem.SetEndPage(7);
    ioItem.SetUnderlay(1);
    ioItem.SetName(TString("Source"));
    ioItem.SetPageParity(1);
    ioItem.SetPageIncrement(3);
    ioItem.SetPosition(2);
    ioItem.SetJustification(1);
    ioItem.SetSize(40);
    // Neither of the two names SetGrayColorSpace can write. A CopyTo that passed on only the gray
    // state would leave DeviceRGB in the destination, and the ColorSpace check would catch it.
    ioItem.SetColorSpace(TString("DeviceCMYK"));
    ioItem.SetTextMode(1);
    ioItem.SetGray(30);
    ioItem.SetRGB(10, 20, 30);
    // A font whose display name and PostScript name differ, so the check sees whether the base
    // font was carried along with the font.
    ioItem.SetFont(TString("Times Roman"));
    ioItem.SetFontFile(TString("source.pfb"));
    ioItem.SetText(TString("Source %p"));
    ioItem.SetWidth(64);
    ioItem.SetHeight(32);
    ioItem.SetBitsPerComponent(1);
    ioItem.SetScale(3);
    ioItem.SetFilter(TString("ASCII85Decode"));
    ioItem.SetImageData(inData);
    ioItem.SetWrap(1);
    ioItem.SetNoText(1);
}

void FillDestination(TStampItem& ioItem, const std::shared_ptr<TDataBlock>& inData)
{
    // The destination begins as a Text item whatever the source is, so the type check after
    // copying has a change to find for the other types.
    ioItem.SetType(kStampTypeText);
    ioItem.SetStartPage(0);
    ioItem.SetEndPage(-1);
    ioItem.SetUnderlay(0);
    ioItem.SetName(TString("Destination"));
    ioItem.SetPageParity(2);
    ioItem.SetPageIncrement(1);
    ioItem.SetPosition(1);
    ioItem.SetJustification(2);
    ioItem.SetSize(9);
    ioItem.SetColorSpace(TString("DeviceRGB"));
    ioItem.SetTextMode(3);
    ioItem.SetGray(80);
    ioItem.SetRGB(200, 100, 50);
    ioItem.SetFont(TString("Courier"));
    ioItem.SetFontFile(TString(""));
    ioItem.SetText(TString("Destination"));
    ioItem.SetWidth(8);
    ioItem.SetHeight(4);
    ioItem.SetBitsPerComponent(8);
    ioItem.SetScale(2);
    ioItem.SetFilter(TString("ASCIIHexDecode"));
    ioItem.SetImageData(inData);
    ioItem.SetWrap(0);
    ioItem.SetNoText(0);
}

// The blocks of the current case, for the checks below (plain functions, no captures).
const TDataBlock* gSourceBlock = nullptr;
// Both pointers own nothing and are only compared, not followed. They are set again for each item
// type, while shared pointers local to that round keep the blocks alive.
const TDataBlock* gDestinationBlock = nullptr;

TEST(StampItem, CopyToCopiesTheGroupsOfTheSourceType)
{
    // Says for which source types a field is expected to be copied: kCommon for any type, kText
    // and kImage for that type alone, kTextAndImage for either of the two, kNever for none.
    enum Group { kCommon, kText, kImage, kTextAndImage, kNever };
    struct FieldCheck {
        const char* mName;
        Group mGroup;
        // Two separate predicates instead of one and its negation: a field that ends up with a
        // third value satisfies neither. A gray of 0, for instance, is neither the source's 30 nor
        // the destination's 80.
        bool (*mIsSource)(const TStampItem&);
        bool (*mIsDestination)(const TStampItem&);
    };
    const FieldCheck theFields[] = {
        {"StartPage", kCommon, [](const TStampItem& i) { return i.GetStartPage() == 2; },
         [](const TStampItem& i) { return i.GetStartPage() == 0; }},
        {"EndPage", kCommon, [](const TStampItem& i) { return i.GetEndPage() == 7; },
         [](const TStampItem& i) { return i.GetEndPage() == -1; }},
        {"Underlay", kCommon, [](const TStampItem& i) { return i.GetUnderlay() == 1; },
         [](const TStampItem& i) { return i.GetUnderlay() == 0; }},
        {"Name", kCommon, [](const TStampItem& i) { return i.GetName().IsEqual("Source"); },
         [](const TStampItem& i) { return i.GetName().IsEqual("Destination"); }},
        {"PageParity", kCommon, [](const TStampItem& i) { return i.GetPageParity() == 1; },
         [](const TStampItem& i) { return i.GetPageParity() == 2; }},
        {"PageIncrement", kCommon, [](const TStampItem& i) { return i.GetPageIncrement() == 3; },
         [](const TStampItem& i) { return i.GetPageIncrement() == 1; }},
        {"Position", kText, [](const TStampItem& i) { return i.GetPosition() == 2; },
         [](const TStampItem& i) { return i.GetPosition() == 1; }},
        {"Justification", kText, [](const TStampItem& i) { return i.GetJustification() == 1; },
         [](const TStampItem& i) { return i.GetJustification() == 2; }},
        {"Size", kText, [](const TStampItem& i) { return i.GetSize() == 40; },
         [](const TStampItem& i) { return i.GetSize() == 9; }},
        {"Gray", kText, [](const TStampItem& i) { return i.GetGray() == 30; },
         [](const TStampItem& i) { return i.GetGray() == 80; }},
        {"RGB", kText,
         [](const TStampItem& i) { return i.GetRed() == 10 && i.GetGreen() == 20 && i.GetBlue() == 30; },
         [](const TStampItem& i) { return i.GetRed() == 200 && i.GetGreen() == 100 && i.GetBlue() == 50; }},
        {"Font and base font", kText,
         [](const TStampItem& i) { return i.GetFont().IsEqual("Times Roman") && i.GetBaseFont().IsEqual("Times-Roman"); },
         [](const TStampItem& i) { return i.GetFont().IsEqual("Courier") && i.GetBaseFont().IsEqual("Courier"); }},
        {"FontFile", kText, [](const TStampItem& i) { return i.GetFontFile().IsEqual("source.pfb"); },
         [](const TStampItem& i) { return i.GetFontFile().IsEqual(""); }},
        {"Text", kText, [](const TStampItem& i) { return i.GetText().IsEqual("Source %p"); },
         [](const TStampItem& i) { return i.GetText().IsEqual("Destination"); }},
        {"ColorSpace", kTextAndImage, [](const TStampItem& i) { return i.GetColorSpace().IsEqual("DeviceCMYK"); },
         [](const TStampItem& i) { return i.GetColorSpace().IsEqual("DeviceRGB"); }},
        {"TextMode", kTextAndImage, [](const TStampItem& i) { return i.GetTextMode() == 1; },
         [](const TStampItem& i) { return i.GetTextMode() == 3; }},
        {"Width", kImage, [](const TStampItem& i) { return i.GetWidth() == 64; },
         [](const TStampItem& i) { return i.GetWidth() == 8; }},
        {"Height", kImage, [](const TStampItem& i) { return i.GetHeight() == 32; },
         [](const TStampItem& i) { return i.GetHeight() == 4; }},
        {"BitsPerComponent", kImage, [](const TStampItem& i) { return i.GetBitsPerComponent() == 1; },
         [](const TStampItem& i) { return i.GetBitsPerComponent() == 8; }},
        {"Scale", kImage, [](const TStampItem& i) { return i.GetScale() == 3; },
         [](const TStampItem& i) { return i.GetScale() == 2; }},
        {"Filter", kImage, [](const TStampItem& i) { return i.GetFilter().IsEqual("ASCII85Decode"); },
         [](const TStampItem& i) { return i.GetFilter().IsEqual("ASCIIHexDecode"); }},
        {"ImageData", kImage, [](const TStampItem& i) { return i.GetImageData().get() == gSourceBlock; },
         [](const TStampItem& i) { return i.GetImageData().get() == gDestinationBlock; }},
        {"Wrap", kNever, [](const TStampItem& i) { return i.GetWrap() == 1; },
         [](const TStampItem& i) { return i.GetWrap() == 0; }},
        {"NoText", kNever, [](const TStampItem& i) { return i.HadNoText() == 1; },
         [](const TStampItem& i) { return i.HadNoText() == 0; }},
    };
    // For Postscript and for type 2 only the common group is expected to be copied; the text and
    // image fields keep the destination's values.
    const int32_t theTypes[] = {kStampTypeText, kStampTypeImage, kStampTypePostscript, 2};
    for (const int32_t theType : theTypes) {
        // New blocks for each type, held here for the whole round so that the two addresses stay
        // valid and distinct while the predicates compare them.
        auto theSourceData = std::make_shared<TDataBlock>(8);
        auto theDestinationData = std::make_shared<TDataBlock>(8);
        gSourceBlock = theSourceData.get();
        gDestinationBlock = theDestinationData.get();
        TStampItem theSource;
        TStampItem theDestination;
        FillSource(theSource, theType, theSourceData);
        FillDestination(theDestination, theDestinationData);
        theSource.CopyTo(theDestination);
        // The type is copied whatever it is, so it is checked directly and has no row in the
        // table.
        EXPECT_EQ(theDestination.GetType(), theType);
        EXPECT_EQ(theDestination.GetUndoLevel(), 1);
        for (const FieldCheck& theField : theFields) {
            SCOPED_TRACE("type " + std::to_string(theType) + ", " + theField.mName);
            // With an Image source, Scale (kImage) is expected to become 3 and TextMode
            // (kTextAndImage) 1, while Size (kText) stays at the destination's 9.
            const bool theCopied = theField.mGroup == kCommon ||
                                   (theType == kStampTypeText && (theField.mGroup == kText || theField.mGroup == kTextAndImage)) ||
                                   (theType == kStampTypeImage && (theField.mGroup == kImage || theField.mGroup == kTextAndImage));
            if (theCopied)
                EXPECT_TRUE(theField.mIsSource(theDestination));
            else
                EXPECT_TRUE(theField.mIsDestination(theDestination));
            // Checked for each field, copied or not: this catches a CopyTo that moves strings or
            // the block out of the source.
            EXPECT_TRUE(theField.mIsSource(theSource)) << "the source changed";
        }
    }
}

// A block whose deletions are counted.
std::shared_ptr<TDataBlock> CountedBlock(int& ioDeletions)
{
    // The deleter takes the place of the default one, so it has to delete the block itself. It
    // holds a reference to the caller's counter, which must therefore outlive the last item
    // holding the block; the tests declare their counters before the items.
    auto theBlock = std::shared_ptr<TDataBlock>(new TDataBlock(16), [&ioDeletions](TDataBlock* inBlock) {
        ++ioDeletions;
        delete inBlock;
    });
    // Seven characters, without the terminating zero; a reader has to pass the length, as the next
    // test does.
    theBlock->Append("0A1B2C>", 7);
    return theBlock;
}

TEST(StampItem, SharedImageDataIsReleasedOnceByTheLastItem)
{
    int theDeletions = 0;
    // Held by pointer so that the test decides when each item is destroyed, and in which order.
    auto theSource = std::make_unique<TStampItem>();
    theSource->SetType(kStampTypeImage);
    theSource->SetScale(3);
    theSource->SetImageData(CountedBlock(theDeletions));
    auto theCopy = std::make_unique<TStampItem>();
    theSource->CopyTo(*theCopy);
    EXPECT_EQ(theCopy->GetScale(), 3);
    // Stops the test here when there is no block, because the pointer is followed further down.
    ASSERT_NE(theCopy->GetImageData(), nullptr);
    // The same address, not just equal bytes: copying an Image item shares the block and does not
    // duplicate it.
    EXPECT_EQ(theCopy->GetImageData(), theSource->GetImageData());

    // Destroys the item that was given the block first. The copy's reference must keep the bytes
    // readable, so the count stays 0 until the copy goes as well.
    theSource.reset();
    EXPECT_EQ(theDeletions, 0);
    EXPECT_EQ(std::string(theCopy->GetImageData()->GetData(), 7), "0A1B2C>");
    theCopy.reset();
    EXPECT_EQ(theDeletions, 1);
}

TEST(StampItem, AWorkingItemDropsTheBlockItReferredTo)
{
    int theFirstDeletions = 0;
    int theSecondDeletions = 0;
    // Declared after the counters and outside the inner scope, so it outlives both source items
    // and still finds the counters when it is destroyed.
    TStampItem theWorking;
    {
        TStampItem theFirst;
        theFirst.SetType(kStampTypeImage);
        theFirst.SetImageData(CountedBlock(theFirstDeletions));
        TStampItem theSecond;
        theSecond.SetType(kStampTypeImage);
        theSecond.SetImageData(CountedBlock(theSecondDeletions));

        theFirst.CopyTo(theWorking);
        theSecond.CopyTo(theWorking);  // reused for the next item
        EXPECT_EQ(theWorking.GetImageData(), theSecond.GetImageData());

        TStampItem theText;  // a Text item leaves the working item's image data alone
        // The working item takes over the type Text but keeps the second block, so a Text type
        // does not mean that the image data is null.
        theText.CopyTo(theWorking);
        EXPECT_EQ(theWorking.GetImageData(), theSecond.GetImageData());
    }
    // The first block lost the working item's reference at the second copy and its last one when
    // theFirst was destroyed. The second block is still held by the working item, so its count is
    // 0.
    EXPECT_EQ(theFirstDeletions, 1);
    EXPECT_EQ(theSecondDeletions, 0);
    theWorking.SetDefaults();
    EXPECT_EQ(theSecondDeletions, 1);
    // There is no block left to drop; a repeated reset must not release anything twice.
    theWorking.SetDefaults();
    EXPECT_EQ(theSecondDeletions, 1);
}

TEST(StampItem, CopyToItselfChangesNothing)
{
    int theDeletions = 0;
    TStampItem theItem;
    theItem.SetType(kStampTypeImage);
    theItem.SetName(TString("Self"));
    theItem.SetImageData(CountedBlock(theDeletions));
    // The item holds the only reference to its block. A CopyTo that let go of the destination's
    // block before taking the source's would delete it here, and the count would be 1.
    theItem.CopyTo(theItem);
    EXPECT_EQ(Str(theItem.GetName()), "Self");
    ASSERT_NE(theItem.GetImageData(), nullptr);
    EXPECT_EQ(theDeletions, 0);
}

}  // namespace
