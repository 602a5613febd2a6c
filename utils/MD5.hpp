#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glintway {

// MD5 digests as 32 lowercase hexadecimal characters.
class MD5 {
public:
    MD5() = delete;

    // Digest of the text's UTF-8 bytes (the string already holds them).
    [[nodiscard]] static std::string MD5Sum(const std::string& strToEncrypt);
    [[nodiscard]] static std::string MD5Sum(const std::vector<std::uint8_t>& bytes);
};

} // namespace glintway
