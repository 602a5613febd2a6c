#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define GLINTWAY_BLOCK_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLINTWAY_BLOCK_POOL_OFF 1
#endif
#endif

namespace engine {

// Memory for the engine's small objects that come and go by the thousand in
// a run (components, game objects, reference handles, tween tables): the
// blocks one thread gave back are handed out again by that thread, without a
// call into the general allocator. Each block is an ordinary heap block, so a
// block given back on another thread than the one that took it simply joins
// that thread's spares; a thread's spares are freed when it ends, and each
// size keeps only so many. Under the address sanitizer every call goes
// straight to operator new and delete, so use after release is still caught.
class BlockPool {
public:
    // The largest size served from spares; larger ones go straight through.
    static constexpr std::size_t kLargest = 1024;
#ifdef GLINTWAY_BLOCK_POOL_OFF
    static constexpr bool kKeepsSpares = false;
#else
    static constexpr bool kKeepsSpares = true;
#endif

    [[nodiscard]] static void* take(std::size_t size);
    // `size` as given to take().
    static void give(void* block, std::size_t size) noexcept;

    // Spare blocks this thread holds (for tests).
    [[nodiscard]] static std::size_t spareCount() noexcept;
};

} // namespace engine
