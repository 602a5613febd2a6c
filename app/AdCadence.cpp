#include "app/AdCadence.hpp"

namespace glintway {

void AdCadence::onFrame() {
    GameManager* game = GameManager::instance.get();
    AdmobScript* a = ads.get();
    if (game == nullptr || a == nullptr) {
        return;
    }
    const GameManager::GameState now = game->gameState;
    if (now != last_) {
        if (now == GameManager::GameState::over && last_ == GameManager::GameState::game &&
            !game->isReplaying()) {
            ++sinceCard_;
            const RunResults* r = results.get();
            const bool newBest = r != nullptr && r->newBest();
            due_ = sinceCard_ >= kEvery && !newBest;
        } else if (last_ == GameManager::GameState::over && now == GameManager::GameState::menu &&
                   !game->isPlayPending()) {
            // The player chose the menu: the card may come now.
            if (due_) {
                a->ShowInterstitial(kDelay);
                sinceCard_ = 0;
            }
            due_ = false;
        }
        last_ = now;
    }
    // A run started before the card was due: no card over it.
    if (now == GameManager::GameState::game && a->bShowInterstitial) {
        a->bShowInterstitial = false;
    }
}

} // namespace glintway
