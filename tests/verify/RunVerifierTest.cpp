/*
 * Checks that replaying a recorded run reaches the score and step count the record claims, and
 * that altered records do not. Records come from the autoplayer or from worlds ticked by hand on a
 * headless platform, and RunVerifier::replay plays them again. The tampering checks first replay a
 * record to find its scoring steps, then change only an input that a later gate depended on. Other
 * tests vary the frame rate, forge single fields, set limits, replay on several threads and end a
 * run by request.
 */
#include "verify/RunVerifier.hpp"

#include "engine/World.hpp"
#include "game/RunScene.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "tests/RunAutoplay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace glintway {
namespace {

using Outcome = RunVerifier::Result::Outcome;
using Kind = RunRecord::InputKind;

std::vector<test::RunAutoplay::Run> autoplayRuns(int runs, std::uint64_t seed, std::int32_t missFrom,
                                                 std::int32_t missTo, double frameSeconds = 1.0 / 60.0,
                                                 bool colours = true) {
    test::RunAutoplay::Options o;
    o.runs = runs;
    o.seed = seed;
    o.missAfter = missFrom;
    o.missAfterMax = missTo;
    o.frameSeconds = frameSeconds;
    o.colorMode = colours;
    return test::RunAutoplay::play(o);
}

// The run steps at which the score went up, seen in a replay of `record`.
std::vector<std::uint32_t> scoringSteps(const RunRecord& record) {
    // Frames of exactly one step, so a score change is seen at the step it happened on and not at
    // the end of a longer frame.
    engine::HeadlessPlatform platform(engine::World::kStepSeconds);
    engine::WorldOptions options;
    options.paths.createDataFolder = false;
    engine::World world(platform, options);
    const RunScene scene = RunScene::build(world);
    scene.gameManager->playRecord(record);
    std::vector<std::uint32_t> steps;
    std::int32_t score = 0;
    // The tick cap ends the loop even when the run never gets to game over, so a broken replay
    // cannot hang the test.
    for (int i = 0; i < 2'000'000 && scene.gameManager->gameState != GameManager::GameState::over; ++i) {
        world.tick();
        if (scene.scoreManager->getScore() != score) {
            score = scene.scoreManager->getScore();
            // Appended in play order, which gives check the ascending list its upper_bound
            // searches need.
            steps.push_back(scene.gameManager->runStep());
        }
    }
    return steps;
}

// Looks at score and steps alone, not at the outcome, so a tampered replay counts as different
// only when its run ended elsewhere.
bool sameEnd(const RunVerifier::Result& r, const RunRecord& record) {
    return r.score == record.score && r.steps == record.steps;
}

// What one run's checks found.
struct Checked {
    bool replays = false;
    std::string why;
    // True from the start, so a run with no input fit for tampering still passes both
    // expectations; `tampered` tells whether they were put to the test.
    bool removedDiffers = true;
    bool movedDiffers = true;
    bool tampered = false;
};

// The record replays to its end; with an input removed, or moved past the
// gate it was given for, it does not. Only inputs before the last gate the
// run passed change its end: one after it (a tap that makes the runner miss
// the last gate) can go and leave a run that misses that gate all the same.
Checked check(const RunRecord& record, std::uint32_t seed) {
    Checked c;
    // Goes through the text form first, so its round trip is checked along with the replay.
    const RunVerifier::Result r = RunVerifier::replay(RunRecord::fromText(record.toText().value()).value());
    c.replays = r.matches() && sameEnd(r, record);
    c.why = r.reason;
    const std::vector<std::uint32_t> gates = scoringSteps(record);
    std::vector<std::size_t> beforeAGate;
    for (std::size_t k = 0; k < record.inputs.size(); ++k) {
        // Finds the first gate strictly after the input: with gates at steps 100 and 200, an input
        // at step 100 belongs to the one at 200.
        const auto gate = std::upper_bound(gates.begin(), gates.end(), record.inputs[k].step);
        // The next input must come later than *gate + 1, the step this one is moved to below, so
        // the moved record keeps its inputs in order. For a gate at 200, a next input at 201 rules
        // this one out and one at 202 does not.
        if (gate != gates.end() && (k + 1 == record.inputs.size() || record.inputs[k + 1].step > *gate + 1)) {
            beforeAGate.push_back(k);
        }
    }
    if (beforeAGate.empty()) {
        return c;
    }
    c.tampered = true;
    // Seeded with the run's index, so a failing run picks the same inputs again.
    std::mt19937 pick(seed);
    RunRecord removed = record;
    removed.inputs.erase(removed.inputs.begin() +
                         static_cast<long>(beforeAGate[pick() % beforeAGate.size()]));
    c.removedDiffers = !sameEnd(RunVerifier::replay(removed), record);
    const std::size_t k = beforeAGate[pick() % beforeAGate.size()];
    RunRecord moved = record;
    // beforeAGate holds only inputs with a later gate, so this search cannot return end() and may
    // be dereferenced.
    moved.inputs[k].step = *std::upper_bound(gates.begin(), gates.end(), record.inputs[k].step) + 1;
    c.movedDiffers = !sameEnd(RunVerifier::replay(moved), record);
    return c;
}

// 200 runs by default; the sanitizer build, where every step is slow, plays fewer.
int propertyRuns() {
    const char* env = std::getenv("GLINTWAY_REPLAY_RUNS");
    // Zero, negative numbers and text that does not start with a number also fall back to 200, as
    // atoi gives 0 for such text.
    return env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 200;
}

TEST(RunVerifierTest, EveryAutoplayRunReplaysToItsScoreAndStepsAndATamperedOneDoesNot) {
    // Runs missing on purpose after 0 to 60 points each.
    const int count = propertyRuns();
    const auto runs = autoplayRuns(count, 2024, 0, 60);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(count));
    // The checks of each run on the worker threads (replays are independent).
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    // Sized before the threads start: each worker writes only its own elements, so no lock is
    // needed while the vector is not resized.
    std::vector<Checked> found(runs.size());
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        // `w` is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them through the joins below.
        threads.emplace_back([&, w] {
            // Worker w takes every workers-th run: with 8 workers, worker 3 checks runs 3, 11, 19
            // and so on.
            for (std::size_t i = w; i < runs.size(); i += workers) {
                found[i] = check(runs[i].record, static_cast<std::uint32_t>(i));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::int32_t best = 0;
    int tampered = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(runs[i].finished);
        EXPECT_EQ(runs[i].record.score, runs[i].score);
        EXPECT_EQ(runs[i].record.steps, runs[i].steps);
        EXPECT_TRUE(found[i].replays) << found[i].why;
        EXPECT_TRUE(found[i].removedDiffers);
        EXPECT_TRUE(found[i].movedDiffers);
        best = std::max(best, runs[i].score);
        tampered += found[i].tampered ? 1 : 0;
    }
    // These two look at the sample itself, and a small one may hold no long run, so they apply
    // from 100 runs up.
    if (count >= 100) {
        EXPECT_GT(best, 40) << "the runs reach long scores too";
        EXPECT_GT(tampered, count / 2);
    }
}

TEST(RunVerifierTest, TheSameRunIsPlayedAtEveryDisplayRate) {
    // The autoplayer decides per step: every display rate gives the same game.
    const auto reference = autoplayRuns(4, 99, 5, 25);
    ASSERT_EQ(reference.size(), 4u);
    for (const double hertz : {30.0, 144.0, 240.0}) {
        SCOPED_TRACE(hertz);
        const auto runs = autoplayRuns(4, 99, 5, 25, 1.0 / hertz);
        ASSERT_EQ(runs.size(), reference.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].score, reference[i].score);
            EXPECT_EQ(runs[i].steps, reference[i].steps);
            EXPECT_EQ(runs[i].record, reference[i].record);
        }
    }
}

