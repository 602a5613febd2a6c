#include "app/GameplayScene.hpp"

#include "app/SceneStyle.hpp"
#include "app/UiBuilder.hpp"
#include "engine/Outline.hpp"

#include "engine/AudioClip.hpp"
#include "engine/BoxCollider.hpp"
#include "engine/Canvas.hpp"
#include "engine/Image.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/RectTransform.hpp"
#include "engine/SceneSettings.hpp"
#include "game/WallManager.hpp"

#include <string>

namespace glintway {

namespace {

using engine::Color;
using engine::GameObject;
using engine::World;

constexpr Color kTileColor{0.93f, 0.91f, 0.86f, 1.0f};
constexpr Color kCornerColor{0.88f, 0.86f, 0.80f, 1.0f};
constexpr Color kColumnColor{0.36f, 0.40f, 0.58f, 1.0f};
constexpr Color kPanelShade{0.04f, 0.05f, 0.09f, 0.35f};
constexpr Color kTextColor = SceneStyle::kText;
constexpr Color kSoftText = SceneStyle::kSoftText;
constexpr Color kButtonReplay = SceneStyle::kReplay;

// The tile object keeps scale (1, 1, 1) (its fly-in scales it from 0); its
// look is made of children: a stepping stone whose top the avatar stands on,
// with gaps to its neighbours, and a column under it, so the narrow portrait
// view reads the track as a staircase of pillars rather than one beam.
constexpr float kStoneWidth = 0.64f;
constexpr float kSlabThickness = 0.16f;
constexpr float kSlabTop = GameManager::kPlayerHeight - RunScene::kAvatarSize * 0.5f;
constexpr float kColumnHeight = 3.0f;
constexpr float kColumnWidth = 0.52f;

// --- 3D ------------------------------------------------------------------------

engine::MeshRenderer& addMesh(GameObject& object, engine::MeshKind mesh, Color color, float emission = 0.0f) {
    auto& renderer = object.addComponent<engine::MeshRenderer>();
    renderer.mesh = mesh;
    renderer.color = color;
    renderer.emission = emission;
    return renderer;
}

// The slab and the column of a tile.
void addTileLook(World& world, GameObject& tile, engine::MeshKind top, Color color) {
    GameObject& slab = world.createObject("Slab", &tile);
    slab.transform().setLocalPosition({0.0f, kSlabTop - kSlabThickness * 0.5f, 0.0f});
    slab.transform().setLocalScale({kStoneWidth, kSlabThickness, kStoneWidth});
    addMesh(slab, top, color);
    GameObject& column = world.createObject("Column", &tile);
    column.transform().setLocalPosition({0.0f, kSlabTop - kSlabThickness - kColumnHeight * 0.5f, 0.0f});
    column.transform().setLocalScale({kColumnWidth, kColumnHeight, kColumnWidth});
    addMesh(column, engine::MeshKind::Cube, kColumnColor);
}

// --- UI ------------------------------------------------------------------------

using P = Place;

// --- Light -------------------------------------------------------------------------

// Light from behind the camera's left shoulder: the slab tops are bright, the
// column faces towards the camera in two distinct shades.
void setLight(engine::SceneSettings& settings) {
    settings.lightDirection = {-0.55f, -1.0f, 0.25f};
    settings.lightColor = {1.0f, 0.96f, 0.90f, 1.0f};
    settings.lightIntensity = 0.80f;
    settings.ambientColor = {0.42f, 0.44f, 0.55f, 1.0f};
    settings.backgroundTop = GameplayScene::kBackgroundTop;
    settings.backgroundBottom = GameplayScene::kBackgroundBottom;
}

// --- Menu panel: title and counters above the track, the play buttons below it -------
//
// Portrait: the title and the counters at the top, the buttons at the
// bottom, the track in view between them. Landscape: the title, the counters
// and the settings on the left, the play buttons on the right.

void buildMenuPanel(UiBuilder& ui, GameObject& canvas, GameplayScene& scene) {
    GameObject& menu = ui.fill("MenuPanel", canvas);
    ui.shade(menu, kPanelShade);
    GameObject& area = ui.area("MenuArea", menu);
    engine::Text& title = ui.label("Title", area, {0.5f, 1.0f}, {600, 190}, "title", SceneStyle::kTitleSize,
                                   kTextColor, true, "Glintway");
    // In landscape clear of the quit button in the corner.
    ui.place(title.gameObject(), P::fromTop(0, 40, {600, 190}), P::fromTop(-440, 60, {600, 190}));
    GameObject& stats =
        // In landscape a little shorter: the daily run's button and its tries sit under it.
        ui.placed("Stats", area, P::fromTop(0, 250, {900, 250}), P::fromTop(-480, 270, {860, 220}));
    ui.card(stats, SceneStyle::kCard.withAlpha(0.72f), 40.0f);
    ui.label("BestScoreLabel", stats, {0.27f, 0.78f}, {400, 70}, "best", SceneStyle::kBodySize, kSoftText,
             false, "Best");
    scene.bestScoreText = ui.label("BestScoreText", stats, {0.27f, 0.34f}, {400, 130}, "",
                                   SceneStyle::kNumberSize, kTextColor, true, "000");
    ui.label("GamesPlayedLabel", stats, {0.73f, 0.78f}, {400, 70}, "games_played", SceneStyle::kBodySize,
             kSoftText, false, "Games played");
    scene.gamesPlayedText = ui.label("GamesPlayedText", stats, {0.73f, 0.34f}, {400, 130}, "",
                                     SceneStyle::kNumberSize, kTextColor, true, "000");
    scene.playColorButton =
        ui.placedButton("PlayColorButton", area, P::fromBottom(0, 780, {780, 170}),
                        P::fromBottom(480, 680, {780, 170}), "play_color", SceneStyle::kPlayColour,
                        UiBuilder::ButtonShape::Large, {-1.0f, 0.0f}, 0.0f, "Play colours");
    scene.playShapeButton =
        ui.placedButton("PlayShapeButton", area, P::fromBottom(0, 590, {780, 170}),
                        P::fromBottom(480, 490, {780, 170}), "play_shape", SceneStyle::kPlayShape,
                        UiBuilder::ButtonShape::Large, {1.0f, 0.0f}, 0.0f, "Play shapes");
    scene.menuPanel = menu;
    scene.menuArea = area;
}

// --- Run HUD: the score in the top centre, the gems in the top right corner,
// the hint along the bottom; the full scene adds the pause button and the help ---

void buildRunHud(UiBuilder& ui, GameObject& canvas, GameplayScene& scene) {
    // No shade: taps during the run must reach the game, not the panel.
    GameObject& score = ui.fill("ScorePanel", canvas);
    GameObject& area = ui.area("HudArea", score);
    const Place scorePlace = P::fromTop(0, 0, {640, 230});
    scene.scoreText =
        ui.label("ScoreText", area, {0.5f, 1.0f}, scorePlace.size, "", 190.0f, kTextColor, true, "0");
    ui.place(scene.scoreText->gameObject(), scorePlace, scorePlace);
    scene.scoreText->gameObject().addComponent<engine::Outline>().effectColor = SceneStyle::kTitleGlow;
    engine::Text& gemsLabel = ui.label("GemsLabel", area, {1.0f, 1.0f}, {220, 64}, "gems",
                                       SceneStyle::kLeastTextSize, kSoftText, false, "Gems");
    ui.place(gemsLabel.gameObject(), P::topRight({24, 24}, {220, 64}), P::topRight({24, 24}, {220, 64}));
    scene.gemsText =
        ui.label("GemsText", area, {1.0f, 1.0f}, {220, 90}, "", 60.0f, SceneStyle::kAccent, true, "0");
    ui.place(scene.gemsText->gameObject(), P::topRight({24, 88}, {220, 90}),
             P::topRight({24, 88}, {220, 90}));
    // Landscape: along the bottom edge, between the help in the corners.
    const Place hintPlace = P::fromBottom(0, 150, {980, 96});
    const Place hintLandscape = P::fromBottom(0, 30, {900, 96});
    scene.changeColorHint = ui.label("ChangeColorHint", area, {0.5f, 0.0f}, hintPlace.size, "hint_color",
                                     52.0f, kSoftText, false, "Tap to change colour");
    scene.changeShapeHint = ui.label("ChangeShapeHint", area, {0.5f, 0.0f}, hintPlace.size, "hint_shape",
                                     52.0f, kSoftText, false, "Tap to change shape");
    for (engine::Text* hint : {scene.changeColorHint.get(), scene.changeShapeHint.get()}) {
        ui.place(hint->gameObject(), hintPlace, hintLandscape);
        // Readable over the bright stone tops as well.
        auto& shadow = hint->gameObject().addComponent<engine::Outline>();
        shadow.effectColor = SceneStyle::kTitleGlow;
        shadow.effectDistance = {3.0f, -3.0f};
    }
    scene.changeColorHint->gameObject().setActive(false);
    scene.changeShapeHint->gameObject().setActive(false);
    scene.scorePanel = score;
    scene.hudArea = area;
}

// --- Game over: the best score, a new best, play again and the menu ----------------
//
// Portrait: the card above the two buttons; landscape: side by side.

void buildGameOverPanel(UiBuilder& ui, GameObject& canvas, GameplayScene& scene) {
    GameObject& over = ui.fill("GameOverPanel", canvas);
    // A tap on the shade is a tap on the game: after a miss it plays again.
    ui.shade(over, kPanelShade).raycastTarget = false;
    GameObject& area = ui.area("GameOverArea", over);
    GameObject& card =
        ui.placed("GameOverCard", area, P::centre({0, 230}, {860, 620}), P::centre({-470, 0}, {860, 620}));
    // Only its controls take taps: anywhere else is "play again".
    ui.card(card).raycastTarget = false;
    ui.label("GameOverTitle", card, {0.5f, 0.85f}, {780, 130}, "game_over", 96.0f, kTextColor, true,
             "Game over");
    // This run's score beside the best it is measured against.
    ui.label("GameOverScoreLabel", card, {0.28f, 0.63f}, {380, 70}, "score", SceneStyle::kBodySize, kSoftText,
             false, "Score");
    scene.gameOverScoreText =
        ui.label("GameOverScoreText", card, {0.28f, 0.44f}, {380, 150}, "", 130.0f, kTextColor, true, "0");
    scene.gameOverBestLabel = ui.label("GameOverBestLabel", card, {0.72f, 0.63f}, {380, 70}, "best",
                                       SceneStyle::kBodySize, kSoftText, false, "Best");
    scene.gameOverBestScoreText = ui.label("GameOverBestScoreText", card, {0.72f, 0.44f}, {380, 150}, "",
                                           130.0f, kTextColor, true, "0");
    scene.newBestText = ui.label("NewBestText", card, {0.5f, 0.15f}, {780, 100}, "new_best", 68.0f,
                                 SceneStyle::kAccent, true, "New best!");
    scene.newBestText->gameObject().setActive(false);
    // What the gate that ended the run needed (where no new best is shown).
    scene.missText = ui.label("MissText", card, {0.5f, 0.15f}, {780, 90}, "", 48.0f, kSoftText, false, "");
    scene.missText->bestFit = true;
    scene.missText->gameObject().setActive(false);
    scene.replayButton = ui.placedButton("ReplayButton", area, P::centre({0, -220}, {780, 170}),
                                         P::centre({480, 90}, {780, 170}), "replay", kButtonReplay,
                                         UiBuilder::ButtonShape::Large, {0.0f, -1.0f}, 0.0f, "Play again");
    scene.menuButton = ui.placedButton("MenuButton", area, P::centre({0, -410}, {420, 130}),
                                       P::centre({480, -110}, {420, 130}), "menu", SceneStyle::kCancel,
                                       UiBuilder::ButtonShape::Medium, {0.0f, -1.0f}, 50.0f, "Menu");
    scene.gameOverPanel = over;
    scene.gameOverArea = area;
    scene.gameOverCard = card;
}

// --- Managers ------------------------------------------------------------------------

void buildSoundManager(World& world, GameplayScene& scene) {
    GameObject& object = world.createObject("SoundManager");
    auto& effects1 = object.addComponent<engine::AudioSource>();
    auto& effects2 = object.addComponent<engine::AudioSource>();
    auto& effects3 = object.addComponent<engine::AudioSource>();
    auto& music = object.addComponent<engine::AudioSource>();
    auto& sound = object.addComponent<SoundManager>();
    sound.moveSound = engine::AudioClip("sounds/move.wav");
    sound.missSound = engine::AudioClip("sounds/miss.wav");
    sound.gemCollectSound = engine::AudioClip("sounds/gem.wav");
    sound.menuMusic = engine::AudioClip("sounds/menu_music.wav");
    sound.gameMusic = engine::AudioClip("sounds/game_music.wav");
    sound.gameOverMusic = engine::AudioClip("sounds/gameover.wav");
    sound.audioSource = effects1;
    sound.audioSource2 = effects2;
    sound.audioSource3 = effects3;
    sound.musicSource = music;
    scene.soundManager = sound;
}

// --- Camera (after the avatar: it measures its follow distance from it) -----------------

void buildCamera(World& world, GameplayScene& scene) {
    GameObject& cameraTemplate = world.createPrefab("Main Camera");
    auto& lens = cameraTemplate.addComponent<engine::Camera>();
    lens.fieldOfView = CameraManager::kFieldOfView;
    lens.clearColor = GameplayScene::kBackgroundBottom;
    cameraTemplate.addComponent<CameraManager>().Player = scene.player;
    cameraTemplate.transform().setPosition(CameraManager::kStartPosition);
    // Aimed ahead of the start along the track's mean direction, so the
    // avatar runs in the lower half and the stretches ahead stay in view.
    cameraTemplate.transform().lookAt(GameplayScene::kCameraTarget);
    GameObject& cameraObject = world.instantiate(cameraTemplate, CameraManager::kStartPosition,
                                                 cameraTemplate.transform().rotation());
    scene.camera = cameraObject;
    scene.cameraComponent = cameraObject.getComponent<engine::Camera>();
    scene.cameraManager = cameraObject.getComponent<CameraManager>();
}

const engine::MeshKind kShapeMeshes[3] = {engine::MeshKind::Cube, engine::MeshKind::Sphere,
                                          engine::MeshKind::Tetrahedron};

} // namespace

GameplayScene GameplayScene::build(World& world, bool localised) {
    GameplayScene scene;
    setLight(world.sceneSettings());

    // The run's own objects, and around them what a player sees and hears of
    // it, each made where the run's build asks for it.
    engine::Ref<ScreenLayout> layout;
    RunScene::Hooks hooks;
    hooks.makeViews = [&] {
        // Before the canvas: each frame's placements are made before it is drawn.
        layout = world.createObject("ScreenLayout").addComponent<ScreenLayout>();
        scene.layout = layout;
        UiBuilder ui(world, localised, layout.get());
        GameObject& canvas = world.createObject("Canvas");
        canvas.addComponent<engine::Canvas>();
        scene.canvas = canvas;
        buildMenuPanel(ui, canvas, scene);
        buildRunHud(ui, canvas, scene);
        buildGameOverPanel(ui, canvas, scene);
        RunScene::Views views;
        views.menuPanel = scene.menuPanel;
        views.gameOverPanel = scene.gameOverPanel;
        views.scorePanel = scene.scorePanel;
        views.scoreText = scene.scoreText;
        views.gemsText = scene.gemsText;
        views.bestScoreText = scene.bestScoreText;
        views.gamesPlayedText = scene.gamesPlayedText;
        views.gameOverBestScoreText = scene.gameOverBestScoreText;
        views.changeColorHint = scene.changeColorHint;
        views.changeShapeHint = scene.changeShapeHint;
        return views;
    };
    hooks.decorateTile = [&](GameObject& tile, bool corner) {
        if (corner) {
            addTileLook(world, tile, engine::MeshKind::CornerTile, kCornerColor);
        } else {
            addTileLook(world, tile, engine::MeshKind::Tile, kTileColor);
        }
    };
    hooks.decorateGate = [](GameObject& gate, FORM form) {
        addMesh(gate, kShapeMeshes[static_cast<std::size_t>(form)], Color::white, 0.3f);
    };
    hooks.beforeController = [&] {
        buildSoundManager(world, scene);
    };
    hooks.decorateShape = [](GameObject& shape, FORM form) {
        addMesh(shape, kShapeMeshes[static_cast<std::size_t>(form)], kRed, 0.15f);
    };
    hooks.afterAvatar = [&](const RunScene& run) {
        scene.player = run.player;
        buildCamera(world, scene);
    };
    const RunScene run = RunScene::build(world, hooks);
    scene.swipe = run.swipe;
    scene.wallObject = run.wallObject;
    scene.wallCurveObject = run.wallCurveObject;
    scene.scoreManager = run.scoreManager;
    scene.gameManager = run.gameManager;
    scene.player = run.player;
    scene.playerManager = run.playerManager;

    GameManager& game = *run.gameManager;
    scene.playColorButton->onClick.subscribe(game, &GameManager::OnPlayColorClicked);
    scene.playShapeButton->onClick.subscribe(game, &GameManager::OnPlayFormClicked);
    scene.replayButton->onClick.subscribe(game, &GameManager::OnPlayAgainClicked);
    scene.menuButton->onClick.subscribe(game, &GameManager::OnReplayClicked);
    layout->apply(world.screenSize());
    return scene;
}

AutoPlayer& GameplayScene::addAutoPlayer(engine::World& world, bool colorMode, std::int32_t missAfter,
                                         std::int32_t runs) const {
    AutoPlayer& player = RunScene::addAutoPlayer(world, colorMode, missAfter, runs);
    player.playColorButton = playColorButton;
    player.playFormButton = playShapeButton;
    player.replayButton = replayButton;
    player.menuButton = menuButton;
    return player;
}

} // namespace glintway
