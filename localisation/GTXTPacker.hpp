#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace glintway {

// The table file's wrapping, shared by the reader and the build-time writer:
// key byte A, key byte B, then a gzip member whose first four bytes (read as a
// big-endian 32-bit value) are XORed with A and whose last four are XORed with
// B, each key read as a signed byte and sign-extended. A key of 0x80 or more
// therefore also inverts the three bytes next to the one it XORs.
class GTXTPacker {
public:
    GTXTPacker() = delete;

    // Applies the scramble to a bare member in place (head with A, then tail
    // with B); applying it again undoes it. Throws std::invalid_argument for a
    // member shorter than four bytes.
    static void Scramble(std::vector<std::uint8_t>& member, std::uint8_t keyA, std::uint8_t keyB);

    // A complete table file for the UTF-8 text.
    [[nodiscard]] static std::vector<std::uint8_t> Pack(std::string_view text, std::uint8_t keyA,
                                                        std::uint8_t keyB);
};

} // namespace glintway
