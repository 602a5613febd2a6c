#pragma once

#include <cstdint>

namespace bench {

// Heap allocations so far in this process (see AllocationCounter.cpp).
struct AllocationCounts {
    std::uint64_t mallocs = 0;           // every thread, every allocator call
    std::uint64_t mainThreadMallocs = 0; // of them, on the thread that called markMainThread()
    std::uint64_t news = 0;              // C++ operator new, every thread
    // Of the allocations, those this program's own code made (not the GL
    // driver's, X11's or SDL's), while attributing.
    std::uint64_t own = 0;

    [[nodiscard]] static AllocationCounts now();
    static void markMainThread();
    // Reads the call stack of every allocation from now on (slow), to count
    // `own`; off again with false.
    static void attribute(bool on);

    friend AllocationCounts operator-(const AllocationCounts& a, const AllocationCounts& b) {
        return {a.mallocs - b.mallocs, a.mainThreadMallocs - b.mainThreadMallocs, a.news - b.news,
                a.own - b.own};
    }
};

} // namespace bench
