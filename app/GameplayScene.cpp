#include "app/GameplayScene.hpp"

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

constexpr Color kTileColor{0.84f, 0.86f, 0.92f, 1.0f};
constexpr Color kCornerColor{0.76f, 0.79f, 0.88f, 1.0f};
constexpr Color kPanelShade{0.04f, 0.05f, 0.09f, 0.55f};
constexpr Color kTextColor{0.97f, 0.97f, 1.0f, 1.0f};
constexpr Color kSoftText{0.80f, 0.83f, 0.92f, 1.0f};
constexpr Color kButtonShape{0.20f, 0.50f, 0.96f, 1.0f};
constexpr Color kButtonReplay{0.22f, 0.74f, 0.42f, 1.0f};

// The avatar shapes are a little smaller than a tile; the gates let them through.
constexpr float kAvatarSize = 0.45f;
constexpr glm::vec3 kGateScale{0.06f, 0.9f, 0.9f};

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
    addMesh(gate, mesh, Color::white, 0.25f);
    auto& trigger = gate.addComponent<engine::BoxCollider>();
    trigger.isTrigger = true;
    gate.setActive(false);
}

GameObject& makeStraightTile(World& world) {
    GameObject& tile = world.createPrefab(WallManager::kStraightTileName);
    addMesh(tile, engine::MeshKind::Tile, kTileColor);
    tile.addComponent<WallManager>();
    addGate(world, tile, WallManager::kGateNames[0], engine::MeshKind::Cube);
    addGate(world, tile, WallManager::kGateNames[1], engine::MeshKind::Sphere);
    addGate(world, tile, WallManager::kGateNames[2], engine::MeshKind::Tetrahedron);
    return tile;
}

GameObject& makeCornerTile(World& world) {
    GameObject& tile = world.createPrefab("wallCurve");
    addMesh(tile, engine::MeshKind::CornerTile, kCornerColor);
    tile.addComponent<WallManager>();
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
        addMesh(shape, mesh, GameplayScene::kRed, 0.1f);
    }
    return avatar;
}

// --- UI ------------------------------------------------------------------------

GameObject& uiElement(World& world, std::string name, GameObject& parent, glm::vec2 anchor,
                      glm::vec2 position, glm::vec2 size) {
    GameObject& element = world.createObject(std::move(name), &parent);
    auto& rect = element.addComponent<engine::RectTransform>();
    rect.setAnchor(anchor);
    rect.anchoredPosition = position;
    rect.sizeDelta = size;
    return element;
}

// A panel over the whole canvas; a shade takes the pointer, none lets taps through.
GameObject& panel(World& world, std::string name, GameObject& parent, const Color* shade) {
    GameObject& p = world.createObject(std::move(name), &parent);
    p.addComponent<engine::RectTransform>().stretch();
    if (shade != nullptr) {
        p.addComponent<engine::Image>().color = *shade;
    }
    return p;
}

engine::Text& label(World& world, std::string name, GameObject& parent, glm::vec2 anchor, glm::vec2 position,
                    glm::vec2 size, std::string text, float fontSize, bool bold = false,
                    Color color = kTextColor) {
    GameObject& element = uiElement(world, std::move(name), parent, anchor, position, size);
    auto& t = element.addComponent<engine::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.bold = bold;
    t.color = color;
    t.alignment = engine::TextAnchor::MiddleCenter;
    return t;
}

engine::Button& button(World& world, std::string name, GameObject& parent, glm::vec2 position,
                       std::string caption, Color color) {
    GameObject& element = uiElement(world, name, parent, {0.5f, 0.0f}, position, {720.0f, 170.0f});
    auto& image = element.addComponent<engine::Image>();
    image.color = color;
    image.cornerRadius = 48.0f;
    auto& b = element.addComponent<engine::Button>();
    GameObject& text = world.createObject(name + "Label", &element);
    text.addComponent<engine::RectTransform>().stretch();
    auto& t = text.addComponent<engine::Text>();
    t.text = std::move(caption);
    t.fontSize = 64.0f;
    t.bold = true;
    t.color = kTextColor;
    return b;
}

} // namespace

