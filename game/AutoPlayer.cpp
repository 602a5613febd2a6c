/*
 * Each frame acts on the game's state: during a run it taps to fit or misfit the gate ahead, and
 * in the menu or after a game over it waits, then gives a command. Both waits share one timer,
 * which restarts on a state change and when a command is given. Runs are counted as the state
 * turns to game, so one begun by other means also uses up the limit.
 */
#include "game/AutoPlayer.hpp"

#include "engine/World.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/WallManager.hpp"
#include "game/swipeInput.hpp"

namespace glintway {

namespace {

// An unset, disabled or hidden button gives false, and the caller then calls the game directly.
bool usable(const engine::Ref<engine::Button>& button) {
    const engine::Button* b = button.get();
    return b != nullptr && b->interactable && b->isActiveAndEnabled();
}

} // namespace

WallManager* AutoPlayer::nextGate(const GameManager& game) {
    const auto& tiles = game.getWallTiles();
    // Index 0 is the tile being stood on or left, so the search starts at 1; empty references are
    // skipped.
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        if (const engine::GameObject* tile = tiles[i].get()) {
            if (WallManager* wall = tile->getComponent<WallManager>(); wall != nullptr && wall->hasGate()) {
                return wall;
            }
        }
    }
    return nullptr;
}

bool AutoPlayer::matches(GameManager& game, const WallManager& gate) {
    const PlayerManager* player = game.playerManager();
    if (player == nullptr) {
        return false;
    }
    return game.colorMode ? player->getPlayerColor() == gate.getColor()
                          : player->getPlayerForm() == gate.getForm();
}

void AutoPlayer::onFrame() {
    GameManager* game = gameManager();
    if (game == nullptr) {
        return;
    }
    const GameManager::GameState state = game->gameState;
    if (state != lastState) {
        waited = 0.0f;
        if (state == GameManager::GameState::game) {
            ++started;
        }
        lastState = state;
    }
    switch (state) {
    case GameManager::GameState::game:
        if (marksRuns) {
            game->markAutoplayed();
        }
        steer(*game);
        break;
    case GameManager::GameState::menu:
    case GameManager::GameState::exit:
        if (pressPlay && game->getGameCanStart() && (runs <= 0 || started < runs)) {
            waited += world().deltaTime();
            if (waited >= playDelay) {
                pressPlayCommand(*game);
            }
        }
        break;
    case GameManager::GameState::over: {
        // This path doesn't wait for the panel to show, unlike the timed one below.
        if (pressPlay && replayDelay <= 0.0f && !game->restartPending() && !game->isReplaying()) {
            pressReplayCommand(*game);
            break;
        }
        const engine::GameObject* panel = game->gameOverPanel.get();
        if (pressPlay && (panel == nullptr || panel->activeInHierarchy())) {
            waited += world().deltaTime();
            if (waited >= replayDelay) {
                pressReplayCommand(*game);
            }
        }
        break;
    }
    }
}

void AutoPlayer::steer(GameManager& game) {
    const WallManager* gate = nextGate(game);
    if (gate == nullptr) {
        return;
    }
    const ScoreManager* score = scoreManager();
    const bool miss = missAfter >= 0 && score != nullptr && score->getScore() >= missAfter;
    // Taps when the match is the opposite of what is wanted. With missAfter 5, a score of 4 taps
    // on a mismatch, and a score of 5 taps on a match.
    if (matches(game, *gate) == miss) {
        // One tap a frame: the controller takes at most one press per frame.
        swipeInput::OnSwipe.raise(glm::vec3(1.0f, 0.0f, 0.0f));
    }
}

void AutoPlayer::pressPlayCommand(GameManager& game) {
    // Cleared first, so a command that doesn't change the state is repeated only after another
    // full delay.
    waited = 0.0f;
    const engine::Ref<engine::Button>& button = colorMode ? playColorButton : playFormButton;
    if (usable(button)) {
        button->onClick.raise();
    } else if (colorMode) {
        game.OnPlayColorClicked();
    } else {
        game.OnPlayFormClicked();
    }
}

void AutoPlayer::pressReplayCommand(GameManager& game) {
    waited = 0.0f;
    // "Play again" starts the next run straight away: with the runs done,
    // the menu instead.
    const bool another = runs <= 0 || started < runs;
    // With runs at 2, the first game over replays (1 < 2) and the second goes to the menu.
    const engine::Ref<engine::Button>& button = another ? replayButton : menuButton;
    if (usable(button)) {
        button->onClick.raise();
    } else if (another) {
        game.colorMode = colorMode;
        game.OnPlayAgainClicked();
    } else {
        game.OnReplayClicked();
    }
}

} // namespace glintway
