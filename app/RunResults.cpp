#include "app/RunResults.hpp"

#include "engine/GameObject.hpp"
#include "game/ScoreManager.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"

namespace glintway {

void RunResults::onFrame() {
    GameManager* game = GameManager::instance.get();
    ScoreManager* score = game != nullptr ? game->scoreManager() : nullptr;
    if (score == nullptr) {
        return;
    }
    // A new best is the profile's the moment it is reached, so a run cut off
    // after it shows the same best on every screen.
    if (game->gameState == GameManager::GameState::game && !game->isReplaying() &&
        score->getScore() > OvGlobals::bestScore) {
        Sys::SaveBestScore(score->getScore());
    }
    if (game->gameState == last_) {
        return;
    }
    const GameManager::GameState now = game->gameState;
    if (now == GameManager::GameState::game) {
        bestAtStart_ = score->getHiScore();
        if (engine::Text* t = newBestText.get()) {
            t->gameObject().setActive(false);
        }
    } else if (now == GameManager::GameState::over && last_ == GameManager::GameState::game) {
        const std::int32_t points = score->getScore();
        if (engine::Text* t = newBestText.get()) {
            t->gameObject().setActive(!game->isReplaying() && points > bestAtStart_);
        }
    }
    last_ = now;
}

} // namespace glintway
