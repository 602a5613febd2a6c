#pragma once

#include "engine/Color.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "game/FORM.hpp"
#include "game/GameManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/swipeInput.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>

namespace glintway {

// The objects of a run and nothing a player sees or hears: the swipe input,
// the tile templates with their gates' triggers, the score, the run
// controller and the avatar with its trigger and its three shapes. build()
// makes them in a world in the order their creation steps need (input first,
// the controller before the avatar). A presentation (app/GameplayScene) adds
// its parts through the hooks, each called at its place in the build, so a
// world of the run alone runs its components in the same order as the full
// game: a record played in one plays the same in the other.
struct RunScene {
    // Palette, in COLOR order, and the other two colours of the run. The
    // palette's length is a rule: the avatar cycles through every entry.
    static constexpr engine::Color kRed{0.93f, 0.25f, 0.31f, 1.0f};
    static constexpr engine::Color kGreen{0.22f, 0.78f, 0.40f, 1.0f};
    static constexpr engine::Color kBlue{0.22f, 0.50f, 0.96f, 1.0f};
    static constexpr engine::Color kCheckGateColor{0.93f, 0.93f, 0.95f, 1.0f};
    static constexpr engine::Color kPlayerFormColor{1.0f, 0.80f, 0.22f, 1.0f};
    // The avatar's trigger and shapes are a little smaller than a tile; a
    // gate is a thin upright panel across the tile's path at the avatar's height.
    static constexpr float kAvatarSize = 0.45f;
    static constexpr glm::vec3 kGateScale{0.07f, 0.72f, 0.72f};
    static constexpr const char* kCornerTileName = "wallCurve";

    // What the controller shows and writes, set on it before its live copy is
    // made (its creation step shows and hides the panels). Empty in a world
    // of the run alone; the controller does without.
    struct Views {
        engine::Ref<engine::GameObject> menuPanel;
        engine::Ref<engine::GameObject> gameOverPanel;
        engine::Ref<engine::GameObject> scorePanel;
        engine::Ref<engine::Text> scoreText;
        engine::Ref<engine::Text> gemsText;
        engine::Ref<engine::Text> bestScoreText;
        engine::Ref<engine::Text> gamesPlayedText;
        engine::Ref<engine::Text> gameOverBestScoreText;
        engine::Ref<engine::Text> changeColorHint;
        engine::Ref<engine::Text> changeShapeHint;
    };

    // A presentation's parts, each made at its place in the build; any may be empty.
    struct Hooks {
        // After the swipe input, before the tiles: the panels and texts; it
        // returns those the controller shows and writes.
        std::function<Views()> makeViews;
        // A tile template, before its gates: its look.
        std::function<void(engine::GameObject& tile, bool corner)> decorateTile;
        // A gate of the straight template, before its trigger.
        std::function<void(engine::GameObject& gate, FORM form)> decorateGate;
        // After the score, before the controller (the sound channels).
        std::function<void()> beforeController;
        // A shape of the avatar template.
        std::function<void(engine::GameObject& shape, FORM form)> decorateShape;
        // After the avatar (the camera, which measures its distance from it).
        std::function<void(const RunScene& run)> afterAvatar;
    };

    engine::Ref<swipeInput> swipe;
    // Templates outside the live scene.
    engine::Ref<engine::GameObject> wallObject;
    engine::Ref<engine::GameObject> wallCurveObject;
    engine::Ref<ScoreManager> scoreManager;
    engine::Ref<GameManager> gameManager;
    engine::Ref<engine::GameObject> player;
    engine::Ref<PlayerManager> playerManager;

    [[nodiscard]] static RunScene build(engine::World& world, const Hooks& hooks = {});

    // A player that plays this run by itself, calling the controller's
    // commands: it misses on purpose after `missAfter` points (never when
    // negative) and stops after `runs` runs.
    static AutoPlayer& addAutoPlayer(engine::World& world, bool colorMode, std::int32_t missAfter,
                                     std::int32_t runs);
};

} // namespace glintway
