#include "utils/MD5.hpp"

#include <md5.h>

namespace glintway {

namespace {

std::string digestHex(const std::uint8_t* data, std::size_t size) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, data, size);
    std::uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &ctx);

    static constexpr char hex[] = "0123456789abcdef";
    std::string text(2 * MD5_DIGEST_LENGTH, '0');
    for (std::size_t i = 0; i < MD5_DIGEST_LENGTH; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace

std::string MD5::MD5Sum(const std::string& strToEncrypt) {
    return digestHex(reinterpret_cast<const std::uint8_t*>(strToEncrypt.data()), strToEncrypt.size());
}

std::string MD5::MD5Sum(const std::vector<std::uint8_t>& bytes) {
    return digestHex(bytes.data(), bytes.size());
}

} // namespace glintway
