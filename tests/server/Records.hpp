#pragma once

#include "contract/RunRecord.hpp"

#include <cstdint>
#include <vector>

namespace glintway::server::test {

// Real run records: headless autoplay runs of the run core that miss after
// minScore..maxScore points, each on a fresh track seed.
class Records {
public:
    [[nodiscard]] static std::vector<RunRecord> autoplay(int runs, std::uint64_t seed, bool colours,
                                                         int maxScore = 20, int minScore = 0);
};

} // namespace glintway::server::test
