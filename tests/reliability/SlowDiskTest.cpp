// A disk whose every sync takes 50 ms (the sync-trace library slows each one
// down): the frames of the game go on at their pace, since the saves and the
// kept runs are written on the store's own thread, and everything still
// reaches the disk by the end.

#include "GameProcessTest.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace glintway::reliability {
namespace {

using namespace std::chrono_literals;

// The value after `key` in a line of words ("... frames_over_20ms 0 ...").
long long valueAfter(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        if (word == key && words >> word) {
            return std::stoll(word);
        }
    }
    return -1;
}

class SlowDiskTest : public GameProcessTest {};

TEST_F(SlowDiskTest, ASyncThatTakes50msHoldsUpNoFrame) {
    constexpr int kRuns = 12;
    constexpr int kDelayMs = 50;
    const Counters before = firstRuns();
    const fs::path trace = scratch_ / "trace";
    ChildProcess::Options o{
        gameArgs({"--runs", std::to_string(kRuns), "--seed", "11", "--miss-after", "1-4"}), {}, false};
    std::string asan = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS"); options != nullptr && *options != '\0') {
        asan = std::string(options) + ":" + asan;
    }
    o.set = {"LD_PRELOAD=" + std::string(GLINTWAY_SYNC_TRACE_LIB), "GLINTWAY_SYNC_TRACE=" + trace.string(),
             "GLINTWAY_SYNC_TRACE_DIR=" + data().string(),
             "GLINTWAY_SYNC_DELAY_MS=" + std::to_string(kDelayMs), "ASAN_OPTIONS=" + asan};
    const auto launched = std::chrono::steady_clock::now();
    auto game = run(o, 120s);
    const auto took = std::chrono::steady_clock::now() - launched;
    ASSERT_TRUE(status_ && status_->exited) << game->err();
    EXPECT_EQ(status_->code, 0) << game->err();

    const std::vector<std::string> end = game->lines("end ");
    ASSERT_EQ(end.size(), 1u) << game->out();
    const long long frames = valueAfter(end[0], "frames");
    const long long slow = valueAfter(end[0], "frames_over_20ms");
    const long long slowest = valueAfter(end[0], "slowest_frame_us");
    ASSERT_GE(slow, 0) << end[0];

    // The disk was as slow as asked: each sync of the saves and the runs took its 50 ms.
    std::size_t syncs = 0;
    {
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            syncs += line.rfind("S ", 0) == 0 ? 1 : 0;
        }
    }
    EXPECT_GE(syncs, static_cast<std::size_t>(2 * kRuns)) << "a commit and a kept run a run, at the least";
    // Writing on the frame thread would stall at least two frames a run (its
    // start counted, its record and best kept), each by 50 ms or more. A
    // frame or two may still run long on a loaded machine for other reasons.
    EXPECT_LE(slow, kRuns / 4) << end[0];
    std::printf("slow disk: %d runs, %lld frames, %zu syncs of %d ms, %lld frames over 20 ms, the slowest "
                "%.1f ms; %.1f s in all\n",
                kRuns, frames, syncs, kDelayMs, slow, static_cast<double>(slowest) / 1000.0,
                std::chrono::duration<double>(took).count());

    // And all of it reached the disk.
    const Store store = readStore(storeFile());
    ASSERT_EQ(store.integrity, "ok");
    EXPECT_EQ(store.counters().gamesPlayed, before.gamesPlayed + kRuns);
    const auto said = parseSaved(game->lines("saved "));
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(said->gamesPlayed, before.gamesPlayed + kRuns) << "the last save was reported";
}

} // namespace
} // namespace glintway::reliability
