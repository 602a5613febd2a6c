#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace glintway::server {

// A refusal: the HTTP status, a stable reason for programs, and words for
// people. Every 4xx and 5xx reply is {"error": reason, "message": words}.
// Handlers throw it; the parsers of ApiRequest return it.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, std::string reason, std::string message,
             std::optional<int> retryAfter = std::nullopt)
        : std::runtime_error(message), status_(status), reason_(std::move(reason)),
          message_(std::move(message)), retryAfter_(retryAfter) {}

    [[nodiscard]] int status() const { return status_; }
    [[nodiscard]] const std::string& reason() const { return reason_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    // Seconds for a Retry-After header (429, 503).
    [[nodiscard]] std::optional<int> retryAfter() const { return retryAfter_; }
    [[nodiscard]] std::string json() const;

private:
    int status_;
    std::string reason_;
    std::string message_;
    std::optional<int> retryAfter_;
};

} // namespace glintway::server
