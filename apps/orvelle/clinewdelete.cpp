// The orvelle process's operator new and delete: small objects from the pools of
// clismallobjects.h, the rest from malloc. Every form is replaced, and exported
// from the executable (apps/orvelle/CMakeLists.txt), so that qpdf, the plug-in and
// the modules loaded later all allocate and free through the same pair. Builds
// with a sanitizer keep the C++ library's own, which the sanitizer watches.
#include "apps/orvelle/clismallobjects.h"

#include <cstdlib>
#include <new>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

// One attempt without the new-handler. A null from TryAllocate means the pools do not serve this
// request, and malloc is asked next; a null from here means both gave nothing.
void* AllocateOrNull(size_t inSize) noexcept
{
    if (void* theObject = clismall::TryAllocate(inSize)) return theObject;
    // malloc(0) may return null, which Allocate would take for a lack of memory, so an empty
    // request asks for one byte.
    return std::malloc(inSize == 0 ? 1 : inSize);
}

// Keeps the contract of operator new: it returns an object or throws, never null. After each
// failure the installed handler runs and the attempt is repeated, so a handler that returns must
// have freed memory or changed the handler, or the loop goes on.
void* Allocate(size_t inSize)
{
    for (;;) {
        if (void* theObject = AllocateOrNull(inSize)) return theObject;
        // Fetched anew in each round, because a handler may install another one or none.
        std::new_handler theHandler = std::get_new_handler();
        if (theHandler == nullptr) throw std::bad_alloc();
        theHandler();
    }
}

void* AllocateAligned(size_t inSize, std::align_val_t inAlignment)
{
    const size_t theAlignment = static_cast<size_t>(inAlignment);
    // Ordinary alignments take the usual path, pools included, so a pool's objects must meet the
    // default alignment too.
    if (theAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return Allocate(inSize);
    // aligned_alloc wants a multiple of the alignment.
    const size_t theSize = (inSize + theAlignment - 1) / theAlignment * theAlignment;
    for (;;) {
        // With an alignment of 64, 100 bytes were rounded up to 128 and 0 bytes stay 0; the latter
        // asks for 64 here, so that null still means failure.
        if (void* theObject = std::aligned_alloc(theAlignment, theSize == 0 ? theAlignment : theSize)) return theObject;
        std::new_handler theHandler = std::get_new_handler();
        if (theHandler == nullptr) throw std::bad_alloc();
        theHandler();
    }
}

// Every operator delete ends here. The address alone tells pool objects from the others, and
// memory from aligned_alloc goes back through free just as malloc's does.
void Free(void* inObject) noexcept
{
    // Deleting a null pointer is allowed and does nothing.
    if (inObject == nullptr) return;
    if (clismall::Owns(inObject))
        clismall::Release(inObject);
    else
        std::free(inObject);
}

}  // namespace

void* operator new(size_t inSize) { return Allocate(inSize); }
void* operator new[](size_t inSize) { return Allocate(inSize); }
void* operator new(size_t inSize, const std::nothrow_t&) noexcept
{
    // The function is noexcept, so a bad_alloc or an exception from the handler would end the
    // process if it got out; it becomes null instead.
    try {
        return Allocate(inSize);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t inSize, const std::nothrow_t& inTag) noexcept { return operator new(inSize, inTag); }
void* operator new(size_t inSize, std::align_val_t inAlignment) { return AllocateAligned(inSize, inAlignment); }
void* operator new[](size_t inSize, std::align_val_t inAlignment) { return AllocateAligned(inSize, inAlignment); }
void* operator new(size_t inSize, std::align_val_t inAlignment, const std::nothrow_t&) noexcept
{
    try {
        return AllocateAligned(inSize, inAlignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t inSize, std::align_val_t inAlignment, const std::nothrow_t& inTag) noexcept
{
    return operator new(inSize, inAlignment, inTag);
}

void operator delete(void* inObject) noexcept { Free(inObject); }
void operator delete[](void* inObject) noexcept { Free(inObject); }
// The size is not needed, since Free goes by the address.
void operator delete(void* inObject, size_t) noexcept { Free(inObject); }
void operator delete[](void* inObject, size_t) noexcept { Free(inObject); }
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* inObject, const std::nothrow_t&) noexcept { Free(inObject); }
void operator delete[](void* inObject, const std::nothrow_t&) noexcept { Free(inObject); }
void operator delete(void* inObject, std::align_val_t) noexcept { Free(inObject); }
void operator delete[](void* inObject, std::align_val_t) noexcept { Free(inObject); }
void operator delete(void* inObject, size_t, std::align_val_t) noexcept { Free(inObject); }
void operator delete[](void* inObject, size_t, std::align_val_t) noexcept { Free(inObject); }
void operator delete(void* inObject, std::align_val_t, const std::nothrow_t&) noexcept { Free(inObject); }
void operator delete[](void* inObject, std::align_val_t, const std::nothrow_t&) noexcept { Free(inObject); }

#endif
