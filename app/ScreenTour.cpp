/*
 * Drives the menu and the game to one named screen, then waits for it to settle. onFrame() calls
 * advance() until that reports the target reached, and from then on just compares real time with
 * settle. advance() works in steps: step 0 issues the opening action, and later calls wait for its
 * result or take a second action. step_ moves on before an action is issued, so no action is
 * repeated on the next frame.
 */
#include "app/ScreenTour.hpp"

#include "app/GlintwayScene.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"

#include <algorithm>
#include <string>

namespace glintway {

const std::vector<std::string>& ScreenTour::screens() {
    static const std::vector<std::string> kScreens = {
        "menu",   "run",  "run-aid", "run-shapes", "gameover", "score",    "keyboard",
        "upload", "quit", "rate",    "more",       "pause",    "settings", "watch"};
    return kScreens;
}

bool ScreenTour::known(const std::string& name) {
    const auto& all = screens();
    return std::find(all.begin(), all.end(), name) != all.end();
}

void ScreenTour::onFrame() {
    if (ready_) {
        return;
    }
    const float now = world().realtimeSinceStartup();
    // A negative reachedAt_ means the screen has not been reached. Once it is set, advance() is
    // not called again, so the screen is left as it is.
    if (reachedAt_ < 0.0f) {
        if (advance()) {
            reachedAt_ = now;
        }
        return;
    }
    // Reached at 5.0 with a settle of 0.8, the tour is ready from 5.8 on.
    ready_ = now - reachedAt_ >= settle;
}

bool ScreenTour::advance() {
    const GlintwayScene& s = scene;
    GameManager* game = s.core.gameManager.get();
    Menu2D* menu = s.menu.get();
    // Checked on every call, before any step is taken: until the game can start, step_ stays at 0
    // and the opening action is still to come.
    if (game == nullptr || menu == nullptr || !game->getGameCanStart()) {
        return false;
    }
    const float now = world().realtimeSinceStartup();
    const bool inRun = target == "run" || target == "run-aid" || target == "run-shapes" || target == "pause";
    if (step_ == 0) {
        ++step_;
        stepAt_ = now;
        // Toggle() flips the aid, so it is called only when the aid is off; one already on would
        // otherwise be switched off.
        if (target == "run-aid" && s.colorBlindAid && !ColorBlindAid::active()) {
            s.colorBlindAid->Toggle();
        }
        if (inRun || target == "gameover" || target == "watch") {
            // The autoplayer presses play and steers from here on.
            return false;
        }
        if (target == "score" || target == "keyboard" || target == "upload") {
            menu->ShowScore();
        } else if (target == "quit") {
            menu->ShowQuitConfirm();
        } else if (target == "rate") {
            menu->ShowRateMenu();
        } else if (target == "settings") {
            menu->ShowSettings();
        } else if (target == "more") {
            menu->ShowScreen(menu->m_MoreGame);
            menu->SetMenuState(static_cast<std::int32_t>(Menu2D::MenuType::MoreGameMenu));
        }
        // Quit, rate, settings and more count as reached as soon as they are opened, and so does
        // "menu", which needs no action. The three that begin on the score screen go on in later
        // calls.
        return target != "keyboard" && target != "upload" && target != "score";
    }
    if (target == "score") {
        // The board as it came, not its loading line.
        const ScoresModel* scores = s.scores.get();
        // A failed board or the local runs also end the wait, so the tour does not hang without a
        // server.
        return scores == nullptr || scores->status() != ScoresModel::Status::loading;
    }
    if (inRun) {
        // A few seconds into the run, with the track turning in view.
        if (game->gameState != GameManager::GameState::game || now - stepAt_ < 4.0f) {
            // The four seconds run from step 0, not from the start of the run, which is why the
            // game state is tested too. With step 0 at 2.0, the target is reached at 6.0 at the
            // earliest.
            return false;
        }
        // Pausing comes last, because the test above needs the game state of a running game.
        // Returning true keeps it from being paused a second time.
        if (target == "pause" && s.pause) {
            s.pause->Pause();
        }
        return true;
    }
    if (target == "gameover") {
        const engine::GameObject* panel = game->gameOverPanel.get();
        return panel != nullptr && panel->activeInHierarchy();
    }
    if (target == "watch") {
        // The autoplayed run, then watched to its end's panel.
        ReplayController* replay = s.replay.get();
        if (replay == nullptr) {
            return true;
        }
        // Step 1 waits for the autoplayed run to end, then hands its record to the replay. Moving
        // to step 2 first ensures that Watch() is called once.
        if (step_ == 1 && game->gameState == GameManager::GameState::over && !game->isReplaying()) {
            ++step_;
            replay->Watch(game->runRecord());
            return false;
        }
        const engine::GameObject* panel = s.watchScreen.panel.get();
        // The step is tested as well, so a panel that is active before the replay was started does
        // not count.
        return step_ == 2 && panel != nullptr && panel->activeInHierarchy();
    }
    // Gives the score screen 0.4 seconds before the keyboard or the upload question is opened on
    // top of it.
    if (step_ == 1 && now - stepAt_ >= 0.4f) {
        ++step_;
        if (target == "keyboard") {
            menu->ShowKeyboard();
            if (Keyboard* k = s.nameKeyboard.keyboard.get()) {
                // "Glint Runner": shift is pressed and let go around each capital.
                for (const char* c :
                     {"^", "g", "^", "l", "i", "n", "t", " ", "^", "r", "^", "u", "n", "n", "e", "r"}) {
                    // "^" is a marker in this list for the shift key and is not printed.
                    if (std::string(c) == "^") {
                        k->ShiftPress();
                    } else {
                        k->PrintSymbol(c);
                    }
                }
            }
        } else if (target == "upload" && s.upload) {
            s.upload->Ask();
        }
        // Reached even when the keyboard or the upload flow is absent, so the tour still finishes.
        return true;
    }
    return false;
}

} // namespace glintway
