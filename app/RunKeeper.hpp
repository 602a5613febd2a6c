#pragma once

#include "engine/Component.hpp"
#include "game/RunRecord.hpp"

#include <string>

namespace glintway {

// Keeps every finished run of the player's in the run archive (the best of
// each mode and the last runs), when the saves are kept at all: tools that
// keep the saves in memory leave the folder alone, and so do replays.
class RunKeeper : public engine::Component {
public:
    // The archive's folder; empty: runs are not kept.
    std::string folder;

    void onFirstFrame() override;
    // At the game over, in the step it happens.
    void keep(const RunRecord& record);
};

} // namespace glintway
