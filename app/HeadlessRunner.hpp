#pragma once

#include "app/CommandLine.hpp"
#include "contract/RunRecord.hpp"
#include "engine/HttpClient.hpp"
#include "engine/PreferencesStore.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glintway {

// Plays whole runs headless with the AutoPlayer:
// `glintway --headless --autoplay --runs N --seed S [--miss-after N[-M]] [--no-ads]
// [--persist --data-dir DIR] [--report]`
// plays the whole game (menus, house ads whose cards close by themselves);
// without `fullScene` only the gameplay scene (tests and benchmarks of the run).
// With `--leaderboard URL --send` each run waits for a ticket of the server's
// before it starts (as a player's would be fetched ahead), and is sent at its
// game over; the next run starts once the server has answered for it, so
// that every run is played on a ticket of its own. A run is sent no sooner
// than its length after its ticket came, as if it had been played in real
// time: the server refuses runs sent faster than they could be played.
class HeadlessRunner {
public:
    // Without a frame limit, each run lasts at most this many frames (an hour
    // of game time), then misses on purpose and is reported unfinished, so a
    // player that never misses cannot hang the tool and every run is played.
    static constexpr std::int64_t kFramesPerRunLimit = 60 * 60 * 60;

    struct Options {
        std::int32_t runs = 1;
        std::optional<std::uint64_t> seed;
        std::optional<std::int32_t> missAfter;
        // With missAfter: each run draws its own target in [missAfter,
        // missAfterMax], from a generator of its own seeded by `seed`, so the
        // scores vary while the game's random sequence stays as without it.
        std::optional<std::int32_t> missAfterMax;
        bool colorMode = true;
        // Frames of the whole session; none means each run is cut at
        // `framesPerRun` instead.
        std::optional<std::int64_t> maxFrames;
        std::int64_t framesPerRun = kFramesPerRunLimit;
        double frameSeconds = 1.0 / 60.0;
        // Echo the world's log to standard error.
        bool echoLog = false;
        // The whole game (GlintwayScene) rather than the run alone; it needs
        // the assets (settings, texts) in `assetsPath`.
        bool fullScene = false;
        std::string assetsPath;
        bool ads = true;
        std::optional<std::string> lang;
        // ":memory:" keeps autoplay off the player's saves; a file (relative:
        // inside the data folder) plays on them, for soaks and crash tests.
        std::string preferencesPath = ":memory:";
        std::optional<std::string> dataDir;
        // play() returns every run; off, it only hands them to `onRun`, so a
        // soak of thousands of runs measures the game, not this list.
        bool keepResults = true;
        // The saves' disk work on the store's own thread, as in the game.
        bool backgroundSaves = false;
        // The autoplayer's seconds on the game-over panel before "play
        // again"; 0: at the first moment the game allows. None: its default.
        std::optional<float> replayDelay;
        // The leaderboard (checked) and the network to it, for `send` (full
        // scene only): each run on a ticket, sent at its game over.
        std::string leaderboardUrl;
        std::shared_ptr<engine::HttpClient> http;
        bool send = false;
        // Wall seconds a run waits for its ticket, and a sent run for the
        // server's answer, before it goes without (unranked, "not sent").
        double sendWaitSeconds = 60.0;
        // The clock a run's earliest send is counted on (seconds); empty:
        // the machine's monotonic clock, as the server counts real time.
        std::function<double()> sendClock;
    };

    // A display frame slower than this is counted (a frame at 60 Hz has 16.7 ms).
    static constexpr double kSlowFrameSeconds = 0.020;

    // The saved counters, as the preferences store holds them.
    struct Counters {
        std::int32_t gamesPlayed = 0; // "GamesPlayed"
        std::int32_t hiScore = 0;     // "HiScore"
        std::int32_t gold = 0;        // "Gold", the profile's best score
        std::int32_t launches = 0;    // "SystemCounter"
        std::int32_t loads = 0;       // "counter", profile checks
        friend bool operator==(const Counters&, const Counters&) = default;
    };

    // One run, from the play command to the wrong gate.
    struct RunResult {
        std::int32_t score = 0;
        std::uint64_t frames = 0; // display frames
        std::uint32_t steps = 0;  // fixed steps of the run (its record's count)
        double seconds = 0.0;     // game time
        bool finished = true;     // false when the frame limit cut it short
        // The store and the process at the end of the run.
        Counters counters;
        std::int64_t residentKib = 0;
        // What replays it.
        RunRecord record;
        // Milliseconds of game time from the miss before it to its first
        // step, when "play again" started it.
        std::optional<double> restartMs;
        // With `send`, what became of it: "sent accepted #R of M", "sent
        // held", "sent refused REASON", "unranked" (no ticket: not sent),
        // "not sent REASON" (no answer in time).
        std::string sent;
    };

    explicit HeadlessRunner(Options options) : options_(std::move(options)) {}

    // Plays the runs; `onRun` sees each one as it ends. Returns them all.
    // With a preferences file, `onSaved` sees the counters each time the
    // store reports a commit that changed them: what it is told is on disk.
    // `onWrote` hears of each file and folder the game wrote once it is on
    // the disk (the kept runs, the install id, the folders made).
    std::vector<RunResult> play(const std::function<void(const RunResult&)>& onRun = {},
                                const std::function<void(const Counters&)>& onSaved = {},
                                const std::function<void(const std::string&)>& onWrote = {});
    // Errors the world logged during play().
    [[nodiscard]] std::size_t errorCount() const { return errors_; }
    // Frames of the whole session, menus included.
    [[nodiscard]] std::uint64_t totalFrames() const { return totalFrames_; }
    // The longest display frame (its tick, as measured by the clock) and how
    // many took longer than kSlowFrameSeconds.
    [[nodiscard]] double slowestFrameSeconds() const { return slowestFrame_; }
    [[nodiscard]] std::uint64_t slowFrames() const { return slowFrames_; }

    // The command-line entry: prints one line per run; 0 when all went well.
    // --report adds the counters, the resident memory and, for a run that
    // "play again" started (tapped at the first moment allowed), restart_ms
    // to each run line, a "saved" line per commit of the counters, and an
    // "end" line. --send ends each line with what became of the run (`http`
    // carries it); a run not sent (unranked, or no answer) makes the status 1.
    [[nodiscard]] static int main(const CommandLine& commandLine, const std::string& assetsPath,
                                  std::shared_ptr<engine::HttpClient> http = nullptr);

    // Resident memory of this process in KiB (/proc/self/statm); 0 when unknown.
    [[nodiscard]] static std::int64_t residentKib();
    // The counters the store holds now.
    [[nodiscard]] static Counters counters(const engine::PreferencesStore& prefs);
    // The counters as the store's last reported commit left them on the disk.
    [[nodiscard]] static Counters savedCounters(const engine::PreferencesStore& prefs);

private:
    Options options_;
    std::size_t errors_ = 0;
    std::uint64_t totalFrames_ = 0;
    double slowestFrame_ = 0.0;
    std::uint64_t slowFrames_ = 0;
};

} // namespace glintway
