#pragma once

#include "app/DailyRun.hpp"
#include "contract/RunRecord.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"

#include <string>

namespace glintway {

// Keeps every finished run of the player's in the run archive (the best of
// each mode and the last runs), when the saves are kept at all: tools that
// keep the saves in memory leave the folder alone, and so do replays. The
// daily run's runs are kept as their day's best instead.
class RunKeeper : public engine::Component {
public:
    // The archive's folder; empty: runs are not kept.
    std::string folder;
    // A daily run is kept as its day's, apart from the mode's runs.
    engine::Ref<DailyRun> daily;

    void onFirstFrame() override;
    // At the game over, in the step it happens.
    void keep(const RunRecord& record);
};

} // namespace glintway
