#pragma once

#include "contract/RunRecord.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace glintway {

// Replays a run record in a headless world of its own (no window, sound,
// disk or network) and reports where the run really ends. The game's
// `--headless --replay` and the leaderboard server call this same function;
// it may run on several threads at once, one record per thread.
class RunVerifier {
public:
    struct Limits {
        // Steps simulated at most, whatever the record claims.
        std::uint32_t maxSteps = RunRecord::kMaxSteps;
        // CPU time of the calling thread for one replay; 0: no limit.
        double maxCpuSeconds = 0.0;
    };

    struct Result {
        enum class Outcome {
            matches,  // the replay ends at the recorded score and step
            mismatch, // it ends elsewhere (score or steps differ)
            refused,  // the record cannot be replayed by this game (step rate, ...)
            tooCostly // a limit stopped the replay
        };
        Outcome outcome = Outcome::refused;
        // Where the replay ended (what the record really reaches).
        std::int32_t score = 0;
        std::uint32_t steps = 0;
        // Why it does not match, in words ("score 12, the record says 40").
        std::string reason;
        // The run step at which each point was scored, in order (the
        // leaderboard measures how far ahead of its gate each input came).
        std::vector<std::uint32_t> scoreSteps;
        // CPU time the replay took on its thread (what it is charged).
        double cpuSeconds = 0.0;
        [[nodiscard]] bool matches() const noexcept { return outcome == Outcome::matches; }
    };

    [[nodiscard]] static Result replay(const RunRecord& record, const Limits& limits);
    [[nodiscard]] static Result replay(const RunRecord& record) { return replay(record, Limits{}); }
};

} // namespace glintway
