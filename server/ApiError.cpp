/*
 * Builds refusals that carry a wait in seconds, and writes any refusal as a reply's JSON body. The
 * text holds the reason and the words only; status and wait travel outside it.
 */
#include "server/ApiError.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace glintway::server {

ApiError ApiError::unavailable(std::string message) {
    return ApiError(503, "unavailable", std::move(message), 1);
}

ApiError ApiError::busy(std::string message, int retryAfter) {
    return ApiError(503, "busy", std::move(message), retryAfter < 1 ? 1 : retryAfter);
}

ApiError ApiError::rateLimited(double waitSeconds, std::string message) {
    // The wait is rounded up, so 2.1 seconds becomes 3 and 0.2 becomes 1.
    return ApiError(429, "rate_limited", std::move(message),
                    std::max(1, static_cast<int>(std::ceil(waitSeconds))));
}

std::string ApiError::json() const {
    // Messages may quote what a client sent: replace what is no UTF-8.
    return nlohmann::json{{"error", reason_}, {"message", message_}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace glintway::server
