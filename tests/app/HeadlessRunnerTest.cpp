/*
 * Plays whole headless sessions and checks what they report, after checking how the command line
 * parses the flags behind them. A session is an Options value handed to a runner: play() passes
 * finished and cut runs to one callback and changes in the saved counters to another, and it can
 * also return the runs as a list. The save tests start from one shared seeded setup and change
 * only the fields they are about. Since a seed fixes a session, the tests can play it twice and
 * compare.
 */
#include "app/HeadlessRunner.hpp"
#include "app/CommandLine.hpp"
#include "app/GameStart.hpp"
#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"
#include "services/GameSettings.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace glintway {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineSoakFlags, MissTargetsPersistAndReport) {
    const CommandLine fixed = CommandLine::parse({"--miss-after", "5"});
    EXPECT_EQ(fixed.missAfter, 5);
    EXPECT_FALSE(fixed.missAfterMax);
    EXPECT_FALSE(fixed.persist);
    EXPECT_FALSE(fixed.report);

    const CommandLine range = CommandLine::parse({"--miss-after", "2-9", "--persist", "--report"});
    EXPECT_EQ(range.missAfter, 2);
    EXPECT_EQ(range.missAfterMax, 9);
    EXPECT_TRUE(range.persist);
    EXPECT_TRUE(range.report);

    // One way each to spoil a range: ends in the wrong order, no lower end, no upper end, and a
    // non-number at either end.
    for (const char* bad : {"9-2", "-3", "2-", "a-4", "2-x"}) {
        EXPECT_THROW((void)CommandLine::parse({"--miss-after", bad}), std::invalid_argument) << bad;
    }
}

TEST(CommandLineErrors, FlagsThatCannotWorkTogetherOrWithoutAValueAreRefused) {
    const std::vector<std::vector<std::string>> bad{
        {"--headless", "--screenshot", "x.png"},
        {"--render-check", "x.png", "--headless"},
        {"--runs"},
        {"--runs", "0"},
        {"--show", "nowhere"},
        {"--what"},
    };
    // The first argument names the failing row, so a row must never be empty.
    for (const auto& args : bad) {
        EXPECT_THROW((void)CommandLine::parse(args), std::invalid_argument) << args.front();
    }
    // The counterpart to the table: both flags parse together, so the refusals above come from
    // pairing with --headless and from the unknown screen name.
    EXPECT_NO_THROW((void)CommandLine::parse({"--screenshot", "x.png", "--show", "menu"}));
}

class HeadlessRunnerSaves : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side out of each other's saves. Tests
    // within one process share the path, so it is emptied before each of them.
    HeadlessRunnerSaves()
        : dir_(fs::temp_directory_path() / ("glintway-runner-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
    }
    ~HeadlessRunnerSaves() override {
        std::error_code ec;
        // The overload taking an error code does not throw; an exception leaving a destructor
        // would end the whole test program.
        fs::remove_all(dir_, ec);
        GameSettings::resetForTests();
    }

    HeadlessRunner::Options options() const {
        HeadlessRunner::Options o;
        o.fullScene = true;
        o.ads = false;
        o.assetsPath = GLINTWAY_TEST_ASSET_DIR;
        o.runs = 8;
        o.seed = 31;
        // Targets run from 0 to 6 with both ends allowed, so eight runs over seven targets must
        // repeat at least one score.
        o.missAfter = 0;
        o.missAfterMax = 6;
        o.dataDir = dir_.string();
        o.preferencesPath = GameStart::kPreferencesFile;
        return o;
    }

    fs::path dir_;
};

