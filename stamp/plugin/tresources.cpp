/*
 * Hands out dialog templates and the About picture by number. The dialogs are constant tables of
 * controls with their captions, places, sizes and styles; the picture is computed the first time
 * the About template or the bitmap is asked for. FindDialogTemplate and FindBitmap return pointers
 * to static data that lasts for the rest of the process, so callers must not free it, and an
 * unknown number gives null. A dialog's size and its controls' places are plain numbers that have
 * to be changed together.
 */
#include "stamp/plugin/tresources.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// Labels start a group, as static texts do in the resource compiler's defaults:
// that is what ends the group of the radio buttons before them.
constexpr uint32_t kLabel = kPStyleGroup;
// Without the group style a control stays in the group before it, which is why the later radio
// buttons of a group carry kTab alone.
constexpr uint32_t kTab = kPStyleTabStop;
// A combo box holds one of its entries: what is typed must name one.
constexpr uint32_t kCombo = kPStyleTabStop | kPStyleVScroll | kPStyleEntriesOnly;
constexpr uint32_t kSortedCombo = kCombo | kPStyleSorted;
constexpr uint32_t kTextEdit = kPStyleTabStop | kPStyleMultiLine | kPStyleVScroll | kPStyleAutoVScroll;

using K = PControlKind;

// ---------------------------------------------------------------------------
// Template 2000: Stamp Parameters

const PControlTemplate kStampParametersControls[] = {
    {1, K::kDefPushButton, "OK", 68, 240, 50, 14, kTab, nullptr},
    {2, K::kPushButton, "Cancel", 129, 240, 50, 14, kTab, nullptr},
    {1000, K::kLabel, "Te&xt:", 7, 7, 17, 8, kLabel, nullptr},
    {3, K::kEdit, "", 7, 20, 172, 45, kTextEdit, nullptr},
    {1084, K::kLabel, "Co&des :", 7, 70, 25, 8, kLabel, nullptr},
    {4, K::kComboBox, "", 49, 68, 85, 230, kCombo, nullptr},
    {5, K::kPushButton, "&Insert", 140, 68, 39, 14, kTab, nullptr},
    {8, K::kLabel, "&Font :", 7, 88, 19, 8, kLabel, nullptr},
    {9, K::kEdit, "", 49, 85, 22, 14, kTab | kPStyleDigitsOnly, nullptr},
    {21, K::kComboBox, "", 75, 86, 60, 138, kCombo, nullptr},
    {22, K::kComboBox, "", 140, 86, 39, 90, kSortedCombo, nullptr},
    {10, K::kAutoRadioButton, "&Grey :", 7, 105, 35, 10, kTab | kPStyleGroup, nullptr},
    {19, K::kAutoRadioButton, "&Color :", 7, 127, 36, 10, kTab, nullptr},
    {11, K::kEdit, "", 49, 103, 22, 14, kTab, nullptr},
    {12, K::kScrollBar, "", 75, 103, 104, 11, kTab | kPStyleHorizontal, nullptr},
    {13, K::kLabel, "Black", 75, 115, 19, 8, kLabel, nullptr},
    {14, K::kLabel, "White", 159, 115, 20, 8, kLabel, nullptr},
    {20, K::kStatic, "", 49, 125, 60, 14, 0, nullptr},
    {18, K::kPushButton, "Set C&olor", 119, 125, 60, 14, kTab, nullptr},
    {1090, K::kLabel, "&Position :", 7, 148, 30, 8, kLabel, nullptr},
    {15, K::kComboBox, "", 49, 145, 102, 50, kSortedCombo, nullptr},
    {1091, K::kLabel, "&Justification :", 7, 162, 42, 8, kLabel, nullptr},
    {16, K::kComboBox, "", 49, 160, 102, 50, kSortedCombo, nullptr},
    {1070, K::kLabel, "&Layer :", 7, 177, 22, 8, kLabel, nullptr},
    {17, K::kComboBox, "", 49, 175, 102, 50, kSortedCombo, nullptr},
    {1093, K::kLabel, "Pages :", 7, 193, 25, 8, kLabel, nullptr},
    {25, K::kAutoRadioButton, "&All", 49, 192, 23, 10, kTab, nullptr},
    {26, K::kAutoRadioButton, "&Range", 97, 192, 37, 10, kTab, nullptr},
    {1072, K::kLabel, "&Start Page :", 7, 208, 36, 8, kLabel, nullptr},
    {27, K::kEdit, "", 49, 205, 40, 14, kTab, nullptr},
    {28, K::kLabel, "&End Page :", 97, 208, 34, 8, kLabel, nullptr},
    {29, K::kEdit, "", 138, 205, 40, 14, kTab, nullptr},
    {30, K::kRadioButton, "Ever&y Page", 7, 226, 53, 10, kTab, nullptr},
    {31, K::kRadioButton, "E&ven Pages", 65, 226, 55, 10, kTab, nullptr},
    {32, K::kRadioButton, "&Odd Pages", 125, 226, 51, 10, kTab, nullptr},
    {35, K::kPushButton, "Clear", 7, 240, 50, 14, kTab, nullptr},
};

