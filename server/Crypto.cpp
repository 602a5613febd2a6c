/*
 * Wraps OpenSSL and libuuid behind calls that take and return standard strings and byte vectors.
 * Failures OpenSSL reports for random bytes, digests and MACs become exceptions, so no caller goes
 * on with an unfilled buffer. No state is kept between calls.
 */
#include "server/Crypto.hpp"

#include "contract/Base64Url.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <uuid/uuid.h>

#include <stdexcept>

namespace glintway::server {

std::vector<std::uint8_t> Crypto::randomBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // RAND_bytes reports success only as 1; for n = 0 it is not called, and the result is empty.
    if (n > 0 && RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) {
        throw std::runtime_error("the secure random generator failed");
    }
    return bytes;
}

std::string Crypto::randomId() {
    // uuid_generate_random reads the kernel's generator.
    uuid_t id;
    uuid_generate_random(id);
    // A UUID's text has 36 characters, and the last place is for the ending zero.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

std::string Crypto::randomToken() {
    return Base64Url::encode(randomBytes(32));
}

std::string Crypto::sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    // Only the `length` bytes written are used: 32 for SHA-256, so 64 hex digits.
    return hex(std::vector<std::uint8_t>(digest, digest + length));
}

std::vector<std::uint8_t> Crypto::hmacSha256(std::string_view key, std::string_view data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length) == nullptr) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return {mac, mac + length};
}

std::string Crypto::hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // The high half goes first: 0xAF gives "af".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

bool Crypto::equalConstantTime(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp takes one length for both sides, so texts of different sizes are told apart
    // before it reads them.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace glintway::server
