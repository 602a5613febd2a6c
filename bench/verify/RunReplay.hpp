#pragma once

#include "contract/RunRecord.hpp"
#include "engine/World.hpp"

#include <cstdint>

namespace glintway::bench {

// Where a replay ended and how many display frames (one step each) it took.
struct ReplayEnd {
    std::int32_t score = 0;
    std::uint32_t steps = 0;
    std::uint64_t ticks = 0;
    bool finished = false;
};

// A replay in a headless world of the run core alone (RunScene), counting
// the display frames (one step each) the verifier runs.
ReplayEnd replayCountingFrames(const RunRecord& record);

// The same number of display frames of a headless world with nothing in it:
// what the engine costs per step by itself.
void tickEmptyWorld(std::uint64_t ticks);

} // namespace glintway::bench