// The play command and taps given by the device at fixed game times, at one
// display rate; the record of the run that follows.
RunRecord playByDevice(double hertz, std::uint64_t seed, std::uint64_t playAt,
                       const std::vector<std::uint64_t>& tapsAt) {
    engine::HeadlessPlatform platform(1.0 / hertz);
    engine::WorldOptions options;
    options.randomSeed = seed;
    options.paths.createDataFolder = false;
    engine::World world(platform, options);
    const RunScene scene = RunScene::build(world);
    std::size_t next = 0;
    bool played = false;
    for (int frame = 0; frame < 200'000 && scene.gameManager->gameState != GameManager::GameState::over;
         ++frame) {
        // Input given now reaches the first step of the next frame.
        const std::uint64_t arriving = world.stepCount() + 1;
        // At 30 Hz a frame covers 8 steps, so a play time that is not a frame's first step would
        // be passed over; >= then fires late and the expectation inside reports it.
        if (!played && arriving >= playAt) {
            EXPECT_EQ(arriving, playAt) << "a frame starts at the play command's time";
            scene.gameManager->OnPlayColorClicked();
            played = true;
        }
        if (played && next < tapsAt.size() && arriving >= playAt + tapsAt[next]) {
            EXPECT_EQ(arriving, playAt + tapsAt[next]) << "a frame starts at each tap's time";
            platform.tap({540.0f, 1100.0f});
            ++next;
        }
        world.tick();
    }
    // A run that ends before the last tap is given fails here.
    EXPECT_EQ(next, tapsAt.size());
    return scene.gameManager->runRecord();
}

