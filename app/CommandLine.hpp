#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// The game's command-line flags.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::optional<std::int64_t> frames; // stop after this many frames
    bool autoplay = false;
    std::optional<std::int32_t> runs; // autoplay: stop after this many runs
    std::optional<std::uint64_t> seed;
    std::optional<std::string> lang; // en, zh, zh_tw
    std::optional<std::string> dataDir;
    std::optional<std::string> screenshot; // save the last frame here
    bool noAds = false;
    bool windowed = false;
    bool fullscreen = false;
    std::optional<std::pair<int, int>> size;
    std::optional<std::int32_t> missAfter;    // autoplay: miss on purpose after this many points
    std::optional<std::int32_t> missAfterMax; // "--miss-after N-M": each run draws its target in N..M
    bool persist = false; // headless: keep preferences in the data folder, as the windowed game does
    bool report = false;  // headless autoplay: counters and memory per run, a line per commit
    bool verbose = false; // the log's info lines on stderr too
    std::optional<std::string> show;    // open this screen by itself (screenshots, tests)
    std::optional<double> frameRate;    // display frames a second that drive the loop
    std::optional<std::string> replay;  // a run record file, "best" or "best-shapes"
    std::optional<std::int32_t> msaa;   // 0, 2 or 4 samples, remembered; -1 ("auto"): chosen by the machine
    std::optional<std::int32_t> fpsCap; // frames a second at most, vsync off; 0: no cap at all
    // The leaderboard's address (normalised); "" for none, unset: the settings'.
    std::optional<std::string> leaderboard;
    // A run of the leaderboard to watch at start (a run link), by its id.
    std::optional<std::string> watch;
    // Headless autoplay: each run on a fetched ticket, sent to --leaderboard.
    bool send = false;

    // "--frames 10" or "--frames=10", a unique start names its option (see
    // cli::OptionParser). Throws std::invalid_argument with a message for the
    // player (main() exits with status 2 on it).
    [[nodiscard]] static CommandLine parse(const std::vector<std::string>& args);
    [[nodiscard]] static std::string usage();
    // Every long option parse() knows, for checking usage() against.
    [[nodiscard]] static std::vector<std::string> optionNames();
};

} // namespace glintway
