#pragma once

#include <cstdint>

namespace glintway::server {

// A run cannot take less real time than its game time: played on a ticket,
// its steps / step rate must fit between the ticket's issue and the moment
// it is sent, give or take the slack of clocks that are not the server's
// (a few seconds for processes on other hosts, a small share for a device
// whose clock runs fast). A game slowed down or sped up, or a run worked out
// offline and sent early, is refused as too_fast; sent again once real time
// allows, the same run is taken (its ticket is not spent by the refusal).
class RealTimeBound {
public:
    static constexpr double kSlackSeconds = 3.0;
    static constexpr double kSlackShare = 0.02;

    // How many seconds too early a run of `steps` is at `nowMs` on a ticket
    // issued at `issuedMs`; 0 when it fits.
    [[nodiscard]] static double earlyBy(std::uint32_t steps, std::uint32_t stepRate, std::int64_t issuedMs,
                                        std::int64_t nowMs);
};

} // namespace glintway::server
