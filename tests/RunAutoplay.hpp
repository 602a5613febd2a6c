#pragma once

// Autoplay runs on the run core alone (game/RunScene, game/AutoPlayer), for
// the suites that must not need the app: the verifier's, the server's and
// their benchmarks. They play as the headless runner plays the gameplay
// scene: one world on the seed, the same miss targets, the same cut.

#include "contract/RunRecord.hpp"
#include "engine/World.hpp"
#include "game/RunScene.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace glintway::test {

class RunAutoplay {
public:
    struct Options {
        std::int32_t runs = 1;
        std::optional<std::uint64_t> seed;
        // Each run misses after a target drawn from [missAfter, missAfterMax]
        // (a generator of its own, seeded by `seed`); none: never.
        std::optional<std::int32_t> missAfter;
        std::optional<std::int32_t> missAfterMax;
        bool colorMode = true;
        double frameSeconds = 1.0 / 60.0;
        // A run still going after this many frames misses at its next gate
        // and counts as unfinished (an hour of game time at 60 Hz).
        std::int64_t framesPerRun = 60 * 60 * 60;
    };

    struct Run {
        std::int32_t score = 0;
        std::uint32_t steps = 0;
        bool finished = true;
        RunRecord record;
    };

    [[nodiscard]] static std::vector<Run> play(const Options& options) {
        engine::HeadlessPlatform platform(options.frameSeconds);
        engine::WorldOptions worldOptions;
        worldOptions.randomSeed = options.seed;
        worldOptions.paths.createDataFolder = false;
        engine::World world(platform, worldOptions);
        const RunScene scene = RunScene::build(world);
        AutoPlayer& autoPlayer =
            RunScene::addAutoPlayer(world, options.colorMode, options.missAfter.value_or(-1), options.runs);
        std::mt19937 missTargets(static_cast<std::uint32_t>(options.seed.value_or(0)));
        const auto drawMissTarget = [&] {
            if (options.missAfter && options.missAfterMax && *options.missAfterMax > *options.missAfter) {
                std::uniform_int_distribution<std::int32_t> pick(*options.missAfter, *options.missAfterMax);
                autoPlayer.missAfter = pick(missTargets);
            }
        };
        drawMissTarget();

        using State = GameManager::GameState;
        const std::int64_t limit = (options.framesPerRun + 60 * 60) * options.runs;
        std::vector<Run> runs;
        State last = State::menu;
        std::uint64_t startFrame = 0;
        bool cut = false;
        while (static_cast<std::int32_t>(runs.size()) < options.runs &&
               static_cast<std::int64_t>(world.frameCount()) < limit) {
            world.tick();
            const State state = scene.gameManager->gameState;
            if (state != last) {
                if (state == State::game) {
                    startFrame = world.frameCount();
                } else if (state == State::over && last == State::game) {
                    Run r;
                    r.score = scene.scoreManager->getScore();
                    r.record = scene.gameManager->runRecord();
                    r.steps = r.record.steps;
                    r.finished = !cut;
                    runs.push_back(r);
                    if (cut) {
                        autoPlayer.missAfter = options.missAfter.value_or(-1);
                        cut = false;
                    }
                    drawMissTarget();
                }
                last = state;
            }
            if (!cut && state == State::game &&
                static_cast<std::int64_t>(world.frameCount() - startFrame) >= options.framesPerRun) {
                cut = true;
                autoPlayer.missAfter = scene.scoreManager->getScore();
            }
        }
        return runs;
    }
};

} // namespace glintway::test
