/*
 * Builds a run in a given world with just enough around it for tests to observe, and hands back
 * references to the parts. build() fills a set of hooks and passes them to RunScene::build, which
 * makes the run itself. The hooks create the panels, renderers, sound channels and camera, and
 * store what tests need in the scene being built. The remaining references are copied from the
 * finished run afterwards. A Ref does not keep its object alive, so a PlainRun is of use only as
 * long as its world and must be built again after a reset.
 */
#pragma once

#include "engine/AudioClip.hpp"
#include "engine/AudioSource.hpp"
#include "engine/Camera.hpp"
#include "engine/GameObject.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "engine/Transform.hpp"
#include "engine/World.hpp"
#include "game/CameraManager.hpp"
#include "game/RunScene.hpp"
#include "game/SoundManager.hpp"

#include <string>

namespace glintway {

// The run core with the few parts of a presentation the run's tests look at,
// as plain engine objects: panels with their texts, meshes on the gates and
// the avatar's shapes, the sound channels and a camera. Made through the run
// build's hooks, where a presentation makes them.
struct PlainRun {
    // The three camera references point at one object, the instance made from the template in the
    // afterAvatar hook.
    engine::Ref<engine::GameObject> camera;
    engine::Ref<engine::Camera> cameraComponent;
    engine::Ref<CameraManager> cameraManager;
    engine::Ref<engine::GameObject> player;
    engine::Ref<PlayerManager> playerManager;
    // Templates for the straight and the corner tile; tests instantiate them to place tiles of
    // their own away from the track.
    engine::Ref<engine::GameObject> wallObject;
    engine::Ref<engine::GameObject> wallCurveObject;
    engine::Ref<GameManager> gameManager;
    engine::Ref<ScoreManager> scoreManager;
    engine::Ref<SoundManager> soundManager;
    engine::Ref<swipeInput> swipe;
    // The panels and texts are set in the makeViews hook, and the controller gets the same
    // objects. A test therefore sees through these what the run shows or hides.
    engine::Ref<engine::GameObject> menuPanel;
    engine::Ref<engine::GameObject> scorePanel;
    engine::Ref<engine::GameObject> gameOverPanel;
    engine::Ref<engine::Text> bestScoreText;
    engine::Ref<engine::Text> gamesPlayedText;
    engine::Ref<engine::Text> scoreText;
    engine::Ref<engine::Text> gemsText;
    engine::Ref<engine::Text> changeColorHint;
    engine::Ref<engine::Text> changeShapeHint;
    engine::Ref<engine::Text> gameOverBestScoreText;

    // The hooks capture the local scene and the world by reference, so they are valid only during
    // this call and must not be kept beyond it.
    static PlainRun build(engine::World& world) {
        PlainRun scene;
        RunScene::Hooks hooks;
        hooks.makeViews = [&] {
            // Creates a named object under the panel with a Text on it. The panel must exist
            // first, so each one is created before its texts.
            const auto text = [&](const char* name, engine::GameObject& panel) {
                return engine::Ref<engine::Text>(
                    world.createObject(name, &panel).addComponent<engine::Text>());
            };
            engine::GameObject& menu = world.createObject("MenuPanel");
            scene.bestScoreText = text("BestScoreText", menu);
            scene.gamesPlayedText = text("GamesPlayedText", menu);
            engine::GameObject& hud = world.createObject("ScorePanel");
            scene.scoreText = text("ScoreText", hud);
            scene.gemsText = text("GemsText", hud);
            scene.changeColorHint = text("ChangeColorHint", hud);
            scene.changeShapeHint = text("ChangeShapeHint", hud);
            // Both hints start hidden, while their panel is left as it was created.
            scene.changeColorHint->gameObject().setActive(false);
            scene.changeShapeHint->gameObject().setActive(false);
            engine::GameObject& over = world.createObject("GameOverPanel");
            scene.gameOverBestScoreText = text("GameOverBestScoreText", over);
            scene.menuPanel = menu;
            scene.scorePanel = hud;
            scene.gameOverPanel = over;
            // Hands the run build the same objects that were just stored in the scene; a view left
            // out here would be known to the tests but not to the run.
            RunScene::Views views;
            views.menuPanel = menu;
            views.gameOverPanel = over;
            views.scorePanel = hud;
            views.scoreText = scene.scoreText;
            views.gemsText = scene.gemsText;
            views.bestScoreText = scene.bestScoreText;
            views.gamesPlayedText = scene.gamesPlayedText;
            views.gameOverBestScoreText = scene.gameOverBestScoreText;
            views.changeColorHint = scene.changeColorHint;
            views.changeShapeHint = scene.changeShapeHint;
            return views;
        };
        // The gate tests read a gate's colour from this renderer, so each gate needs one. The form
        // is ignored: no mesh is chosen for it.
        hooks.decorateGate = [](engine::GameObject& gate, FORM) {
            gate.addComponent<engine::MeshRenderer>();
        };
        hooks.decorateShape = [](engine::GameObject& shape, FORM) {
            shape.addComponent<engine::MeshRenderer>();
        };
        // The four sources share one object but stay separate components, so tests can ask each
        // channel on its own whether it is playing.
        hooks.beforeController = [&] {
            engine::GameObject& object = world.createObject("SoundManager");
            auto& effects1 = object.addComponent<engine::AudioSource>();
            auto& effects2 = object.addComponent<engine::AudioSource>();
            auto& effects3 = object.addComponent<engine::AudioSource>();
            auto& music = object.addComponent<engine::AudioSource>();
            auto& sound = object.addComponent<SoundManager>();
            // Tests look up recorded audio calls by these exact paths, so a changed path must be
            // changed there too.
            sound.moveSound = engine::AudioClip("sounds/move.wav");
            sound.missSound = engine::AudioClip("sounds/miss.wav");
            sound.menuMusic = engine::AudioClip("sounds/menu_music.wav");
            sound.gameMusic = engine::AudioClip("sounds/game_music.wav");
            sound.audioSource = effects1;
            // The move sound is expected on this second channel and the miss sound on the third,
            // so swapping the sources would fail the gate tests.
            sound.audioSource2 = effects2;
            sound.audioSource3 = effects3;
            sound.musicSource = music;
            scene.soundManager = sound;
        };
        // The camera is made in this hook because it needs the avatar, which the run passed in
        // already holds.
        hooks.afterAvatar = [&](const RunScene& run) {
            engine::GameObject& cameraTemplate = world.createPrefab("Main Camera");
            cameraTemplate.addComponent<engine::Camera>().fieldOfView = CameraManager::kFieldOfView;
            // Player and the field of view are set on the template before the camera is
            // instantiated from it.
            cameraTemplate.addComponent<CameraManager>().Player = run.player;
            engine::GameObject& camera = world.instantiate(cameraTemplate, CameraManager::kStartPosition,
                                                           cameraTemplate.transform().rotation());
            // These refer to the instance, not the template, since the instance is what moves and
            // zooms in the world.
            scene.camera = camera;
            scene.cameraComponent = camera.getComponent<engine::Camera>();
            scene.cameraManager = camera.getComponent<CameraManager>();
        };
        // All hooks must be set before this call. What they store in the scene is complete once it
        // returns, and only the run's own parts are left to copy.
        const RunScene run = RunScene::build(world, hooks);
        scene.player = run.player;
        scene.playerManager = run.playerManager;
        scene.wallObject = run.wallObject;
        scene.wallCurveObject = run.wallCurveObject;
        scene.gameManager = run.gameManager;
        scene.scoreManager = run.scoreManager;
        scene.swipe = run.swipe;
        return scene;
    }
};

} // namespace glintway
