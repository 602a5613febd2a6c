#include "server/ApiError.hpp"

#include <nlohmann/json.hpp>

namespace glintway::server {

ApiError ApiError::unavailable(std::string message) {
    return ApiError(503, "unavailable", std::move(message), 1);
}

ApiError ApiError::busy(std::string message, int retryAfter) {
    return ApiError(503, "busy", std::move(message), retryAfter < 1 ? 1 : retryAfter);
}

std::string ApiError::json() const {
    // Messages may quote what a client sent: replace what is no UTF-8.
    return nlohmann::json{{"error", reason_}, {"message", message_}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace glintway::server
