#include "apps/orvelle/clismallobjects.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace clismall {

namespace {

constexpr size_t kGrain = 16;  // what operator new's callers may assume of alignment
constexpr size_t kClasses = kLargestPooled / kGrain;
// Memory comes in segments aligned to their size, so that whether an address is the
// pools' is one bit; each is cut into slabs of one object size, found from the
// address too, whose first bytes name the size.
constexpr unsigned kSegmentShift = 24;
constexpr size_t kSegmentBytes = size_t(1) << kSegmentShift;
constexpr size_t kSlabBytes = size_t(1) << 16;
constexpr size_t kSlabHeader = kGrain;
constexpr unsigned kAddressBits = 47;

std::atomic<uint64_t> gSegments[(size_t(1) << (kAddressBits - kSegmentShift)) / 64];

struct TFree {
    TFree* mNext;
};

// Objects of one size: those given back, then the untouched rest of the last slab
// (touched, and so resident, only as it is handed out).
struct TClass {
    TFree* mFree;
    char* mNext;
    char* mEnd;
};
TClass gClasses[kClasses];
char* gSlabNext = nullptr;
char* gSlabEnd = nullptr;
std::atomic<TFree*> gFreedElsewhere{nullptr};  // given back by other threads

std::atomic<int> gOwner{0};    // 1 once a thread took the pools
thread_local int tRole = 0;    // 0 not asked yet, 1 the pools' thread, 2 another

bool IsPoolThread()
{
    if (tRole == 0) {
        int theNobody = 0;
        const bool theOff = std::getenv("ORVELLE_SYSTEM_MALLOC") != nullptr;
        tRole = !theOff && gOwner.compare_exchange_strong(theNobody, 1) ? 1 : 2;
    }
    return tRole == 1;
}

size_t SlabClass(const void* inObject)
{
    const uintptr_t theSlab = reinterpret_cast<uintptr_t>(inObject) & ~(uintptr_t(kSlabBytes) - 1);
    return *reinterpret_cast<const uint32_t*>(theSlab);
}

void MarkSegment(uintptr_t inStart)
{
    const uintptr_t theIndex = inStart >> kSegmentShift;
    gSegments[theIndex / 64].fetch_or(uint64_t(1) << (theIndex % 64), std::memory_order_relaxed);
}

bool NewSegment()
{
    // Right after the last one first: usually free, and aligned already.
    void* theAt = mmap(gSlabEnd, kSegmentBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (theAt == MAP_FAILED) return false;
    uintptr_t theStart = reinterpret_cast<uintptr_t>(theAt);
    if (theStart % kSegmentBytes != 0) {
        munmap(theAt, kSegmentBytes);
        theAt = mmap(nullptr, 2 * kSegmentBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (theAt == MAP_FAILED) return false;
        const uintptr_t theMapped = reinterpret_cast<uintptr_t>(theAt);
        theStart = (theMapped + kSegmentBytes - 1) & ~(uintptr_t(kSegmentBytes) - 1);
        if (theStart > theMapped) munmap(theAt, theStart - theMapped);
        const uintptr_t theTail = theMapped + 2 * kSegmentBytes - (theStart + kSegmentBytes);
        if (theTail > 0) munmap(reinterpret_cast<void*>(theStart + kSegmentBytes), theTail);
    }
    if ((theStart >> kSegmentShift) >= std::size(gSegments) * 64) {
        munmap(reinterpret_cast<void*>(theStart), kSegmentBytes);
        return false;
    }
    MarkSegment(theStart);
    gSlabNext = reinterpret_cast<char*>(theStart);
    gSlabEnd = gSlabNext + kSegmentBytes;
    return true;
}

bool NewSlab(size_t inClass)
{
    if (gSlabNext == gSlabEnd && !NewSegment()) return false;
    char* theSlab = gSlabNext;
    gSlabNext += kSlabBytes;
    *reinterpret_cast<uint32_t*>(theSlab) = static_cast<uint32_t>(inClass);
    gClasses[inClass].mNext = theSlab + kSlabHeader;
    gClasses[inClass].mEnd = theSlab + kSlabBytes;
    return true;
}

void PutBack(TFree* inObject)
{
    TClass& theClass = gClasses[SlabClass(inObject)];
    inObject->mNext = theClass.mFree;
    theClass.mFree = inObject;
}

// What other threads gave back, to the lists of its sizes.
bool TakeFreedElsewhere()
{
    TFree* theObject = gFreedElsewhere.exchange(nullptr, std::memory_order_acquire);
    if (theObject == nullptr) return false;
    while (theObject != nullptr) {
        TFree* theNext = theObject->mNext;
        PutBack(theObject);
        theObject = theNext;
    }
    return true;
}

}  // namespace

void* TryAllocate(size_t inSize)
{
    if (inSize > kLargestPooled || !IsPoolThread()) return nullptr;
    const size_t theIndex = inSize == 0 ? 0 : (inSize - 1) / kGrain;
    const size_t theSize = (theIndex + 1) * kGrain;
    TClass& theClass = gClasses[theIndex];
    for (;;) {
        if (TFree* theObject = theClass.mFree) {
            theClass.mFree = theObject->mNext;
            return theObject;
        }
        // What other threads gave back is used before untouched memory.
        if (gFreedElsewhere.load(std::memory_order_relaxed) != nullptr && TakeFreedElsewhere()) continue;
        if (static_cast<size_t>(theClass.mEnd - theClass.mNext) >= theSize) {
            void* theObject = theClass.mNext;
            theClass.mNext += theSize;
            return theObject;
        }
        if (!NewSlab(theIndex)) return nullptr;
    }
}

bool Owns(const void* inObject)
{
    const uintptr_t theIndex = reinterpret_cast<uintptr_t>(inObject) >> kSegmentShift;
    if (theIndex >= std::size(gSegments) * 64) return false;
    return (gSegments[theIndex / 64].load(std::memory_order_relaxed) >> (theIndex % 64)) & 1;
}

void Release(void* inObject)
{
    TFree* theObject = static_cast<TFree*>(inObject);
    if (IsPoolThread()) {
        PutBack(theObject);
        return;
    }
    TFree* theHead = gFreedElsewhere.load(std::memory_order_relaxed);
    do {
        theObject->mNext = theHead;
    } while (!gFreedElsewhere.compare_exchange_weak(theHead, theObject, std::memory_order_release,
                                                    std::memory_order_relaxed));
}

}  // namespace clismall
