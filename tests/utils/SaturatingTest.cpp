/*
 * Checks that saturating 32-bit add, subtract and increment stop at the ends of the range instead
 * of wrapping, using a table of operand pairs with both expected results.
 */
#include "utils/Saturating.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace glintway {
namespace {

TEST(Saturating, CountsStopAtTheEndsOfTheRange) {
    struct Case {
        std::int32_t a;
        std::int32_t b;
        std::int32_t sum;
        std::int32_t difference;
    };
    constexpr std::int32_t kMax = Saturating::kMax;
    constexpr std::int32_t kMin = Saturating::kMin;
    // Both results of a row matter: 0 + kMin is exact, while 0 - kMin would be kMax + 1 and so
    // stops at kMax.
    const Case cases[] = {
        {2, 4, 6, -2},
        {2147483646, 4, kMax, 2147483642}, // the rate prompt's "later" near the top
        {kMax, 1, kMax, kMax - 1},
        {kMax, kMax, kMax, 0},
        {-1, 4, 3, -5},
        {kMin, -1, kMin, kMin + 1},
        {kMin, kMax, -1, kMin},
        {0, kMin, kMin, kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Saturating::add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(Saturating::subtract(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
    EXPECT_EQ(Saturating::increment(kMax), kMax);
    EXPECT_EQ(Saturating::increment(41), 42);
    static_assert(Saturating::add(kMax, 1) == kMax, "usable in constant expressions");
}

} // namespace
} // namespace glintway
