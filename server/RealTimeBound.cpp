#include "server/RealTimeBound.hpp"

#include <algorithm>

namespace glintway::server {

double RealTimeBound::earlyBy(std::uint32_t steps, std::uint32_t stepRate, std::int64_t issuedMs,
                              std::int64_t nowMs) {
    if (stepRate == 0) {
        return 0.0; // no game time to speak of; the replay refuses such a record
    }
    const double game = static_cast<double>(steps) / stepRate;
    const double real = static_cast<double>(nowMs - issuedMs) / 1000.0;
    return std::max(0.0, game * (1.0 - kSlackShare) - kSlackSeconds - real);
}

} // namespace glintway::server
