#pragma once

// A run played as a person plays it, for runs a leaderboard is to rank: the
// game's own autoplayer taps a step after each gate, always alike, which the
// server holds for review. This hand waits a reaction after each gate it
// passes (220-420 ms), then taps 140-260 ms apart until the runner matches
// the next gate; from `missAfter` points on it taps the runner out of match.

#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "game/GameManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/WallManager.hpp"
#include "game/swipeInput.hpp"

#include <cstdint>
#include <random>

namespace glintway::apptest {

class HumanHand : public ManagerBase {
public:
    std::int32_t missAfter = -1;
    std::uint32_t seed = 1;

    void onFrame() override {
        GameManager* game = gameManager();
        if (game == nullptr || game->gameState != GameManager::GameState::game) {
            gate_ = nullptr;
            return;
        }
        const WallManager* gate = AutoPlayer::nextGate(*game);
        if (gate == nullptr) {
            return;
        }
        if (gate != gate_) {
            gate_ = gate;
            wait_ = between(0.22f, 0.42f);
        }
        wait_ -= world().deltaTime();
        if (wait_ > 0.0f) {
            return;
        }
        const ScoreManager* score = scoreManager();
        const bool miss = missAfter >= 0 && score != nullptr && score->getScore() >= missAfter;
        if (AutoPlayer::matches(*game, *gate) == miss) {
            swipeInput::OnSwipe.raise(glm::vec3(1.0f, 0.0f, 0.0f));
            wait_ = between(0.14f, 0.26f);
        }
    }

private:
    float between(float low, float high) {
        if (!seeded_) {
            random_.seed(seed);
            seeded_ = true;
        }
        return std::uniform_real_distribution<float>(low, high)(random_);
    }

    const WallManager* gate_ = nullptr;
    float wait_ = 0.0f;
    std::mt19937 random_;
    bool seeded_ = false;
};

} // namespace glintway::apptest
