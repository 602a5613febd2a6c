#include "engine/BlockPool.hpp"
#include "engine/BlockPoolAllocator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using engine::BlockPool;

namespace {

// Under the address sanitizer the pool keeps nothing, so that use after
// release is still caught.
bool poolKeepsSpares() {
    return BlockPool::kKeepsSpares;
}

} // namespace

TEST(BlockPool, ABlockGivenBackIsHandedOutAgainForAnySizeOfItsClass) {
    if (!poolKeepsSpares()) {
        GTEST_SKIP() << "the pool is off in this build";
    }
    void* a = BlockPool::take(40);
    std::memset(a, 0xAB, 40);
    BlockPool::give(a, 40);
    // 33 to 48 bytes share a class: the spare serves them all.
    void* b = BlockPool::take(48);
    EXPECT_EQ(b, a);
    std::memset(b, 0xCD, 48);
    void* c = BlockPool::take(33);
    EXPECT_NE(c, b);
    BlockPool::give(b, 48);
    BlockPool::give(c, 33);

    // Large blocks are not kept.
    const std::size_t spares = BlockPool::spareCount();
    BlockPool::give(BlockPool::take(BlockPool::kLargest + 1), BlockPool::kLargest + 1);
    EXPECT_EQ(BlockPool::spareCount(), spares);
}

TEST(BlockPool, EachSizeKeepsOnlySoManySpares) {
    if (!poolKeepsSpares()) {
        GTEST_SKIP() << "the pool is off in this build";
    }
    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i) {
        blocks.push_back(BlockPool::take(200));
    }
    const std::size_t before = BlockPool::spareCount();
    for (void* b : blocks) {
        BlockPool::give(b, 200);
    }
    const std::size_t kept = BlockPool::spareCount() - before;
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 5000u); // the rest went back to the heap
}

// The leaderboard replays runs on several threads: a block taken on one and
// given back on another (a handle a Ref kept) joins the spares of the thread
// that gave it, and leaves with that thread.
TEST(BlockPool, ABlockGivenBackOnAnotherThreadStaysThere) {
    if (!poolKeepsSpares()) {
        GTEST_SKIP() << "the pool is off in this build";
    }
    auto shared = std::allocate_shared<std::uint64_t>(engine::BlockPoolAllocator<std::uint64_t>(), 7u);
    const std::size_t mine = BlockPool::spareCount();
    std::size_t theirsBefore = 0;
    std::size_t theirsAfter = 0;
    std::thread other([&] {
        theirsBefore = BlockPool::spareCount();
        EXPECT_EQ(*shared, 7u);
        shared.reset();
        theirsAfter = BlockPool::spareCount();
    });
    other.join();
    EXPECT_EQ(theirsAfter, theirsBefore + 1);
    EXPECT_EQ(BlockPool::spareCount(), mine);
}
