#pragma once

#include <cstddef>
#include <string_view>

namespace glintway {

// The shapes of the leaderboard's identifiers, checked alike by the server
// and the game: player and run ids are random UUIDs in lower case, tokens 32
// random bytes in base64url, and so are the run tickets the server hands out
// (a record has room for up to 64 characters; today's are 43).
class Identifiers {
public:
    static constexpr std::size_t kIdLength = 36;
    static constexpr std::size_t kTokenLength = 43;
    static constexpr std::size_t kTicketLength = 43;

    // 8-4-4-4-12 lower-case hexadecimal digits.
    [[nodiscard]] static bool isId(std::string_view text) noexcept;
    [[nodiscard]] static bool isToken(std::string_view text) noexcept;
    [[nodiscard]] static bool isTicket(std::string_view text) noexcept;
};

} // namespace glintway
