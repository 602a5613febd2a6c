// Counts every heap allocation of this process: the C allocator (which SDL,
// Mesa and the C++ allocator below all reach) and, apart, C++'s operator new.
// Interposed in the benchmark program only; the counts are read around a
// stretch of frames.

#include "bench/render/AllocationCounter.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// glibc's own entry points. The replacements below forward to these, since calling malloc from
// inside malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
}

namespace {

// Constant-initialised, so the counters are ready for allocations made before static constructors
// run.
std::atomic<std::uint64_t> gMallocs{0};
std::atomic<std::uint64_t> gNews{0};
thread_local bool tMainThread = false;
std::atomic<std::uint64_t> gMainThreadMallocs{0};

// Must not allocate, or it would re-enter itself through malloc. Relaxed order is enough because
// only the totals matter.
void countMalloc() {
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    if (tMainThread) {
        gMainThreadMallocs.fetch_add(1, std::memory_order_relaxed);
    }
}

void* newBytes(std::size_t size) {
    gNews.fetch_add(1, std::memory_order_relaxed);
    // Lands in the malloc below, so one new adds one to both gNews and gMallocs. Size 0 becomes 1
    // because malloc(0) may return null, which would be taken for failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

extern "C" {
void* malloc(std::size_t size) {
    countMalloc();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countMalloc();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    countMalloc();
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
}

void* operator new(std::size_t size) {
    return newBytes(size);
}
void* operator new[](std::size_t size) {
    return newBytes(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gNews.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    gNews.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace bench {

AllocationCounts AllocationCounts::now() {
    // Values go by position, in the order of the struct's fields. The loads are separate, so other
    // threads may allocate between them.
    return {gMallocs.load(std::memory_order_relaxed), gMainThreadMallocs.load(std::memory_order_relaxed),
            gNews.load(std::memory_order_relaxed)};
}

void AllocationCounts::markMainThread() {
    // Set for the calling thread alone and never cleared; its earlier allocations stay out of
    // gMainThreadMallocs.
    tMainThread = true;
}

} // namespace bench
