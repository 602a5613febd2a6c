/*
 * Makes run records for the server tests, either by letting the autoplayer play headless or by
 * moving the taps of a played record to times a hand could produce. autoplay() leaves the playing
 * to RunAutoplay, while autoplayOn() ticks its own worlds and keeps record i on seed i. Both split
 * the runs over threads that write to slots of their own, and rethrow a failure on the calling
 * thread once every thread has been joined. byHand() needs the score steps of a replay, since they
 * decide which taps belong to which gate.
 */
#include "Records.hpp"

#include "engine/World.hpp"
#include "game/RunScene.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "tests/RunAutoplay.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <random>
#include <stdexcept>
#include <thread>

namespace glintway::server::test {

namespace {

// Runs `work(part, from, to)` for slices of [0, n) on a few threads.
template <class Work>
void inParallel(std::size_t n, std::size_t perThread, Work work) {
    // The slice count is n / perThread rounded down, at least 1 and at most the core count, which
    // the library may report as 0. With n = 80 and perThread = 25, three cores or more give [0,
    // 26), [26, 53) and [53, 80). With n = 0 one thread still runs, on an empty slice.
    const auto threads =
        std::clamp<std::size_t>(n / perThread, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::exception_ptr> errors(threads);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread starts.
        workers.emplace_back([&, t] {
            try {
                work(t, n * t / threads, n * (t + 1) / threads);
            } catch (...) {
                // An exception that leaves a thread's function ends the process, so it is kept
                // here. Each thread writes only its own slot, which needs no lock.
                errors[t] = std::current_exception();
            }
        });
    }
    // Every thread is joined before anything is rethrown: they use locals of this function, and
    // destroying a joinable std::thread terminates the program.
    for (auto& w : workers) {
        w.join();
    }
    for (const auto& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

} // namespace

std::vector<RunRecord> Records::autoplay(int runs, std::uint64_t seed, bool colours, int maxScore,
                                         int minScore) {
    // Worlds are per thread, so a few runners play side by side, each on a
    // seed of its own (so on tracks of their own).
    const int threads =
        std::clamp(runs / 50, 1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::vector<RunRecord>> parts(static_cast<std::size_t>(threads));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            try {
                glintway::test::RunAutoplay::Options o;
                // The first runs % threads threads take one run more: 170 runs on 3 threads become
                // 57, 57 and 56.
                o.runs = runs / threads + (t < runs % threads ? 1 : 0);
                // Seed 7 gives 7000, 7001 and so on, so neighbouring seeds don't overlap below
                // 1000 threads. The split follows the core count, and so do the seeds used.
                o.seed = seed * 1000 + static_cast<std::uint64_t>(t);
                o.missAfter = minScore;
                o.missAfterMax = maxScore;
                o.colorMode = colours;
                for (auto& r : glintway::test::RunAutoplay::play(o)) {
                    if (!r.finished) {
                        throw std::runtime_error("an autoplay run was cut short");
                    }
                    parts[static_cast<std::size_t>(t)].push_back(std::move(r.record));
                }
            } catch (...) {
                errors[static_cast<std::size_t>(t)] = std::current_exception();
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    std::vector<RunRecord> records;
    // Joined in thread order, not in the order the threads finished.
    for (std::size_t t = 0; t < parts.size(); ++t) {
        if (errors[t]) {
            std::rethrow_exception(errors[t]);
        }
        records.insert(records.end(), parts[t].begin(), parts[t].end());
    }
    return records;
}

std::vector<RunRecord> Records::autoplayOn(const std::vector<std::uint64_t>& seeds, bool colours,
                                           int maxScore, int minScore, double frameSeconds) {
    // Sized up front, so threads can fill separate elements without a lock and without a
    // reallocation under them.
    std::vector<RunRecord> records(seeds.size());
    inParallel(seeds.size(), 25, [&](std::size_t part, std::size_t from, std::size_t to) {
        // With no seeds the single slice is empty, and seeds[from] below would read past the end.
        if (from == to) {
            return;
        }
        engine::HeadlessPlatform platform(frameSeconds);
        engine::WorldOptions options;
        options.paths.createDataFolder = false;
        options.randomSeed = seeds[from];
        engine::World world(platform, options);
        const RunScene scene = RunScene::build(world);
        AutoPlayer& player =
            RunScene::addAutoPlayer(world, colours, minScore, static_cast<std::int32_t>(to - from));
        std::mt19937 targets(static_cast<std::uint32_t>(seeds[from] + part));
        auto nextRun = [&](std::size_t i) {
            // The track is built from this seed when the run's menu is set up.
            scene.gameManager->setNextTrackSeed(seeds[i]);
            // The distribution needs its low bound not above its high one; a maxScore below
            // minScore makes every target minScore.
            player.missAfter =
                std::uniform_int_distribution<int>(minScore, std::max(minScore, maxScore))(targets);
        };
        // The first seed must be set before the first tick; later ones are set as soon as the run
        // before them is over.
        nextRun(from);
        std::size_t i = from;
        auto last = GameManager::GameState::menu;
        // A run of maxScore points takes far less than this many frames.
        const std::uint64_t limit = static_cast<std::uint64_t>((to - from) * (maxScore + 20)) * 40 *
                                    static_cast<std::uint64_t>(1.0 / frameSeconds);
        // The limit covers the whole slice: 25 runs to 120 points at 60 frames a second get 25 *
        // 140 * 40 * 60 = 8,400,000 frames.
        while (i < to && world.frameCount() < limit) {
            world.tick();
            const auto state = scene.gameManager->gameState;
            // Only the change from game to over counts as an end. Testing for over alone would
            // record the same run again on the next frame, under the next seed.
            if (state == GameManager::GameState::over && last == GameManager::GameState::game) {
                records[i] = scene.gameManager->runRecord();
                if (records[i].seed != seeds[i]) {
                    throw std::runtime_error("an autoplay run was not played on its seed");
                }
                if (++i < to) {
                    nextRun(i);
                }
            }
            last = state;
        }
        if (i < to) {
            throw std::runtime_error("autoplay runs did not end in time");
        }
    });
    return records;
}

RunRecord Records::byHand(const RunRecord& played, const std::vector<std::uint32_t>& scoreSteps,
                          std::uint64_t seed) {
    return byHand(played, scoreSteps, seed, Hand{});
}

RunRecord Records::byHand(const RunRecord& played, const std::vector<std::uint32_t>& scoreSteps,
                          std::uint64_t seed, const Hand& hand) {
    std::mt19937_64 random(seed);
    auto ms = [&](double median, double spread) {
        // The distribution takes the mean of the logarithm, so log(330) gives a median of 330 ms.
        return std::lognormal_distribution<double>(std::log(median), spread)(random);
    };
    auto steps = [&](double milliseconds) {
        // Rounded to the nearest step: at 240 steps a second, 30 ms is 7.2 and becomes 7.
        return static_cast<std::uint32_t>(std::lround(milliseconds * played.stepRate / 1000.0));
    };
    // Gate i is met at scoreSteps[i]; the run ends at the gate after the last.
    std::vector<std::uint32_t> gates = scoreSteps;
    gates.push_back(played.steps);
    // Taps come this long before a gate at the latest, so they surely count for it.
    const std::uint32_t margin = steps(30.0);

    RunRecord out = played;
    out.inputs.clear();
    std::size_t next = 0;
    std::uint32_t from = 1;
    for (std::size_t g = 0; g < gates.size(); ++g) {
        std::vector<RunRecord::Input> taps;
        while (next < played.inputs.size() && played.inputs[next].step < gates[g] &&
               played.inputs[next].kind != RunRecord::InputKind::end) {
            // A tap on the gate's own step is left for the next gate. The end input stops the
            // collecting and is put back after the loop.
            taps.push_back(played.inputs[next++]);
        }
        if (taps.empty()) {
            from = gates[g] + 1;
            continue;
        }
        // After the previous gate, a reaction; then the gaps of a hand.
        for (int attempt = 0;; ++attempt) {
            // Each attempt draws all of the gate's taps anew. From attempt 20 on the reaction is
            // halved, to fit gates that follow closely.
            std::uint32_t at =
                from + steps(ms(hand.reactionMs, hand.reactionSpread) * (attempt < 20 ? 1.0 : 0.5));
            std::vector<RunRecord::Input> placed;
            for (const auto& t : taps) {
                placed.push_back({at, t.kind});
                // At least one step apart, so a short gap that rounds to 0 can't put two taps on
                // the same step.
                at += std::max<std::uint32_t>(1, steps(ms(hand.gapMs, hand.gapSpread)));
            }
            // The margin is added on the left because gates[g] - margin would wrap around for an
            // early gate. With a margin of 7, a gate at step 100 takes its last tap at 93 or
            // before.
            if (placed.back().step + margin <= gates[g]) {
                out.inputs.insert(out.inputs.end(), placed.begin(), placed.end());
                break;
            }
            if (attempt > 200) {
                throw std::runtime_error("a gate leaves no room for a hand's taps");
            }
        }
        from = gates[g] + 1;
    }
    // The end input keeps its original step, as the run's length is unchanged.
    if (!played.inputs.empty() && played.inputs.back().kind == RunRecord::InputKind::end) {
        out.inputs.push_back(played.inputs.back());
    }
    return out;
}

} // namespace glintway::server::test
