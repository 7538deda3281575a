// Drawing a stamp item on one page (see tstamprender.h).
#include "stamp/tstamprender.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "comonpi/talerts.h"
#include "comonpi/tmemorystream.h"
#include "comonsrc/tdatablock.h"
#include "comonsrc/ttextencoding.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tatoms.h"
#include "stamp/tembeddedfontset.h"
#include "stamp/timagecheck.h"
#include "stamp/tpdfa.h"
#include "stamp/tstampcodes.h"
#include "stamp/tstampfont.h"
#include "stamp/tstampitem.h"
#include "stamp/tstampreport.h"
#include "stamp/ttextcontent.h"
#include "stamp/ttextfontrun.h"
#include "stamp/ttype1font.h"

namespace {

// Growth step of an image stamp's content.
constexpr int32_t kImageContentGrowBy = 32767;

}  // namespace

CosObj NewStampStream(PDDoc inDoc, const char* inBytes, int32_t inLength, int32_t inUndoLevel)
{
    TMemoryStream theStream(inBytes, static_cast<ASSize_t>(inLength));
    CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
    CosObj theDict = CosNewDict(theCosDoc, false, 5);
    CosObj theLength = CosNewInteger(theCosDoc, false, inLength);
    CosObj theUndoLevel = CosNewInteger(theCosDoc, false, inUndoLevel);
    CosDictPut(theDict, AtomLength(), theLength);
    CosDictPut(theDict, AtomUndoLevel(), theUndoLevel);
    CosObj theResult = CosNewStream(theCosDoc, true, theStream.Get(), 0, false, theDict, CosNewNull(), inLength);
    // The stream took the attributes into a dictionary of its own: these three are
    // done with, and every page makes them anew, so the host need not keep them.
    CosObjDestroy(theDict);
    CosObjDestroy(theLength);
    CosObjDestroy(theUndoLevel);
    if (CosObjEqual(theResult, CosNewNull()))
        ASRaise(kErrCannotCreateObject);
    return theResult;
}

