// What checking a sent run costs: the kept records of 200 and 1,000 points
// replayed by the verifier (the run core in a headless world, as the server
// runs it), each beside its floors: the target, and the same number of steps
// of an empty headless world.
#include "bench/verify/RunReplay.hpp"
#include "contract/RunRecord.hpp"
#include "verify/RunVerifier.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using glintway::RunRecord;
using glintway::RunVerifier;

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The first kept record whose name starts with `prefix`.
RunRecord keptRecord(const std::string& prefix) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(GLINTWAY_BENCH_RECORD_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".gwr" && name.starts_with(prefix)) {
            files.push_back(entry.path());
        }
    }
    if (files.empty()) {
        throw std::runtime_error("no kept record " + prefix + "* in " GLINTWAY_BENCH_RECORD_DIR);
    }
    std::sort(files.begin(), files.end());
    std::ifstream in(files.front(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return RunRecord::decode(bytes).value();
}

struct Case {
    const char* name;
    const char* prefix;
    double targetMs;
};

// The records of the corpus and what a replay of each may cost.
constexpr Case kCases[] = {
    {"colours200", "colours-200-", 15.0},
    {"shapes200", "shapes-200-", 15.0},
    {"colours1000", "colours-1000-", 70.0},
};

struct Prepared {
    RunRecord record;
    std::uint64_t ticks = 0; // display frames of one replay (one step each)
    double floorMs = 0.0;    // as many frames of an empty world
};

const Prepared& prepared(const Case& c) {
    static std::vector<std::pair<const Case*, Prepared>> cache;
    for (const auto& [key, value] : cache) {
        if (key == &c) {
            return value;
        }
    }
    Prepared p;
    p.record = keptRecord(c.prefix);
    p.ticks = glintway::bench::replayCountingFrames(p.record).ticks;
    // The best of a few: the floor is what the engine needs at the least.
    p.floorMs = 1e300;
    for (int i = 0; i < 5; ++i) {
        const double start = threadCpuMs();
        glintway::bench::tickEmptyWorld(p.ticks);
        p.floorMs = std::min(p.floorMs, threadCpuMs() - start);
    }
    cache.emplace_back(&c, std::move(p));
    return cache.back().second;
}

void report(benchmark::State& state, const Case& c, const Prepared& p) {
    state.counters["target_ms"] = c.targetMs;
    state.counters["floor_ms"] = p.floorMs;
    state.counters["steps"] = static_cast<double>(p.record.steps);
    state.counters["score"] = p.record.score;
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(p.ticks), benchmark::Counter::kIsIterationInvariantRate);
}

// The verifier as the server and `glintway --headless --replay` call it.
void BM_Verify(benchmark::State& state, const Case* c) {
    const Prepared& p = prepared(*c);
    for (auto _ : state) {
        const RunVerifier::Result r = RunVerifier::replay(p.record);
        if (!r.matches()) {
            state.SkipWithError(("the record does not replay: " + r.reason).c_str());
            break;
        }
    }
    report(state, *c, p);
}

// The floor by itself: a replay's number of frames of an empty world.
void BM_EmptyWorldSameSteps(benchmark::State& state, const Case* c) {
    const Prepared& p = prepared(*c);
    for (auto _ : state) {
        glintway::bench::tickEmptyWorld(p.ticks);
    }
    report(state, *c, p);
}

const bool kRegistered = [] {
    for (const Case& c : kCases) {
        const std::string name = c.name;
        benchmark::RegisterBenchmark(("BM_Verify/" + name).c_str(), BM_Verify, &c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_EmptyWorldSameSteps/" + name).c_str(), BM_EmptyWorldSameSteps, &c)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
