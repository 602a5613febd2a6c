#include "app/HeadlessRunner.hpp"

#include "app/GameStart.hpp"
#include "app/GameplayScene.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"

#include <memory>

#include <fmt/format.h>

#include <cstdio>

namespace glintway {

std::vector<HeadlessRunner::RunResult>
HeadlessRunner::play(const std::function<void(const RunResult&)>& onRun) {
    engine::HeadlessPlatform platform(options_.frameSeconds);
    engine::WorldOptions worldOptions;
    worldOptions.randomSeed = options_.seed;
    worldOptions.echoLog = options_.echoLog;
    worldOptions.paths.assetsPath = options_.assetsPath;
    // Preferences stay in memory: autoplay never touches the player's saves.
    engine::World world(platform, worldOptions);

    GameplayScene scene;
    if (options_.fullScene) {
        GameStart::resetClassState();
        // Nor its analytics journal.
        TalkingDataScript::UseSdk(std::make_shared<ScriptedAnalyticsSdk>());
        CommandLine cl;
        cl.autoplay = true;
        cl.noAds = !options_.ads;
        cl.runs = options_.runs;
        cl.missAfter = options_.missAfter;
        cl.lang = options_.lang;
        GameStart::Game game = GameStart::start(world, cl);
        game.scene.autoPlayer->colorMode = options_.colorMode;
        scene = game.scene.core;
    } else {
        scene = GameplayScene::build(world);
        auto& autoPlayer = world.createObject("AutoPlayer").addComponent<AutoPlayer>();
        autoPlayer.colorMode = options_.colorMode;
        autoPlayer.missAfter = options_.missAfter.value_or(-1);
        autoPlayer.runs = options_.runs;
        autoPlayer.playColorButton = scene.playColorButton;
        autoPlayer.playFormButton = scene.playShapeButton;
        autoPlayer.replayButton = scene.replayButton;
    }

    const std::int64_t limit = options_.maxFrames.value_or(kFramesPerRunLimit * options_.runs);
    std::vector<RunResult> results;
    GameManager::GameState last = GameManager::GameState::menu;
    std::uint64_t startFrame = 0;
    double startTime = 0.0;
    auto finish = [&](bool finished) {
        RunResult r;
        r.score = scene.scoreManager ? scene.scoreManager->getScore() : 0;
        r.frames = world.frameCount() - startFrame;
        r.seconds = world.timeAsDouble() - startTime;
        r.finished = finished;
        results.push_back(r);
        if (onRun) {
            onRun(r);
        }
    };
    while (static_cast<std::int32_t>(results.size()) < options_.runs &&
           static_cast<std::int64_t>(world.frameCount()) < limit && scene.gameManager) {
        world.tick();
        const GameManager::GameState state = scene.gameManager->gameState;
        if (state != last) {
            if (state == GameManager::GameState::game) {
                startFrame = world.frameCount();
                startTime = world.timeAsDouble();
            } else if (state == GameManager::GameState::over && last == GameManager::GameState::game) {
                finish(true);
            }
            last = state;
        }
    }
    if (last == GameManager::GameState::game && static_cast<std::int32_t>(results.size()) < options_.runs) {
        finish(false);
    }
    errors_ = world.log().errorCount();
    totalFrames_ = world.frameCount();
    return results;
}

int HeadlessRunner::main(const CommandLine& commandLine, const std::string& assetsPath) {
    Options options;
    options.fullScene = true;
    options.assetsPath = assetsPath;
    options.ads = !commandLine.noAds;
    options.lang = commandLine.lang;
    options.runs = commandLine.runs.value_or(1);
    options.seed = commandLine.seed;
    options.missAfter = commandLine.missAfter;
    options.maxFrames = commandLine.frames;
    options.echoLog = true;
    HeadlessRunner runner(options);
    std::int32_t index = 0;
    runner.play([&index](const RunResult& r) {
        ++index;
        fmt::print("run {} score {} frames {} seconds {:.3f}{}\n", index, r.score, r.frames, r.seconds,
                   r.finished ? "" : " unfinished");
        std::fflush(stdout);
    });
    if (runner.errorCount() > 0) {
        fmt::print(stderr, "glintway: {} error(s) logged during autoplay\n", runner.errorCount());
        return 1;
    }
    return 0;
}

} // namespace glintway
