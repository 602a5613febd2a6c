#include "Records.hpp"

#include "tests/RunAutoplay.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>

namespace glintway::server::test {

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
                o.runs = runs / threads + (t < runs % threads ? 1 : 0);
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
    for (std::size_t t = 0; t < parts.size(); ++t) {
        if (errors[t]) {
            std::rethrow_exception(errors[t]);
        }
        records.insert(records.end(), parts[t].begin(), parts[t].end());
    }
    return records;
}

} // namespace glintway::server::test
