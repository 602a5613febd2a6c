/*
 * Derives each date's seed by HMAC from one secret, so the same secret and date give the same seed
 * on every call.
 */
#include "server/DailySeed.hpp"

#include "server/Crypto.hpp"

#include <stdexcept>

namespace glintway::server {

DailySeed::DailySeed(std::string secret) : secret_(std::move(secret)) {
    if (secret_.size() < 32) {
        throw std::invalid_argument("the daily secret is too short");
    }
}

std::uint64_t DailySeed::seedOf(std::string_view date) const {
    const auto mac = Crypto::hmacSha256(secret_, std::string("glintway daily seed ").append(date));
    std::uint64_t seed = 0;
    // Packs the first 8 MAC bytes with the first as the highest; changing this order changes every
    // seed.
    for (int i = 0; i < 8; ++i) {
        seed = (seed << 8) | mac[static_cast<std::size_t>(i)];
    }
    return seed;
}

std::string DailySeed::newSecret() {
    return Crypto::hex(Crypto::randomBytes(32));
}

} // namespace glintway::server
