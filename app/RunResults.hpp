#pragma once

#include "app/DailyRun.hpp"
#include "app/ModeBests.hpp"
#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "game/GameManager.hpp"

#include <cstdint>
#include <string>

namespace glintway {

// What a run leaves behind and how it is told: the profile's best score (the
// one the score screen sends) raised the moment the run passes it, with its
// digests kept valid; the best of the run's kind (colours, shapes, today's
// daily) beside this run's score on the game-over card; a cue the moment the
// run passes that best (the score flashes, a chime, a light pulse); "New
// best!" celebrated on the card; and what the gate that ended the run needed.
class RunResults : public engine::Component {
public:
    // The game-over card's.
    engine::Ref<engine::Text> newBestText;
    engine::Ref<engine::Text> scoreText;
    engine::Ref<engine::Text> bestText;
    engine::Ref<engine::Text> bestLabel;
    engine::Ref<engine::Text> missText;
    // The run's score, which flashes when the best is passed.
    engine::Ref<engine::Text> hudScore;
    engine::Ref<DailyRun> daily;
    std::string runsFolder;

    // Seconds the score flashes for.
    static constexpr float kFlashSeconds = 0.6f;

    // Raised once a run the moment it passes the best of its kind (a best above 0).
    engine::Event<std::int32_t> bestPassed;

    void onFrame() override;
    // The controller's miss: what the gate needed.
    void OnMissed(const GameManager::Miss& miss);

    [[nodiscard]] ModeBests::Kind runKind() const { return runKind_; }
    [[nodiscard]] std::int32_t bestAtStart() const { return bestAtStart_; }
    // The last run ended on a new best of its kind.
    [[nodiscard]] bool newBest() const { return newBest_; }

    // The localised name of what a gate needs ("green", "a sphere").
    [[nodiscard]] static std::string neededName(const GameManager::Miss& miss);

private:
    void started(GameManager& game);
    void ended(GameManager& game);
    void animate();

    GameManager::GameState last_ = GameManager::GameState::menu;
    ModeBests::Kind runKind_ = ModeBests::Kind::colours;
    std::int32_t bestAtStart_ = 0;
    std::int32_t bestShown_ = 0;
    bool passed_ = false;
    bool newBest_ = false;
    float flashUntil_ = -1.0f;
    float celebrateSince_ = -1.0f;
    engine::Color scoreColour_ = engine::Color::white;
};

} // namespace glintway
