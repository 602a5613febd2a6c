/*
 * Replays a recorded run in a headless world put together by hand from the gameplay objects, and
 * reports how it ended. The helpers make the tile and avatar templates, then buildRunObjects wires
 * the tiles into the controller and returns its live GameManager. The replay gives that manager
 * the record and ticks the world until the run is over or a tick limit is reached. A second entry
 * point ticks a bare world at the same step length, so the cost of the run's objects can be told
 * from the engine's own.
 */
#include "bench/verify/RunObjectsWorld.hpp"

#include "engine/BoxCollider.hpp"
#include "engine/MeshRenderer.hpp"
#include "game/GameManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/WallManager.hpp"
#include "game/swipeInput.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

namespace glintway::bench {

namespace {

using engine::GameObject;
using engine::World;

// The shapes of today's gameplay scene: the colliders' sizes and places
// decide when a gate is passed, so they are the scene's to the digit.
constexpr float kAvatarSize = 0.45f;
constexpr glm::vec3 kGateScale{0.07f, 0.72f, 0.72f};
constexpr float kStoneWidth = 0.64f;
constexpr float kSlabThickness = 0.16f;
// Half an avatar below the player's centre, so an avatar 0.45 high at kPlayerHeight stands on the
// slab: the top lies at kPlayerHeight - 0.225.
constexpr float kSlabTop = GameManager::kPlayerHeight - kAvatarSize * 0.5f;
constexpr float kColumnHeight = 3.0f;
constexpr float kColumnWidth = 0.52f;
constexpr engine::Color kRed{0.93f, 0.25f, 0.31f, 1.0f};
constexpr engine::Color kGreen{0.22f, 0.78f, 0.40f, 1.0f};
constexpr engine::Color kBlue{0.22f, 0.50f, 0.96f, 1.0f};

void addMesh(GameObject& object, engine::MeshKind mesh) {
    object.addComponent<engine::MeshRenderer>().mesh = mesh;
}

// The collider gets no size of its own, so kGateScale is the only dimension set here. The gate
// starts inactive and takes no part in the run until something activates it.
void addGate(World& world, GameObject& tile, const char* name, engine::MeshKind mesh) {
    GameObject& gate = world.createObject(name, &tile);
    gate.transform().setLocalPosition({0.0f, GameManager::kPlayerHeight, 0.0f});
    gate.transform().setLocalScale(kGateScale);
    addMesh(gate, mesh);
    gate.addComponent<engine::BoxCollider>().isTrigger = true;
    gate.setActive(false);
}

// The tiles keep their look (slab and column): their children are moved
// with them, which is part of what a step pays.
void addTileLook(World& world, GameObject& tile, engine::MeshKind top) {
    GameObject& slab = world.createObject("Slab", &tile);
    slab.transform().setLocalPosition({0.0f, kSlabTop - kSlabThickness * 0.5f, 0.0f});
    slab.transform().setLocalScale({kStoneWidth, kSlabThickness, kStoneWidth});
    addMesh(slab, top);
    GameObject& column = world.createObject("Column", &tile);
    // The column's centre is 0.16 + 1.5 = 1.66 below the slab's top, which puts its upper end
    // exactly at the slab's underside.
    column.transform().setLocalPosition({0.0f, kSlabTop - kSlabThickness - kColumnHeight * 0.5f, 0.0f});
    column.transform().setLocalScale({kColumnWidth, kColumnHeight, kColumnWidth});
    addMesh(column, engine::MeshKind::Cube);
}

// The gate names are paired with meshes by index: 0 cube, 1 sphere, 2 tetrahedron. A change in the
// order of kGateNames would give gates the wrong shape.
GameObject& makeStraightTile(World& world) {
    GameObject& tile = world.createPrefab(WallManager::kStraightTileName);
    tile.transform().setLocalScale(glm::vec3(0.0f));
    tile.addComponent<WallManager>();
    addTileLook(world, tile, engine::MeshKind::Tile);
    addGate(world, tile, WallManager::kGateNames[0], engine::MeshKind::Cube);
    addGate(world, tile, WallManager::kGateNames[1], engine::MeshKind::Sphere);
    addGate(world, tile, WallManager::kGateNames[2], engine::MeshKind::Tetrahedron);
    return tile;
}

GameObject& makeCornerTile(World& world) {
    GameObject& tile = world.createPrefab("wallCurve");
    tile.transform().setLocalScale(glm::vec3(0.0f));
    tile.addComponent<WallManager>();
    addTileLook(world, tile, engine::MeshKind::CornerTile);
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
    // The trigger sits on the avatar itself and the three shapes are only meshes below it, so its
    // size is the same whichever shape is shown.
    for (const auto& [name, mesh] : shapes) {
        GameObject& shape = world.createObject(name, &avatar);
        shape.transform().setLocalScale(glm::vec3(kAvatarSize));
        addMesh(shape, mesh);
    }
    return avatar;
}

// In the gameplay scene's order: input, templates, score, controller, avatar.
GameManager& buildRunObjects(World& world) {
    world.createObject("SwipeInput").addComponent<swipeInput>();
    GameObject& straight = makeStraightTile(world);
    GameObject& corner = makeCornerTile(world);
    world.createObject("ScoreManager").addComponent<ScoreManager>();
    GameObject& controllerTemplate = world.createPrefab("GameManager");
    auto& preset = controllerTemplate.addComponent<GameManager>();
    // These are set on the template before it is instantiated, because the copy is what runs.
    // Values written to the preset afterwards would come too late for it.
    preset.wallObject = straight;
    preset.wallCurveObject = corner;
    preset.colors = {kRed, kGreen, kBlue};
    GameObject& controller =
        world.instantiate(controllerTemplate, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    world.instantiate(makeAvatarTemplate(world), glm::vec3(0.0f, GameManager::kPlayerHeight, 0.0f),
                      glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // The manager of the copy, not the preset; the world owns it, so the reference must not
    // outlive the world.
    return *controller.getComponent<GameManager>();
}

} // namespace

ReplayEnd replayInRunObjectsWorld(const RunRecord& record) {
    engine::HeadlessPlatform platform(World::kStepSeconds);
    engine::WorldOptions options;
    options.randomSeed = record.seed;
    options.paths.createDataFolder = false;
    World world(platform, options);
    GameManager& game = buildRunObjects(world);
    // Handed over before the first tick, in a world already seeded from the same record.
    game.playRecord(record);
    ReplayEnd end;
    // Ten seconds for the track, then the record's steps, and a little more.
    const std::uint64_t limit = 10ull * World::kStepsPerSecond + record.steps + World::kStepsPerSecond;
    // The limit keeps a run that never ends from looping forever: a record of 5,000 steps gets
    // 5,000 + 11 * kStepsPerSecond ticks. Stopping there leaves finished false.
    while (game.gameState != GameManager::GameState::over && end.ticks < limit) {
        world.tick();
        ++end.ticks;
    }
    end.finished = game.gameState == GameManager::GameState::over;
    const ScoreManager* score = world.findObjectOfType<ScoreManager>();
    // -1 marks a world without a score object, as distinct from a run that scored 0.
    end.score = score != nullptr ? score->getScore() : -1;
    end.steps = game.runRecord().steps;
    return end;
}

void tickEmptyWorld(std::uint64_t ticks) {
    engine::HeadlessPlatform platform(World::kStepSeconds);
    engine::WorldOptions options;
    options.randomSeed = 1;
    options.paths.createDataFolder = false;
    World world(platform, options);
    for (std::uint64_t i = 0; i < ticks; ++i) {
        world.tick();
    }
}

} // namespace glintway::bench
