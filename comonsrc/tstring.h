// The owned, zero-terminated 8-bit text of the plug-in. Value semantics; a failed
// allocation never raises and leaves the text as it was.
#pragma once

#include <cstddef>
#include <cstdint>

class TString {
public:
    TString();
    TString(const char* inText);
    TString(const TString& inOther);
    TString& operator=(const TString& inOther);
    virtual ~TString();

    void Assign(const char* inText);
    void Assign(const TString& inOther);
    // Assigns the first inLength bytes of inText (stopping early at a zero byte).
    void Assign(const char* inText, size_t inLength);
    void Append(const char* inText);
    void Append(char inChar);

    const char* GetText() const { return mChars; }
    int32_t GetLength() const;
    const char* PointerAt(int32_t inPosition) const;
    void RemoveFirst(int16_t inCount);
    void RemoveLast(int16_t inCount);
    TString LowerCaseCopy() const;
    bool IsEqual(const char* inText) const;
    bool IsEmpty() const { return mChars[0] == '\0'; }

    // Seam for tests: makes the next inCount allocations of any TString fail.
    static void FailNextAllocations(int inCount);

private:
    static char* Allocate(size_t inSize);

    char* mChars;
};

// Finds inPattern in inText without regard to case; answers a pointer into inText
// itself at the match, or nullptr.
const char* FindNoCase(const char* inText, const TString& inPattern);
