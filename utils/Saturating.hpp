#pragma once

#include <cstdint>
#include <limits>

namespace glintway {

// Counters that stop at the ends of their range instead of wrapping: a
// signed overflow is undefined behaviour, and a stored counter (games played,
// launches, the rate prompt's counter, gems, daily tries) may have been set
// to anything in the saves. Every counter of the game counts through these.
class Saturating {
public:
    static constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    static constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

    // a + b, held within [kMin, kMax].
    [[nodiscard]] static constexpr std::int32_t add(std::int32_t a, std::int32_t b) noexcept {
        const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
        return sum > kMax ? kMax : sum < kMin ? kMin : static_cast<std::int32_t>(sum);
    }
    // a - b, held within [kMin, kMax].
    [[nodiscard]] static constexpr std::int32_t subtract(std::int32_t a, std::int32_t b) noexcept {
        const std::int64_t difference = std::int64_t{a} - std::int64_t{b};
        return difference > kMax ? kMax : difference < kMin ? kMin : static_cast<std::int32_t>(difference);
    }
    // a + 1, staying at kMax.
    [[nodiscard]] static constexpr std::int32_t increment(std::int32_t a) noexcept { return add(a, 1); }
};

} // namespace glintway
