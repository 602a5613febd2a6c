/*
 * Turns the count of failures in a row into the next pause; as the spread comes after the cap, 300
 * seconds can become 360.
 */
#include "services/LeaderboardBackoff.hpp"

#include <algorithm>
#include <cmath>

namespace glintway {

LeaderboardBackoff::LeaderboardBackoff(Options options)
    : options_(options), random_(options.seed ? *options.seed : std::random_device{}()) {
    options_.spread = std::clamp(options_.spread, 0.0, 0.9);
}

double LeaderboardBackoff::failed(std::optional<double> retryAfter) {
    ++failures_;
    // By default the third failure gives 2 * 2^2 = 8 seconds before the spread.
    double pause = options_.firstSeconds * std::pow(2.0, std::min(failures_ - 1, 30));
    pause = std::min(pause, options_.mostSeconds);
    if (options_.spread > 0.0) {
        pause *=
            std::uniform_real_distribution<double>(1.0 - options_.spread, 1.0 + options_.spread)(random_);
    }
    if (retryAfter && *retryAfter > pause) {
        pause = std::min(*retryAfter, options_.mostSeconds);
    }
    return pause;
}

} // namespace glintway
