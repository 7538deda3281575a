// Expansion of the codes of a stamp text for one page.
#include "stamp/tstampcodes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comonpi/thosthandle.h"
#include "comonsrc/ttextencoding.h"
#include "host/sdk/piwrappers.h"
#include "stamp/tstampitem.h"

const TStampCodeEntry StampCodeTable[kNumStampCodes] = {
    {"Page Number", "%g"},
    {"Bates Number", "%J"},
    {"Number of Pages", "%G"},
    {"", ""},
    {"Date", "%x"},
    {"Time", "%X"},
    {"Local Date and Time", "%c"},
    {"", ""},
    {"Weekday Name", "%A"},
    {"Short Weekday Name", "%a"},
    {"Month Name", "%B"},
    {"Short Month Name", "%b"},
    {"", ""},
    {"Year with Century", "%Y"},
    {"Year without Century", "%y"},
    {"Numeric Weekday", "%w"},
    {"Day of Month", "%d"},
    {"Numeric Month", "%m"},
    {"Week of Year, Sun 1st Day", "%U"},
    {"Week of Year, Mon 1st Day", "%W"},
    {"Day of Year", "%j"},
    {"Hours (24 Hour Clock)", "%H"},
    {"Hours (12 Hour Clock)", "%I"},
    {"Minutes", "%M"},
    {"Seconds", "%S"},
    {"AM/PM", "%p"},
    {"", ""},
    {"Title", "%i(Title)"},
    {"Author", "%i(Author)"},
    {"Subject", "%i(Subject)"},
    {"", ""},
    {"File Name", "%N"},
    {"File Path", "%P"},
    {"", ""},
    {"Percent Sign", "%%"},
};

namespace {

// Fixed English names: the codes that show them do not follow the locale.
const char* const kWeekdayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// The "%c" pattern: two blanks before the hour.
constexpr const char* kLocalDateTimePattern = "%A, %d %B, %Y  %I:%M:%S %p";

// Room of one document information value read from the host.
constexpr ASTCount kInfoRoom = 512;

struct tm DefaultTime()
{
    struct tm theTime;
    std::memset(&theTime, 0, sizeof(theTime));
    theTime.tm_mday = 1;
    theTime.tm_wday = 1;
    theTime.tm_isdst = -1;
    return theTime;
}

// Week of the year with inFirstDay (0 Sunday, 1 Monday) as the first day of a week;
// days before the first such day of the year are in week 0.
int WeekOfYear(const struct tm& inTime, int inFirstDay)
{
    int theOffset = (inTime.tm_wday - inFirstDay) % 7;
    if (theOffset < 0)
        theOffset += 7;
    const int theStart = inTime.tm_yday - theOffset;
    return theStart < 0 ? 0 : theStart / 7 + 1;
}

// The document's file name ("%N", with its extension) or full path ("%P");
// kMissingValue when the document has no file (it was never saved).
std::string DocumentPath(PDPage inPage, bool inNameOnly)
{
    PDDoc theDoc = PDPageGetDoc(inPage);
    ASFile theFile = theDoc == nullptr ? nullptr : PDDocGetFile(theDoc);
    if (theFile == nullptr)
        return std::string(kMissingValue);
    THeldPath thePath(ASFileAcquirePathName(theFile));
    if (thePath.Get() == nullptr)
        return std::string(kMissingValue);
    // The device-independent form is the absolute path with "/" between its parts,
    // which on this platform is also the platform's own full path.
    THeldText theDIPath(ASFileSysDIPathFromPath(ASGetDefaultFileSys(), thePath.Get(), nullptr));
    if (theDIPath.Get() == nullptr)
        return std::string();
    const char* theSlash = std::strrchr(theDIPath.Get(), '/');
    const std::string thePart(inNameOnly && theSlash != nullptr ? theSlash + 1 : theDIPath.Get());
    // File names are UTF-8 here; a name in an old 8-bit encoding is read as Windows-1252.
    return IsValidUtf8(thePart) ? thePart : Windows1252ToUtf8(thePart);
}

// The information entry inKey as UTF-8: a text string in UTF-16 (with its byte
// order mark) or PDFDocEncoding.
std::string DocumentInfo(PDPage inPage, const std::string& inKey)
{
    // No entry has an empty key; the host would refuse to look one up.
    if (inKey.empty())
        return std::string(kMissingValue);
    PDDoc theDoc = PDPageGetDoc(inPage);
    char theValue[kInfoRoom];
    ASTCount theCount = PDDocGetInfo(theDoc, inKey.c_str(), theValue, kInfoRoom);
    if (theCount <= 0)
        return std::string(kMissingValue);
    if (theCount > kInfoRoom - 1)
        theCount = kInfoRoom - 1;
    return PdfTextToUtf8(std::string_view(theValue, static_cast<size_t>(theCount)));
}

// The output buffer: never written past its room, always terminated.
class TExpansion {
public:
    TExpansion(char* inBuffer, int32_t inRoom) : mBuffer(inBuffer), mRoom(inRoom), mLength(0) { mBuffer[0] = '\0'; }

