#pragma once

#include "contract/RunRecord.hpp"

#include <cstdint>
#include <vector>

namespace glintway::server::test {

// Real run records: headless autoplay runs of the run core that miss after
// minScore..maxScore points, each on a fresh track seed.
class Records {
public:
    [[nodiscard]] static std::vector<RunRecord> autoplay(int runs, std::uint64_t seed, bool colours,
                                                         int maxScore = 20, int minScore = 0);

    // One autoplay run on each of these track seeds (a ticket's), missing
    // after minScore..maxScore points; the autoplayer taps once a display
    // frame of `frameSeconds`, so its double taps are a frame apart.
    [[nodiscard]] static std::vector<RunRecord> autoplayOn(const std::vector<std::uint64_t>& seeds,
                                                           bool colours, int maxScore, int minScore = 0,
                                                           double frameSeconds = 1.0 / 60.0);

    // How a person's taps come: a reaction after each gate, then the gaps
    // between taps, both log-normal around their medians.
    struct Hand {
        double reactionMs = 330.0;
        double reactionSpread = 0.28; // sigma of the log
        double gapMs = 175.0;
        double gapSpread = 0.22;
    };
    // The same run played by hand: every gate gets the same number of taps
    // as in `played`, so the replay passes the same gates and ends alike,
    // but they come as a person's would (`scoreSteps`: where the replay of
    // `played` scored each point). Throws when a gate leaves no room.
    [[nodiscard]] static RunRecord byHand(const RunRecord& played,
                                          const std::vector<std::uint32_t>& scoreSteps, std::uint64_t seed,
                                          const Hand& hand);
    [[nodiscard]] static RunRecord byHand(const RunRecord& played,
                                          const std::vector<std::uint32_t>& scoreSteps, std::uint64_t seed);
};

} // namespace glintway::server::test
