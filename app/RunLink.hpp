#pragma once

#include "app/ReplayController.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "services/LeaderboardService.hpp"

#include <cstdint>
#include <string>

namespace glintway {

// A run link opened the game (https://SERVER/watch/RUN_ID, or --watch): once
// the menu's track is ready, the run is fetched from the leaderboard and
// watched, with its runner's name, score and board; leaving it is the menu.
class RunLink : public engine::Component {
public:
    enum class State : std::int32_t { waiting, fetching, watching, failed };

    std::string runId;
    engine::Ref<LeaderboardService> leaderboard;
    engine::Ref<ReplayController> replay;

    void onFrame() override;

    [[nodiscard]] State state() const { return state_; }

private:
    void fail(const std::string& why);
    State state_ = State::waiting;
};

} // namespace glintway
