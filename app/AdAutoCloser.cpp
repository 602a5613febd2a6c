/*
 * Times how long the card has been found without a break, and once delay is reached raises its
 * close button's click and counts it; losing the card restarts the timing.
 */
#include "app/AdAutoCloser.hpp"

#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/World.hpp"

namespace glintway {

void AdAutoCloser::onFrame() {
    engine::GameObject* card = world().find("HouseAdInterstitial");
    if (card == nullptr) {
        shownSince_ = -1.0f;
        return;
    }
    const float now = world().realtimeSinceStartup();
    if (shownSince_ < 0.0f) {
        shownSince_ = now;
    }
    if (now - shownSince_ < delay) {
        return;
    }
    const engine::GameObject* close = card->findDescendant("Close");
    engine::Button* button = close != nullptr ? close->getComponent<engine::Button>() : nullptr;
    // With no button found, the timer stays as it is and the next frame tries again.
    if (button != nullptr) {
        button->onClick.raise();
        ++closed_;
        shownSince_ = -1.0f;
    }
}

} // namespace glintway