namespace {

// A margin in points as 16.16 fixed point, rounded.
int64_t MarginToFixed(int32_t inMargin)
{
    return static_cast<int64_t>(static_cast<double>(inMargin) * 65536.0 + 0.5);
}

ASFixed ClampToFixed(int64_t inValue)
{
    if (inValue > INT32_MAX)
        return INT32_MAX;
    if (inValue < INT32_MIN)
        return INT32_MIN;
    return static_cast<ASFixed>(inValue);
}

ASFixedRect ShrinkBox(const ASFixedRect& inBox, int32_t inLeft, int32_t inBottom, int32_t inRight, int32_t inTop)
{
    ASFixedRect theBox;
    theBox.left = ClampToFixed(static_cast<int64_t>(inBox.left) + MarginToFixed(inLeft));
    theBox.bottom = ClampToFixed(static_cast<int64_t>(inBox.bottom) + MarginToFixed(inBottom));
    theBox.right = ClampToFixed(static_cast<int64_t>(inBox.right) - MarginToFixed(inRight));
    theBox.top = ClampToFixed(static_cast<int64_t>(inBox.top) - MarginToFixed(inTop));
    return theBox;
}

// The end marker that an image's encoded data must close with, so that the
// inline image's "EI" cannot be taken for data.
const char* EndMarkerOf(const TString& inFilter)
{
    if (inFilter.IsEqual("ASCIIHexDecode"))
        return ">";
    if (inFilter.IsEqual("ASCII85Decode"))
        return "~>";
    return "";
}

bool EndsWithMarker(const char* inData, int32_t inLength, const char* inMarker)
{
    while (inLength > 0 && (inData[inLength - 1] == ' ' || inData[inLength - 1] == '\t' ||
                            inData[inLength - 1] == '\r' || inData[inLength - 1] == '\n'))
        --inLength;
    const int32_t theMarkerLength = static_cast<int32_t>(std::strlen(inMarker));
    return inLength >= theMarkerLength && std::memcmp(inData + inLength - theMarkerLength, inMarker,
                                                       static_cast<size_t>(theMarkerLength)) == 0;
}

// A text the stamp cannot draw: said once, naming the item, the page and why, and
// the run stops there, so no page shows a box, a "?" or a gap.
[[noreturn]] void RefuseText(const TStampItem& inItem, PDPage inPage, const std::string& inWhy)
{
    std::string theName = inItem.GetName().GetText();
    while (!theName.empty() && theName.back() == ' ')
        theName.pop_back();
    const std::string theMessage = "The stamp \"" + theName + "\" cannot be drawn on page " +
                                   std::to_string(static_cast<long long>(PDPageGetNumber(inPage)) + 1) + ": " + inWhy +
                                   ".";
    // A run that reports to its host tells it there instead: the host decides
    // what a dry run says about it.
    if (TPageStampReport* theReport = CurrentStampReport()) {
        theReport->mFlags |= PDStampRefused;
        theReport->mRefusal = theMessage;
    } else {
        AlertMessage(theMessage.c_str());
    }
    ASRaise(kErrTextNotDrawable);
}

[[noreturn]] void RefuseCharacter(const TStampItem& inItem, PDPage inPage, char32_t inCharacter, const char* inWhy)
{
    if (TPageStampReport* theReport = CurrentStampReport())
        theReport->AddMissing(inCharacter);
    RefuseText(inItem, inPage, std::string(inWhy) + " " + DescribeCodePoint(inCharacter));
}

// What the page's report says about the font a text was drawn with.
void ReportTextFont(TPageStampReport& ioReport, PDPage inPage, const TTextContent& inContent,
                    const TTextExtent& inExtent)
{
    if (inContent.UsesEmbeddedFonts()) {
        ioReport.mFontKind = PDStampFontEmbeddedOpenType;
        if (CosObjGetType(inExtent.mFirstFont) == CosDict) {
            CosObj theName = CosDictGet(inExtent.mFirstFont, AtomBaseFont());
            if (CosObjGetType(theName) == CosName)
                ioReport.mFontName = ASAtomGetString(CosNameValue(theName));
        }
        return;
    }
    ioReport.mFontName = inContent.GetFontName();
    // A font that carries its program is the item's embedded Type 1. The text was
    // built with the page's font of that name: no need to look for it again.
    const TStampFont* theUsed = inContent.GetStampFont();
    CosObj theFont = theUsed != nullptr ? theUsed->GetFontDict() : FindPageFontByName(inPage, inContent.GetFontName());
    ioReport.mFontKind = ioReport.FontKindOf(theFont);
}

}  // namespace

void ExpandCodes(const TStampItem& inItem, TString& ioText, PDPage inPage)
{
    if (ioText.IsEmpty())
        return;
    const time_t theNow = StampCodeNow();
    struct tm theTime;
    const bool theHaveTime = localtime_r(&theNow, &theTime) != nullptr;
    char theBuffer[kStampCodeRoom];
    ExpandStampCodes(theBuffer, kStampCodeRoom, ioText.GetText(), theHaveTime ? &theTime : nullptr, inItem, inPage);
    // The room is counted in bytes: a text cut there must not end inside a character.
    const std::string_view theExpanded(theBuffer);
    theBuffer[Utf8CompleteLength(theExpanded)] = '\0';
    ioText.Assign(theBuffer);
}

bool OutgrowsRoom(const TStampItem& inItem, PDPage inPage)
{
    // The expansion failed for want of room when it succeeds with more.
    constexpr int32_t kLargeRoom = 64 * 1024;
    std::string theBuffer(kLargeRoom, '\0');
    const time_t theNow = StampCodeNow();
    struct tm theTime;
    const bool theHaveTime = localtime_r(&theNow, &theTime) != nullptr;
    return ExpandStampCodes(theBuffer.data(), kLargeRoom, inItem.GetText().GetText(),
                            theHaveTime ? &theTime : nullptr, inItem, inPage) >= kStampCodeRoom;
}

