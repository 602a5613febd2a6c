#pragma once

#include "engine/Component.hpp"
#include "services/LeaderboardClient.hpp"

#include <memory>

namespace glintway {

// Runs the leaderboard client's own work in the frame: what is due by its
// clock (real time) goes out, and the profile's name follows to the client,
// which renames the player when it changes. The network's answers do not
// come here: they reach the game at the world's HTTP stage of each step,
// before any component (World::addHttpClient). Without a client the game is
// local only.
class LeaderboardService : public engine::Component {
public:
    // Shared so the component stays copyable; empty: no leaderboard.
    std::shared_ptr<LeaderboardClient> client;

    void onFrame() override;

    [[nodiscard]] bool online() const { return client != nullptr && client->enabled(); }
    [[nodiscard]] LeaderboardClient* get() const { return online() ? client.get() : nullptr; }
};

} // namespace glintway
