#include "engine/BlockPool.hpp"

#include <cstdint>
#include <new>

namespace engine {

#ifndef GLINTWAY_BLOCK_POOL_OFF
namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizes = BlockPool::kLargest / kGrain;
// Spares kept per size: enough for the objects a run makes and drops in a
// few steps, little next to what they are.
constexpr std::uint32_t kMostSpares = 512;

struct Spare {
    Spare* next;
};

// Plain data, so reaching it costs no check that it was made.
struct Spares {
    Spare* head[kSizes];
    std::uint32_t count[kSizes];
};
thread_local Spares tSpares;
thread_local bool tArmed = false;

// Frees the thread's spares when it ends; made the first time the thread
// keeps one.
struct Drain {
    bool armed = false;
    ~Drain() {
        for (std::size_t c = 0; c < kSizes; ++c) {
            for (Spare* s = tSpares.head[c]; s != nullptr;) {
                Spare* next = s->next;
                ::operator delete(s);
                s = next;
            }
            tSpares.head[c] = nullptr;
            tSpares.count[c] = 0;
        }
    }
};
thread_local Drain tDrain;

std::size_t sizeClass(std::size_t size) {
    return size == 0 ? 0 : (size - 1) / kGrain;
}

} // namespace
#endif

void* BlockPool::take(std::size_t size) {
#ifndef GLINTWAY_BLOCK_POOL_OFF
    if (size <= kLargest) {
        const std::size_t c = sizeClass(size);
        if (Spare* s = tSpares.head[c]) {
            tSpares.head[c] = s->next;
            --tSpares.count[c];
            return s;
        }
        return ::operator new((c + 1) * kGrain);
    }
#endif
    return ::operator new(size);
}

void BlockPool::give(void* block, std::size_t size) noexcept {
    if (block == nullptr) {
        return;
    }
#ifndef GLINTWAY_BLOCK_POOL_OFF
    if (size <= kLargest) {
        const std::size_t c = sizeClass(size);
        if (tSpares.count[c] < kMostSpares) {
            if (!tArmed) {
                tArmed = true;
                tDrain.armed = true;
            }
            auto* s = static_cast<Spare*>(block);
            s->next = tSpares.head[c];
            tSpares.head[c] = s;
            ++tSpares.count[c];
            return;
        }
    }
#else
    (void)size;
#endif
    ::operator delete(block);
}

std::size_t BlockPool::spareCount() noexcept {
    std::size_t n = 0;
#ifndef GLINTWAY_BLOCK_POOL_OFF
    for (std::size_t c = 0; c < kSizes; ++c) {
        n += tSpares.count[c];
    }
#endif
    return n;
}

} // namespace engine
