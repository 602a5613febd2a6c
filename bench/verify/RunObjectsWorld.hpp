#pragma once

#include "engine/World.hpp"
#include "game/RunRecord.hpp"

#include <cstdint>

namespace glintway::bench {

// Where a replay ended and how many display frames (one step each) it took.
struct ReplayEnd {
    std::int32_t score = 0;
    std::uint32_t steps = 0;
    std::uint64_t ticks = 0;
    bool finished = false;
};

// A headless world that holds only what a run simulates: the swipe input,
// the tile templates, the score, the run controller and the avatar. No
// panels, texts, camera or sound: what a verifier needs once the run no
// longer sits inside the gameplay scene.
ReplayEnd replayInRunObjectsWorld(const RunRecord& record);

// The same number of display frames of a headless world with nothing in it:
// what the engine costs per step by itself.
void tickEmptyWorld(std::uint64_t ticks);

} // namespace glintway::bench
