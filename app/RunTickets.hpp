#pragma once

#include "app/DailyRun.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "game/GameManager.hpp"
#include "services/LeaderboardService.hpp"

#include <string>
#include <vector>

namespace glintway {

// Ranked runs on the leaderboard's run tickets. In the menu and after a
// game over the client is asked to keep a ticket ahead for each board the
// player may play next (colours, shapes, today's daily); a play command
// takes the mode's ticket, and the run is played on the ticket's seed with
// the ticket in its record. Without one (offline, no server set, the server
// slow) the run starts at once all the same, on a seed of the device's: it
// is unranked, kept on the device and never sent. Nothing here waits for
// the network. The daily run takes its own ticket (DailyRun).
class RunTickets : public engine::Component {
public:
    engine::Ref<LeaderboardService> leaderboard;
    engine::Ref<DailyRun> daily;

    void onFirstFrame() override;
    void onFrame() override;

    // Called by the controller before it takes a play command.
    void OnPlayAsked();

    // The boards the player may play next.
    [[nodiscard]] std::vector<std::string> boardsAhead() const;

private:
    GameManager::GameState lastState_ = GameManager::GameState::exit;
    float wantedAt_ = -1.0f;
};

} // namespace glintway
