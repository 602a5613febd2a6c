#pragma once

// Whether a real glintway-server hands out run tickets. The game sends only
// runs played on a ticket, so its end-to-end tests of sending need a server
// that has them; against one from before tickets (POST /v1/tickets answered
// 404) they are skipped with this message.

#include <httplib.h>

namespace glintway::apptest {

inline constexpr const char* kNoTicketsYet =
    "this glintway-server answers POST /v1/tickets with 404: it hands out no run tickets, and the game "
    "sends only runs played on one; the test runs once the server has them";

inline bool servesTickets(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    // No token: a server with tickets says who may have one (401), one without knows no such path.
    const auto r = c.Post("/v1/tickets", R"({"board": "colours"})", "application/json");
    return r && r->status != 404;
}

} // namespace glintway::apptest
