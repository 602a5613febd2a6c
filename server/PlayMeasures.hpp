#pragma once

#include "contract/RunRecord.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glintway::server {

// What the inputs of a replayed run tell of the hand that played it. Taps
// are presses and keys (the end is no tap). Each tap serves the gate the run
// meets next; from the replay the server knows the step each point was
// scored at, so it knows for every gate
// - the reaction: from the gate before it to its first tap (from the second
//   gate on; the first one follows the start, not a gate), and
// - the lead: from its last tap to the gate,
// and for every two taps in a row the gap between them. Times are in
// milliseconds of game time. The spread is the median absolute deviation;
// "same" is the largest share of the values that
// fall within one window of two steps (8.3 ms): a hand is never that exact.
struct PlayMeasures {
    std::size_t taps = 0;
    std::size_t points = 0;
    double shortestGapMs = 0.0; // 0 with fewer than two taps
    std::size_t burstGaps = 0;  // gaps shorter than kBurstGapMs

    struct Spread {
        std::size_t count = 0;
        double medianMs = 0.0;
        // The median distance from the median: robust to the odd gate the
        // hand met late (a tap held back, a gate seen late).
        double deviationMs = 0.0;
        double sameShare = 0.0;
    };
    Spread reaction;
    Spread lead;

    // Two taps closer than this are a burst.
    static constexpr double kBurstGapMs = 40.0;

    [[nodiscard]] static PlayMeasures of(const RunRecord& record,
                                         const std::vector<std::uint32_t>& scoreSteps);

    // One line for moderators:
    // "taps 41 points 20 gap_min 16.7ms bursts 6 reaction 83±0ms same 100% lead 1020±120ms same 5%".
    [[nodiscard]] std::string text() const;
    [[nodiscard]] nlohmann::json json() const;
};

} // namespace glintway::server
