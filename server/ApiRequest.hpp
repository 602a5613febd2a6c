#pragma once

#include "contract/Result.hpp"
#include "server/ApiError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glintway::server {

// Reading what clients send, before anything touches a store: JSON bodies,
// the bearer token, ids in paths and numbers in queries. Everything here
// takes untrusted bytes and returns either a checked value or the ApiError
// to answer (the fuzz target fuzz/server_request drives these functions).
class ApiRequest {
public:
    struct Submission {
        std::string board;
        std::string record; // the run record's text form, not yet decoded
    };

    // Longest body any request needs: a 64 KiB record as base64url and a
    // little JSON around it.
    static constexpr std::size_t kMaxBodyBytes = 96 * 1024;

    // {"board": text, "record": text}
    [[nodiscard]] static Result<Submission, ApiError> submission(std::string_view body);
    // {"board": text} (POST /v1/tickets); the board is the core's to check.
    [[nodiscard]] static Result<std::string, ApiError> ticketBoard(std::string_view body);
    // {"name": text}, the name checked by PlayerName.
    [[nodiscard]] static Result<std::string, ApiError> name(std::string_view body);
    // "Bearer <token>" with a token of the form the server hands out.
    [[nodiscard]] static std::optional<std::string> bearerToken(std::string_view authorization);
    // A whole decimal number in [min, max]; an absent one is `fallback`.
    [[nodiscard]] static Result<std::int64_t, ApiError> count(std::optional<std::string_view> text,
                                                              std::string_view what, std::int64_t fallback,
                                                              std::int64_t min, std::int64_t max);
    // Comma-separated player ids (lower-case UUIDs), 1 to `most` of them.
    [[nodiscard]] static Result<std::vector<std::string>, ApiError> ids(std::string_view text,
                                                                        std::size_t most);
    // A page cursor (Entry::key) as the API writes it: base64url of 8 bytes.
    [[nodiscard]] static std::string cursorText(std::int64_t key);
    [[nodiscard]] static Result<std::int64_t, ApiError> cursor(std::string_view text);
};

} // namespace glintway::server
