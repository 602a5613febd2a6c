// A power cut right after the game saved: the game runs with a library that
// records every write and sync it makes on its data folder (synctrace), and
// is killed right after a commit or at a random moment. Then (1) at moments
// the game said it had saved, the store as a power cut then would have left
// it (every write after its file's last sync undone, a file whose folder
// entry was not synced left out) holds what the game said: the writer thread
// may be in the middle of the next commit by then, which a cut just drops;
// and (2) the store as a power cut at the kill would leave it opens whole and
// holds at least what the game last said it had saved.

#include "GameProcessTest.hpp"
#include "SyncTrace.hpp"

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace glintway::reliability {
namespace {

using namespace std::chrono_literals;

int cuts() {
    if (const char* env = std::getenv("GLINTWAY_POWER_CUTS"); env != nullptr && *env != '\0') {
        return std::max(1, std::atoi(env));
    }
    return 20;
}

class PowerCutTest : public GameProcessTest {
protected:
    // The game under the trace library, its record in `trace`, of what it
    // does under `root` (the data folder unless given).
    ChildProcess::Options traced(std::vector<std::string> args, const fs::path& trace,
                                 const fs::path& root = {}) const {
        std::string asan = "verify_asan_link_order=0";
        if (const char* options = std::getenv("ASAN_OPTIONS"); options != nullptr && *options != '\0') {
            asan = std::string(options) + ":" + asan;
        }
        ChildProcess::Options o{std::move(args), {}, false};
        o.set = {
            "LD_PRELOAD=" + std::string(GLINTWAY_SYNC_TRACE_LIB), "GLINTWAY_SYNC_TRACE=" + trace.string(),
            "GLINTWAY_SYNC_TRACE_DIR=" + (root.empty() ? data() : root).string(), "ASAN_OPTIONS=" + asan};
        return o;
    }
};

TEST_F(PowerCutTest, WhatTheGameSaidItSavedSurvivesAPowerCutRightAfter) {
    const std::string store = GameStart::kPreferencesFile;
    std::mt19937 random(4711);
    int survived = 0;
    int saves = 0;
    int images = 0;
    Counters before{};
    for (int cut = 1; cut <= cuts(); ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        const fs::path trace = scratch_ / ("trace-" + std::to_string(cut));
        ChildProcess game(
            traced(gameArgs({"--runs", "1000000", "--seed", std::to_string(random()), "--miss-after", "0-4"}),
                   trace));
        // The first start makes the store; later ones replay what the cut left.
        ASSERT_TRUE(game.pumpUntilLine("saved ", 60s)) << game.err();
        // Half the cuts come the moment a commit was reported, the others
        // anywhere in the play that follows.
        if (cut % 2 == 0) {
            game.pump(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300'000)(random)));
        }
        game.kill(SIGKILL);
        ASSERT_TRUE(game.waitFor(30s).has_value());
        const auto said = parseSaved(game.lines("saved "));
        ASSERT_TRUE(said.has_value());

        // (1) Durable whenever said so, by the syncs seen: the first, the
        // last and one between of the saves this start reported.
        const SyncTrace record(trace);
        const std::vector<SyncTrace::Said> reported = record.said("saved ");
        ASSERT_FALSE(reported.empty()) << "the trace saw no save";
        saves += static_cast<int>(reported.size());
        std::set<std::size_t> sampled{0, reported.size() / 2, reported.size() - 1};
        for (const std::size_t i : sampled) {
            const fs::path then = scratch_ / ("then-" + std::to_string(cut) + "-" + std::to_string(i));
            std::string why;
            ASSERT_TRUE(record.powerCutImage(data(), store, then, why, reported[i].at)) << why;
            const Store atThatMoment = readStore(then / store);
            ASSERT_TRUE(atThatMoment.opened);
            EXPECT_EQ(atThatMoment.integrity, "ok");
            const auto line = parseSaved({reported[i].line});
            const Counters c = atThatMoment.counters();
            EXPECT_GE(c.gamesPlayed, line->gamesPlayed)
                << "a power cut right after \"" << reported[i].line << "\"";
            EXPECT_GE(c.hiScore, line->hiScore) << reported[i].line;
            EXPECT_GE(c.gold, line->gold) << reported[i].line;
            EXPECT_GE(c.launches, line->launches) << reported[i].line;
            EXPECT_GE(c.loads, line->loads) << reported[i].line;
            fs::remove_all(then);
            ++images;
        }

        // (2) What a power cut now would leave.
        const fs::path image = scratch_ / ("image-" + std::to_string(cut));
        std::string why;
        ASSERT_TRUE(record.powerCutImage(data(), store, image, why)) << why;
        const Store cutStore = readStore(image / store);
        ASSERT_TRUE(cutStore.opened);
        ASSERT_EQ(cutStore.integrity, "ok");
        const Counters now = cutStore.counters();
        EXPECT_GE(now.gamesPlayed, std::max(said->gamesPlayed, before.gamesPlayed));
        EXPECT_GE(now.hiScore, std::max(said->hiScore, before.hiScore));
        EXPECT_GE(now.gold, std::max(said->gold, before.gold));
        EXPECT_GE(now.launches, std::max(said->launches, before.launches));
        EXPECT_GE(now.loads, std::max(said->loads, before.loads));
        std::int32_t best = 0;
        std::size_t errors = 0;
        EXPECT_EQ(profileCheck(image, best, errors), 0) << "the profile's digests verify after the cut";
        EXPECT_EQ(errors, 0u);
        before = readStore(storeFile()).counters();
        if (HasFailure()) {
            return;
        }
        ++survived;
    }
    RecordProperty("power_cuts_survived", survived);
    std::printf("power cuts: %d survived, %d saves reported, %d of them checked against what a cut then "
                "leaves, GamesPlayed %d\n",
                survived, saves, images, before.gamesPlayed);
}

int firstStartCuts() {
    if (const char* env = std::getenv("GLINTWAY_FIRST_START_CUTS"); env != nullptr && *env != '\0') {
        return std::max(1, std::atoi(env));
    }
    return 8;
}

// The first start on a machine: the data folder, runs/, fernvault.data/, the
// store, the kept runs and the install id are all new. A power cut at the
// moment the game reported any of them written (or any save) must leave it on
// the disk: each file synced, and its entry, and that of every folder above
// it the game made, synced into the folder that holds it.
TEST_F(PowerCutTest, EveryFileAndFolderOfAFirstStartThatTheGameReportedWrittenSurvivesACut) {
    const std::string store = GameStart::kPreferencesFile;
    std::mt19937 random(2718);
    int checked = 0;
    std::set<std::string> kinds;
    for (int cut = 1; cut <= firstStartCuts(); ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        std::error_code ec;
        fs::remove_all(data(), ec);
        const fs::path trace = scratch_ / ("first-start-" + std::to_string(cut));
        ChildProcess game(
            traced(gameArgs({"--runs", "1000000", "--seed", std::to_string(random()), "--miss-after", "0-3"}),
                   trace, scratch_));
        ASSERT_TRUE(game.pumpUntilLine("run 1 ", 60s)) << game.err();
        game.pump(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 200'000)(random)));
        game.kill(SIGKILL);
        ASSERT_TRUE(game.waitFor(30s).has_value());

        const SyncTrace record(trace);
        const std::vector<SyncTrace::Said> wrote = record.said("wrote ");
        ASSERT_FALSE(wrote.empty()) << "the game reported nothing written";
        for (const SyncTrace::Said& w : wrote) {
            const std::string path = w.line.substr(std::string("wrote ").size());
            std::string why;
            EXPECT_TRUE(record.durableAt(path, w.at, why))
                << "reported written, but a cut then loses it: " << why;
            const std::string name = fs::path(path).filename().string();
            kinds.insert(name.starts_with("run-") ? "run-*.gwr" : name);
            ++checked;
        }
        // Every save reported: the store (and the folder it is in) as a cut then leaves it.
        for (const SyncTrace::Said& saved : record.said("saved ")) {
            std::string why;
            EXPECT_TRUE(record.durableAt(data().string(), saved.at, why)) << why;
            const fs::path then = scratch_ / ("then-" + std::to_string(cut));
            ASSERT_TRUE(record.powerCutImage(data(), store, then, why, saved.at)) << why;
            const auto line = parseSaved({saved.line});
            EXPECT_GE(readStore(then / store).counters().gamesPlayed, line->gamesPlayed) << saved.line;
            fs::remove_all(then);
            ++checked;
        }
        fs::remove(trace);
        if (HasFailure()) {
            return;
        }
    }
    // The data folder, its folders, the store's first save, the kept runs and the install id.
    for (const char* kind :
         {"data", "runs", "fernvault.data", "install-id", "best-colours.gwr", "run-*.gwr"}) {
        EXPECT_TRUE(kinds.contains(kind)) << "no cut saw " << kind << " reported";
    }
    std::printf("first starts: %d cuts, %d reported writes and saves each durable when reported\n",
                firstStartCuts(), checked);
}

} // namespace
} // namespace glintway::reliability
