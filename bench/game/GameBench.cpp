#include "app/GameStart.hpp"
#include "app/GameplayScene.hpp"
#include "app/GlintwayScene.hpp"
#include "app/HeadlessRunner.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"
#include "verify/RunVerifier.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using glintway::GameManager;

// One display frame at 60 Hz (four fixed steps) of a run in progress: the
// gameplay scene, played by the AutoPlayer (which never misses here), headless.
void BM_RunDisplayFrameAt60Hz(benchmark::State& state) {
    engine::HeadlessPlatform platform;
    engine::WorldOptions options;
    options.randomSeed = 12345;
    engine::World world(platform, options);
    glintway::GameplayScene scene = glintway::GameplayScene::build(world);
    world.createObject("AutoPlayer").addComponent<glintway::AutoPlayer>();
    // Into the run: past the drop, with the camera following.
    while (
        !(scene.gameManager->gameState == GameManager::GameState::game && scene.cameraManager->following())) {
        world.tick();
    }
    for (auto _ : state) {
        world.tick();
    }
    if (scene.gameManager->gameState != GameManager::GameState::game) {
        state.SkipWithError("the run ended");
    }
    state.counters["score"] = scene.scoreManager->getScore();
    state.counters["steps_per_frame"] = world.stepsLastFrame();
}
BENCHMARK(BM_RunDisplayFrameAt60Hz);

// The same display frame of the whole game as a player has it — the menus,
// the HUD with its pause button, help and Next badge, the toasts, the house
// banner, each laid out for the screen — at a phone's 390 x 844 and on a
// 1920 x 1080 desktop: what the player's experience adds around the run.
void BM_WholeGameRunFrameAt60Hz(benchmark::State& state) {
    const glm::ivec2 screen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    glintway::GameStart::resetClassState();
    glintway::TalkingDataScript::UseSdk(std::make_shared<glintway::ScriptedAnalyticsSdk>());
    engine::HeadlessPlatform platform(1.0 / 60.0, screen);
    engine::WorldOptions options;
    options.randomSeed = 12345;
    options.paths.assetsPath = GLINTWAY_BENCH_ASSET_DIR;
    options.paths.createDataFolder = false;
    engine::World world(platform, options);
    glintway::GameStart::loadSettings(world);
    world.application().overrideSystemLanguage(glintway::GameStart::language("en"));
    glintway::GlintwayScene::Options o;
    o.autoplay = true;
    const glintway::GlintwayScene scene = glintway::GlintwayScene::build(world, o);
    const glintway::GameplayScene& core = scene.core;
    for (int i = 0; i < 60 * 30 && !(core.gameManager->gameState == GameManager::GameState::game &&
                                     core.cameraManager->following());
         ++i) {
        world.tick();
    }
    for (auto _ : state) {
        world.tick();
    }
    if (core.gameManager->gameState != GameManager::GameState::game) {
        state.SkipWithError("the run ended");
    }
    state.counters["score"] = core.scoreManager->getScore();
}
BENCHMARK(BM_WholeGameRunFrameAt60Hz)->Args({390, 844})->Args({1920, 1080});

// A whole autoplay run to 200 points, menu and drop included.
void BM_AutoplayRunTo200(benchmark::State& state) {
    std::uint64_t frames = 0;
    for (auto _ : state) {
        glintway::HeadlessRunner::Options o;
        o.runs = 1;
        o.seed = 7;
        o.missAfter = 200;
        glintway::HeadlessRunner runner(o);
        const auto results = runner.play();
        if (results.size() != 1 || results[0].score != 200) {
            state.SkipWithError("the run did not reach 200 points");
        }
        frames = runner.totalFrames();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frame_us"] =
        benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_AutoplayRunTo200)->Unit(benchmark::kMillisecond);

// The record of an autoplay run to 200 points, made once.
const glintway::RunRecord& recordOf200Points() {
    static const glintway::RunRecord record = [] {
        glintway::HeadlessRunner::Options o;
        o.runs = 1;
        o.seed = 7;
        o.missAfter = 200;
        return glintway::HeadlessRunner(o).play().at(0).record;
    }();
    return record;
}

// What the leaderboard does with a sent run: its text read and replayed.
void BM_VerifyRunOf200Points(benchmark::State& state) {
    const std::string text = recordOf200Points().toText().value();
    for (auto _ : state) {
        const glintway::RunVerifier::Result r =
            glintway::RunVerifier::replay(glintway::RunRecord::fromText(text).value());
        if (!r.matches() || r.score != 200) {
            state.SkipWithError("the record does not replay to 200 points");
        }
    }
    state.counters["steps"] = recordOf200Points().steps;
    state.counters["record_bytes"] = static_cast<double>(recordOf200Points().encode().value().size());
    state.counters["text_chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_VerifyRunOf200Points)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
