// Append-only growable byte buffer. Growth is capacity + need + grow-by; a failed
// allocation sets a flag that stays set, and an append is all or nothing.
#pragma once

#include <cstdint>

class TString;

class TDataBlock {
public:
    explicit TDataBlock(int32_t inInitialCapacity);
    TDataBlock(const TDataBlock&) = delete;
    TDataBlock& operator=(const TDataBlock&) = delete;
    virtual ~TDataBlock();

    void Grow(int32_t inCount);
    void Append(const void* inBytes, int32_t inCount);
    void Append(const TString& inText);
    void AppendFormat(const char* inFormat, ...) __attribute__((format(printf, 2, 3)));

    int32_t HasError() const { return mError; }
    const char* GetData() const { return mBlockPtr; }
    int32_t GetLength() const { return mLength; }
    int32_t GetCapacity() const { return mCapacity; }
    void SetGrowBy(int32_t inCount) { mGrowBy = inCount; }

    // Seam for tests: makes the next inCount allocations of any block fail.
    static void FailNextAllocations(int inCount);

private:
    char* mBlockPtr;
    int32_t mCapacity;
    int32_t mGrowBy;
    int32_t mLength;
    int32_t mError;
};
