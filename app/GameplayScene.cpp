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

// The avatar shapes are a little smaller than a tile; the gates let them through.
constexpr float kAvatarSize = 0.45f;
constexpr glm::vec3 kGateScale{0.07f, 0.72f, 0.72f};
// The tile object keeps scale (1, 1, 1) (its fly-in scales it from 0); its
// look is made of children: a stepping stone whose top the avatar stands on,
// with gaps to its neighbours, and a column under it, so the narrow portrait
// view reads the track as a staircase of pillars rather than one beam.
constexpr float kStoneWidth = 0.64f;
constexpr float kSlabThickness = 0.16f;
constexpr float kSlabTop = GameManager::kPlayerHeight - kAvatarSize * 0.5f;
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

// A thin upright panel across the tile's path (local X), centred at the
// avatar's height, inactive until the tile's WallManager draws it.
void addGate(World& world, GameObject& tile, const char* name, engine::MeshKind mesh) {
    GameObject& gate = world.createObject(name, &tile);
    gate.transform().setLocalPosition({0.0f, GameManager::kPlayerHeight, 0.0f});
    gate.transform().setLocalScale(kGateScale);
    addMesh(gate, mesh, Color::white, 0.3f);
    auto& trigger = gate.addComponent<engine::BoxCollider>();
    trigger.isTrigger = true;
    gate.setActive(false);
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

// A tile is placed by a task, after the first-frame step: its fly-in (from
// nothing, 2 units up) starts only the next frame. Made at size 0, it is not
// drawn whole on its final spot for that one frame.
void hideUntilItFliesIn(GameObject& tile) {
    tile.transform().setLocalScale(glm::vec3(0.0f));
}

GameObject& makeStraightTile(World& world) {
    GameObject& tile = world.createPrefab(WallManager::kStraightTileName);
    hideUntilItFliesIn(tile);
    tile.addComponent<WallManager>();
    addTileLook(world, tile, engine::MeshKind::Tile, kTileColor);
    addGate(world, tile, WallManager::kGateNames[0], engine::MeshKind::Cube);
    addGate(world, tile, WallManager::kGateNames[1], engine::MeshKind::Sphere);
    addGate(world, tile, WallManager::kGateNames[2], engine::MeshKind::Tetrahedron);
    return tile;
}

GameObject& makeCornerTile(World& world) {
    GameObject& tile = world.createPrefab("wallCurve");
    hideUntilItFliesIn(tile);
    tile.addComponent<WallManager>();
    addTileLook(world, tile, engine::MeshKind::CornerTile, kCornerColor);
    return tile;
}

GameObject& makeAvatarTemplate(World& world) {
    GameObject& avatar = world.createPrefab("Player");
    auto& trigger = avatar.addComponent<engine::BoxCollider>();
    trigger.isTrigger = true;
    trigger.size = glm::vec3(kAvatarSize);
    avatar.addComponent<PlayerManager>();
    const std::pair<const char*, engine::MeshKind> shapes[] = {
        {PlayerManager::kCubeName, engine::MeshKind::Cube},
        {PlayerManager::kSphereName, engine::MeshKind::Sphere},
        {PlayerManager::kTetraName, engine::MeshKind::Tetrahedron},
    };
    for (const auto& [name, mesh] : shapes) {
        GameObject& shape = world.createObject(name, &avatar);
        shape.transform().setLocalScale(glm::vec3(kAvatarSize));
        addMesh(shape, mesh, GameplayScene::kRed, 0.15f);
    }
    return avatar;
}

// --- UI ------------------------------------------------------------------------

// The canvas point (x, y from the lower left of 1080 x 1920) as an anchor.
glm::vec2 at(float x, float y) {
    return {x / 1080.0f, y / 1920.0f};
}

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

void buildMenuPanel(UiBuilder& ui, GameObject& canvas, GameplayScene& scene) {
    GameObject& menu = ui.fill("MenuPanel", canvas);
    ui.shade(menu, kPanelShade);
    ui.label("Title", menu, at(540, 1590), {1000, 210}, "title", SceneStyle::kTitleSize, kTextColor, true,
             "Glintway");
    GameObject& stats = ui.element("Stats", menu, at(540, 1360), {900, 250});
    ui.card(stats, SceneStyle::kCard.withAlpha(0.72f), 40.0f);
    ui.label("BestScoreLabel", stats, {0.27f, 0.76f}, {420, 70}, "best", SceneStyle::kBodySize, kSoftText,
             false, "Best");
    scene.bestScoreText = ui.label("BestScoreText", stats, {0.27f, 0.36f}, {420, 130}, "",
                                   SceneStyle::kNumberSize, kTextColor, true, "000");
    ui.label("GamesPlayedLabel", stats, {0.73f, 0.76f}, {420, 70}, "games_played", SceneStyle::kBodySize,
             kSoftText, false, "Games played");
    scene.gamesPlayedText = ui.label("GamesPlayedText", stats, {0.73f, 0.36f}, {420, 130}, "",
                                     SceneStyle::kNumberSize, kTextColor, true, "000");
    scene.playColorButton =
        ui.button("PlayColorButton", menu, at(540, 790), {780, 170}, "play_color", SceneStyle::kPlayColour,
                  UiBuilder::ButtonShape::Large, {-1.0f, 0.0f}, 0.0f, "Play colours");
    scene.playShapeButton =
        ui.button("PlayShapeButton", menu, at(540, 600), {780, 170}, "play_shape", SceneStyle::kPlayShape,
                  UiBuilder::ButtonShape::Large, {1.0f, 0.0f}, 0.0f, "Play shapes");
    scene.menuPanel = menu;
}

// --- Run HUD: the score, the gems and the first run's hint ---------------------------

void buildRunHud(UiBuilder& ui, GameObject& canvas, GameplayScene& scene) {
    // No shade: taps during the run must reach the game, not the panel.
    GameObject& score = ui.fill("ScorePanel", canvas);
    scene.scoreText =
        ui.label("ScoreText", score, at(540, 1600), {800, 240}, "", 190.0f, kTextColor, true, "0");
    scene.scoreText->gameObject().addComponent<engine::Outline>().effectColor = SceneStyle::kTitleGlow;
    ui.label("GemsLabel", score, at(960, 1720), {200, 50}, "gems", 36.0f, kSoftText, false, "Gems");
    scene.gemsText =
        ui.label("GemsText", score, at(960, 1660), {200, 80}, "", 60.0f, SceneStyle::kAccent, true, "0");
    scene.changeColorHint = ui.label("ChangeColorHint", score, at(540, 200), {980, 110}, "hint_color", 56.0f,
                                     kSoftText, false, "Tap to change colour");
    scene.changeShapeHint = ui.label("ChangeShapeHint", score, at(540, 200), {980, 110}, "hint_shape", 56.0f,
                                     kSoftText, false, "Tap to change shape");
    for (engine::Text* hint : {scene.changeColorHint.get(), scene.changeShapeHint.get()}) {
        // Readable over the bright stone tops as well.
        auto& shadow = hint->gameObject().addComponent<engine::Outline>();
        shadow.effectColor = SceneStyle::kTitleGlow;
        shadow.effectDistance = {3.0f, -3.0f};
    }
    scene.changeColorHint->gameObject().setActive(false);
    scene.changeShapeHint->gameObject().setActive(false);
    scene.scorePanel = score;
}

// --- Game over: the best score, a new best, play again ----------------------------------

void buildGameOverPanel(UiBuilder& ui, GameObject& canvas, GameplayScene& scene) {
    GameObject& over = ui.fill("GameOverPanel", canvas);
    ui.shade(over, kPanelShade);
    GameObject& card = ui.element("GameOverCard", over, at(540, 1040), {860, 620});
    ui.card(card);
    ui.label("GameOverTitle", card, {0.5f, 0.82f}, {780, 140}, "game_over", 100.0f, kTextColor, true,
             "Game over");
    ui.label("GameOverBestLabel", card, {0.5f, 0.58f}, {600, 70}, "best", SceneStyle::kBodySize, kSoftText,
             false, "Best");
    scene.gameOverBestScoreText =
        ui.label("GameOverBestScoreText", card, {0.5f, 0.40f}, {600, 150}, "", 130.0f, kTextColor, true, "0");
    scene.newBestText = ui.label("NewBestText", card, {0.5f, 0.15f}, {700, 90}, "new_best", 64.0f,
                                 SceneStyle::kAccent, true, "New best!");
    scene.newBestText->gameObject().setActive(false);
    scene.replayButton = ui.button("ReplayButton", over, at(540, 560), {780, 170}, "replay", kButtonReplay,
                                   UiBuilder::ButtonShape::Large, {0.0f, -1.0f}, 0.0f, "Play again");
    scene.gameOverPanel = over;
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

// The run controller. Its creation step shows and hides panels, so its values
// are set on a template before the live copy is made.
void buildRunController(World& world, GameplayScene& scene) {
    GameObject& controllerTemplate = world.createPrefab("GameManager");
    auto& preset = controllerTemplate.addComponent<GameManager>();
    preset.wallObject = scene.wallObject;
    preset.wallCurveObject = scene.wallCurveObject;
    preset.menuPanel = scene.menuPanel;
    preset.gameOverPanel = scene.gameOverPanel;
    preset.scorePanel = scene.scorePanel;
    preset.colors = {GameplayScene::kRed, GameplayScene::kGreen, GameplayScene::kBlue};
    preset.checkGateColor = GameplayScene::kCheckGateColor;
    preset.playerFormColor = GameplayScene::kPlayerFormColor;
    preset.scoreText = scene.scoreText;
    preset.gemsText = scene.gemsText;
    preset.bestScoreText = scene.bestScoreText;
    preset.gamesPlayedText = scene.gamesPlayedText;
    preset.gameOverBestScoreText = scene.gameOverBestScoreText;
    preset.changeColorHint = scene.changeColorHint;
    preset.changeShapeHint = scene.changeShapeHint;
    GameObject& controller =
        world.instantiate(controllerTemplate, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    GameManager& game = *controller.getComponent<GameManager>();
    scene.gameManager = game;
    scene.playColorButton->onClick.subscribe(game, &GameManager::OnPlayColorClicked);
    scene.playShapeButton->onClick.subscribe(game, &GameManager::OnPlayFormClicked);
    scene.replayButton->onClick.subscribe(game, &GameManager::OnReplayClicked);
}

// --- Avatar (after the controller: it takes its colours from the palette) --------------

void buildAvatar(World& world, GameplayScene& scene) {
    GameObject& avatar =
        world.instantiate(makeAvatarTemplate(world), glm::vec3(0.0f, GameManager::kPlayerHeight, 0.0f),
                          glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    scene.player = avatar;
    scene.playerManager = avatar.getComponent<PlayerManager>();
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

} // namespace

GameplayScene GameplayScene::build(World& world, bool localised) {
    GameplayScene scene;
    setLight(world.sceneSettings());

    // Input first, so the controller sees this frame's swipe in the same frame.
    scene.swipe = world.createObject("SwipeInput").addComponent<swipeInput>();

    UiBuilder ui(world, localised);
    GameObject& canvas = world.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    scene.canvas = canvas;
    buildMenuPanel(ui, canvas, scene);
    buildRunHud(ui, canvas, scene);
    buildGameOverPanel(ui, canvas, scene);

    scene.wallObject = makeStraightTile(world);
    scene.wallCurveObject = makeCornerTile(world);
    scene.scoreManager = world.createObject("ScoreManager").addComponent<ScoreManager>();
    buildSoundManager(world, scene);
    buildRunController(world, scene);
    buildAvatar(world, scene);
    buildCamera(world, scene);
    return scene;
}

AutoPlayer& GameplayScene::addAutoPlayer(engine::World& world, bool colorMode, std::int32_t missAfter,
                                         std::int32_t runs) const {
    auto& player = world.createObject("AutoPlayer").addComponent<AutoPlayer>();
    player.colorMode = colorMode;
    player.missAfter = missAfter;
    player.runs = runs;
    player.playColorButton = playColorButton;
    player.playFormButton = playShapeButton;
    player.replayButton = replayButton;
    return player;
}

} // namespace glintway
