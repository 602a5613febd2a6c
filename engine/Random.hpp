#pragma once

#include <cstdint>

namespace engine {

// The world's shared generator (PCG32). Its own arithmetic, so a seed replays
// the same run on every platform and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed = 0x853c49e6748fea9bULL) { setSeed(seed); }

    void setSeed(std::uint64_t seed);
    [[nodiscard]] std::uint64_t seed() const { return seed_; }

    // Uniform integer in [a, b); a when b <= a.
    [[nodiscard]] std::int32_t range(std::int32_t a, std::int32_t b);
    // Uniform float in [a, b].
    [[nodiscard]] float range(float a, float b);
    // Uniform float in [0, 1).
    [[nodiscard]] float value();
    [[nodiscard]] std::uint32_t nextU32();

private:
    std::uint64_t seed_ = 0;
    std::uint64_t state_ = 0;
    std::uint64_t inc_ = 0;
};

} // namespace engine
