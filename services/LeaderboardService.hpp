#pragma once

#include "engine/Component.hpp"
#include "services/LeaderboardClient.hpp"

#include <memory>

namespace glintway {

// Runs the leaderboard client in the frame: at this component's place in
// every step (made early in the scene, right after the input), the answers
// that came from the network reach the game, and what is due goes out. The
// profile's name follows to the client, which renames the player when it
// changes. Without a client the game is local only.
class LeaderboardService : public engine::Component {
public:
    // Shared so the component stays copyable; empty: no leaderboard.
    std::shared_ptr<LeaderboardClient> client;

    void onFrame() override;

    [[nodiscard]] bool online() const { return client != nullptr && client->enabled(); }
    [[nodiscard]] LeaderboardClient* get() const { return online() ? client.get() : nullptr; }
};

} // namespace glintway
