#include "server/ApiError.hpp"

#include <nlohmann/json.hpp>

namespace glintway::server {

std::string ApiError::json() const {
    // Messages may quote what a client sent: replace what is no UTF-8.
    return nlohmann::json{{"error", reason_}, {"message", message_}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace glintway::server