TEST(RunVerifierTest, TheSameTapsAtTheSameGameTimesEndTheSameWayAtEveryDisplayRate) {
    // Taps at times every rate has a frame start on (multiples of 1/6 s),
    // taken from an autoplay run so that they pass gates.
    const RunRecord source = autoplayRuns(1, 31, 12, 12).front().record;
    std::vector<std::uint64_t> taps;
    for (const RunRecord::Input& in : source.inputs) {
        // Rounds up to a multiple of 40 steps: 81 becomes 120, 80 stays 80. Those 40 steps are 5
        // frames at 30 Hz, 10 at 60 Hz, 24 at 144 Hz and 40 at 240 Hz.
        std::uint64_t at = (in.step + 39) / 40 * 40;
        // Inputs at 81 and 115 both round to 120; the second then goes to 160, so the times
        // strictly rise and no two taps share a frame.
        if (!taps.empty() && at <= taps.back()) {
            at = taps.back() + 40;
        }
        taps.push_back(at);
    }
    // The + 1 matches `arriving` in playByDevice, the step that input reaches. Taps are offsets
    // from here in multiples of 40, so they stay on frame starts: 481 + 120 = 601.
    const std::uint64_t playAt = 40 * 12 + 1; // after the track is ready
    std::optional<RunRecord> first;
    for (const double hertz : {30.0, 60.0, 144.0, 240.0}) {
        SCOPED_TRACE(hertz);
        const RunRecord r = playByDevice(hertz, 31, playAt, taps);
        ASSERT_EQ(r.inputs.size(), taps.size());
        for (std::size_t i = 0; i < taps.size(); ++i) {
            // The record counts steps from the play command, so a tap given at world step 601 is
            // recorded at 120.
            EXPECT_EQ(r.inputs[i].step, taps[i]);
            EXPECT_EQ(r.inputs[i].kind, Kind::press);
        }
        EXPECT_TRUE(RunVerifier::replay(r).matches());
        if (!first) {
            first = r;
            // Without a point scored, equal ends at the other rates would say little about the
            // taps.
            EXPECT_GT(r.score, 0);
        } else {
            EXPECT_EQ(r.score, first->score);
            EXPECT_EQ(r.steps, first->steps);
        }
    }
}

