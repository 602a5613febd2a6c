#pragma once

#include "contract/RunRecord.hpp"

#include <cstdint>
#include <string>

namespace glintway::server {

// What a record can claim at all, checked before any replay is spent on it:
// its length within the replay's step limit, and a score its steps can
// reach. The track puts its gates at least five tiles apart and a tile takes
// the runner at least 0.15 s (36 steps), so a point takes 180 steps at the
// least (the fastest seen in 300-point runs; 259 a point over a whole run);
// a point every 144 steps leaves a tile's margin.
class RunPlausibility {
public:
    static constexpr std::uint32_t kFewestStepsPerPoint = 144;

    // Why the record cannot be what it claims, or "" when it may be.
    [[nodiscard]] static std::string check(const RunRecord& record);
};

} // namespace glintway::server
