/*
 * Passes the current profile name to the client before each update, so update() runs with that
 * name.
 */
#include "services/LeaderboardService.hpp"

#include "engine/World.hpp"
#include "services/OvGlobals.hpp"

namespace glintway {

void LeaderboardService::onFrame() {
    if (!client) {
        return;
    }
    client->setName(OvGlobals::playerName);
    client->update(world().realtimeSinceStartup());
}

} // namespace glintway