// The controls reach 179 across (7 + 172) and the bottom buttons end at 254 (240 + 14); 7 more on
// each gives 186 by 261. Array order counts as well: radio buttons 25 and 26 form a pair because
// labels 1093 and 1072 around them start new groups, and a label between them would split it.
const PDialogTemplate kStampParameters = {
    kStampParametersTemplate,
    "Stamp Parameters",
    186,
    261,
    "MS Sans Serif",
    8,
    kPDialogCaption | kPDialogModalFrame | kPDialogCentred,
    kStampParametersControls,
    static_cast<int>(std::size(kStampParametersControls)),
};

// ---------------------------------------------------------------------------
// Bitmap 3000: a rubber stamp over two sheets of paper, drawn once on first use.

struct TRgb {
    // Channels run from 0 to 255 as doubles, so that rounding happens just once, in AboutPixels.
    double r, g, b;
};

TRgb Mix(const TRgb& inA, const TRgb& inB, double inT)
{
    // inT 0 gives inA and 1 gives inB. Nothing is clamped, so inT must stay within 0 to 1. Red 252
    // mixed with 176 at 0.9 gives 252 - 76 * 0.9 = 183.6.
    return {inA.r + (inB.r - inA.r) * inT, inA.g + (inB.g - inA.g) * inT, inA.b + (inB.b - inA.b) * inT};
}

bool InRect(double inX, double inY, double inLeft, double inTop, double inRight, double inBottom)
{
    // The left and top edges belong to the rectangle, the right and bottom ones do not, so
    // rectangles that merely touch never claim the same point.
    return inX >= inLeft && inX < inRight && inY >= inTop && inY < inBottom;
}

