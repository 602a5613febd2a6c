#pragma once

#include "engine/Button.hpp"
#include "engine/Ref.hpp"
#include "game/GameManager.hpp"
#include "game/ManagerBase.hpp"

#include <cstdint>

namespace glintway {

class WallManager;

// Plays the game by itself, for tests, benchmarks and the demo: it looks at
// the next gate ahead of the avatar and taps (a right swipe, the path the
// keys take) until the avatar matches it, one tap per frame. It can miss on
// purpose from a given score on, and press play and replay so runs chain.
class AutoPlayer : public ManagerBase {
public:
    // Which play command it gives: colour mode or shape mode.
    bool colorMode = true;
    // From this score on it makes the avatar mismatch the next gate; below 0, never.
    std::int32_t missAfter = -1;
    // Give play and replay commands by itself.
    bool pressPlay = true;
    // Mark the records of the runs it plays as the autoplayer's (the game's
    // --autoplay: a tool's runs, which the leaderboard holds for review).
    // Off where it only makes test records, as a hand would play them.
    bool marksRuns = false;
    // Stop giving play commands after this many runs; 0 means no limit.
    std::int32_t runs = 0;
    // Seconds in the menu, once the track is ready, before pressing play.
    float playDelay = 0.25f;
    // Seconds on the game-over panel before pressing play again (or, its
    // runs done, the menu); 0 or less: at once after the miss, so the next run
    // starts at the first moment the game allows.
    float replayDelay = 0.5f;
    // When set (and shown), play and replay go through these buttons' clicks.
    engine::Ref<engine::Button> playColorButton;
    engine::Ref<engine::Button> playFormButton;
    engine::Ref<engine::Button> replayButton;
    // Once its runs are done it goes back to the menu through this one.
    engine::Ref<engine::Button> menuButton;

    void onFrame() override;

    [[nodiscard]] std::int32_t runsStarted() const { return started; }

    // The gate the avatar meets next: the first gate tile after the one it
    // stands on or is leaving. nullptr when none is on the track yet.
    [[nodiscard]] static WallManager* nextGate(const GameManager& game);
    // Whether the avatar, as it is now, passes `gate` in the current mode.
    [[nodiscard]] static bool matches(GameManager& game, const WallManager& gate);

private:
    void steer(GameManager& game);
    void pressPlayCommand(GameManager& game);
    void pressReplayCommand(GameManager& game);

    GameManager::GameState lastState = GameManager::GameState::menu;
    float waited = 0.0f;
    std::int32_t started = 0;
};

} // namespace glintway
