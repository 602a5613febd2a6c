#include "utils/GRandom.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace glintway {

std::int32_t GRandom::nextInt(std::int32_t n) {
    if (n <= 0) {
        // b % 0 would be undefined; a non-positive bound has no meaning here.
        throw std::invalid_argument("GRandom::nextInt: bound must be positive, got " + std::to_string(n));
    }
    for (;;) {
        const std::int32_t b = next(31);
        const std::int32_t v = b % n;
        // b - v + (n - 1) overflowing into the sign bit means b lies in the
        // last, incomplete block of n values: draw again to stay unbiased.
        const auto top =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(v) +
                                      static_cast<std::uint32_t>(n - 1));
        if (top >= 0) {
            return v;
        }
    }
}

double GRandom::nextDouble() {
    const std::int64_t high = next(26);
    const std::int64_t low = next(27);
    return static_cast<double>((high << 27) + low) * 0x1.0p-53;
}

void GRandom::nextBytes(std::vector<std::uint8_t>& bytes) {
    const std::size_t length = bytes.size();
    for (std::size_t i = 0; i < length;) {
        std::int32_t r = nextInt();
        for (std::size_t k = std::min<std::size_t>(length - i, 4); k > 0; --k) {
            bytes[i++] = static_cast<std::uint8_t>(r);
            r >>= 8;
        }
    }
}

} // namespace glintway
