/*
 * Turns an address into its normal form or a reason for refusal. The raw text is tested for length
 * and characters first, then uriparser splits it and each part is judged. The result is put
 * together from the checked parts instead of being cut from the input, so two spellings that
 * differ only in case of scheme or host, or in leading zeros of the port, come out the same.
 */
#include "services/LeaderboardUrl.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace glintway {

namespace {

std::string textOf(const UriTextRangeA& range) {
    return range.first != nullptr ? std::string(range.first, range.afterLast) : std::string();
}

// A null start means the part is absent. A part that is there but empty has a start equal to its
// end, so a bare "?" at the end of an address still counts as a query.
bool present(const UriTextRangeA& range) {
    return range.first != nullptr;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

bool isHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

Failure<Error> refused(std::string why) {
    return fail("bad_url", std::move(why));
}

// Frees what the parser made, however the check ends.
struct ParsedUri {
    UriUriA uri{};
    // Set only after a successful parse, so the destructor frees only what the parser filled in.
    bool parsed = false;
    ~ParsedUri() {
        if (parsed) {
            uriFreeUriMembersA(&uri);
        }
    }
};

} // namespace

Result<std::string> LeaderboardUrl::check(std::string_view url) {
    if (url.empty()) {
        return std::string();
    }
    if (url.size() > kMaxBytes) {
        return refused("is longer than 2,048 bytes");
    }
    // Bytes from 0x80 up fail whether char is signed or not. A zero byte fails too, so c_str()
    // below shows the parser the whole address.
    if (!std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7f; })) {
        return refused("must be printable ASCII without spaces");
    }
    // The parsed ranges point into this string, so it is declared before p and outlives it.
    const std::string text(url);
    ParsedUri p;
    const char* errorAt = nullptr;
    if (uriParseSingleUriA(&p.uri, text.c_str(), &errorAt) != URI_SUCCESS) {
        // The start of the text only picks the wording; the address is refused either way.
        const std::string start = lower(text.substr(0, 8));
        return refused(start.starts_with("https://") || start.starts_with("http://")
                           ? "is not a web address"
                           : "must be an https:// address (or http:// to this machine)");
    }
    p.parsed = true;
    const UriUriA& u = p.uri;

    const std::string scheme = lower(textOf(u.scheme));
    if (scheme != "https" && scheme != "http") {
        return refused("must be an https:// address (or http:// to this machine)");
    }
    const bool secure = scheme == "https";
    if (present(u.userInfo)) {
        return refused("must carry no user name or password");
    }
    if (present(u.query) || present(u.fragment)) {
        return refused("must have no query or fragment");
    }

    std::string host;
    bool loopback = false;
    if (u.hostData.ip6 != nullptr) {
        // The parser's host text comes without the brackets, which are put back for the result.
        // Loopback is judged on the 16 bytes, so [0:0:0:0:0:0:0:1] passes as [::1] does.
        host = "[" + lower(textOf(u.hostText)) + "]";
        const unsigned char* b = u.hostData.ip6->data;
        loopback = std::all_of(b, b + 15, [](unsigned char x) { return x == 0; }) && b[15] == 1;
    } else if (present(u.hostData.ipFuture)) {
        return refused("has a bad address in [ ]");
    } else if (u.hostData.ip4 != nullptr) {
        host = textOf(u.hostText);
        loopback = u.hostData.ip4->data[0] == 127;
    } else {
        host = lower(textOf(u.hostText));
        // Percent-escapes and underscores are refused here, so "my_host" does not pass.
        if (!std::all_of(host.begin(), host.end(), isHostNameChar)) {
            return refused("has a bad host name");
        }
        loopback = host == "localhost";
    }
    if (host.empty()) {
        return refused("has no host");
    }

    std::string port;
    if (present(u.portText)) {
        const std::string digits = textOf(u.portText);
        if (digits.empty()) {
            return refused("has an empty port");
        }
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Trailing characters, overflow and values outside 1 to 65535 all fail. "00443" gives 443
        // and is written back as ":443"; a scheme's default port is kept when it was given.
        if (ec != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 65535) {
            return refused("has a bad port");
        }
        port = ":" + std::to_string(value);
    }
    if (!secure && !loopback) {
        return refused("must be https:// (plain http:// only to 127.0.0.1, localhost or [::1])");
    }

    // The path without "." and "..", percent-escapes in one case.
    if (uriNormalizeSyntaxA(&p.uri) != URI_SUCCESS) {
        return refused("has a path that cannot be read");
    }
    std::string path;
    // Segments carry no slashes, so each gets one in front: "/v/./a/../b/" is normalized to v, b
    // and an empty last segment, giving "/v/b/" and then "/v/b". A bare "/" ends up as an empty
    // path.
    for (const UriPathSegmentA* s = p.uri.pathHead; s != nullptr; s = s->next) {
        path += "/" + textOf(s->text);
    }
    while (path.ends_with('/')) {
        path.pop_back();
    }
    return scheme + "://" + host + port + path;
}

} // namespace glintway