TEST(RunVerifierTest, ForgedAndUnplayableRecordsAreToldApart) {
    const RunRecord record = autoplayRuns(1, 5, 8, 8).front().record;
    // The unchanged record has to match first, or a mismatch below could not be put down to the
    // change.
    ASSERT_TRUE(RunVerifier::replay(record).matches());
    struct Case {
        const char* name;
        void (*change)(RunRecord&);
        Outcome outcome;
        const char* says;
    };
    const Case cases[] = {
        {"a forged score", [](RunRecord& r) { r.score += 10; }, Outcome::mismatch, "the record says score"},
        {"an end claimed before the real one", [](RunRecord& r) { r.steps -= 50; }, Outcome::mismatch,
         "goes on past the recorded end"},
        {"an end claimed after the real one", [](RunRecord& r) { r.steps += 50; }, Outcome::mismatch,
         "the replay ends with score"},
        {"another step rate", [](RunRecord& r) { r.stepRate = 60; }, Outcome::refused, "steps 60 times"},
        {"another track", [](RunRecord& r) { r.seed ^= 1; }, Outcome::mismatch, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord r = record;
        c.change(r);
        const RunVerifier::Result result = RunVerifier::replay(r);
        EXPECT_EQ(result.outcome, c.outcome) << result.reason;
        EXPECT_NE(result.reason.find(c.says), std::string::npos) << result.reason;
    }
}

TEST(RunVerifierTest, LimitsStopAReplayEarly) {
    const RunRecord record = autoplayRuns(1, 5, 20, 20).front().record;
    RunVerifier::Limits steps;
    // Half the run's own length, so the limit is reached before the run can end.
    steps.maxSteps = record.steps / 2;
    const RunVerifier::Result r = RunVerifier::replay(record, steps);
    EXPECT_EQ(r.outcome, Outcome::tooCostly);
    // The replay may go one step past the limit before it stops: for a limit of 500, 501 is
    // accepted.
    EXPECT_LE(r.steps, steps.maxSteps + 1);
    RunVerifier::Limits cpu;
    cpu.maxCpuSeconds = 1e-9;
    EXPECT_EQ(RunVerifier::replay(record, cpu).outcome, Outcome::tooCostly);
}

TEST(RunVerifierTest, ReplaysOnSeveralThreadsAtOnceEachReachTheirOwnEnd) {
    const auto runs = autoplayRuns(8, 77, 3, 30);
    std::vector<std::future<RunVerifier::Result>> results;
    for (const auto& run : runs) {
        // Without std::launch::async the replays could be deferred to get() and run one after
        // another on this thread.
        results.push_back(std::async(std::launch::async, [&run] { return RunVerifier::replay(run.record); }));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunVerifier::Result r = results[i].get();
        EXPECT_TRUE(r.matches()) << i << ": " << r.reason;
        EXPECT_EQ(r.score, runs[i].record.score);
    }
}

TEST(RunVerifierTest, AShapeRunAndAnAbandonedRunReplayToo) {
    const RunRecord shapes = autoplayRuns(1, 12, 6, 6, 1.0 / 60.0, false).front().record;
    EXPECT_EQ(shapes.mode, RunRecord::Mode::shapes);
    EXPECT_TRUE(RunVerifier::replay(shapes).matches());

    // The player leaves a run: its end is an input of the record.
    engine::HeadlessPlatform platform(1.0 / 60.0);
    engine::WorldOptions options;
    options.randomSeed = 3;
    options.paths.createDataFolder = false;
    engine::World world(platform, options);
    const RunScene scene = RunScene::build(world);
    AutoPlayer& player = RunScene::addAutoPlayer(world, true, -1, 1);
    for (int i = 0; i < 3000 && scene.scoreManager->getScore() < 4; ++i) {
        world.tick();
    }
    ASSERT_EQ(scene.scoreManager->getScore(), 4);
    player.pressPlay = false;
    scene.gameManager->requestEnd();
    world.tick();
    ASSERT_EQ(scene.gameManager->gameState, GameManager::GameState::over);
    const RunRecord left = scene.gameManager->runRecord();
    ASSERT_FALSE(left.inputs.empty());
    EXPECT_EQ(left.inputs.back().kind, Kind::end);
    // The end input carries the run's final step, so the replay stops where the player left.
    EXPECT_EQ(left.inputs.back().step, left.steps);
    // Here the round trip is through the binary form, where check uses the text form.
    const RunVerifier::Result r = RunVerifier::replay(RunRecord::decode(left.encode().value()).value());
    EXPECT_TRUE(r.matches()) << r.reason;
    EXPECT_EQ(r.score, 4);
}

} // namespace
} // namespace glintway
