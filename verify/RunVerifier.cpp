/*
 * Rebuilds a recorded run from its seed in a fresh world and compares the score and step it
 * reaches with those in the record. Records with an unsupported format version or step rate are
 * turned away before any world is built. After that, one loop ticks the world until the game is
 * over, collecting the step of each point and stopping early at a start, step or CPU limit. Only a
 * run that reaches its own end within those limits can count as a match.
 */
#include "verify/RunVerifier.hpp"

#include "engine/World.hpp"
#include "game/RunScene.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <fmt/format.h>

#include <ctime>

namespace glintway {

namespace {

using Outcome = RunVerifier::Result::Outcome;

// Game time the track may take to be ready before the play command.
constexpr std::uint32_t kStepsToStart = 10 * engine::World::kStepsPerSecond;
// How often the CPU limit is looked at.
constexpr std::uint32_t kCpuCheckEvery = 2048;

// Counts the calling thread's CPU time alone, so replays running on other threads are not charged
// to this one.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Score, steps, CPU time and score steps keep their zero or empty defaults, even when the refusal
// comes after ticks have been simulated.
RunVerifier::Result refused(std::string why) {
    RunVerifier::Result r;
    r.outcome = Outcome::refused;
    r.reason = std::move(why);
    return r;
}

} // namespace

RunVerifier::Result RunVerifier::replay(const RunRecord& record, const Limits& limits) {
    if (record.formatVersion < RunRecord::kOldestFormatVersion ||
        record.formatVersion > RunRecord::kFormatVersion) {
        return refused(fmt::format("format version {} is not one of {} to {}", record.formatVersion,
                                   RunRecord::kOldestFormatVersion, RunRecord::kFormatVersion));
    }
    if (record.stepRate != engine::World::kStepsPerSecond) {
        return refused(fmt::format("the record steps {} times a second, this game {}", record.stepRate,
                                   engine::World::kStepsPerSecond));
    }
    // Taken before the world is built, so building the scene counts towards the CPU limit too.
    const double cpuStart = threadCpuSeconds();

    // One step a tick, nothing drawn, heard or saved.
    engine::HeadlessPlatform platform(engine::World::kStepSeconds);
    engine::WorldOptions options;
    options.randomSeed = record.seed;
    options.paths.createDataFolder = false;
    engine::World world(platform, options);
    const RunScene scene = RunScene::build(world);
    GameManager& game = *scene.gameManager;
    game.playRecord(record);

    Result result;
    std::int32_t scored = 0;
    const std::uint32_t stepLimit = std::min(limits.maxSteps, record.steps);
    std::uint64_t ticks = 0;
    while (game.gameState != GameManager::GameState::over) {
        world.tick();
        ++ticks;
        // Read-only: the steps of the points, for the server's measures.
        for (const std::int32_t now = scene.scoreManager->getScore(); scored < now; ++scored) {
            // A tick that adds several points stores its step once per point: going from 3 to 5
            // appends the same step twice.
            result.scoreSteps.push_back(game.runStep());
        }
        const bool started =
            game.gameState == GameManager::GameState::game || game.gameState == GameManager::GameState::over;
        if (!started && ticks > kStepsToStart) {
            return refused("the run never started: the track was not ready in time");
        }
        // The smaller bound ends the replay, but the record's claim decides the outcome. With
        // maxSteps 300, a record of 500 steps stops at 301 as too costly, while one of 200 stops
        // at 201 as a mismatch. Ending exactly on the bound passes.
        if (game.runStep() > stepLimit) {
            result.outcome = record.steps > limits.maxSteps ? Outcome::tooCostly : Outcome::mismatch;
            result.score = scene.scoreManager->getScore();
            result.steps = game.runStep();
            result.cpuSeconds = threadCpuSeconds() - cpuStart;
            result.reason =
                result.outcome == Outcome::tooCostly
                    ? fmt::format("the replay was stopped at the step limit {}", limits.maxSteps)
                    : fmt::format("the run goes on past the recorded end at step {} (score {} so far)",
                                  record.steps, result.score);
            return result;
        }
        // Ticks before the start count here as well, and a replay shorter than 2048 ticks finishes
        // without this test.
        if (limits.maxCpuSeconds > 0.0 && ticks % kCpuCheckEvery == 0 &&
            threadCpuSeconds() - cpuStart > limits.maxCpuSeconds) {
            result.outcome = Outcome::tooCostly;
            result.score = scene.scoreManager->getScore();
            result.steps = game.runStep();
            result.cpuSeconds = threadCpuSeconds() - cpuStart;
            result.reason = fmt::format("the replay took more than {} s of CPU", limits.maxCpuSeconds);
            return result;
        }
    }
    result.score = scene.scoreManager->getScore();
    result.steps = game.runRecord().steps;
    result.cpuSeconds = threadCpuSeconds() - cpuStart;
    if (result.score == record.score && result.steps == record.steps) {
        result.outcome = Outcome::matches;
        return result;
    }
    result.outcome = Outcome::mismatch;
    result.reason =
        fmt::format("the replay ends with score {} at step {}, the record says score {} at step {}",
                    result.score, result.steps, record.score, record.steps);
    return result;
}

} // namespace glintway