GameplayScene GameplayScene::build(World& world) {
    GameplayScene scene;

    engine::SceneSettings& settings = world.sceneSettings();
    settings.lightDirection = {-0.35f, -1.0f, 0.55f};
    settings.lightIntensity = 0.9f;
    settings.ambientColor = {0.40f, 0.42f, 0.50f, 1.0f};

    // Input first, so the controller sees this frame's swipe in the same frame.
    scene.swipe = world.createObject("SwipeInput").addComponent<swipeInput>();

    // --- Canvas ------------------------------------------------------------------
    GameObject& canvas = world.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    scene.canvas = canvas;

    GameObject& menu = panel(world, "MenuPanel", canvas, &kPanelShade);
    label(world, "Title", menu, {0.5f, 1.0f}, {0.0f, -300.0f}, {1000.0f, 220.0f}, "GLINTWAY", 140.0f, true);
    label(world, "BestScoreLabel", menu, {0.3f, 1.0f}, {0.0f, -560.0f}, {420.0f, 70.0f}, "BEST", 48.0f, false,
          kSoftText);
    scene.bestScoreText = label(world, "BestScoreText", menu, {0.3f, 1.0f}, {0.0f, -660.0f}, {420.0f, 130.0f},
                                "000", 110.0f, true);
    label(world, "GamesPlayedLabel", menu, {0.7f, 1.0f}, {0.0f, -560.0f}, {420.0f, 70.0f}, "GAMES", 48.0f,
          false, kSoftText);
    scene.gamesPlayedText = label(world, "GamesPlayedText", menu, {0.7f, 1.0f}, {0.0f, -660.0f},
                                  {420.0f, 130.0f}, "000", 110.0f, true);
    scene.playColorButton = button(world, "PlayColorButton", menu, {0.0f, 640.0f}, "PLAY COLOURS", kRed);
    scene.playShapeButton =
        button(world, "PlayShapeButton", menu, {0.0f, 420.0f}, "PLAY SHAPES", kButtonShape);
    scene.menuPanel = menu;

    // No shade: taps during the run must reach the game, not the panel.
    GameObject& score = panel(world, "ScorePanel", canvas, nullptr);
    scene.scoreText =
        label(world, "ScoreText", score, {0.5f, 1.0f}, {0.0f, -220.0f}, {800.0f, 240.0f}, "0", 190.0f, true);
    scene.gemsText = label(world, "GemsText", score, {1.0f, 1.0f}, {-140.0f, -90.0f}, {220.0f, 90.0f}, "0",
                           60.0f, false, kSoftText);
    scene.changeColorHint = label(world, "ChangeColorHint", score, {0.5f, 0.0f}, {0.0f, 240.0f},
                                  {980.0f, 110.0f}, "Tap to change colour", 56.0f, false, kSoftText);
    scene.changeShapeHint = label(world, "ChangeShapeHint", score, {0.5f, 0.0f}, {0.0f, 240.0f},
                                  {980.0f, 110.0f}, "Tap to change shape", 56.0f, false, kSoftText);
    scene.changeColorHint->gameObject().setActive(false);
    scene.changeShapeHint->gameObject().setActive(false);
    scene.scorePanel = score;

    GameObject& over = panel(world, "GameOverPanel", canvas, &kPanelShade);
    label(world, "GameOverTitle", over, {0.5f, 1.0f}, {0.0f, -420.0f}, {1000.0f, 200.0f}, "GAME OVER", 120.0f,
          true);
    label(world, "GameOverBestLabel", over, {0.5f, 0.5f}, {0.0f, 190.0f}, {600.0f, 80.0f}, "BEST", 52.0f,
          false, kSoftText);
    scene.gameOverBestScoreText = label(world, "GameOverBestScoreText", over, {0.5f, 0.5f}, {0.0f, 60.0f},
                                        {600.0f, 150.0f}, "0", 130.0f, true);
    scene.replayButton = button(world, "ReplayButton", over, {0.0f, 560.0f}, "REPLAY", kButtonReplay);
    scene.gameOverPanel = over;

    // --- Templates -----------------------------------------------------------------
    GameObject& straight = makeStraightTile(world);
    GameObject& corner = makeCornerTile(world);
    scene.wallObject = straight;
    scene.wallCurveObject = corner;

    // --- Managers ------------------------------------------------------------------
    scene.scoreManager = world.createObject("ScoreManager").addComponent<ScoreManager>();

    GameObject& soundObject = world.createObject("SoundManager");
    auto& effects1 = soundObject.addComponent<engine::AudioSource>();
    auto& effects2 = soundObject.addComponent<engine::AudioSource>();
    auto& effects3 = soundObject.addComponent<engine::AudioSource>();
    auto& music = soundObject.addComponent<engine::AudioSource>();
    auto& sound = soundObject.addComponent<SoundManager>();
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

    // The controller's creation step shows and hides panels, so its values are
    // set on a template before the live copy is made.
    GameObject& controllerTemplate = world.createPrefab("GameManager");
    auto& preset = controllerTemplate.addComponent<GameManager>();
    preset.wallObject = straight;
    preset.wallCurveObject = corner;
    preset.menuPanel = menu;
    preset.gameOverPanel = over;
    preset.scorePanel = score;
    preset.colors = {kRed, kGreen, kBlue};
    preset.checkGateColor = kCheckGateColor;
    preset.playerFormColor = kPlayerFormColor;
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

    // --- Avatar (after the controller: it takes its colours from the palette) ---------
    GameObject& avatar =
        world.instantiate(makeAvatarTemplate(world), glm::vec3(0.0f, GameManager::kPlayerHeight, 0.0f),
                          glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    scene.player = avatar;
    scene.playerManager = avatar.getComponent<PlayerManager>();

    // --- Camera (after the avatar: it measures its follow distance from it) -------------
    GameObject& cameraTemplate = world.createPrefab("Main Camera");
    auto& lens = cameraTemplate.addComponent<engine::Camera>();
    lens.fieldOfView = CameraManager::kFieldOfView;
    lens.clearColor = {0.10f, 0.12f, 0.18f, 1.0f};
    cameraTemplate.addComponent<CameraManager>().Player = avatar;
    cameraTemplate.transform().setPosition(CameraManager::kStartPosition);
    cameraTemplate.transform().lookAt(glm::vec3(0.0f));
    GameObject& cameraObject = world.instantiate(cameraTemplate, CameraManager::kStartPosition,
                                                 cameraTemplate.transform().rotation());
    scene.camera = cameraObject;
    scene.cameraComponent = cameraObject.getComponent<engine::Camera>();
    scene.cameraManager = cameraObject.getComponent<CameraManager>();

    return scene;
}

} // namespace glintway
