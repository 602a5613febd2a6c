#pragma once

#include <cstdint>
#include <vector>

namespace glintway {

// Seeded 48-bit linear congruential generator (the drand48 recurrence), so a
// seed replays the same sequence everywhere. Not safe for concurrent use.
class GRandom {
public:
    explicit GRandom(std::int64_t seed) : seed(initialScramble(seed)) {}

    [[nodiscard]] static std::int64_t initialScramble(std::int64_t seed) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(seed) ^ multiplier) & mask);
    }
    // Always the same value: seedUnique is never advanced.
    [[nodiscard]] static std::int64_t seedUniquifier() {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(seedUnique) * 181783497276652981ULL);
    }

    void setSeed(std::int64_t seed) {
        this->seed = initialScramble(seed);
        haveNextNextGaussian = false;
    }

    // One step, then the top `bits` bits of the 48-bit state (1 to 32 bits;
    // 32 bits may come out negative).
    [[nodiscard]] std::int32_t next(std::int32_t bits) {
        const std::uint64_t state = (static_cast<std::uint64_t>(seed) * multiplier + addend) & mask;
        seed = static_cast<std::int64_t>(state);
        const unsigned shift = (48U - static_cast<std::uint32_t>(bits)) & 63U;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(state >> shift));
    }

    [[nodiscard]] std::int32_t nextInt() { return next(32); }
    // Uniform in [0, n); throws std::invalid_argument for n <= 0.
    [[nodiscard]] std::int32_t nextInt(std::int32_t n);
    [[nodiscard]] bool nextBoolean() { return next(1) != 0; }
    // Uniform in [0, 1).
    [[nodiscard]] float nextFloat() { return static_cast<float>(next(24)) / static_cast<float>(1 << 24); }
    // Uniform in [0, 1), 53 bits from two steps.
    [[nodiscard]] double nextDouble();
    // Fills every byte, four per draw, least significant byte first.
    void nextBytes(std::vector<std::uint8_t>& bytes);

    static constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
    static constexpr std::uint64_t addend = 0xBULL;
    static constexpr std::uint64_t mask = (1ULL << 48) - 1;
    static constexpr std::int32_t INT_SIZE = 32;
    static constexpr std::int32_t BYTE_SIZE = 8;
    inline static std::int64_t seedUnique = 0x1ED8B55FAC9DECLL;

private:
    std::int64_t seed;
    // Reserved for a Gaussian draw: setSeed clears the flag, nothing reads either yet.
    [[maybe_unused]] double nextNextGaussian = 0;
    [[maybe_unused]] bool haveNextNextGaussian = false;
};

} // namespace glintway
