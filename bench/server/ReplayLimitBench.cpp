// The CPU limit of one replay against the longest run: a record of close to
// two hours of game time (the autoplayer never missing for some 6,000
// points) replayed by the game's verifier. Its CPU time, scaled to the full
// two hours and to a core half as fast, must stay under the server's default
// --verify-cpu-seconds with a margin; the counters print each figure beside
// that floor.
#include "../../tests/server/Records.hpp"

#include "server/ServerOptions.hpp"
#include "verify/RunVerifier.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <ctime>

namespace {

using namespace glintway;

double threadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const RunRecord& longRecord() {
    static const RunRecord made = [] {
        auto r = server::test::Records::autoplayOn({20260101}, true, 6000, 6000);
        return r.at(0);
    }();
    return made;
}

void BM_ReplayOfANearlyTwoHourRun(benchmark::State& state) {
    const RunRecord& record = longRecord();
    double cpu = 0.0;
    std::int64_t replays = 0;
    for (auto _ : state) {
        const double start = threadCpu();
        const auto result = RunVerifier::replay(record);
        cpu += threadCpu() - start;
        ++replays;
        if (!result.matches()) {
            state.SkipWithError("the long record did not replay");
            break;
        }
    }
    const double perReplay = cpu / static_cast<double>(std::max<std::int64_t>(1, replays));
    const double twoHours = perReplay * RunRecord::kMaxSteps / record.steps;
    const double limit = server::ServerOptions{}.verifyCpuSeconds;
    state.counters["steps"] = record.steps;
    state.counters["cpu_s"] = perReplay;
    state.counters["us_per_step"] = perReplay / record.steps * 1e6;
    state.counters["two_hours_cpu_s"] = twoHours;
    // On a core twice as slow, with half as much again to spare.
    state.counters["slow_core_need_s"] = 2.0 * twoHours * 1.5;
    state.counters["limit_s"] = limit;
    state.SetLabel(fmt::format("score {}: two hours take {:.2f} CPU-s here, {:.2f} on a core 2x slower; "
                               "limit {:.1f} s (floor {:.2f} with the margin) {}",
                               record.score, twoHours, 2 * twoHours, limit, 3 * twoHours,
                               limit >= 3 * twoHours ? "ok" : "TOO LOW"));
}
BENCHMARK(BM_ReplayOfANearlyTwoHourRun)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace
