#pragma once

#include "engine/BlockPool.hpp"

#include <cstddef>

namespace engine {

// A standard allocator over BlockPool, for std::allocate_shared: a shared
// object and its count in one block from the pool.
template <class T>
class BlockPoolAllocator {
public:
    using value_type = T;

    BlockPoolAllocator() noexcept = default;
    template <class U>
    BlockPoolAllocator(const BlockPoolAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) { return static_cast<T*>(BlockPool::take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { BlockPool::give(p, n * sizeof(T)); }

    template <class U>
    friend bool operator==(const BlockPoolAllocator&, const BlockPoolAllocator<U>&) noexcept {
        return true;
    }
};

} // namespace engine
