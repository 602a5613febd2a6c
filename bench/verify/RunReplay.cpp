/*
 * Replays a record in the world that RunScene builds and counts the ticks until the run is over or
 * a limit is reached. The tick count can then be passed to tickEmptyWorld, which gives the
 * engine's own cost for a replay of equal length.
 */
#include "bench/verify/RunReplay.hpp"

#include "game/RunScene.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

namespace glintway::bench {

using engine::World;

ReplayEnd replayCountingFrames(const RunRecord& record) {
    engine::HeadlessPlatform platform(World::kStepSeconds);
    engine::WorldOptions options;
    options.randomSeed = record.seed;
    options.paths.createDataFolder = false;
    World world(platform, options);
    const RunScene scene = RunScene::build(world);
    GameManager& game = *scene.gameManager;
    game.playRecord(record);
    ReplayEnd end;
    // Ten seconds for the track, then the record's steps, and a little more.
    const std::uint64_t limit = 10ull * World::kStepsPerSecond + record.steps + World::kStepsPerSecond;
    // With a platform step of kStepSeconds each tick is one fixed step, so ticks also include
    // those before the record's first step.
    while (game.gameState != GameManager::GameState::over && end.ticks < limit) {
        world.tick();
        ++end.ticks;
    }
    end.finished = game.gameState == GameManager::GameState::over;
    end.score = scene.scoreManager->getScore();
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