// One sample of the picture at a point (pixel coordinates, y downwards).
TRgb SamplePicture(double inX, double inY)
{
    // Layers are painted from back to front, each over the colour reached so far, so the order of
    // the blocks below decides what covers what: background, sheets, text lines, rings, band,
    // stars.
    const TRgb theInk{176, 32, 40};
    const TRgb thePaper{252, 252, 248};
    const TRgb theEdge{150, 156, 168};
    TRgb theColor = Mix(TRgb{250, 245, 232}, TRgb{206, 218, 234}, inY / kAboutBitmapHeight);

    // Two sheets, the back one offset up and right.
    const double theSheets[2][4] = {{52, 138, 162, 212}, {34, 148, 144, 220}};
    for (const auto& theSheet : theSheets) {
        if (InRect(inX, inY, theSheet[0], theSheet[1], theSheet[2], theSheet[3])) {
            // The border is what lies outside a rectangle 1.5 pixels smaller on each side. Halfway
            // down the front sheet (left edge 34), the samples of pixel column 35 at 35.25 are
            // edge and those at 35.75 paper, so red averages (150 + 252) / 2 = 201.
            const bool theBorder = !InRect(inX, inY, theSheet[0] + 1.5, theSheet[1] + 1.5, theSheet[2] - 1.5,
                                           theSheet[3] - 1.5);
            theColor = theBorder ? theEdge : thePaper;
        }
    }
    // Lines of text on the front sheet.
    for (int i = 0; i < 4; ++i) {
        const double theTop = 160 + i * 13;
        if (InRect(inX, inY, 46, theTop, i == 3 ? 104 : 132, theTop + 3))
            theColor = TRgb{120, 128, 140};
    }

    // The stamp: two rings and a band across them.
    const double theDx = inX - 95.5;
    const double theDy = inY - 78;
    // The distance from the centre (95.5, 78) picks out the rings, 49 to 52 and 58 to 67. At 0.9 a
    // tenth of what lies beneath still shows through.
    const double theDistance = std::sqrt(theDx * theDx + theDy * theDy);
    if ((theDistance >= 58 && theDistance <= 67) || (theDistance >= 49 && theDistance <= 52))
        theColor = Mix(theColor, theInk, 0.9);
    if (std::fabs(theDy) <= 13 && std::fabs(theDx) <= 80) {
        // The strokes are light where |dx| + 3, taken modulo 14, is under 9: one from -6 to 6,
        // then on each side 11 to 20, 25 to 34, 39 to 48 and 53 to 62. The limit of 66 stops
        // before the next would begin at 67.
        theColor = Mix(theColor, theInk, 0.92);
        // Light strokes in the band, like lettering.
        if ((std::fabs(theDy) <= 2.5) && std::fmod(std::fabs(theDx) + 3, 14) < 9 && std::fabs(theDx) <= 66)
            theColor = thePaper;
    }
    // A small star above and below the band.
    for (const double theStarY : {44.0, 112.0}) {
        // Each test describes a flat diamond, reaching 7 one way and 7 / 2.2, about 3.2, the
        // other; the two crossed give a four-pointed star. The centres lie 34 from the middle of
        // the stamp, clear of the band (13) and the inner ring (49).
        const double theSx = std::fabs(inX - 95.5);
        const double theSy = std::fabs(inY - theStarY);
        if (theSx + theSy * 2.2 <= 7 || theSy + theSx * 2.2 <= 7)
            theColor = Mix(theColor, theInk, 0.9);
    }
    return theColor;
}

const std::vector<uint8_t>& AboutPixels()
{
    // The lambda runs once, on the first call. The vector is const afterwards, and AboutBitmap
    // depends on that: it keeps a bare pointer to the bytes.
    static const std::vector<uint8_t> thePixels = [] {
        // The first factor is widened to size_t before multiplying. Rows follow each other without
        // padding, top row first, with three bytes per pixel in the order red, green, blue.
        std::vector<uint8_t> theData(static_cast<size_t>(kAboutBitmapWidth) * kAboutBitmapHeight * 3);
        size_t theAt = 0;
        for (int y = 0; y < kAboutBitmapHeight; ++y) {
            for (int x = 0; x < kAboutBitmapWidth; ++x) {
                // Four samples per pixel smooth the edges of the rings.
                TRgb theSum{0, 0, 0};
                for (const double theOy : {0.25, 0.75}) {
                    for (const double theOx : {0.25, 0.75}) {
                        const TRgb theSample = SamplePicture(x + theOx, y + theOy);
                        theSum = {theSum.r + theSample.r, theSum.g + theSample.g, theSum.b + theSample.b};
                    }
                }
                // The mean of four samples stays within 0 to 255 because each sample does; lround
                // takes the nearest value where a plain cast would cut, so 201.75 becomes 202.
                theData[theAt++] = static_cast<uint8_t>(std::lround(theSum.r / 4));
                theData[theAt++] = static_cast<uint8_t>(std::lround(theSum.g / 4));
                theData[theAt++] = static_cast<uint8_t>(std::lround(theSum.b / 4));
            }
        }
        return theData;
    }();
    return thePixels;
}

