// The game killed with SIGKILL at random moments while it plays and saves:
// after every kill its store opens, passes the integrity check, holds every
// value the game said it had saved, and the profile's digests verify.

#include "GameProcessTest.hpp"

#include "app/RunArchive.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>

namespace glintway::reliability {
namespace {

using namespace std::chrono_literals;

// The kills are spread over shards that run side by side, each on a store of
// its own. GLINTWAY_CRASH_KILLS sets the total (default 200).
constexpr int kShards = 4;

int killsPerShard() {
    int total = 200;
    if (const char* env = std::getenv("GLINTWAY_CRASH_KILLS"); env != nullptr && *env != '\0') {
        total = std::max(kShards, std::atoi(env));
    }
    return (total + kShards - 1) / kShards;
}

class CrashSafetyTest : public GameProcessTest, public ::testing::WithParamInterface<int> {};

// Every counter only grows, and never beyond what the game had counted.
// `played` is the games played the last run line named (what memory held at
// that run's end): the disk may be ahead of the last "saved" line by what
// the writer thread had not reported yet, but not ahead of the game.
void expectDurable(const GameProcessTest::Store& store, const HeadlessRunner::Counters& said,
                   const HeadlessRunner::Counters& before, std::int32_t played, int kill) {
    const HeadlessRunner::Counters now = store.counters();
    // What the game said it saved, or what was there before it started.
    const HeadlessRunner::Counters floor{
        std::max(said.gamesPlayed, before.gamesPlayed), std::max(said.hiScore, before.hiScore),
        std::max(said.gold, before.gold), std::max(said.launches, before.launches),
        std::max(said.loads, before.loads)};
    EXPECT_GE(now.gamesPlayed, floor.gamesPlayed) << "kill " << kill;
    EXPECT_GE(now.hiScore, floor.hiScore) << "kill " << kill;
    EXPECT_GE(now.gold, floor.gold) << "kill " << kill;
    EXPECT_GE(now.launches, floor.launches) << "kill " << kill;
    EXPECT_GE(now.loads, floor.loads) << "kill " << kill;
    // Beyond that, at most the run that started after the last run line, and
    // this start's one launch and one profile check.
    EXPECT_LE(now.gamesPlayed, std::max(floor.gamesPlayed, played) + 1) << "kill " << kill;
    EXPECT_LE(now.launches, before.launches + 1) << "kill " << kill;
    EXPECT_LE(now.loads, before.loads + 1) << "kill " << kill;
    EXPECT_LE(now.gold, now.hiScore) << "kill " << kill << ": the profile's best is a score reached";
}

TEST_P(CrashSafetyTest, KilledAtRandomMomentsTheSavesSurviveWhole) {
    const int shard = GetParam();
    const int kills = killsPerShard();
    std::mt19937 random(static_cast<std::uint32_t>(9100 + shard));

    // A clean first run makes the profile; its digests verify from then on.
    // It also shows how long a start takes here, up to the first commit
    // (sanitizer builds start much slower).
    std::chrono::microseconds startUp{};
    {
        const auto launched = std::chrono::steady_clock::now();
        ChildProcess first(
            {gameArgs({"--runs", "2", "--seed", std::to_string(shard), "--miss-after", "1-4"}), {}, false});
        ASSERT_TRUE(first.pumpUntilLine("saved ", 60s)) << first.err();
        startUp = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                        launched);
        const auto status = first.waitFor(60s);
        ASSERT_TRUE(status && status->exited && status->code == 0) << first.err();
    }
    // A kill in four falls within the start (opening the store, replaying
    // the log a kill left, the first commits); the others after the first
    // commit, anywhere in the play that follows, where every run commits.
    const auto window = startUp + 300ms;
    auto inStart = [&] {
        return std::uniform_int_distribution<int>(0, 3)(random) == 0;
    };
    auto upTo = [&](std::chrono::microseconds span) {
        return std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span.count())(random));
    };
    Store store = readStore(storeFile());
    ASSERT_EQ(store.integrity, "ok");
    HeadlessRunner::Counters before = store.counters();
    std::int32_t best = 0;
    std::size_t errors = 0;
    ASSERT_EQ(profileCheck(data(), best, errors), 0);
    before = readStore(storeFile()).counters();

    int survived = 0;
    int withCommits = 0;
    std::error_code ec;
    for (int kill = 1; kill <= kills; ++kill) {
        ChildProcess game(
            {gameArgs({"--runs", "1000000", "--seed", std::to_string(random()), "--miss-after", "0-6"}),
             {},
             false});
        if (inStart()) {
            game.pump(upTo(startUp));
        } else {
            ASSERT_TRUE(game.pumpUntilLine("saved ", 60s)) << "kill " << kill << ": " << game.err();
            game.pump(upTo(window));
        }
        game.kill(SIGKILL);
        const auto status = game.waitFor(30s);
        ASSERT_TRUE(status.has_value()) << "kill " << kill << ": the game did not end";
        ASSERT_FALSE(status->exited) << "kill " << kill << ": the game ended by itself: " << game.err();
        ASSERT_EQ(status->signal, SIGKILL) << game.err();

        const auto said = parseSaved(game.lines("saved "));
        withCommits += said ? 1 : 0;
        ASSERT_TRUE(filesStartingWith(std::string(GameStart::kPreferencesFile) + ".damaged").empty())
            << "kill " << kill << ": the store was set aside as damaged";
        store = readStore(storeFile());
        ASSERT_TRUE(store.opened) << "kill " << kill;
        ASSERT_EQ(store.integrity, "ok") << "kill " << kill;
        const std::vector<int> played = playedColumn(game);
        expectDurable(store, said.value_or(before), before,
                      played.empty() ? before.gamesPlayed : played.back(), kill);

        // The runs kept: never more than twenty, whatever the kill cut off
        // (a new run and the pruning of the oldest go in one step), and the
        // best on the disk has its record (written before the best is let go).
        std::size_t keptRuns = 0;
        for (const auto& e : fs::directory_iterator(data() / "runs", ec)) {
            const std::string name = e.path().filename().string();
            keptRuns += name.starts_with("run-") && name.ends_with(RunArchive::kExtension) ? 1 : 0;
        }
        EXPECT_LE(keptRuns, RunArchive::kLastRuns) << "kill " << kill;
        const std::optional<RunRecord> bestRun = RunArchive(data() / "runs").best(RunRecord::Mode::colours);
        EXPECT_GE(bestRun ? bestRun->score : 0, store.counters().hiScore)
            << "kill " << kill << ": a best saved without the record of the run that made it";

        // The profile as the next start checks it: digests verify, nothing reset.
        ASSERT_EQ(profileCheck(data(), best, errors), 0) << "kill " << kill;
        EXPECT_EQ(best, store.counters().gold) << "kill " << kill;
        EXPECT_EQ(errors, 0u) << "kill " << kill;
        before = readStore(storeFile()).counters();
        if (HasFailure()) {
            FAIL() << "kill " << kill << ": the game's last output lines:\n"
                   << game.out().substr(game.out().size() > 600 ? game.out().size() - 600 : 0);
        }
        ++survived;
    }
    EXPECT_EQ(survived, kills);
    RecordProperty("kills_survived", survived);
    std::printf(
        "shard %d: %d kills survived (%d after a commit), GamesPlayed %d, start %lld ms, window %lld ms\n",
        shard, survived, withCommits, before.gamesPlayed,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(startUp).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(window).count()));
}

INSTANTIATE_TEST_SUITE_P(Shards, CrashSafetyTest, ::testing::Range(0, kShards));

} // namespace
} // namespace glintway::reliability
