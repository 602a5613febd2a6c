#include "utils/MD5.hpp"

#include <md5.h>

namespace glintway {

namespace {

std::string digestHex(const std::uint8_t* data, std::size_t size) {
    // libmd writes the digest as lowercase hexadecimal, NUL-terminated.
    char text[MD5_DIGEST_STRING_LENGTH];
    return MD5Data(data, size, text);
}

} // namespace

std::string MD5::MD5Sum(const std::string& strToEncrypt) {
    return digestHex(reinterpret_cast<const std::uint8_t*>(strToEncrypt.data()), strToEncrypt.size());
}

std::string MD5::MD5Sum(const std::vector<std::uint8_t>& bytes) {
    return digestHex(bytes.data(), bytes.size());
}

} // namespace glintway
