#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glintway::server {

// The server's few cryptographic needs, through OpenSSL.
class Crypto {
public:
    // Bytes from the system's secure generator; throws std::runtime_error if it fails.
    [[nodiscard]] static std::vector<std::uint8_t> randomBytes(std::size_t n);
    // A random version-4 UUID in lower case (player and run ids).
    [[nodiscard]] static std::string randomId();
    // 32 random bytes in base64url without padding (43 characters).
    [[nodiscard]] static std::string randomToken();
    [[nodiscard]] static std::string sha256Hex(std::string_view data);
    [[nodiscard]] static std::vector<std::uint8_t> hmacSha256(std::string_view key, std::string_view data);
    [[nodiscard]] static std::string hex(const std::vector<std::uint8_t>& bytes);
    // Compares without leaking where the texts differ.
    [[nodiscard]] static bool equalConstantTime(std::string_view a, std::string_view b);
};

} // namespace glintway::server
