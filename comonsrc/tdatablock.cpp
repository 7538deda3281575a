#include "comonsrc/tdatablock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "comonsrc/orvassert.h"
#include "comonsrc/tstring.h"

namespace {
int gFailAllocations = 0;

bool AllocationAllowed()
{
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
    const int64_t theNewSize = static_cast<int64_t>(mCapacity) + inCount + mGrowBy;
    if (inCount < 0 || theNewSize > INT32_MAX) {
        mError = 1;
        return;
    }
    char* theBlock =
        AllocationAllowed() ? static_cast<char*>(std::realloc(mBlockPtr, static_cast<size_t>(theNewSize))) : nullptr;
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
    if (static_cast<int64_t>(mLength) + inCount + 1 > mCapacity) {
        if (mError)
            return;  // the block cannot grow any more
        Grow(inCount);
        if (mError)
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
    const int theStringLength = std::vsnprintf(theBuffer, sizeof(theBuffer), inFormat, theArgs);
    va_end(theArgs);
    ORV_ASSERT(theStringLength >= 0);
    ORV_ASSERT(static_cast<size_t>(theStringLength) < sizeof( theBuffer ));
    Append(theBuffer, theStringLength);
}
