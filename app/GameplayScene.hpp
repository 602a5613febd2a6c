#pragma once

#include "app/ScreenLayout.hpp"
#include "engine/AudioSource.hpp"
#include "engine/Button.hpp"
#include "engine/Camera.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "game/CameraManager.hpp"
#include "game/GameManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/RunScene.hpp"
#include "game/ScoreManager.hpp"
#include "game/SoundManager.hpp"
#include "game/swipeInput.hpp"

#include <cstdint>

namespace glintway {

// A run as a player sees and hears it: the run's own objects (RunScene) with
// the light, the looks of the tiles, gates and avatar, the camera, the sound
// channels and the menu, score and game-over panels around them. build()
// makes them in a world, each where the run's build asks for it (the
// panels before the controller that names them, the camera after the avatar
// it follows), and returns references to what the game, the tests and the
// full scene use.
struct GameplayScene {
    // The run's palette.
    static constexpr engine::Color kRed = RunScene::kRed;
    static constexpr engine::Color kGreen = RunScene::kGreen;
    static constexpr engine::Color kBlue = RunScene::kBlue;
    static constexpr engine::Color kCheckGateColor = RunScene::kCheckGateColor;
    static constexpr engine::Color kPlayerFormColor = RunScene::kPlayerFormColor;
    // Behind the track: a deep dusk gradient.
    static constexpr engine::Color kBackgroundTop{0.23f, 0.29f, 0.52f, 1.0f};
    static constexpr engine::Color kBackgroundBottom{0.06f, 0.07f, 0.16f, 1.0f};
    // The point the camera looks at from its start (6, 6, -6).
    static constexpr glm::vec3 kCameraTarget{-3.0f, 0.0f, 3.0f};

    engine::Ref<engine::GameObject> camera;
    engine::Ref<engine::Camera> cameraComponent;
    engine::Ref<CameraManager> cameraManager;

    engine::Ref<engine::GameObject> player;
    engine::Ref<PlayerManager> playerManager;

    // Templates outside the live scene.
    engine::Ref<engine::GameObject> wallObject;
    engine::Ref<engine::GameObject> wallCurveObject;

    engine::Ref<GameManager> gameManager;
    engine::Ref<ScoreManager> scoreManager;
    engine::Ref<SoundManager> soundManager;
    engine::Ref<swipeInput> swipe;

    // Every element's place on portrait and landscape screens.
    engine::Ref<ScreenLayout> layout;
    engine::Ref<engine::GameObject> canvas;
    // The parts of the three panels that hold their controls (clear of the
    // notch and below the banner).
    engine::Ref<engine::GameObject> menuArea;
    engine::Ref<engine::GameObject> hudArea;
    engine::Ref<engine::GameObject> gameOverArea;
    engine::Ref<engine::GameObject> menuPanel;
    engine::Ref<engine::GameObject> scorePanel;
    engine::Ref<engine::GameObject> gameOverPanel;
    engine::Ref<engine::Button> playColorButton;
    engine::Ref<engine::Button> playShapeButton;
    // The game-over panel's: the next run in the same mode, and the menu.
    engine::Ref<engine::Button> replayButton;
    engine::Ref<engine::Button> menuButton;
    engine::Ref<engine::Text> bestScoreText;
    engine::Ref<engine::Text> gamesPlayedText;
    engine::Ref<engine::Text> scoreText;
    engine::Ref<engine::Text> gemsText;
    engine::Ref<engine::Text> changeColorHint;
    engine::Ref<engine::Text> changeShapeHint;
    // The game-over card: this run's score and the best it is measured
    // against (the mode's, or the day's after a daily run), which the
    // presentation writes (RunResults); the controller writes the plain best
    // only in a scene without it.
    engine::Ref<engine::GameObject> gameOverCard;
    engine::Ref<engine::Text> gameOverScoreText;
    engine::Ref<engine::Text> gameOverBestLabel;
    engine::Ref<engine::Text> gameOverBestScoreText;
    // Shown on the game-over panel when the run beat the best score.
    engine::Ref<engine::Text> newBestText;
    // What the gate that ended the run needed.
    engine::Ref<engine::Text> missText;

    // `localised` gives every label a Lang (the full scene loads the tables);
    // without it the labels keep their English texts.
    [[nodiscard]] static GameplayScene build(engine::World& world, bool localised = false);

    // A player that plays this scene by itself through its own buttons: it
    // misses on purpose after `missAfter` points (never when negative) and
    // stops after `runs` runs.
    AutoPlayer& addAutoPlayer(engine::World& world, bool colorMode, std::int32_t missAfter,
                              std::int32_t runs) const;
};

} // namespace glintway