std::string ChooseTextFont(TStampItem& ioItem, PDDoc inDoc, PDPage inPage, const TString& inText,
                           TTextContent& ioContent)
{
    // Texts are UTF-8 inside; bytes that are not (typed in a shell of an 8-bit
    // locale) are refused rather than drawn as replacement marks.
    const std::string_view theText(inText.GetText());
    if (!IsValidUtf8(theText)) {
        // The first byte that starts no well-formed character.
        size_t theAt = 0;
        while (theAt < theText.size()) {
            const auto theLead = static_cast<unsigned char>(theText[theAt]);
            const size_t theLength = theLead < 0x80 ? 1 : (theLead < 0xE0 ? 2 : (theLead < 0xF0 ? 3 : 4));
            if (!IsValidUtf8(theText.substr(theAt, theLength)))
                break;
            theAt += theLength;
        }
        char theByte[8];
        std::snprintf(theByte, sizeof(theByte), "0x%02X", static_cast<unsigned char>(theText[theAt]));
        RefuseText(ioItem, inPage, std::string("its text is not UTF-8 (byte ") + theByte + ")");
    }
    // Text that WinAnsi holds is drawn as it always was, with 8-bit strings.
    std::string theBytes;
    char32_t theMissing = 0;
    const bool theFitsWinAnsi = Utf8ToWinAnsi(inText.GetText(), theBytes, &theMissing);
    const char* theBaseFont = ioItem.GetBaseFont().GetText();
    const char* theFontFile = ioItem.GetFontFile().GetText();

    // Any other text, and any text in an OpenType font file the item names, is drawn
    // shaped with the run's embedded fonts.
    const auto theEmbedded = [&](const TFontRequest& inRequest) {
        TEmbeddedFontSet* theFonts = TTextFontRun::FontsFor(inDoc);
        if (theFonts == nullptr)
            ASRaise(kErrBadParameter);
        ioContent.SetEmbeddedFonts(theFonts, inRequest);
        return std::string(inText.GetText());
    };
    if (IsOpenTypeFontPath(theFontFile))
        return theEmbedded(FontRequestForStandardFont(theBaseFont, theFontFile));

    bool theByName = ioItem.GetFontFile().IsEmpty();
    if (!theByName) {
        TType1Font theFont(ioItem.GetFont(), ioItem.GetFontFile());
        TString theFontName;
        const int32_t theResult = theFont.GetFontName(theFontName);
        if (theResult != kType1Ok || theFontName.IsEmpty()) {
            // A font file that cannot be read: the stamp still appears, in the
            // item's font by name, and later pages do not try the file again.
            theByName = true;
            // The user hears why, once for the item.
            std::string theReason =
                theFont.GetFailure().IsEmpty() ? "it could not be read" : theFont.GetFailure().GetText();
            if (theReason.back() != '.')
                theReason += '.';
            const std::string theNotice = std::string("The font file ") + ioItem.GetFontFile().GetText() +
                                          " cannot be used: " + theReason + " The stamp uses the font " +
                                          ioItem.GetBaseFont().GetText() + " by name, not embedded.";
            AlertNotice(theNotice.c_str());
        } else {
            // The embedded Type 1 font is encoded as WinAnsi: its text stays 8-bit.
            if (!theFitsWinAnsi)
                RefuseCharacter(ioItem, inPage, theMissing, "the encoding of its font file has no");
            CosObj theFontDict = FindPageFontByResource(inPage, theFontName.GetText());
            if (CosObjGetType(theFontDict) == CosNull) {
                const ASErrorCode theError = theFont.BuildFontDict(inDoc, theFontDict);
                if (theError != 0)
                    ASRaise(theError);
            }
            PDPageAddCosResource(inPage, "Font", theFontName.GetText(), theFontDict);
            ioContent.SetFont(theFontDict);
            // Later pages of the run find the embedded font by its own name.
            ioItem.SetFont(theFontName);
        }
        ioItem.SetFontFile(TString(""));
        if (!theByName)
            return theBytes;
    }

    // A document that claims PDF/A keeps every font embedded: the standard font's
    // stand-in, and no stamp at all where none stands in.
    const bool theArchive = PdfaPart(inDoc) > 0;
    if (theArchive)
        RefuseUnembeddableFont(ioItem, inDoc, inPage, theBaseFont);
    if (theArchive || EmbedsStandardFonts(inDoc)) {
        // The standard font's own stand-in face when there is one, else one of its style.
        TFontRequest theRequest = FontRequestForStandardFont(theBaseFont);
        theRequest.mFontFile = FindStandardFontReplacement(theBaseFont);
        return theEmbedded(theRequest);
    }
    if (!theFitsWinAnsi)
        return theEmbedded(FontRequestForStandardFont(theBaseFont));
    ioContent.SetFontName(theBaseFont);
    return theBytes;
}

