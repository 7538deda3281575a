/*
 * Keeps a zero-terminated byte string in a heap block that each object owns alone. Assigning and
 * appending first build a complete new block, then free the old one and swap the pointer. This
 * order preserves the text when memory runs out, and it lets the source lie inside the object's
 * own buffer, as the removals need. The pointer is never null: an object whose first allocation
 * fails points at one static empty text shared by all objects, which must not be freed or written
 * to.
 */
#include "comonsrc/tstring.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {
int gFailAllocations = 0;
char gEmptyFallback[1] = {'\0'};
}  // namespace

void TString::FailNextAllocations(int inCount)
{
    gFailAllocations = inCount;
}

char* TString::Allocate(size_t inSize)
{
    if (gFailAllocations > 0) {
        // The count runs across all objects. Building from a text makes two requests, so a count
        // of 1 fails only the one-byte start block and the assignment after it still succeeds.
        --gFailAllocations;
        return nullptr;
    }
    return new (std::nothrow) char[inSize];
}

TString::TString() : mChars(Allocate(1))
{
    if (mChars != nullptr)
        mChars[0] = '\0';
    else
        mChars = gEmptyFallback;  // keeps the object usable as an empty text
}

TString::TString(const char* inText) : TString()
{
    Assign(inText);
}

TString::TString(const TString& inOther) : TString()
{
    Assign(inOther.mChars);
}

TString& TString::operator=(const TString& inOther)
{
    if (this != &inOther)
        Assign(inOther.mChars);
    return *this;
}

TString::~TString()
{
    if (mChars != gEmptyFallback)
        delete[] mChars;
}

void TString::Assign(const char* inText)
{
    Assign(inText, inText == nullptr ? 0 : std::strlen(inText));
}

void TString::Assign(const TString& inOther)
{
    if (this != &inOther)
        Assign(inOther.mChars);
}

void TString::Assign(const char* inText, size_t inLength)
{
    size_t theLength = 0;
    // inLength is only an upper limit: "ab" with a length of 5 gives two bytes, and a null text
    // gives the empty text.
    while (inText != nullptr && theLength < inLength && inText[theLength] != '\0')
        ++theLength;
    char* theChars = Allocate(theLength + 1);
    if (theChars == nullptr)
        return;
    if (theLength > 0)
        std::memcpy(theChars, inText, theLength);
    theChars[theLength] = '\0';
    if (mChars != gEmptyFallback)
        delete[] mChars;
    mChars = theChars;
}

void TString::Append(const char* inText)
{
    if (inText == nullptr || inText[0] == '\0')
        return;
    const size_t theOldLength = std::strlen(mChars);
    const size_t theAddLength = std::strlen(inText);
    char* theChars = Allocate(theOldLength + theAddLength + 1);
    if (theChars == nullptr)
        return;
    std::memcpy(theChars, mChars, theOldLength);
    // The extra byte brings the terminator along.
    std::memcpy(theChars + theOldLength, inText, theAddLength + 1);
    if (mChars != gEmptyFallback)
        delete[] mChars;
    mChars = theChars;
}

void TString::Append(char inChar)
{
    const char theText[2] = {inChar, '\0'};
    Append(theText);
}

int32_t TString::GetLength() const
{
    return static_cast<int32_t>(std::strlen(mChars));
}

const char* TString::PointerAt(int32_t inPosition) const
{
    if (inPosition < 0)
        return mChars;
    // Positions at or past the end answer the terminator, so the result still reads as a text, an
    // empty one.
    const int32_t theLength = GetLength();
    if (inPosition >= theLength)
        return mChars + theLength;
    return mChars + inPosition;
}

void TString::RemoveFirst(int16_t inCount)
{
    const int32_t theLength = GetLength();
    if (inCount < 0 || inCount > theLength)
        return;
    Assign(mChars + inCount);
}

void TString::RemoveLast(int16_t inCount)
{
    const int32_t theLength = GetLength();
    if (inCount < 0 || inCount > theLength)
        return;
    Assign(mChars, static_cast<size_t>(theLength - inCount));
}

TString TString::LowerCaseCopy() const
{
    TString theCopy(*this);
    // The cast matters because tolower is undefined for negative values, which bytes above 0x7F
    // have where char is signed.
    for (char* p = theCopy.mChars; *p != '\0'; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return theCopy;
}

bool TString::IsEqual(const char* inText) const
{
    return inText != nullptr && std::strcmp(mChars, inText) == 0;
}

const char* FindNoCase(const char* inText, const TString& inPattern)
{
    if (inText == nullptr)
        return nullptr;
    const TString theText = TString(inText).LowerCaseCopy();
    const TString thePattern = inPattern.LowerCaseCopy();
    const char* theMatch = std::strstr(theText.GetText(), thePattern.GetText());
    if (theMatch == nullptr)
        return nullptr;
    // Lower-casing replaces byte for byte, so an offset in the copy is the same offset in inText.
    // The copies die on return, so no pointer into them may leave.
    return inText + (theMatch - theText.GetText());
}
