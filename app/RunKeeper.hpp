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
//
// A new best score reaches the disk only after the record of the run that
// made it: while a run is on, the best and its digests are held back in the
// preferences, and at its end the record is written (off the frame, in order
// with the saves) before they are let go. A run that is killed leaves the
// best it started from, which has its record.
class RunKeeper : public engine::Component {
public:
    // The archive's folder; empty: runs are not kept.
    std::string folder;
    // A daily run is kept as its day's, apart from the mode's runs.
    engine::Ref<DailyRun> daily;

    // The preference keys held back while a run is on: the best score and
    // the digests written with it.
    static constexpr const char* kBestKeys[] = {"HiScore", "Gold", "SystemHash2", "SystemHash"};

    void onFirstFrame() override;
    void onFrame() override;
    void onDestroy() override;
    // At the game over, in the step it happens.
    void keep(const RunRecord& record);

private:
    void hold(bool on);

    bool holding_ = false;
};

} // namespace glintway
