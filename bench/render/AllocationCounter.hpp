#pragma once

#include <cstdint>

namespace bench {

// Heap allocations so far in this process (see AllocationCounter.cpp).
struct AllocationCounts {
    std::uint64_t mallocs = 0;           // every thread, every allocator call
    std::uint64_t mainThreadMallocs = 0; // of them, on the thread that called markMainThread()
    std::uint64_t news = 0;              // C++ operator new, every thread

    [[nodiscard]] static AllocationCounts now();
    static void markMainThread();

    friend AllocationCounts operator-(const AllocationCounts& a, const AllocationCounts& b) {
        return {a.mallocs - b.mallocs, a.mainThreadMallocs - b.mainThreadMallocs, a.news - b.news};
    }
};

} // namespace bench