TEST_F(HeadlessRunnerSaves, RunsOnAFileReportEachCommitAndVaryTheirMisses) {
    HeadlessRunner::Options o = options();
    o.keepResults = false;
    std::vector<HeadlessRunner::RunResult> runs;
    std::vector<HeadlessRunner::Counters> saved;
    HeadlessRunner runner(o);
    const auto kept = runner.play([&](const HeadlessRunner::RunResult& r) { runs.push_back(r); },
                                  [&](const HeadlessRunner::Counters& c) { saved.push_back(c); });
    EXPECT_TRUE(kept.empty()) << "a soak keeps no list of its runs";
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runner.errorCount(), 0u);

    std::set<std::int32_t> scores;
    std::int32_t best = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_TRUE(runs[i].finished);
        EXPECT_GE(runs[i].score, 0);
        EXPECT_LE(runs[i].score, 6);
        scores.insert(runs[i].score);
        best = std::max(best, runs[i].score);
        // The file starts empty, so the counters can be worked out from the runs so far: scores of
        // 2, 5 and 3 must show 1, 2 and 3 games and high scores of 2, 5 and 5.
        EXPECT_EQ(runs[i].counters.gamesPlayed, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(runs[i].counters.hiScore, best);
        EXPECT_GT(runs[i].residentKib, 0);
    }
    EXPECT_GE(scores.size(), 3u) << "each run draws its own target";

    // Each report is a state the file went through, ending with what it holds.
    ASSERT_FALSE(saved.empty());
    for (std::size_t i = 1; i < saved.size(); ++i) {
        EXPECT_NE(saved[i], saved[i - 1]) << "only changes are reported";
        // Equal counts are allowed, because a commit may change another counter between two games.
        EXPECT_GE(saved[i].gamesPlayed, saved[i - 1].gamesPlayed);
    }
    EXPECT_EQ(saved.back().gamesPlayed, 8);
    EXPECT_EQ(saved.back().hiScore, best);
    // Gold ends at the best score, not the sum: scores of 2, 5 and 3 would leave 5, not 10.
    EXPECT_EQ(saved.back().gold, best);
    engine::Log log;
    // Reads the file through a separate store, so the comparison covers what reached the disk and
    // not the runner's own memory.
    const auto store = engine::PreferencesStore::open((dir_ / GameStart::kPreferencesFile).string(), log);
    EXPECT_EQ(HeadlessRunner::counters(*store), saved.back());

    // The same seed plays the same runs again, on top of the saves.
    std::vector<std::int32_t> again;
    HeadlessRunner(options()).play([&](const HeadlessRunner::RunResult& r) {
        again.push_back(r.score);
        // The counters go on from the eight saved games, so only the scores can be compared with
        // the first session.
        EXPECT_GT(r.counters.gamesPlayed, 8);
    });
    std::vector<std::int32_t> first;
    for (const auto& r : runs) {
        first.push_back(r.score);
    }
    EXPECT_EQ(again, first);
}

TEST_F(HeadlessRunnerSaves, InMemoryRunsReportNoCommits) {
    HeadlessRunner::Options o = options();
    o.preferencesPath = ":memory:";
    o.runs = 2;
    int reports = 0;
    const auto runs = HeadlessRunner(o).play({}, [&](const HeadlessRunner::Counters&) { ++reports; });
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(reports, 0) << "nothing in memory is saved";
    EXPECT_FALSE(fs::exists(dir_ / GameStart::kPreferencesFile));
}

// A player that never misses: each run is cut at its frame budget by a miss
// and reported unfinished, and every run of the session is still played.
TEST_F(HeadlessRunnerSaves, RunsThatNeverMissAreCutAndEveryRunIsPlayed) {
    HeadlessRunner::Options o = options();
    o.preferencesPath = ":memory:";
    // Both ends must be cleared, as options() sets a range that would end each run by score.
    o.missAfter.reset();
    o.missAfterMax.reset();
    o.runs = 3;
    // 1200 frames, or 20 seconds at 60 frames a second. This limit is per run and waits for a
    // gate, hence the slack up to 1800 below.
    o.framesPerRun = 60 * 20;
    std::vector<HeadlessRunner::RunResult> runs;
    HeadlessRunner(o).play([&](const HeadlessRunner::RunResult& r) { runs.push_back(r); });
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& r : runs) {
        EXPECT_FALSE(r.finished);
        EXPECT_GE(r.frames, 60u * 20u);
        EXPECT_LT(r.frames, 60u * 30u) << "cut at the next gate";
        EXPECT_GT(r.score, 5);
    }
}

TEST(HeadlessRunnerTest, ASeedReplaysTheSameRuns) {
    HeadlessRunner::Options o;
    o.runs = 3;
    o.seed = 99;
    o.missAfter = 7;
    const auto first = HeadlessRunner(o).play();
    const auto second = HeadlessRunner(o).play();
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].score, 7);
        EXPECT_TRUE(first[i].finished);
        EXPECT_EQ(first[i].frames, second[i].frames);
        EXPECT_DOUBLE_EQ(first[i].seconds, second[i].seconds);
        EXPECT_NEAR(first[i].seconds, static_cast<double>(first[i].frames) / 60.0, 1e-6);
    }
    o.seed = 100;
    const auto other = HeadlessRunner(o).play();
    ASSERT_EQ(other.size(), 3u);
    // Scores can't tell the seeds apart, since a target of 7 without an upper end makes every run
    // score 7. Frame counts can, and one differing run is enough.
    auto framesOf = [](const auto& runs) {
        std::vector<std::uint64_t> f;
        for (const auto& r : runs) {
            f.push_back(r.frames);
        }
        return f;
    };
    EXPECT_NE(framesOf(other), framesOf(first)) << "another seed lays other tracks";
}

TEST(HeadlessRunnerTest, AFrameLimitCutsARunShortAndSaysSo) {
    HeadlessRunner::Options o;
    o.runs = 2;
    o.seed = 5;
    // This limit covers the whole session and stops on the exact frame: the first run uses up all
    // 900, so the second never starts and one result comes back.
    o.maxFrames = 900;
    HeadlessRunner runner(o);
    const auto results = runner.play();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].finished);
    EXPECT_EQ(runner.totalFrames(), 900u);
    EXPECT_EQ(runner.errorCount(), 0u);
}

} // namespace
} // namespace glintway
