/*
 * Checks the 32-bit atomic counter: which operations return the old value and which the new one,
 * that results wrap at both ends of the range, and that updates from several threads are not lost.
 * The single-threaded tests pin exact values, while the last test runs eight threads on shared
 * counters and compares the totals once all have been joined.
 */
#include "utils/AtomicInteger.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace glintway {
namespace {

constexpr std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t minInt = std::numeric_limits<std::int32_t>::min();

TEST(AtomicInteger, GetAndIncrementThenIncrementAndGet) {
    AtomicInteger a(5);
    EXPECT_EQ(a.GetAndIncrement(), 5);
    EXPECT_EQ(a.Get(), 6);
    EXPECT_EQ(a.IncrementAndGet(), 7);
}

TEST(AtomicInteger, DefaultIsZero) {
    AtomicInteger a;
    EXPECT_EQ(a.Get(), 0);
    EXPECT_EQ(a.ToString(), "0");
}

TEST(AtomicInteger, OperationsReturnOldOrNewValueAndWrap) {
    struct Case {
        const char* name;
        std::int32_t start;
        std::function<std::int32_t(AtomicInteger&)> op;
        // Kept apart from the value stored afterwards: GetAndAdd(7) on 10 returns 10 but leaves
        // 17.
        std::int32_t returned;
        std::int32_t after;
    };
    // Wrapping goes from one end of the range to the other: maxInt - 1 plus 3 passes maxInt, then
    // minInt, and ends at minInt + 1.
    const std::vector<Case> cases = {
        {"IncrementAndGet wraps", maxInt, [](AtomicInteger& a) { return a.IncrementAndGet(); }, minInt,
         minInt},
        {"GetAndIncrement wraps", maxInt, [](AtomicInteger& a) { return a.GetAndIncrement(); }, maxInt,
         minInt},
        {"DecrementAndGet wraps", minInt, [](AtomicInteger& a) { return a.DecrementAndGet(); }, maxInt,
         maxInt},
        {"GetAndDecrement wraps", minInt, [](AtomicInteger& a) { return a.GetAndDecrement(); }, minInt,
         maxInt},
        {"AddAndGet wraps", maxInt - 1, [](AtomicInteger& a) { return a.AddAndGet(3); }, minInt + 1,
         minInt + 1},
        {"GetAndAdd negative wraps", minInt, [](AtomicInteger& a) { return a.GetAndAdd(-1); }, minInt,
         maxInt},
        {"AddAndGet", 10, [](AtomicInteger& a) { return a.AddAndGet(-15); }, -5, -5},
        {"GetAndAdd", 10, [](AtomicInteger& a) { return a.GetAndAdd(7); }, 10, 17},
        {"GetAndSet", 3, [](AtomicInteger& a) { return a.GetAndSet(-9); }, 3, -9},
        {"DecrementAndGet", 0, [](AtomicInteger& a) { return a.DecrementAndGet(); }, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtomicInteger a(c.start);
        EXPECT_EQ(c.op(a), c.returned);
        EXPECT_EQ(a.Get(), c.after);
    }
}

TEST(AtomicInteger, CompareAndSetChangesOnlyOnMatch) {
    AtomicInteger a(2);
    EXPECT_FALSE(a.CompareAndSet(1, 9));
    EXPECT_EQ(a.Get(), 2);
    EXPECT_TRUE(a.CompareAndSet(2, 9));
    EXPECT_EQ(a.Get(), 9);
}

TEST(AtomicInteger, SetAndToString) {
    AtomicInteger a;
    // minInt has no positive counterpart in 32 bits, so a conversion that negated the number
    // before printing its digits would fail here.
    a.Set(minInt);
    EXPECT_EQ(a.ToString(), "-2147483648");
}

TEST(AtomicInteger, ConcurrentUpdatesLoseNothing) {
    AtomicInteger counter;
    AtomicInteger claimed;
    AtomicInteger claims;
    constexpr int threads = 8;
    constexpr int perThread = 50000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // Local to the thread, so it needs no atomic access; it is added to claims once, after
            // the loop.
            std::int32_t won = 0;
            for (int i = 0; i < perThread; ++i) {
                // A round adds 1, adds 3 and takes 1 away, a net gain of 3, so the total must be 8
                // x 50000 x 3 = 1200000.
                counter.IncrementAndGet();
                counter.AddAndGet(3);
                counter.GetAndDecrement();
                // A claim succeeds only if nobody moved the value since it was read;
                // every reported success must have stored exactly one step.
                const std::int32_t seen = claimed.Get();
                if (claimed.CompareAndSet(seen, seen + 1)) {
                    ++won;
                }
            }
            claims.AddAndGet(won);
        });
    }
    // The threads capture local variables by reference, so all must end before the totals are read
    // or the test returns.
    for (auto& th : pool) {
        th.join();
    }
    EXPECT_EQ(counter.Get(), threads * perThread * 3);
    // Claims may fail when threads collide, so their number is not fixed; it only has to match the
    // successes the threads counted.
    EXPECT_EQ(claimed.Get(), claims.Get());
    // Without this, a CompareAndSet that failed every time would pass the line above as 0 == 0.
    EXPECT_GT(claims.Get(), 0);
}

} // namespace
} // namespace glintway