CosObj BuildTextContent(TStampItem& ioItem, PDDoc inDoc, PDPage inPage, int32_t inTop, int32_t inBottom,
                        int32_t inLeft, int32_t inRight)
{
    const std::string theOperators = BuildTextBytes(ioItem, inDoc, inPage, inTop, inBottom, inLeft, inRight);
    if (theOperators.empty())
        return CosNewNull();
    return NewStampStream(inDoc, theOperators.data(), static_cast<int32_t>(theOperators.size()),
                          ioItem.GetUndoLevel());
}

std::string BuildTextBytes(TStampItem& ioItem, PDDoc inDoc, PDPage inPage, int32_t inTop, int32_t inBottom,
                           int32_t inLeft, int32_t inRight)
{
    // Drawn outside a run, the page is a run of its own for the fonts.
    std::optional<TTextFontRun> theOwnRun;
    if (!TTextFontRun::IsOpen(inDoc))
        theOwnRun.emplace(inDoc);

    TTextContent theContent(inDoc, inPage);
    theContent.SetFontSize(ioItem.GetSize());
    theContent.SetGray(static_cast<float>(ioItem.GetGray() / 100.0));
    theContent.SetUseGray(ioItem.IsGrayColorSpace());
    theContent.SetRGB(ioItem.GetRed(), ioItem.GetGreen(), ioItem.GetBlue());

    TPageStampReport* const theReport = CurrentStampReport();
    TStampCodeNotes theNotes;
    if (theReport != nullptr)
        SetStampCodeNotes(&theNotes);
    TString theText(ioItem.GetText());
    ExpandCodes(ioItem, theText, inPage);
    if (theReport != nullptr) {
        SetStampCodeNotes(nullptr);
        theReport->mText = theText.GetText();
        if (theNotes.mBatesOutgrown)
            theReport->mFlags |= PDStampBatesOutgrown;
        if (theText.IsEmpty())
            theReport->mFlags |= PDStampEmptyText;
    }
    if (theText.IsEmpty() && !ioItem.GetText().IsEmpty() && OutgrowsRoom(ioItem, inPage)) {
        ioItem.SetNoText(ioItem.HadNoText() | kNoTextRoomEmptied);
        if (theReport != nullptr)
            theReport->mFlags |= PDStampRoomOutgrown;
    }
    const std::string theBytes = ChooseTextFont(ioItem, inDoc, inPage, theText, theContent);

    theContent.SetTextMode(ioItem.GetTextMode());
    PlaceText(ioItem, inPage, theContent, inTop, inBottom, inLeft, inRight);

    TString theOperators;
    TTextExtent theExtent;
    if (theReport != nullptr)
        theContent.SetExtent(&theExtent);
    theContent.Build(theOperators, theBytes.c_str(), static_cast<int32_t>(theBytes.size()));
    if (theContent.GetMissingCharacter() != 0)
        RefuseCharacter(ioItem, inPage, theContent.GetMissingCharacter(), "no available font has");
    if (theReport != nullptr) {
        ReportTextFont(*theReport, inPage, theContent, theExtent);
        if (theExtent.mAny && !theText.IsEmpty()) {
            double theQuad[8];
            theExtent.Quad(theQuad);
            theReport->SetQuad(theQuad);
        }
    }
    if (theOwnRun)
        theOwnRun->Finish();
    return std::string(theOperators.GetText(), static_cast<size_t>(theOperators.GetLength()));
}

