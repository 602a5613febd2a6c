#pragma once

#include <optional>
#include <string>

namespace glintway::server {

// A refusal: the HTTP status, a stable reason for programs, and words for
// people. Every 4xx and 5xx reply is {"error": reason, "message": words}.
// The one way the leaderboard fails a request: the core's calls and the
// request readers return it in a Result<T, ApiError>; nothing throws it.
class ApiError {
public:
    ApiError() = default;
    ApiError(int status, std::string reason, std::string message,
             std::optional<int> retryAfter = std::nullopt)
        : status_(status), reason_(std::move(reason)), message_(std::move(message)), retryAfter_(retryAfter) {
    }

    // The reply when the database failed: nothing was stored, try again.
    [[nodiscard]] static ApiError unavailable(std::string message);
    // The reply when this process has no room for the work now.
    [[nodiscard]] static ApiError busy(std::string message, int retryAfter);
    // The reply to a client past one of its limits, to come back in
    // `waitSeconds` (rounded up, at least 1).
    [[nodiscard]] static ApiError rateLimited(double waitSeconds,
                                              std::string message = "too many requests; wait a little");

    [[nodiscard]] int status() const { return status_; }
    [[nodiscard]] const std::string& reason() const { return reason_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    // Seconds for a Retry-After header (429, 503).
    [[nodiscard]] std::optional<int> retryAfter() const { return retryAfter_; }
    [[nodiscard]] std::string json() const;

    friend bool operator==(const ApiError&, const ApiError&) = default;

private:
    int status_ = 500;
    std::string reason_ = "internal";
    std::string message_ = "the server failed on this request";
    std::optional<int> retryAfter_;
};

} // namespace glintway::server
