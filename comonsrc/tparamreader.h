// Line tokenizer over bytes it owns: meaningful lines (no blanks, no comments), the
// split of a line into key and value, a forgiving keyword comparison, and the search
// for the n-th line equal to a keyword. It knows nothing of what the keys mean.
#pragma once

#include <cstdint>

#include "comonsrc/tstring.h"

class TParamReader {
public:
    TParamReader();
    TParamReader(const TParamReader&) = delete;
    TParamReader& operator=(const TParamReader&) = delete;
    virtual ~TParamReader();

    // Takes ownership of inBytes (allocated with new[]); the position becomes 0.
    void SetBuffer(char* inBytes, int32_t inSize);
    void Rewind() { mPosition = 0; }
    int32_t GetSize() const { return mBufferSize; }
    const char* GetBuffer() const { return mBufferPtr; }
    int64_t GetPosition() const { return mPosition; }
    // Goes back to a position GetPosition gave (kept within the buffer), so that a
    // caller that has searched once can go straight to what it found.
    void SetPosition(int64_t inPosition)
    {
        mPosition = inPosition < 0 ? 0 : (inPosition > mBufferSize ? mBufferSize : inPosition);
    }

    uint16_t ReadLine(TString& outLine);
    static void SplitKeyValue(const TString& inLine, TString& outKey, TString& outValue);
    static int CompareKeyword(const char* inText, const char* inKeyword);
    uint16_t FindLine(const char* inKeyword, int32_t inWhich);

private:
    char* mBufferPtr;
    int32_t mBufferSize;
    int64_t mPosition;
};

// The six white space characters of the stamp file format.
inline bool IsParamWhiteSpace(char inChar)
{
    return inChar == ' ' || inChar == '\t' || inChar == '\n' || inChar == '\v' || inChar == '\f' || inChar == '\r';
}