void PlaceText(const TStampItem& inItem, PDPage inPage, TTextContent& ioContent, int32_t inTop, int32_t inBottom,
               int32_t inLeft, int32_t inRight)
{
    const int32_t theJustification = inItem.GetJustification();
    ioContent.SetJustification(theJustification == 0 ? kJustifyCenter
                                                     : (theJustification == 2 ? kJustifyRight : kJustifyLeft));

    // The builder read the page's crop box when it was made.
    const ASFixedRect theCropBox = ioContent.GetClipBox();
    const ASInt32 theRotation = PDPageGetRotate(inPage);
    // The margins apply to the page as it is displayed.
    ASFixedRect theBox = theCropBox;
    switch (theRotation) {
    case 0:
        theBox = ShrinkBox(theCropBox, inLeft, inBottom, inRight, inTop);
        break;
    case 90:
        theBox = ShrinkBox(theCropBox, inTop, inLeft, inBottom, inRight);
        break;
    case 180:
        theBox = ShrinkBox(theCropBox, inRight, inTop, inLeft, inBottom);
        break;
    case 270:
        theBox = ShrinkBox(theCropBox, inBottom, inRight, inTop, inLeft);
        break;
    default:
        break;
    }
    ioContent.SetTextBox(theBox);
    ioContent.SetWrap(inItem.GetWrap() != 0);

    const double L = theBox.left / 65536.0;
    const double B = theBox.bottom / 65536.0;
    const double R = theBox.right / 65536.0;
    const double T = theBox.top / 65536.0;
    const double W = std::fabs(R - L);
    const double H = std::fabs(T - B);
    const bool theQuarterTurn = theRotation == 90 || theRotation == 270;
    const double theRatio = theQuarterTurn ? W / H : H / W;

    double theBaseAngle = 0.0;
    if (theRotation == 90)
        theBaseAngle = std::acos(0.0) * 1;
    else if (theRotation == 180)
        theBaseAngle = std::acos(0.0) * 2;
    else if (theRotation == 270)
        theBaseAngle = std::acos(0.0) * 3;

    // The corners of the box as the page is displayed.
    double theTopX = L, theTopY = T;
    double theBottomX = L, theBottomY = B;
    switch (theRotation) {
    case 90:
        theTopX = L, theTopY = B;
        theBottomX = R, theBottomY = B;
        break;
    case 180:
        theTopX = R, theTopY = B;
        theBottomX = R, theBottomY = T;
        break;
    case 270:
        theTopX = R, theTopY = T;
        theBottomX = L, theBottomY = T;
        break;
    default:
        break;
    }

    double theAngle = theBaseAngle;
    double x = theTopX, y = theTopY;
    switch (inItem.GetPosition()) {
    case 1:
        ioContent.SetAnchor(kAnchorBottom);
        x = theBottomX, y = theBottomY;
        break;
    case 2:
        ioContent.SetAnchor(kAnchorDiagonal);
        theAngle = theBaseAngle - std::atan(theRatio);
        break;
    case 3:
        ioContent.SetAnchor(kAnchorDiagonal);
        x = theBottomX, y = theBottomY;
        theAngle = theBaseAngle + std::atan(theRatio);
        break;
    default:
        ioContent.SetAnchor(kAnchorTop);
        break;
    }
    ioContent.SetOrigin(theAngle, static_cast<float>(x), static_cast<float>(y));
}

