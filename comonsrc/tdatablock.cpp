/*
 * Collects bytes in one heap block that grows as they are appended. Each append checks the room,
 * calls Grow when needed and copies only if the whole piece fits. A failed allocation sets mError,
 * after which the block never grows again but keeps the bytes it has.
 */
#include "comonsrc/tdatablock.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "comonsrc/orvassert.h"
#include "comonsrc/tstring.h"

namespace {
int gFailAllocations = 0;

bool AllocationAllowed()
{
    // One counter serves all blocks, and both a new block and a growing one use it up.
    if (gFailAllocations > 0) {
        --gFailAllocations;
        return false;
    }
    return true;
}
}  // namespace

void TDataBlock::FailNextAllocations(int inCount)
{
    gFailAllocations = inCount;
}

TDataBlock::TDataBlock(int32_t inInitialCapacity)
    : mBlockPtr(nullptr), mCapacity(0), mGrowBy(inInitialCapacity > 0 ? inInitialCapacity : 2048), mLength(0),
      mError(0)
{
    // A capacity of 0 or less still allocates one byte, so a null block means failure; the
    // capacity is recorded as 0 and the growth step as 2048.
    const size_t theSize = inInitialCapacity > 0 ? static_cast<size_t>(inInitialCapacity) : 1;
    mBlockPtr = AllocationAllowed() ? static_cast<char*>(std::malloc(theSize)) : nullptr;
    if (mBlockPtr == nullptr)
        mError = 1;
    else
        mCapacity = inInitialCapacity > 0 ? inInitialCapacity : 0;
}

TDataBlock::~TDataBlock()
{
    std::free(mBlockPtr);
}

void TDataBlock::Grow(int32_t inCount)
{
    // A negative count or step would shrink the block under its data.
    if (inCount < 0)
        return;
    const int64_t theGrowBy = mGrowBy > 0 ? mGrowBy : 0;
    // Added in 64 bits so that the sum cannot overflow before the limit is checked. With capacity
    // 100, need 40 and step 100 the new size is 240.
    const int64_t theNewSize = static_cast<int64_t>(mCapacity) + inCount + theGrowBy;
    if (theNewSize > INT32_MAX) {
        mError = 1;
        return;
    }
    // realloc of 0 bytes may free the block; ask for one byte at least.
    const size_t theAllocSize = theNewSize > 0 ? static_cast<size_t>(theNewSize) : 1;
    char* theBlock = AllocationAllowed() ? static_cast<char*>(std::realloc(mBlockPtr, theAllocSize)) : nullptr;
    // A failed realloc leaves the old block valid, so pointer and capacity stay as they were.
    if (theBlock == nullptr) {
        mError = 1;
        return;
    }
    mBlockPtr = theBlock;
    mCapacity = static_cast<int32_t>(theNewSize);
}

void TDataBlock::Append(const void* inBytes, int32_t inCount)
{
    if (inBytes == nullptr || inCount <= 0)
        return;
    // One spare byte is asked for: at capacity 100 and length 60, 39 bytes fit but 40 make the
    // block grow. Growing may move the block, so inBytes must not point into it, and earlier
    // GetData results become stale.
    if (static_cast<int64_t>(mLength) + inCount + 1 > mCapacity) {
        if (mError)
            return;  // the block cannot grow any more
        Grow(inCount);
        if (mError || static_cast<int64_t>(mLength) + inCount > mCapacity)
            return;
    }
    std::memcpy(mBlockPtr + mLength, inBytes, static_cast<size_t>(inCount));
    mLength += inCount;
}

void TDataBlock::Append(const TString& inText)
{
    Append(inText.GetText(), inText.GetLength());
}

void TDataBlock::AppendFormat(const char* inFormat, ...)
{
    char theBuffer[1024];
    va_list theArgs;
    va_start(theArgs, inFormat);
    const int theResult = std::vsnprintf(theBuffer, sizeof(theBuffer), inFormat, theArgs);
    va_end(theArgs);
    ORV_ASSERT(theResult >= 0);
    const size_t theStringLength = static_cast<size_t>(theResult);
    // The text is limited to 1023 characters; a longer one stops the process instead of being cut.
    // Use Append for text of unknown length.
    ORV_ASSERT(theStringLength < sizeof( theBuffer ));
    Append(theBuffer, theStringLength);
}
