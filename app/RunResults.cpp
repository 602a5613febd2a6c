#include "app/RunResults.hpp"

#include "engine/GameObject.hpp"
#include "game/ScoreManager.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"

namespace glintway {

void RunResults::onFrame() {
    GameManager* game = GameManager::instance.get();
    ScoreManager* score = game != nullptr ? game->scoreManager() : nullptr;
    if (score == nullptr || game->gameState == last_) {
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
            t->gameObject().setActive(points > bestAtStart_);
        }
        if (points > OvGlobals::bestScore) {
            Sys::SaveBestScore(points);
        }
    }
    last_ = now;
}

} // namespace glintway