CosObj BuildImageContent(const TStampItem& inItem, PDDoc inDoc, PDPage inPage, int32_t inTop, int32_t inBottom,
                         int32_t inLeft, int32_t inRight)
{
    const std::string theContent = BuildImageBytes(inItem, inPage, inTop, inBottom, inLeft, inRight);
    if (theContent.empty())
        return CosNewNull();
    return NewStampStream(inDoc, theContent.data(), static_cast<int32_t>(theContent.size()), inItem.GetUndoLevel());
}

std::string BuildImageBytes(const TStampItem& inItem, PDPage inPage, int32_t inTop, int32_t inBottom, int32_t inLeft,
                            int32_t inRight)
{
    const std::shared_ptr<TDataBlock>& theData = inItem.GetImageData();
    const TString& theFilter = inItem.GetFilter();
    // Nothing sound can be drawn without data or without its encoding.
    if (!theData || theData->GetLength() <= 0 || theFilter.IsEmpty())
        return std::string();
    const int32_t theDataLength = theData->GetLength();
    TDataBlock theContent(theDataLength);
    if (theContent.HasError())
        ASRaise(kErrBadItem);
    theContent.SetGrowBy(kImageContentGrowBy);

    const int64_t w = static_cast<int64_t>(inItem.GetWidth()) * inItem.GetScale();
    const int64_t h = static_cast<int64_t>(inItem.GetHeight()) * inItem.GetScale();

    ASFixedRect theMediaBox;
    PDPageGetMediaBox(inPage, &theMediaBox);
    const ASFixedRect theBox = ShrinkBox(theMediaBox, inLeft, inBottom, inRight, inTop);
    // Whole points, the nearest one.
    const int64_t L = (static_cast<int64_t>(theBox.left) + 32768) >> 16;
    const int64_t B = (static_cast<int64_t>(theBox.bottom) + 32768) >> 16;
    const int64_t R = (static_cast<int64_t>(theBox.right) + 32768) >> 16;
    const int64_t T = (static_cast<int64_t>(theBox.top) + 32768) >> 16;
    const int64_t x = L + (R - L) / 2 - w / 2;
    const int64_t y = B + (T - B) / 2 - h / 2;

    if (TPageStampReport* theReport = CurrentStampReport())
        theReport->SetBox(static_cast<double>(x), static_cast<double>(y), static_cast<double>(x + w),
                          static_cast<double>(y + h));
    theContent.AppendFormat(" q %" PRId64 " 0 0 %" PRId64 " %" PRId64 " %" PRId64 " cm ", w, h, x, y);
    theContent.AppendFormat("BI");
    theContent.AppendFormat("/Width %" PRId32 " /Height %" PRId32 " /BitsPerComponent %" PRId32 " ", inItem.GetWidth(), inItem.GetHeight(),
                            inItem.GetBitsPerComponent());
    theContent.AppendFormat("/ColorSpace /%s ", inItem.GetColorSpace().GetText());
    theContent.AppendFormat("/Filter /%s ", theFilter.GetText());
    theContent.AppendFormat("ID ");
    // Checked by the run (CheckImageData) before any page; written so that no "EI"
    // inside it can end the image.
    const std::string theInline = InlineImageData(theData->GetData(), theDataLength);
    theContent.Append(theInline.data(), static_cast<int32_t>(theInline.size()));
    // Data without its end marker would run into "EI": the decoder would read the
    // operator as data.
    const char* theMarker = EndMarkerOf(theFilter);
    if (!EndsWithMarker(theData->GetData(), theDataLength, theMarker))
        theContent.Append(theMarker, static_cast<int32_t>(std::strlen(theMarker)));
    theContent.AppendFormat("EI Q");
    if (theContent.HasError())
        ASRaise(kErrBadItem);
    return std::string(theContent.GetData(), static_cast<size_t>(theContent.GetLength()));
}
