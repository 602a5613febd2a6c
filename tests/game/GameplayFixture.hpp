#pragma once

#include "PlainRun.hpp"
#include "game/AutoPlayer.hpp"
#include "game/WallManager.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace glintway {

// How the scripted player changes the avatar.
enum class Press { tap, space };

// A headless world holding the run, with scripted play. The commands of the
// menu and the game-over panel are the controller's own: no buttons.
class GameplayFixture : public engine::TestWorld {
protected:
    // A point of the screen (no UI element is anywhere in this world).
    static constexpr glm::vec2 kPlayfield{540.0f, 1100.0f};

    GameplayFixture() { scene = PlainRun::build(world()); }

    // Starts over in a fresh world (for tests that need another seed).
    void rebuild(std::uint64_t seed) {
        engine::WorldOptions o = defaultOptions();
        o.randomSeed = seed;
        reset(o);
        scene = PlainRun::build(world());
    }

    GameManager& game() { return *scene.gameManager; }
    PlayerManager& player() { return *scene.playerManager; }
    ScoreManager& score() { return *scene.scoreManager; }
    engine::PreferencesStore& prefs() { return world().preferences(); }

    void waitForTrack() {
        ASSERT_TRUE(stepUntil([&] { return game().getGameCanStart(); }, 200));
    }

    // Waits for the track, then gives the play command; the run has begun after this.
    void startRun(bool colorMode) {
        waitForTrack();
        if (colorMode) {
            game().OnPlayColorClicked();
        } else {
            game().OnPlayFormClicked();
        }
        step();
        ASSERT_EQ(game().gameState, GameManager::GameState::game);
    }

    // One press of the player's: a tap on the playfield, or Space.
    void press(Press how) {
        if (how == Press::tap) {
            platform().tap(kPlayfield);
        } else {
            platform().pressKey(engine::Key::Space);
            platform().releaseKey(engine::Key::Space);
        }
    }

    // One frame of scripted play: presses when the avatar does not match the
    // next gate (or, with `miss`, when it does), then steps.
    void steer(Press how, bool miss) {
        if (game().gameState == GameManager::GameState::game) {
            if (const WallManager* gate = AutoPlayer::nextGate(game())) {
                if (AutoPlayer::matches(game(), *gate) == miss) {
                    press(how);
                }
            }
        }
        step();
    }

    // Plays by script until the score reaches `points`, then misses the next
    // gate; returns when the run is over (false if it never ends).
    bool playRun(Press how, std::int32_t points, int maxFrames = 40000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (game().gameState != GameManager::GameState::game) {
                return game().gameState == GameManager::GameState::over;
            }
            steer(how, score().getScore() >= points);
        }
        return false;
    }

    PlainRun scene;
};

} // namespace glintway
