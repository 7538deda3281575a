/* What malloc holds at a process's peak beyond the bytes asked for: preloaded
 * (LD_PRELOAD) into a command, it counts the live allocations and their usable
 * sizes, and at the moment the usable bytes peak notes glibc's own figures
 * (mallinfo2: bytes taken from the system, in use, free) and the brk heap's extent.
 * Printed to standard error at exit:
 *   live allocations N, usable bytes U     -> chunk headers are 8 B each (8 N)
 *   in use (headers included), free in the heap, taken from the system
 * Requested bytes at the peak come from heaptrack (bench/host/heap); usable minus
 * requested is the rounding to 16-byte chunks.
 *
 * Built and run by bench/host/mallocpeak; not part of any product. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static void (*real_free)(void*);
static void* (*real_memalign)(size_t, size_t);
static int (*real_posix_memalign)(void**, size_t, size_t);
static void* (*real_aligned_alloc)(size_t, size_t);

static long long live_n, live_usable, peak_usable, peak_n, calls;
static struct mallinfo2 peak_info;
static void* heap_start;
static size_t peak_extent;
static int in_init;
/* dlsym may allocate before the real functions are known. */
static char early[65536];
static size_t early_used;

static void init(void)
{
    if (real_malloc || in_init) return;
    in_init = 1;
    real_malloc = dlsym(RTLD_NEXT, "malloc");
    real_calloc = dlsym(RTLD_NEXT, "calloc");
    real_realloc = dlsym(RTLD_NEXT, "realloc");
    real_free = dlsym(RTLD_NEXT, "free");
    real_memalign = dlsym(RTLD_NEXT, "memalign");
    real_posix_memalign = dlsym(RTLD_NEXT, "posix_memalign");
    real_aligned_alloc = dlsym(RTLD_NEXT, "aligned_alloc");
    heap_start = sbrk(0);
    in_init = 0;
}

static int is_early(void* p) { return (char*)p >= early && (char*)p < early + sizeof early; }

static void took(void* p)
{
    if (!p || is_early(p)) return;
    ++live_n;
    live_usable += (long long)malloc_usable_size(p);
    /* glibc's figures are taken now and then: mallinfo2 walks the free lists. */
    if (live_usable > peak_usable && (++calls & 1023) == 0) {
        peak_usable = live_usable;
        peak_n = live_n;
        peak_info = mallinfo2();
        peak_extent = (size_t)((char*)sbrk(0) - (char*)heap_start);
    }
}

static void gave(void* p)
{
    if (!p || is_early(p)) return;
    --live_n;
    live_usable -= (long long)malloc_usable_size(p);
}

void* malloc(size_t n)
{
    if (!real_malloc) {
        init();
        if (!real_malloc) {
            void* p = early + early_used;
            early_used += (n + 15) & ~(size_t)15;
            return p;
        }
    }
    void* p = real_malloc(n);
    took(p);
    return p;
}

void* calloc(size_t n, size_t m)
{
    if (!real_calloc) {
        init();
        if (!real_calloc) {
            void* p = malloc(n * m);
            memset(p, 0, n * m);
            return p;
        }
    }
    void* p = real_calloc(n, m);
    took(p);
    return p;
}

void* realloc(void* p, size_t n)
{
    if (!real_realloc) init();
    if (is_early(p)) {
        void* q = malloc(n);
        memcpy(q, p, n);
        return q;
    }
    const long long old = p ? (long long)malloc_usable_size(p) : 0;
    void* q = real_realloc(p, n);
    /* On failure p stays; realloc(p, 0) frees it and may give NULL. */
    if (p && (q || n == 0)) {
        --live_n;
        live_usable -= old;
    }
    took(q);
    return q;
}

void free(void* p)
{
    if (!p || is_early(p)) return;
    if (!real_free) init();
    gave(p);
    real_free(p);
}

void* memalign(size_t a, size_t n)
{
    if (!real_memalign) init();
    void* p = real_memalign(a, n);
    took(p);
    return p;
}

int posix_memalign(void** out, size_t a, size_t n)
{
    if (!real_posix_memalign) init();
    int r = real_posix_memalign(out, a, n);
    if (r == 0) took(*out);
    return r;
}

void* aligned_alloc(size_t a, size_t n)
{
    if (!real_aligned_alloc) init();
    void* p = real_aligned_alloc(a, n);
    took(p);
    return p;
}

__attribute__((destructor)) static void report(void)
{
    const double mb = 1e6;
    fprintf(stderr,
            "mallocpeak: at the peak of usable bytes: %lld live allocations, %.2f MB usable, "
            "%.2f MB of chunk headers (8 B each)\n"
            "mallocpeak: glibc then: %.2f MB in use (headers included), %.2f MB free in the heap "
            "(%.2f MB of it at the top), %.2f MB taken from the system (brk extent %.2f MB, mmap %.2f MB)\n",
            peak_n, peak_usable / mb, 8.0 * peak_n / mb, peak_info.uordblks / mb, peak_info.fordblks / mb,
            peak_info.keepcost / mb, (peak_info.arena + peak_info.hblkhd) / mb, peak_extent / mb,
            peak_info.hblkhd / mb);
}
