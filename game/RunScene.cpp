#include "game/RunScene.hpp"

#include "engine/BoxCollider.hpp"
#include "engine/Transform.hpp"
#include "game/WallManager.hpp"

#include <glm/gtc/quaternion.hpp>

namespace glintway {

namespace {

using engine::GameObject;
using engine::World;

const glm::quat kUpright(1.0f, 0.0f, 0.0f, 0.0f);
constexpr FORM kForms[3] = {FORM::cube, FORM::sphere, FORM::tetra};

// A tile is placed by a task, after the first-frame step: its fly-in (from
// nothing, 2 units up) starts only the next step. Made at size 0, neither it
// nor its gate stands whole on its final spot for that one step.
GameObject& makeTile(World& world, const char* name, bool corner, const RunScene::Hooks& hooks) {
    GameObject& tile = world.createPrefab(name);
    tile.transform().setLocalScale(glm::vec3(0.0f));
    tile.addComponent<WallManager>();
    if (hooks.decorateTile) {
        hooks.decorateTile(tile, corner);
    }
    return tile;
}

// Inactive until the tile's WallManager draws it; the avatar passes it at its height.
void addGate(World& world, GameObject& tile, FORM form, const RunScene::Hooks& hooks) {
    GameObject& gate = world.createObject(WallManager::kGateNames[static_cast<std::size_t>(form)], &tile);
    gate.transform().setLocalPosition({0.0f, GameManager::kPlayerHeight, 0.0f});
    gate.transform().setLocalScale(RunScene::kGateScale);
    if (hooks.decorateGate) {
        hooks.decorateGate(gate, form);
    }
    gate.addComponent<engine::BoxCollider>().isTrigger = true;
    gate.setActive(false);
}

GameObject& makeStraightTile(World& world, const RunScene::Hooks& hooks) {
    GameObject& tile = makeTile(world, WallManager::kStraightTileName, false, hooks);
    for (FORM form : kForms) {
        addGate(world, tile, form, hooks);
    }
    return tile;
}

GameObject& makeAvatarTemplate(World& world, const RunScene::Hooks& hooks) {
    GameObject& avatar = world.createPrefab("Player");
    auto& trigger = avatar.addComponent<engine::BoxCollider>();
    trigger.isTrigger = true;
    trigger.size = glm::vec3(RunScene::kAvatarSize);
    avatar.addComponent<PlayerManager>();
    const char* const names[3] = {PlayerManager::kCubeName, PlayerManager::kSphereName,
                                  PlayerManager::kTetraName};
    for (FORM form : kForms) {
        GameObject& shape = world.createObject(names[static_cast<std::size_t>(form)], &avatar);
        shape.transform().setLocalScale(glm::vec3(RunScene::kAvatarSize));
        if (hooks.decorateShape) {
            hooks.decorateShape(shape, form);
        }
    }
    return avatar;
}

// The run controller. Its creation step shows and hides panels, so its values
// are set on a template before the live copy is made.
GameManager& makeController(World& world, const RunScene& run, const RunScene::Views& views) {
    GameObject& controllerTemplate = world.createPrefab("GameManager");
    auto& preset = controllerTemplate.addComponent<GameManager>();
    preset.wallObject = run.wallObject;
    preset.wallCurveObject = run.wallCurveObject;
    preset.menuPanel = views.menuPanel;
    preset.gameOverPanel = views.gameOverPanel;
    preset.scorePanel = views.scorePanel;
    preset.colors = {RunScene::kRed, RunScene::kGreen, RunScene::kBlue};
    preset.checkGateColor = RunScene::kCheckGateColor;
    preset.playerFormColor = RunScene::kPlayerFormColor;
    preset.scoreText = views.scoreText;
    preset.gemsText = views.gemsText;
    preset.bestScoreText = views.bestScoreText;
    preset.gamesPlayedText = views.gamesPlayedText;
    preset.gameOverBestScoreText = views.gameOverBestScoreText;
    preset.changeColorHint = views.changeColorHint;
    preset.changeShapeHint = views.changeShapeHint;
    GameObject& controller = world.instantiate(controllerTemplate, glm::vec3(0.0f), kUpright);
    return *controller.getComponent<GameManager>();
}

} // namespace

RunScene RunScene::build(World& world, const Hooks& hooks) {
    RunScene run;
    // Input first, so the controller sees this step's swipe in the same step.
    run.swipe = world.createObject("SwipeInput").addComponent<swipeInput>();
    const Views views = hooks.makeViews ? hooks.makeViews() : Views{};

    run.wallObject = makeStraightTile(world, hooks);
    run.wallCurveObject = makeTile(world, kCornerTileName, true, hooks);
    run.scoreManager = world.createObject("ScoreManager").addComponent<ScoreManager>();
    if (hooks.beforeController) {
        hooks.beforeController();
    }
    run.gameManager = makeController(world, run, views);

    // After the controller: the avatar takes its colours from the palette.
    GameObject& avatar = world.instantiate(makeAvatarTemplate(world, hooks),
                                           glm::vec3(0.0f, GameManager::kPlayerHeight, 0.0f), kUpright);
    run.player = avatar;
    run.playerManager = avatar.getComponent<PlayerManager>();
    if (hooks.afterAvatar) {
        hooks.afterAvatar(run);
    }
    return run;
}

AutoPlayer& RunScene::addAutoPlayer(World& world, bool colorMode, std::int32_t missAfter, std::int32_t runs) {
    auto& player = world.createObject("AutoPlayer").addComponent<AutoPlayer>();
    player.colorMode = colorMode;
    player.missAfter = missAfter;
    player.runs = runs;
    return player;
}

} // namespace glintway
