#include "Records.hpp"

#include "app/HeadlessRunner.hpp"

#include <stdexcept>

namespace glintway::server::test {

std::vector<RunRecord> Records::autoplay(int runs, std::uint64_t seed, bool colours, int maxScore, int minScore) {
    HeadlessRunner::Options o;
    o.runs = runs;
    o.seed = seed;
    o.missAfter = minScore;
    o.missAfterMax = maxScore;
    o.colorMode = colours;
    HeadlessRunner runner(o);
    std::vector<RunRecord> records;
    for (auto& r : runner.play()) {
        if (!r.finished) {
            throw std::runtime_error("an autoplay run was cut short");
        }
        records.push_back(std::move(r.record));
    }
    return records;
}

} // namespace glintway::server::test