    bool Put(const char* inText, size_t inLength)
    {
        if (inLength > static_cast<size_t>(mRoom - mLength))
            return false;
        std::memcpy(mBuffer + mLength, inText, inLength);
        mLength += static_cast<int32_t>(inLength);
        mBuffer[mLength] = '\0';
        return true;
    }
    // Plain text of the stamp: what fits is kept, so a text longer than the room
    // shows its beginning.
    bool PutLiteral(const char* inText, size_t inLength)
    {
        const size_t theLeft = static_cast<size_t>(mRoom - mLength);
        if (inLength <= theLeft)
            return Put(inText, inLength);
        Put(inText, theLeft);
        return false;
    }
    bool PutChar(char inChar) { return Put(&inChar, 1); }
    // A code's value: an empty one fails as one that does not fit.
    bool PutValue(const char* inText, size_t inLength) { return inLength > 0 && Put(inText, inLength); }
    bool PutValue(const std::string& inText) { return PutValue(inText.data(), inText.size()); }
    bool PutFormat(const char* inFormat, long long inValue)
    {
        char theText[32];
        const int theLength = std::snprintf(theText, sizeof(theText), inFormat, inValue);
        return theLength > 0 && PutValue(theText, static_cast<size_t>(theLength));
    }
    // strftime needs room for its text and one byte more; an empty result fails.
    bool PutTime(const char* inFormat, const struct tm& inTime)
    {
        const size_t theLeft = static_cast<size_t>(mRoom - mLength);
        const size_t theLength = std::strftime(mBuffer + mLength, theLeft, inFormat, &inTime);
        mBuffer[mLength + static_cast<int32_t>(theLength)] = '\0';
        if (theLength == 0)
            return false;
        mLength += static_cast<int32_t>(theLength);
        return true;
    }
    int32_t Length() const { return mLength; }

private:
    char* mBuffer;
    int32_t mRoom;
    int32_t mLength;
};

bool SameTimeFields(const struct tm& inA, const struct tm& inB)
{
    return inA.tm_sec == inB.tm_sec && inA.tm_min == inB.tm_min && inA.tm_hour == inB.tm_hour &&
           inA.tm_mday == inB.tm_mday && inA.tm_mon == inB.tm_mon && inA.tm_year == inB.tm_year &&
           inA.tm_isdst == inB.tm_isdst;
}

// inTime normalised as mktime does it. mktime reads the time zone again on every
// call, which costs more than the rest of a page's expansion; every page of a run
// within one second asks for the same time, so the last answer is kept.
bool NormaliseTime(const struct tm& inTime, struct tm& outTime)
{
    static bool sHaveLast = false;
    static struct tm sLastIn;
    static struct tm sLastOut;
    if (sHaveLast && SameTimeFields(inTime, sLastIn)) {
        outTime = sLastOut;
        return true;
    }
    struct tm theCopy = inTime;
    if (std::mktime(&theCopy) == static_cast<time_t>(-1))
        return false;
    sLastIn = inTime;
    sLastOut = theCopy;
    sHaveLast = true;
    outTime = theCopy;
    return true;
}

TStampCodeNotes* gNotes = nullptr;

// A Bates number printed with at least inDigits digits that has more.
void NoteBatesDigits(long long inValue, int inDigits)
{
    if (gNotes == nullptr)
        return;
    long long theLimit = 1;
    for (int i = 0; i < inDigits && theLimit <= 999999999999999999LL / 10; ++i)
        theLimit *= 10;
    if (inValue >= theLimit)
        gNotes->mBatesOutgrown = true;
}

bool IsDigit(char inChar)
{
    return inChar >= '0' && inChar <= '9';
}

// Expands one code whose letter is at *ioText; moves *ioText behind the code's last
// character. Answers false when the expansion must stop with a failure.
bool ExpandOneCode(TExpansion& ioOut, const char*& ioText, const struct tm& inTime, const TStampItem& inItem,
                   PDPage inPage)
{
    const long long theStart = inItem.GetStartPage();
    // A number before "g" or "J" is the value the item's start page shows.
    if (IsDigit(*ioText)) {
        long long theNumber = 0;
        while (IsDigit(*ioText)) {
            // Saturate: the digits are outside text, the value only has to stay defined.
            if (theNumber < 1000000000000LL)
                theNumber = theNumber * 10 + (*ioText - '0');
            ++ioText;
        }
        // «%N.DJ»: the Bates number with at least D digits. Digits followed by "."
        // failed the whole expansion before, so no text that expanded keeps another meaning.
        int theDigits = 6;
        if (*ioText == '.' && IsDigit(ioText[1])) {
            theDigits = 0;
            ++ioText;
            while (IsDigit(*ioText)) {
                if (theDigits <= kMaxBatesDigits)
                    theDigits = theDigits * 10 + (*ioText - '0');
                ++ioText;
            }
            if (*ioText != 'J' || theDigits < 1 || theDigits > kMaxBatesDigits)
                return false;
        }
        const char theLetter = *ioText;
        if (theLetter != 'g' && theLetter != 'J')
            return false;
        ++ioText;
        const long long theValue = PDPageGetNumber(inPage) + theNumber - theStart;
        if (theLetter == 'g')
            return ioOut.PutFormat("%lld", theValue);
        NoteBatesDigits(theValue, theDigits);
        char theFormat[16];
        std::snprintf(theFormat, sizeof(theFormat), "%%0%dlld", theDigits);
        return ioOut.PutFormat(theFormat, theValue);
    }

    const char theLetter = *ioText;
    ++ioText;
    switch (theLetter) {
    case 'g':
        return ioOut.PutFormat("%lld", static_cast<long long>(PDPageGetNumber(inPage)) + 1);
    case 'J':
        NoteBatesDigits(static_cast<long long>(PDPageGetNumber(inPage)) + 1, 6);
        return ioOut.PutFormat("%06lld", static_cast<long long>(PDPageGetNumber(inPage)) + 1);
    case 'G':
        return ioOut.PutFormat("%lld", PDDocGetNumPages(PDPageGetDoc(inPage)));
    case 'x':
        return ioOut.PutTime("%x", inTime);
    case 'X':
        return ioOut.PutTime("%X", inTime);
    case 'c':
        return ioOut.PutTime(kLocalDateTimePattern, inTime);
    case 'A':
        return ioOut.PutValue(kWeekdayNames[inTime.tm_wday], std::strlen(kWeekdayNames[inTime.tm_wday]));
    case 'a':
        return ioOut.PutValue(kWeekdayNames[inTime.tm_wday], 3);
    case 'B':
        return ioOut.PutValue(kMonthNames[inTime.tm_mon], std::strlen(kMonthNames[inTime.tm_mon]));
    case 'b':
        return ioOut.PutValue(kMonthNames[inTime.tm_mon], 3);
    case 'Y':
        return ioOut.PutFormat("%.4lld", static_cast<long long>(inTime.tm_year) + 1900);
    case 'y': {
        long long theYear = (static_cast<long long>(inTime.tm_year) + 1900) % 100;
        if (theYear < 0)
            theYear += 100;
        return ioOut.PutFormat("%.2lld", theYear);
    }
    case 'w':
        return ioOut.PutFormat("%.1lld", inTime.tm_wday);
    case 'd':
        return ioOut.PutFormat("%.2lld", inTime.tm_mday);
    case 'm':
        return ioOut.PutFormat("%.2lld", inTime.tm_mon + 1);
    case 'U':
        return ioOut.PutFormat("%.2lld", WeekOfYear(inTime, 0));
    case 'W':
        return ioOut.PutFormat("%.2lld", WeekOfYear(inTime, 1));
    case 'j':
        return ioOut.PutFormat("%.3lld", inTime.tm_yday + 1);
    case 'H':
        return ioOut.PutFormat("%.2lld", inTime.tm_hour);
    case 'I': {
        const int theHour = inTime.tm_hour % 12;
        return ioOut.PutFormat("%.2lld", theHour == 0 ? 12 : theHour);
    }
    case 'M':
        return ioOut.PutFormat("%.2lld", inTime.tm_min);
    case 'S':
        return ioOut.PutFormat("%.2lld", inTime.tm_sec);
    case 'p':
        return ioOut.PutValue(inTime.tm_hour < 12 ? "AM" : "PM", 2);
    case 'n':
        return ioOut.PutChar('\n');
    case 'i': {
        if (*ioText != '(') {
            // Not an information code: shown as it is, like any other unknown code.
            const char theCode[2] = {'%', 'i'};
            return ioOut.Put(theCode, 2);
        }
        ++ioText;
        const char* theEnd = std::strchr(ioText, ')');
        if (theEnd == nullptr)
            theEnd = ioText + std::strlen(ioText);
        const std::string theKey(ioText, static_cast<size_t>(theEnd - ioText));
        ioText = *theEnd == ')' ? theEnd + 1 : theEnd;
        return ioOut.PutValue(DocumentInfo(inPage, theKey));
    }
    case 'N':
    case 'P': {
        return ioOut.PutValue(DocumentPath(inPage, theLetter == 'N'));
    }
    case '%':
        return ioOut.PutChar('%');
    case '\0':
        // A "%" that ends the text stands for itself.
        --ioText;
        return ioOut.PutChar('%');
    default: {
        const char theCode[2] = {'%', theLetter};
        return ioOut.Put(theCode, 2);
    }
    }
}

}  // namespace

