// Two copies of the game on one data folder at the same time: the first
// keeps saving, the second is told (on standard error and by its exit code)
// that it saves nothing, and no progress the first made is lost to the
// second's stale view.

#include "GameProcessTest.hpp"

#include <chrono>
#include <cstdlib>

namespace glintway::reliability {
namespace {

using namespace std::chrono_literals;

int rounds() {
    if (const char* env = std::getenv("GLINTWAY_TWO_COPY_ROUNDS"); env != nullptr && *env != '\0') {
        return std::max(1, std::atoi(env));
    }
    return 3;
}

class TwoCopiesTest : public GameProcessTest {};

TEST_F(TwoCopiesTest, TheSecondCopySavesNothingAndSaysSoWhileTheFirstLosesNothing) {
    Counters before = firstRuns();
    constexpr int kRuns = 40;
    int clean = 0;
    for (int round = 1; round <= rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ChildProcess first({gameArgs({"--runs", std::to_string(kRuns), "--seed", std::to_string(100 + round),
                                      "--miss-after", "0-6"}),
                            {},
                            false});
        // The first copy holds the folder once it has saved.
        ASSERT_TRUE(first.pumpUntilLine("saved ", 60s)) << first.err();
        ChildProcess second({gameArgs({"--runs", std::to_string(kRuns), "--seed", std::to_string(200 + round),
                                       "--miss-after", "0-6"}),
                             {},
                             false});
        const auto secondStatus = second.waitFor(90s);
        const auto firstStatus = first.waitFor(90s);
        ASSERT_TRUE(firstStatus && secondStatus);
        EXPECT_TRUE(firstStatus->exited && firstStatus->code == 0) << first.err();
        EXPECT_TRUE(secondStatus->exited) << second.err();
        EXPECT_EQ(secondStatus->code, kExitNotSaved) << second.err();
        EXPECT_NE(second.err().find("another copy of the game (process " + std::to_string(first.pid()) + ")"),
                  std::string::npos)
            << second.err();
        EXPECT_NE(second.err().find("glintway: error: progress was not saved"), std::string::npos)
            << second.err();
        EXPECT_TRUE(second.lines("saved ").empty()) << "the second copy reported a save";
        // It read the saves, so its runs went on from them (in memory).
        const std::vector<int> secondPlayed = playedColumn(second);
        ASSERT_EQ(secondPlayed.size(), static_cast<std::size_t>(kRuns)) << second.err();
        EXPECT_GT(secondPlayed.front(), before.gamesPlayed);

        // The store holds every run of the first copy, and what it said last.
        const Store store = readStore(storeFile());
        ASSERT_EQ(store.integrity, "ok");
        const auto said = parseSaved(first.lines("saved "));
        ASSERT_TRUE(said.has_value());
        const Counters now = store.counters();
        EXPECT_EQ(now.gamesPlayed, before.gamesPlayed + kRuns);
        EXPECT_EQ(now.gamesPlayed, said->gamesPlayed);
        EXPECT_EQ(now.hiScore, said->hiScore);
        EXPECT_GE(now.hiScore, before.hiScore);
        EXPECT_EQ(now.launches, before.launches + 1) << "only the first copy's launch is counted";
        std::int32_t best = 0;
        std::size_t errors = 0;
        EXPECT_EQ(profileCheck(data(), best, errors), 0) << "the profile's digests verify";
        EXPECT_EQ(errors, 0u);
        before = readStore(storeFile()).counters();
        if (HasFailure()) {
            return;
        }
        ++clean;
    }
    std::printf("two copies: %d of %d rounds with nothing lost\n", clean, rounds());
}

TEST_F(TwoCopiesTest, TheFolderIsFreeAgainOnceTheFirstCopyIsKilled) {
    const Counters before = firstRuns();
    ChildProcess first({gameArgs({"--runs", "1000000", "--seed", "3", "--miss-after", "0-3"}), {}, false});
    ASSERT_TRUE(first.pumpUntilLine("saved ", 60s)) << first.err();
    first.kill(SIGKILL);
    ASSERT_TRUE(first.waitFor(30s).has_value());
    const Counters killed = readStore(storeFile()).counters();
    EXPECT_GE(killed.gamesPlayed, before.gamesPlayed);

    auto next = run({gameArgs({"--runs", "2", "--seed", "4", "--miss-after", "1"}), {}, false});
    ASSERT_TRUE(status_.has_value());
    EXPECT_EQ(status_->code, 0) << next->err();
    EXPECT_EQ(next->err().find("another copy"), std::string::npos) << next->err();
    EXPECT_EQ(readStore(storeFile()).counters().gamesPlayed, killed.gamesPlayed + 2);
}

} // namespace
} // namespace glintway::reliability
