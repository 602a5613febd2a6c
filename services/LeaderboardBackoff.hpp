#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace glintway {

// The pause before a write is tried again after it failed: the first pause,
// doubled with every failure in a row up to the most, then spread by a
// random factor in [1 - spread, 1 + spread] so that many games that lost the
// server do not come back at the same moment. A longer Retry-After from the
// server is kept to (up to the most). A success starts the row again.
//
// The spread's generator is seedable, so a schedule can be asserted exactly.
class LeaderboardBackoff {
public:
    struct Options {
        double firstSeconds = 2.0;
        double mostSeconds = 300.0;
        double spread = 0.2;
        // Nothing: a seed from the system.
        std::optional<std::uint64_t> seed;
    };

    explicit LeaderboardBackoff(Options options);

    // The pause after one more failure.
    [[nodiscard]] double failed(std::optional<double> retryAfter = std::nullopt);
    void succeeded() { failures_ = 0; }
    [[nodiscard]] int failures() const { return failures_; }

private:
    Options options_;
    int failures_ = 0;
    std::mt19937_64 random_;
};

} // namespace glintway
