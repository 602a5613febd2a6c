#pragma once

#include "contract/RunRecord.hpp"
#include "server/PlayMeasures.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace glintway::server {

// Whether an accepted run goes on its board now or waits for a moderator.
// A replay proves only that some inputs reach the score; these rules hold
// what no hand plays: the game's own autoplayer (taps a step, 4.2 ms, apart
// and a reaction of 80 ms to the step after every gate) and crude scripts
// (bursts of taps, taps at one fixed time before or after each gate). The
// figures behind the thresholds are in server/README.md ("Review") and are
// measured again by tests/server/ReviewThresholdsTest.cpp on every run of
// the tests. A determined forger can make a run that passes: moderators
// have the last word either way.
class RunReview {
public:
    struct Facts {
        const RunRecord* record = nullptr;
        PlayMeasures measures;
        // The operator's ceiling for the board, if any.
        std::optional<std::int32_t> ceiling;
        // Runs of this player a moderator removed.
        std::int64_t removedRuns = 0;
    };

    struct Decision {
        bool held = false;
        // Why, for moderators ("" when listed).
        std::string why;
    };

    // Two taps closer than PlayMeasures::kBurstGapMs are a burst; one such
    // gap may be a slip (two fingers, two keys at once), more are held.
    static constexpr std::size_t kMostBurstGaps = 1;
    // No hand taps for the next gate this soon after passing a gate, gate
    // after gate (the median over at least kFewestQuick gates): it sees the
    // pass first, and a tap a moment early turns the runner for the gate it
    // is passing.
    static constexpr double kQuickestReactionMs = 120.0;
    static constexpr std::size_t kFewestQuick = 4;
    // Over at least kFewestExact gates, a hand's reactions and leads spread
    // wider than this (median absolute deviation) ...
    static constexpr std::size_t kFewestExact = 10;
    static constexpr double kNarrowestSpreadMs = 5.0;
    // ... and fewer than this share of them fall within 8.3 ms of each other.
    static constexpr double kMostSameShare = 0.6;
    // Over fewer gates, from this many on, they are never all within 8.3 ms.
    static constexpr std::size_t kFewestIdentical = 5;

    [[nodiscard]] static Decision decide(const Facts& facts);
};

} // namespace glintway::server
