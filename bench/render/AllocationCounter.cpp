// Counts every heap allocation of this process: the C allocator (which SDL,
// Mesa and the C++ allocator below all reach) and, apart, C++'s operator new.
// Interposed in the benchmark program only; the counts are read around a
// stretch of frames. While attributing, each allocation's call stack says
// whose it is: the first caller outside the C and C++ runtimes is in this
// program (the game's own code, which it links statically) or in a shared
// library (the GL driver, X11, SDL).

#include "bench/render/AllocationCounter.hpp"

#include <execinfo.h>
#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
}

// The hooks' own code, in a section of its own, so their frames on a stack
// are told apart from the game's.
#define GLINTWAY_HOOK __attribute__((section("glintway_allocation_hooks"), noinline))
extern "C" char __start_glintway_allocation_hooks[];
extern "C" char __stop_glintway_allocation_hooks[];

namespace {

std::atomic<std::uint64_t> gMallocs{0};
std::atomic<std::uint64_t> gNews{0};
thread_local bool tMainThread = false;
std::atomic<std::uint64_t> gMainThreadMallocs{0};
std::atomic<std::uint64_t> gOwn{0};
std::atomic<bool> gAttributing{false};
thread_local bool tInside = false; // a stack being read: its own allocations are not looked at

// The code of this program and of the C and C++ runtimes, as loaded when
// attributing began (the GL driver comes later and is neither).
struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool runtime = false;
};
Range gRanges[64];
int gRangeCount = 0;

bool isRuntime(const char* name) {
    for (const char* lib : {"/libc.so", "/libstdc++.so", "/libgcc_s.so", "/libm.so", "/ld-linux"}) {
        if (std::strstr(name, lib) != nullptr) {
            return true;
        }
    }
    return false;
}

int collectRange(dl_phdr_info* info, std::size_t, void*) {
    // The program itself has an empty name.
    const bool self = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    const bool runtime = !self && isRuntime(info->dlpi_name);
    if (!self && !runtime) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum && gRangeCount < 64; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0) {
            const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
            gRanges[gRangeCount++] = {begin, begin + ph.p_memsz, runtime};
        }
    }
    return 0;
}

// 1: this program's, 0: a runtime's (or a hook's), -1: anyone else's.
int ownerOf(void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    if (a >= reinterpret_cast<std::uintptr_t>(__start_glintway_allocation_hooks) &&
        a < reinterpret_cast<std::uintptr_t>(__stop_glintway_allocation_hooks)) {
        return 0;
    }
    for (int i = 0; i < gRangeCount; ++i) {
        if (a >= gRanges[i].begin && a < gRanges[i].end) {
            return gRanges[i].runtime ? 0 : 1;
        }
    }
    return -1;
}

// Whether the first caller outside the runtimes and the hooks is this
// program's code.
GLINTWAY_HOOK bool calledByTheGame() {
    void* frames[24];
    const int n = ::backtrace(frames, 24);
    for (int i = 1; i < n; ++i) {
        const int owner = ownerOf(frames[i]);
        if (owner != 0) {
            return owner == 1;
        }
    }
    return false;
}

GLINTWAY_HOOK void countMalloc() {
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    if (tMainThread) {
        gMainThreadMallocs.fetch_add(1, std::memory_order_relaxed);
    }
    if (gAttributing.load(std::memory_order_relaxed) && !tInside) {
        tInside = true;
        if (calledByTheGame()) {
            gOwn.fetch_add(1, std::memory_order_relaxed);
        }
        tInside = false;
    }
}

GLINTWAY_HOOK void* newBytes(std::size_t size) {
    gNews.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size == 0 ? 1 : size); // counted, and attributed, there
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

extern "C" {
GLINTWAY_HOOK void* malloc(std::size_t size) {
    countMalloc();
    return __libc_malloc(size);
}
GLINTWAY_HOOK void* calloc(std::size_t count, std::size_t size) {
    countMalloc();
    return __libc_calloc(count, size);
}
GLINTWAY_HOOK void* realloc(void* p, std::size_t size) {
    countMalloc();
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
}

GLINTWAY_HOOK void* operator new(std::size_t size) {
    return newBytes(size);
}
GLINTWAY_HOOK void* operator new[](std::size_t size) {
    return newBytes(size);
}
GLINTWAY_HOOK void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gNews.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
GLINTWAY_HOOK void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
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
    return {gMallocs.load(std::memory_order_relaxed), gMainThreadMallocs.load(std::memory_order_relaxed),
            gNews.load(std::memory_order_relaxed), gOwn.load(std::memory_order_relaxed)};
}

void AllocationCounts::attribute(bool on) {
    if (on && gRangeCount == 0) {
        dl_iterate_phdr(collectRange, nullptr);
        // The unwinder loads itself at its first use, allocating: once now.
        void* frames[4];
        (void)::backtrace(frames, 4);
    }
    gAttributing.store(on, std::memory_order_relaxed);
}

void AllocationCounts::markMainThread() {
    // Set for the calling thread alone and never cleared; its earlier allocations stay out of
    // gMainThreadMallocs.
    tMainThread = true;
}

} // namespace bench
