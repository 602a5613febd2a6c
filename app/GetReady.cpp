/*
 * Matches the label's active state to isPlayPending each frame, calling setActive only on a
 * difference; no game hides it.
 */
#include "app/GetReady.hpp"

#include "game/GameManager.hpp"

namespace glintway {

void GetReady::onFrame() {
    const GameManager* game = GameManager::instance.get();
    const bool waiting = game != nullptr && game->isPlayPending();
    if (engine::GameObject* l = label.get(); l != nullptr && l->activeSelf() != waiting) {
        l->setActive(waiting);
    }
}

} // namespace glintway
