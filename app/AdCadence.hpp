#pragma once

#include "app/RunResults.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "game/GameManager.hpp"
#include "services/AdmobScript.hpp"

#include <cstdint>

namespace glintway {

// When the interstitial may show: never in the way of the next run. The
// game-over panel never gets one (a tap there is "play again"); the card is
// due a moment after the player leaves a game over for the menu, at most
// once in kEvery game overs, and never after a new best. A run that starts
// before it is due takes its place.
class AdCadence : public engine::Component {
public:
    static constexpr std::int32_t kEvery = 3;
    // Seconds of real time after the menu shows.
    static constexpr float kDelay = 0.3f;

    engine::Ref<AdmobScript> ads;
    engine::Ref<RunResults> results;

    void onFrame() override;

    // Game overs since the last card.
    [[nodiscard]] std::int32_t sinceCard() const { return sinceCard_; }
    [[nodiscard]] bool due() const { return due_; }

private:
    GameManager::GameState last_ = GameManager::GameState::menu;
    std::int32_t sinceCard_ = 0;
    bool due_ = false;
};

} // namespace glintway