const PBitmap& AboutBitmap()
{
    static const PBitmap theBitmap = {kAboutBitmap, kAboutBitmapWidth, kAboutBitmapHeight, 24,
                                      AboutPixels().data()};
    return theBitmap;
}

// ---------------------------------------------------------------------------
// Template 3000: About box

const PDialogTemplate& AboutTemplate()
{
    // The table is local to the function because the picture control needs the bitmap's address,
    // which is thus made first. At namespace scope it would draw the picture at program start.
    static const PControlTemplate theControls[] = {
        {1, K::kDefPushButton, "OK", 85, 148, 50, 14, kTab, nullptr},
        {3000, K::kPicture, "", 7, 7, 127, 137, 0, &AboutBitmap()},
        {kPNoId, K::kLabel, "Version ^0^2\n^1", 7, 144, 52, 18, kLabel, nullptr},
    };
    static const PDialogTemplate theTemplate = {
        kAboutTemplate, "", 142, 169, "MS Sans Serif", 8, kPDialogModalFrame | kPDialogCentred,
        theControls, static_cast<int>(std::size(theControls)),
    };
    return theTemplate;
}

// ---------------------------------------------------------------------------
// Template 4000: Parameter File

const PControlTemplate kParameterFileControls[] = {
    {36, K::kDefPushButton, "Sa&ve", 213, 239, 50, 14, kTab, nullptr},
    {2, K::kPushButton, "Cancel", 273, 239, 50, 14, kTab, nullptr},
    {1, K::kPushButton, "Stamp", 153, 239, 50, 14, kTab, nullptr},
    {23, K::kGroupBox, "Stamp Information :", 136, 7, 187, 224, 0, nullptr},
    {56, K::kLabel, "Na&me :", 143, 19, 24, 8, kLabel, nullptr},
    {57, K::kEdit, "", 187, 16, 126, 14, kTab, nullptr},
    {1000, K::kLabel, "Te&xt :", 143, 30, 19, 8, kLabel, nullptr},
    {3, K::kEdit, "", 143, 41, 172, 26, kTextEdit, nullptr},
    {1084, K::kLabel, "Codes :", 143, 72, 25, 8, kLabel, nullptr},
    {4, K::kComboBox, "", 185, 70, 85, 252, kCombo, nullptr},
    {5, K::kPushButton, "Insert", 276, 70, 39, 14, kTab, nullptr},
    {8, K::kLabel, "&Font :", 143, 88, 19, 8, kLabel, nullptr},
    {9, K::kEdit, "", 185, 85, 22, 14, kTab | kPStyleDigitsOnly, nullptr},
    {21, K::kComboBox, "", 211, 86, 60, 138, kCombo, nullptr},
    {22, K::kComboBox, "", 276, 86, 39, 90, kSortedCombo, nullptr},
    {10, K::kAutoRadioButton, "&Grey :", 143, 105, 35, 10, kTab | kPStyleGroup, nullptr},
    {19, K::kAutoRadioButton, "&Color :", 143, 127, 36, 10, kTab, nullptr},
    {11, K::kEdit, "", 185, 103, 22, 14, kTab, nullptr},
    {12, K::kScrollBar, "", 211, 103, 104, 11, kTab | kPStyleHorizontal, nullptr},
    {13, K::kLabel, "Black", 211, 115, 19, 8, kLabel, nullptr},
    {14, K::kLabel, "White", 295, 115, 20, 8, kLabel, nullptr},
    {20, K::kStatic, "", 185, 125, 60, 14, 0, nullptr},
    {18, K::kPushButton, "Set C&olor", 255, 125, 60, 14, kTab, nullptr},
    {1090, K::kLabel, "&Position :", 143, 148, 30, 8, kLabel, nullptr},
    {15, K::kComboBox, "", 187, 145, 102, 50, kSortedCombo, nullptr},
    {1091, K::kLabel, "Justification :", 143, 162, 42, 8, kLabel, nullptr},
    {16, K::kComboBox, "", 187, 160, 102, 50, kSortedCombo, nullptr},
    {1070, K::kLabel, "Layer :", 143, 177, 22, 8, kLabel, nullptr},
    {17, K::kComboBox, "", 187, 175, 102, 50, kSortedCombo, nullptr},
    {1093, K::kLabel, "Pages :", 143, 193, 25, 8, kLabel, nullptr},
    {25, K::kAutoRadioButton, "A&ll", 186, 192, 23, 10, kTab, nullptr},
    {26, K::kAutoRadioButton, "&Range", 233, 192, 37, 10, kTab, nullptr},
    {1072, K::kLabel, "Start :", 143, 209, 20, 8, kLabel, nullptr},
    {27, K::kEdit, "", 169, 208, 22, 14, kTab, nullptr},
    {28, K::kLabel, "&End :", 197, 209, 18, 8, kLabel, nullptr},
    {29, K::kEdit, "", 221, 208, 22, 14, kTab, nullptr},
    {30, K::kLabel, "&Increment :", 249, 209, 36, 8, kLabel, nullptr},
    {31, K::kEdit, "", 291, 208, 22, 14, kTab, nullptr},
    {54, K::kGroupBox, "Stamp File :", 7, 7, 124, 139, 0, nullptr},
    {37, K::kLabel, "File :", 14, 15, 16, 8, kLabel, nullptr},
    {38, K::kLabel, "(New)", 32, 15, 91, 8, kLabel, nullptr},
    {39, K::kLabel, "Number :", 14, 27, 30, 8, kLabel, nullptr},
    {40, K::kLabel, "", 47, 27, 27, 8, kLabel, nullptr},
    {41, K::kListBox, "", 14, 40, 109, 80, kTab | kPStyleNotify | kPStyleVScroll | kPStyleAlwaysVScroll, nullptr},
    {42, K::kPushButton, "&Add", 14, 125, 50, 14, kTab, nullptr},
    {43, K::kPushButton, "&Delete", 73, 125, 50, 14, kTab, nullptr},
    {52, K::kGroupBox, "Page Margins :", 7, 150, 124, 71, 0, nullptr},
    {44, K::kLabel, "Top Margin :", 14, 162, 41, 8, kLabel, nullptr},
    {45, K::kEdit, "", 70, 159, 53, 14, kTab, nullptr},
    {46, K::kLabel, "Bottom Margin :", 14, 177, 50, 8, kLabel, nullptr},
    {47, K::kEdit, "", 70, 174, 53, 14, kTab, nullptr},
    {48, K::kLabel, "Left Margin :", 14, 192, 45, 8, kLabel, nullptr},
    {49, K::kEdit, "", 70, 189, 53, 14, kTab, nullptr},
    {50, K::kLabel, "Right Margin :", 14, 207, 40, 8, kLabel, nullptr},
    {51, K::kEdit, "", 70, 204, 53, 14, kTab, nullptr},
};

// As in template 2000, 7 units are left beyond the last controls: 323 + 7 = 330 and 253 + 7 = 260.
// The two dialogs share control numbers, but not always for the same purpose: 30 and 31 are radio
// buttons there, a label and an edit field here, and the default button is 36, not 1.
const PDialogTemplate kParameterFile = {
    kParameterFileTemplate,
    "Parameter File",
    330,
    260,
    "MS Sans Serif",
    8,
    kPDialogCaption | kPDialogSysMenu | kPDialogModalFrame | kPDialogCentred,
    kParameterFileControls,
    static_cast<int>(std::size(kParameterFileControls)),
};

}  // namespace

const PDialogTemplate* FindDialogTemplate(int16_t inNumber)
{
    switch (inNumber) {
    case kStampParametersTemplate:
        return &kStampParameters;
    case kAboutTemplate:
        return &AboutTemplate();
    case kParameterFileTemplate:
        return &kParameterFile;
    default:
        return nullptr;
    }
}

const PBitmap* FindBitmap(int16_t inNumber)
{
    // Bitmaps are numbered apart from dialogs: 3000 means the picture here and the About box in
    // FindDialogTemplate.
    return inNumber == kAboutBitmap ? &AboutBitmap() : nullptr;
}