void SetStampCodeNotes(TStampCodeNotes* ioNotes)
{
    gNotes = ioNotes;
}

time_t StampCodeNow()
{
    const char* theEpoch = std::getenv("SOURCE_DATE_EPOCH");
    if (theEpoch != nullptr && *theEpoch != '\0') {
        char* theEnd = nullptr;
        errno = 0;
        const long long theSeconds = std::strtoll(theEpoch, &theEnd, 10);
        if (errno == 0 && *theEnd == '\0' && theSeconds >= 0)
            return static_cast<time_t>(theSeconds);
    }
    return std::time(nullptr);
}

int32_t ExpandStampCodes(char* outBuffer, int32_t inBufferSize, const char* inText, const struct tm* inTime,
                         const TStampItem& inItem, PDPage inPage)
{
    if (outBuffer == nullptr || inBufferSize <= 0)
        return 0;
    outBuffer[0] = '\0';
    const int32_t theRoom = inBufferSize - 1;
    if (theRoom == 0 || inText == nullptr)
        return 0;

    struct tm theTime = DefaultTime();
    if (inTime != nullptr && !NormaliseTime(*inTime, theTime))
        theTime = DefaultTime();

    TExpansion theOut(outBuffer, theRoom);
    const char* theText = inText;
    while (*theText != '\0') {
        const char* thePercent = std::strchr(theText, '%');
        const size_t theLiteral = thePercent == nullptr ? std::strlen(theText) : static_cast<size_t>(thePercent - theText);
        if (!theOut.PutLiteral(theText, theLiteral))
            return 0;
        theText += theLiteral;
        if (*theText == '\0')
            break;
        ++theText;  // the "%"
        if (!ExpandOneCode(theOut, theText, theTime, inItem, inPage))
            return 0;
    }
    return theOut.Length();
}
