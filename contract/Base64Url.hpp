#pragma once

#include "contract/Result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glintway {

// Base64 with the URL's alphabet (A-Z a-z 0-9 - _) and no padding: the text
// form of run records and the server's tokens. Decoding is strict: no
// padding, no white space, no bits beyond the data (so each byte string has
// one text); a failure has the code "bad_text".
class Base64Url {
public:
    [[nodiscard]] static std::string encode(std::span<const std::uint8_t> bytes);
    [[nodiscard]] static Result<std::vector<std::uint8_t>> decode(std::string_view text);
    // Characters of the alphabet only (and at least one): a cheap first look
    // before the text is kept or sent on.
    [[nodiscard]] static bool isAlphabet(std::string_view text) noexcept;
};

} // namespace glintway
