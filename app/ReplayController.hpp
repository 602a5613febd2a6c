#pragma once

#include "contract/RunRecord.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"

#include <string>

namespace glintway {

// Plays a recorded run back in the game's own scene, with the run's HUD and
// a "Replay" tag; Escape or a tap leaves it (back to the menu, or out of the
// game when it was started for the replay alone).
class ReplayController : public engine::Component {
public:
    // The "Replay" label, shown while a record plays.
    engine::Ref<engine::GameObject> tag;
    // The run archive's folder ("Watch best run"); empty: none.
    std::string runsFolder;
    // `--replay`: leaving the replay ends the game.
    bool quitWhenLeft = false;

    void onFirstFrame() override;
    void onFrame() override;

    void Watch(RunRecord record);
    // The best run kept, of either mode; nothing when none is kept.
    void WatchBest();
    // Whether a best run is kept (looked up at start and after each run).
    [[nodiscard]] bool hasBest() const { return bestKept_; }

private:
    void leave();
    void lookForBest();
    bool watching_ = false;
    bool bestKept_ = false;
    bool wasInRun_ = false;
};

} // namespace glintway
