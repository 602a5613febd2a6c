#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glintway::server {

// The seed of each day's run: a keyed hash of the date under the server's
// secret, so everyone gets the same seed on the day and nobody can work one
// out ahead of it. The secret is made on the first start and kept in the
// database (Store::secret), shared by every process on it; it is never built
// in, logged or sent.
class DailySeed {
public:
    // The name the secret is stored under.
    static constexpr const char* kSecretName = "daily-seed";

    explicit DailySeed(std::string secret);

    [[nodiscard]] std::uint64_t seedOf(std::string_view date) const;

    // A fresh secret to offer the store on the first start.
    [[nodiscard]] static std::string newSecret();

private:
    std::string secret_;
};

} // namespace glintway::server
