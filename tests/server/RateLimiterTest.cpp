#include "server/RateLimiter.hpp"

#include <gtest/gtest.h>

namespace glintway::server {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiterTest, ABurstThenTheRefillRateForEachKeyApart) {
    RateLimiter limiter({2.0, 3.0});
    const auto t0 = RateLimiter::Clock::time_point{} + 1h;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(limiter.take("a", t0), 0.0);
    }
    EXPECT_NEAR(limiter.take("a", t0), 0.5, 1e-9); // a token every half second
    EXPECT_EQ(limiter.take("b", t0), 0.0);         // another key has its own bucket
    EXPECT_EQ(limiter.take("a", t0 + 500ms), 0.0);
    EXPECT_GT(limiter.take("a", t0 + 500ms), 0.0);
    // Never more than the burst, however long the wait.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(limiter.take("a", t0 + 1h), 0.0);
    }
    EXPECT_GT(limiter.take("a", t0 + 1h), 0.0);
    EXPECT_EQ(RateLimiter({0.0, 1.0}).take("x", t0), 0.0); // no limit
}

TEST(RateLimiterTest, TheTableStaysBoundedAndForgetsIdleKeysFirst) {
    RateLimiter limiter({1.0, 2.0}, 100);
    const auto t0 = RateLimiter::Clock::time_point{} + 1h;
    (void)limiter.take("busy", t0 + 10s);
    (void)limiter.take("busy", t0 + 10s);
    for (int i = 0; i < 1000; ++i) {
        (void)limiter.take("k" + std::to_string(i), t0 + std::chrono::milliseconds(i));
        ASSERT_LE(limiter.keys(), 100u);
    }
    // A key that spent its bucket recently is still limited.
    EXPECT_GT(limiter.take("busy", t0 + 10s), 0.0);
}

} // namespace
} // namespace glintway::server
