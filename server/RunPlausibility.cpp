/*
 * Rules records out by arithmetic alone, the step limit before the score; an empty string lets the
 * record go on.
 */
#include "server/RunPlausibility.hpp"

#include <fmt/format.h>

namespace glintway::server {

std::string RunPlausibility::check(const RunRecord& record) {
    if (record.steps > RunRecord::kMaxSteps) {
        return fmt::format("{} steps are more than the replay's limit of {} (two hours)", record.steps,
                           RunRecord::kMaxSteps);
    }
    // The product is taken in 64 bits so it cannot wrap: a score of 10 needs 1440 steps.
    if (record.score > 0 && static_cast<std::uint64_t>(record.score) * kFewestStepsPerPoint >
                                static_cast<std::uint64_t>(record.steps)) {
        return fmt::format("a score of {} takes at least {} steps; the record has {}", record.score,
                           static_cast<std::uint64_t>(record.score) * kFewestStepsPerPoint, record.steps);
    }
    return {};
}

} // namespace glintway::server
