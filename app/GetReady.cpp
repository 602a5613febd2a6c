/*
 * Each frame, adds up how long a play command has been pending and derives from that whether the
 * label is on.
 */
#include "app/GetReady.hpp"

#include "engine/World.hpp"
#include "game/GameManager.hpp"

namespace glintway {

void GetReady::onFrame() {
    const GameManager* game = GameManager::instance.get();
    const bool waiting = game != nullptr && game->isPlayPending();
    // One frame without a pending play zeroes the count, so separate waits never add up.
    waited_ = waiting ? waited_ + world().deltaTime() : 0.0f;
    const engine::GameObject* menu = game != nullptr ? game->menuPanel.get() : nullptr;
    // Without a menu panel, the wait alone decides.
    const bool shown = waiting && waited_ >= kAfter && (menu == nullptr || !menu->activeInHierarchy());
    if (engine::GameObject* l = label.get(); l != nullptr && l->activeSelf() != shown) {
        l->setActive(shown);
    }
}

} // namespace glintway
