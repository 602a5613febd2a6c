/*
 * Packs bytes into characters of six bits each, highest bits first, and unpacks them again. encode
 * looks characters up in kAlphabet and decode reverses that through sextet, so both must keep the
 * same order. isAlphabet shares sextet but looks at characters only: "A" passes it, yet decode
 * refuses its length.
 */
#include "contract/Base64Url.hpp"

#include <fmt/format.h>

namespace glintway {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) noexcept {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '-') {
        return 62;
    }
    if (c == '_') {
        return 63;
    }
    return -1;
}

} // namespace

std::string Base64Url::encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to the exact length without padding: 1 byte gives 2 characters, 2 give 3, 3 give
    // 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63u];
        out += kAlphabet[(v >> 12) & 63u];
        out += kAlphabet[(v >> 6) & 63u];
        out += kAlphabet[v & 63u];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero, so the unused low bits of the last character are zero,
        // which decode insists on.
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            v |= std::uint32_t{bytes[i + 1]} << 8;
        }
        out += kAlphabet[(v >> 18) & 63u];
        out += kAlphabet[(v >> 12) & 63u];
        if (rest == 2) {
            out += kAlphabet[(v >> 6) & 63u];
        }
    }
    return out;
}

Result<std::vector<std::uint8_t>> Base64Url::decode(std::string_view text) {
    // One character over a group holds 6 bits, too few for a byte.
    if (text.size() % 4 == 1) {
        return fail("bad_text", fmt::format("not base64url: {} characters cannot end a group", text.size()));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int s = sextet(text[i]);
        if (s < 0) {
            return fail("bad_text",
                        fmt::format("not base64url: character {} is not in [A-Za-z0-9_-]", i + 1));
        }
        acc = (acc << 6) | static_cast<std::uint32_t>(s);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Drops the bits just written, so acc holds only the 0 to 6 still waiting and never
            // overflows.
            acc &= (1u << bits) - 1u;
        }
    }
    // "QQ" is the byte 0x41 with four zero bits left; "QR" would give the same byte but leaves a
    // 1, so it is refused.
    if (acc != 0) {
        return fail("bad_text", "not base64url: the last character carries bits beyond the data");
    }
    return bytes;
}

bool Base64Url::isAlphabet(std::string_view text) noexcept {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (sextet(c) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace glintway
