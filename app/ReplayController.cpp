/*
 * Starts the playback of a kept run and notices when it is over. Watch hands a record to the
 * GameManager and raises watching_; from then on the frame step compares that flag with the game's
 * own replay state, and either lowers it when the replay was left elsewhere or leaves by itself on
 * a tap or Escape. The same step looks the archive up again after a run, so hasBest() answers from
 * a stored flag.
 */
#include "app/ReplayController.hpp"

#include "app/RunArchive.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

namespace glintway {

void ReplayController::onFirstFrame() {
    lookForBest();
}

void ReplayController::lookForBest() {
    // Opens and decodes the best files, which is why the answer is kept and not looked up every
    // frame.
    bestKept_ = !runsFolder.empty() && RunArchive(runsFolder).bestOfAll().has_value();
}

void ReplayController::onFrame() {
    GameManager* game = GameManager::instance.get();
    // A run left for the menu goes from `game` to `menu` in one step.
    const bool inRun = game != nullptr && game->gameState == GameManager::GameState::game;
    if (game != nullptr && !inRun && wasInRun_ && !game->isReplaying()) {
        lookForBest(); // the run just kept may be the first best
    }
    wasInRun_ = inRun;
    // Only the menu state ends this, so the tag stays up over the game-over panel of a replay too.
    const bool replaying =
        game != nullptr && game->isReplaying() && game->gameState != GameManager::GameState::menu;
    if (engine::GameObject* t = tag.get(); t != nullptr && t->activeSelf() != replaying) {
        t->setActive(replaying);
    }
    if (!watching_ || game == nullptr) {
        return;
    }
    if (!game->isReplaying()) {
        // Left by other means (the game-over panel's button).
        watching_ = false;
        if (quitWhenLeft) {
            world().application().quit();
        }
        return;
    }
    const engine::Input& input = world().input();
    // While paused the tap belongs to the pause overlay.
    if (replaying && world().timeScale() > 0.0f &&
        (input.pointerWentDown() || input.keyWentDown(engine::Key::Escape))) {
        leave();
    }
}

void ReplayController::Watch(RunRecord record) {
    GameManager* game = GameManager::instance.get();
    if (game == nullptr) {
        return;
    }
    if (Menu2D* menu = Menu2D::Instance.get()) {
        if (const UiElement* score = menu->m_Score.get();
            score != nullptr && score->gameObject().activeSelf()) {
            menu->HideScore();
        }
    }
    game->playRecord(std::move(record));
    watching_ = true;
}

void ReplayController::WatchBest() {
    if (runsFolder.empty()) {
        return;
    }
    if (std::optional<RunRecord> best = RunArchive(runsFolder).bestOfAll()) {
        Watch(std::move(*best));
    }
}

void ReplayController::leave() {
    // Lowered first, so the next frame returns early and does not take this for a replay left by
    // other means.
    watching_ = false;
    if (quitWhenLeft) {
        world().application().quit();
        return;
    }
    if (GameManager* game = GameManager::instance.get()) {
        game->OnReplayClicked();
    }
}

} // namespace glintway
