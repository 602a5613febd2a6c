#pragma once

#include "contract/Result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace glintway {

// The rule for the leaderboard's address, read with a URL library
// (uriparser) rather than by hand: https to any host, or plain http only to
// this machine (127.x.x.x, localhost, [::1]), where nobody else listens; no
// user or password, no query, no fragment; at most kMaxBytes long. The
// address the game uses is the normal form: scheme and host in lower case,
// the port without leading zeros, "." and ".." taken out of the path, and no
// slash at its end (the API's paths follow it).
class LeaderboardUrl {
public:
    static constexpr std::size_t kMaxBytes = 2048;

    // The normal form of `url`, or why it is refused ("bad_url", and words
    // that follow "the address ..."). Empty is allowed: local only.
    [[nodiscard]] static Result<std::string> check(std::string_view url);
};

} // namespace glintway
