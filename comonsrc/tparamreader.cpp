/*
 * Reads parameter text from a memory buffer, line by line, and splits lines into key and value.
 * SetBuffer comes first and puts the position at the start; ReadLine moves it on, and FindLine
 * rewinds it before searching. The helpers that split and compare work on their arguments alone
 * and leave the position as it is.
 */
#include "comonsrc/tparamreader.h"

#include <cstring>
#include <string>

TParamReader::TParamReader() : mBufferPtr(nullptr), mBufferSize(0), mPosition(0) {}

TParamReader::~TParamReader()
{
    delete[] mBufferPtr;
}

void TParamReader::SetBuffer(char* inBytes, int32_t inSize)
{
    // The reader takes over the bytes, which must come from new[]. Setting the same pointer again
    // must not free it, as it stays in use.
    if (inBytes != mBufferPtr)
        delete[] mBufferPtr;
    mBufferPtr = inBytes;
    mBufferSize = inBytes == nullptr || inSize < 0 ? 0 : inSize;
    mPosition = 0;
}

uint16_t TParamReader::ReadLine(TString& outLine)
{
    // Gathered in a std::string and assigned once: a line is appended byte by byte.
    std::string theLine;
    bool theBlankSoFar = true;
    bool theComment = false;
    for (;;) {
        // At the end of the bytes the answer is false, yet outLine receives what was gathered, so
        // a last line without a line end arrives together with false.
        if (mPosition >= mBufferSize) {
            outLine.Assign(theLine.c_str());
            return false;
        }
        const char theByte = mBufferPtr[mPosition++];
        // Only a "#" with nothing but white space before it starts a comment; one later in the
        // line is ordinary text.
        if (theBlankSoFar && theByte == '#')
            theComment = true;
        if (!IsParamWhiteSpace(theByte))
            theBlankSoFar = false;
        if (theByte == '\r' || theByte == '\n') {
            if (theComment || theBlankSoFar) {
                theLine.clear();
                theBlankSoFar = true;
                theComment = false;
                continue;
            }
            outLine.Assign(theLine.c_str());
            return true;
        }
        // Zero bytes are dropped, because the assignment from c_str() would end the line at the
        // first one.
        if (theByte != '\0')
            theLine.push_back(theByte);
    }
}

void TParamReader::SplitKeyValue(const TString& inLine, TString& outKey, TString& outValue)
{
    // A copy, so that the line may also be one of the outputs.
    const TString theLine(inLine);
    const char* p = theLine.GetText();
    while (*p != '\0' && IsParamWhiteSpace(*p))
        ++p;
    const char* theKeyStart = p;
    while (*p != '\0' && !IsParamWhiteSpace(*p))
        ++p;
    outKey.Assign(theKeyStart, static_cast<size_t>(p - theKeyStart));
    while (*p != '\0' && IsParamWhiteSpace(*p))
        ++p;
    size_t theLength = std::strlen(p);
    while (theLength > 0 && IsParamWhiteSpace(p[theLength - 1]))
        --theLength;
    // One pair of brackets is removed: "Title (My file)" gives the key "Title" and the value "My
    // file", "((a))" gives "(a)", and a lone "(" stays.
    if (theLength >= 2 && p[0] == '(' && p[theLength - 1] == ')') {
        ++p;
        theLength -= 2;
    }
    outValue.Assign(p, theLength);
}

int TParamReader::CompareKeyword(const char* inText, const char* inKeyword)
{
    const char* a = inText == nullptr ? "" : inText;
    const char* b = inKeyword == nullptr ? "" : inKeyword;
    while (*a != '\0' && IsParamWhiteSpace(*a))
        ++a;
    while (*b != '\0' && IsParamWhiteSpace(*b))
        ++b;
    // Only the letters a to z are folded; other bytes must match exactly.
    auto theFold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    while (*a != '\0' && *b != '\0' && theFold(*a) == theFold(*b)) {
        ++a;
        ++b;
    }
    while (*a != '\0' && IsParamWhiteSpace(*a))
        ++a;
    while (*b != '\0' && IsParamWhiteSpace(*b))
        ++b;
    // Both texts must be used up, so a keyword followed by more text does not match. The result
    // tells equal from different and gives no order.
    return (*a == '\0' && *b == '\0') ? 0 : 1;
}

uint16_t TParamReader::FindLine(const char* inKeyword, int32_t inWhich)
{
    Rewind();
    int32_t theCount = 0;
    TString theLine;
    for (;;) {
        if (!ReadLine(theLine) || theLine.IsEmpty())
            return false;
        if (CompareKeyword(theLine.GetText(), inKeyword) == 0)
            ++theCount;
        // inWhich counts from 0: with 1, the first match makes the count 1 and the search goes on,
        // and the second makes it 2 and ends it. The position is then just after the matching
        // line, ready for ReadLine to give the next one.
        if (theCount > inWhich)
            return true;
    }
}

