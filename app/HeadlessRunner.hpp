#pragma once

#include "app/CommandLine.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// Plays whole runs headless with the AutoPlayer:
// `glintway --headless --autoplay --runs N --seed S [--miss-after N] [--no-ads]`
// plays the whole game (menus, house ads whose cards close by themselves);
// without `fullScene` only the gameplay scene (tests and benchmarks of the run).
class HeadlessRunner {
public:
    // Without a frame limit, each run may last at most this many frames (an
    // hour of game time), so a player that never misses cannot hang the tool.
    static constexpr std::int64_t kFramesPerRunLimit = 60 * 60 * 60;

    struct Options {
        std::int32_t runs = 1;
        std::optional<std::uint64_t> seed;
        std::optional<std::int32_t> missAfter;
        bool colorMode = true;
        // Frames of the whole session; none means kFramesPerRunLimit per run.
        std::optional<std::int64_t> maxFrames;
        double frameSeconds = 1.0 / 60.0;
        // Echo the world's log to standard error.
        bool echoLog = false;
        // The whole game (GlintwayScene) rather than the run alone; it needs
        // the assets (settings, texts) in `assetsPath`.
        bool fullScene = false;
        std::string assetsPath;
        bool ads = true;
        std::optional<std::string> lang;
    };

    // One run, from the play command to the wrong gate.
    struct RunResult {
        std::int32_t score = 0;
        std::uint64_t frames = 0;
        double seconds = 0.0; // game time
        bool finished = true; // false when the frame limit cut it short
    };

    explicit HeadlessRunner(Options options) : options_(options) {}

    // Plays the runs; `onRun` sees each one as it ends. Returns them all.
    std::vector<RunResult> play(const std::function<void(const RunResult&)>& onRun = {});
    // Errors the world logged during play().
    [[nodiscard]] std::size_t errorCount() const { return errors_; }
    // Frames of the whole session, menus included.
    [[nodiscard]] std::uint64_t totalFrames() const { return totalFrames_; }

    // The command-line entry: prints one line per run; 0 when all went well.
    [[nodiscard]] static int main(const CommandLine& commandLine, const std::string& assetsPath);

private:
    Options options_;
    std::size_t errors_ = 0;
    std::uint64_t totalFrames_ = 0;
};

} // namespace glintway
