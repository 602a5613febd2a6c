/*
 * Advances a 64-bit linear congruential state and scrambles each old state into 32 output bits.
 * Integer and float draws consume the same sequence, so adding or removing one shifts every later
 * result.
 */
#include "engine/Random.hpp"

namespace engine {

void Random::setSeed(std::uint64_t seed) {
    seed_ = seed;
    state_ = 0;
    // The increment must be odd for the state to run through its full period.
    inc_ = (0xda3e39cb94b95bdbULL << 1u) | 1u;
    (void)nextU32();
    state_ += seed;
    (void)nextU32();
}

std::uint32_t Random::nextU32() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    // The mask keeps the shift below 32 when rot is 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

std::int32_t Random::range(std::int32_t a, std::int32_t b) {
    if (b <= a) {
        return a;
    }
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - a);
    // Lemire's multiply-and-reject: unbiased for every span.
    std::uint64_t m = static_cast<std::uint64_t>(nextU32()) * span;
    auto low = static_cast<std::uint32_t>(m);
    // For range(0, 6) the threshold is 2^32 mod 6 = 4, so low values 0 to 3 are redrawn.
    if (low < span) {
        const std::uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            m = static_cast<std::uint64_t>(nextU32()) * span;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(m >> 32u));
}

float Random::value() {
    return static_cast<float>(nextU32() >> 8u) * (1.0f / 16777216.0f);
}

float Random::range(float a, float b) {
    // Dividing by 2^24 - 1 lets t reach 1.
    const float t = static_cast<float>(nextU32() >> 8u) * (1.0f / 16777215.0f);
    return a + (b - a) * t;
}

} // namespace engine
