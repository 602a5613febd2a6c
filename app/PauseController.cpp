#include "app/PauseController.hpp"

#include "engine/World.hpp"
#include "game/GameManager.hpp"

namespace glintway {

void PauseController::onFrame() {
    GameManager* game = GameManager::instance.get();
    engine::Input& input = world().input();
    const bool playing = game != nullptr && game->gameState == GameManager::GameState::game;
    if (engine::GameObject* b = pauseButton.get()) {
        const bool show = playing && !game->isReplaying();
        if (b->activeSelf() != show) {
            b->setActive(show);
        }
    }
    if (paused_ && !playing) {
        Resume(); // the run has ended under the overlay (a replay left, a scene reset)
        return;
    }
    if (!paused_) {
        // In a replay Escape leaves the replay (ReplayController) instead.
        if (game != nullptr && game->gameState == GameManager::GameState::game &&
            (input.focusLost() || (input.keyWentDown(engine::Key::Escape) && !game->isReplaying()))) {
            Pause();
            input.consume();
        }
        return;
    }
    // This runs before the run's own frame: what the player does while the
    // overlay shows (a tap beside it, in the bars, or a key) is taken here,
    // so the avatar never hears it, also in the step that resumes.
    input.consume();
    if (input.keyWentDown(engine::Key::Space) || input.keyWentDown(engine::Key::Return)) {
        Resume();
    } else if (input.keyWentDown(engine::Key::Escape)) {
        Menu();
    }
}

void PauseController::onAfterFrame() {
    if (!resumedThisFrame_) {
        return;
    }
    resumedThisFrame_ = false;
    // A key that resumed was also seen as a direction this frame: drop it.
    if (GameManager* game = GameManager::instance.get()) {
        game->moveDir = GameManager::Direction::none;
    }
}

void PauseController::Pause() {
    if (paused_) {
        return;
    }
    paused_ = true;
    world().setTimeScale(0.0f);
    if (SoundToggle* s = sound.get()) {
        s->Hold(true);
    }
    if (engine::GameObject* o = overlay.get()) {
        o->setActive(true);
    }
}

void PauseController::Resume() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    resumedThisFrame_ = true;
    // Game time goes on from where it stopped: the paused frames added nothing.
    world().setTimeScale(1.0f);
    if (SoundToggle* s = sound.get()) {
        s->Hold(false);
    }
    if (engine::GameObject* o = overlay.get()) {
        o->setActive(false);
    }
    if (GameManager* game = GameManager::instance.get()) {
        game->moveDir = GameManager::Direction::none;
    }
}

void PauseController::Menu() {
    if (!paused_) {
        return;
    }
    Resume();
    if (GameManager* game = GameManager::instance.get()) {
        game->requestMenu();
    }
}

} // namespace glintway
