#include "app/GameStart.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The whole game in its menu, headless: one display frame at 60 Hz (four
// fixed steps) once the panels have slid in and the banner shows. No render
// frame is built headless (argument 0): what is left is game logic, the UI
// event system and what the engine does around them. With argument 1 the
// render frame is built too, as for a window (without drawing it).
void BM_MenuDisplayFrameHeadless(benchmark::State& state) {
    engine::HeadlessPlatform platform;
    platform.setRenderFrames(state.range(0) != 0);
    engine::WorldOptions options;
    options.randomSeed = 12345;
    options.paths.assetsPath = GLINTWAY_BENCH_ASSET_DIR;
    engine::World world(platform, options);
    glintway::GameStart::resetClassState();
    glintway::TalkingDataScript::UseSdk(std::make_shared<glintway::ScriptedAnalyticsSdk>());
    glintway::CommandLine cl;
    cl.lang = "en";
    const glintway::GameStart::Game game = glintway::GameStart::start(world, cl);
    for (int i = 0; i < 600; ++i) {
        world.tick();
    }
    for (auto _ : state) {
        world.tick();
    }
    if (game.scene.core.gameManager->gameState != glintway::GameManager::GameState::menu) {
        state.SkipWithError("not in the menu");
    }
    state.counters["components"] = static_cast<double>(world.liveComponentCount());
    state.counters["steps_per_frame"] = world.stepsLastFrame();
}
BENCHMARK(BM_MenuDisplayFrameHeadless)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
