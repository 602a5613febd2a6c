/*
 * Pins the random generator to known sequences and to the edges of its contract. Most tests build
 * a generator from a fixed seed and compare its draws with literal values, with a second generator
 * of the same seed, or with range limits. Each draw moves the state on, so the order and number of
 * calls before a check are part of what is checked. Seed 42 recurs, and its first nextInt,
 * -1170105035, serves as the sign that a generator has not been advanced yet.
 */
#include "utils/GRandom.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace glintway {
namespace {

TEST(GRandom, ConstructorScramblesSeed) {
    // The seed is XORed with the constant seen on the next line: 42 is 0x2A, and 0x6D ^ 0x2A gives
    // 0x47 as the last byte.
    EXPECT_EQ(GRandom::initialScramble(42), 0x5DEECE647);
    EXPECT_EQ(GRandom::initialScramble(0), 0x5DEECE66D);
    // Only the low 48 bits survive.
    EXPECT_EQ(GRandom::initialScramble(-1), static_cast<std::int64_t>(~0x5DEECE66DULL & ((1ULL << 48) - 1)));
}

// One row of the table: draw is called once per expected value on a generator made from seed.
// Results of all kinds are widened to 64 bits, so one test body serves ints and booleans.
struct SequenceCase {
    const char* name;
    std::int64_t seed;
    std::function<std::int64_t(GRandom&)> draw;
    std::vector<std::int64_t> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class GRandomSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(GRandomSequence, MatchesKnownValues) {
    const SequenceCase& c = GetParam();
    GRandom r(c.seed);
    std::vector<std::int64_t> got;
    // All draws come from the same generator, so a wrong value early on also shows in how the rest
    // of the sequence lines up.
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        got.push_back(c.draw(r));
    }
    EXPECT_EQ(got, c.expected);
}

// The bounded rows follow from the 31-bit draw: for seed 42 the first is 1562431130, whose
// remainder by 10 is 0 and by 16 is 10. A power of two is thus reduced by remainder like other
// bounds, not by taking high bits. The lambda at the end turns each row's name into the test's
// name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Seeds, GRandomSequence,
    ::testing::Values(
        SequenceCase{
            "NextInt42", 42, [](GRandom& r) { return r.nextInt(); }, {-1170105035, 234785527, -1360544799}},
        SequenceCase{"NextInt0", 0, [](GRandom& r) { return r.nextInt(); }, {-1155484576}},
        SequenceCase{"NextIntBound10", 42, [](GRandom& r) { return r.nextInt(10); }, {0, 3, 8, 4, 0}},
        SequenceCase{"NextIntBound16", 42, [](GRandom& r) { return r.nextInt(16); }, {10, 11, 0, 4, 2}},
        SequenceCase{"NextBoolean", 42, [](GRandom& r) { return r.nextBoolean() ? 1 : 0; }, {1, 0, 1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GRandom, FloatingDrawsMatchKnownValues) {
    GRandom d(42);
    EXPECT_EQ(d.nextDouble(), 0.7275636800328681);
    // A new generator, so that the float also starts from the first draw; both results are close
    // to 0.72756.
    GRandom f(42);
    EXPECT_EQ(f.nextFloat(), 0.7275637f);
}

TEST(GRandom, NextBytesFillsFourPerDrawLeastSignificantFirst) {
    GRandom r(42);
    std::vector<std::uint8_t> bytes(6);
    r.nextBytes(bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{53, 157, 65, 186, 247, 138}));

    // The partial second draw's unused bytes are discarded: the next draw is
    // the third nextInt.
    EXPECT_EQ(r.nextInt(), -1360544799);

    // The first four bytes are the first nextInt, least significant first.
    const auto first = static_cast<std::uint32_t>(-1170105035);
    // 0xBA419D35 is the first draw, giving 53 (0x35) first and 186 (0xBA) last. It is held
    // unsigned so that the shift below brings in zeros, not sign bits.
    EXPECT_EQ(bytes[0], first & 0xFF);
    EXPECT_EQ(bytes[3], first >> 24);
}

TEST(GRandom, NextBytesOfEmptyArrayDrawsNothing) {
    GRandom r(42);
    std::vector<std::uint8_t> none;
    r.nextBytes(none);
    EXPECT_EQ(r.nextInt(), -1170105035);
}

TEST(GRandom, SetSeedRepeatsSequenceOfNewGenerator) {
    GRandom used(1);
    for (int i = 0; i < 17; ++i) {
        (void)used.nextDouble();
    }
    // Besides a plain seed, this tries a negative one and one whose only set bit lies above the 48
    // bits that the generator keeps.
    for (const std::int64_t s : {std::int64_t{42}, std::int64_t{-7}, std::int64_t{1} << 50}) {
        used.setSeed(s);
        GRandom fresh(s);
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(used.nextInt(), fresh.nextInt()) << "seed " << s << " draw " << i;
        }
    }
}

TEST(GRandom, SeedUniquifierIsConstant) {
    EXPECT_EQ(GRandom::seedUniquifier(), 8006678197202707420LL);
    // Asked twice, because a value that moved on with each call would pass the first check and
    // fail here.
    EXPECT_EQ(GRandom::seedUniquifier(), 8006678197202707420LL);
    EXPECT_EQ(GRandom::seedUnique, 0x1ED8B55FAC9DECLL);
}

TEST(GRandom, NextStaysInsideItsBitWidth) {
    GRandom r(99);
    // A width of 32 is left out because its results may be negative. The limit is computed in 64
    // bits, since 1 << 31 does not fit a signed 32-bit int.
    for (const std::int32_t bits : {1, 8, 24, 31}) {
        for (int i = 0; i < 1000; ++i) {
            const std::int32_t v = r.next(bits);
            ASSERT_GE(v, 0);
            ASSERT_LT(std::int64_t{v}, std::int64_t{1} << bits);
        }
    }
}

TEST(GRandom, NextIntBoundStaysInRangeAndRetriesLastBlock) {
    // With n just above 2^30 nearly half of all draws fall into the last,
    // incomplete block and must be retried, so no result reaches n.
    const std::int32_t n = (1 << 30) + 1;
    GRandom r(5);
    // Runs in step with r from the same seed, so the loop below can redo by hand what nextInt(n)
    // does and count the retries.
    GRandom raw(5);
    int retried = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t v = r.nextInt(n);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, n);
        std::int32_t b = raw.next(31);
        // b - b % n is the start of the block b falls in. Here n - 1 is 2^30, so the limit is 2^30
        // - 1: a draw below n has block start 0 and is kept, one from n upwards has block start n
        // and is drawn again. Written this way the test cannot overflow.
        while (b - b % n > 0x7FFFFFFF - (n - 1)) {
            ++retried;
            b = raw.next(31);
        }
        ASSERT_EQ(v, b % n);
    }
    EXPECT_GT(retried, 500);
}

TEST(GRandom, NextIntBoundOfOneIsAlwaysZero) {
    GRandom r(3);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(r.nextInt(1), 0);
    }
}

TEST(GRandom, NonPositiveBoundIsRejected) {
    GRandom r(42);
    EXPECT_THROW((void)r.nextInt(0), std::invalid_argument);
    EXPECT_THROW((void)r.nextInt(-5), std::invalid_argument);
    EXPECT_EQ(r.nextInt(), -1170105035); // nothing was drawn
}

TEST(GRandom, UnitDrawsStayInHalfOpenRange) {
    GRandom r(123);
    for (int i = 0; i < 10000; ++i) {
        const double d = r.nextDouble();
        const float f = r.nextFloat();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

} // namespace
} // namespace glintway
