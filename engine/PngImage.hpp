#pragma once

#include "engine/RgbImage.hpp"
#include "engine/RgbaImage.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// PNG encoding and decoding through libpng's simplified API.
//
// Decoding refuses a picture whose header claims more than kMaxSide pixels
// on a side or kMaxPixels in all, before anything is allocated for it: the
// largest sprite the game ships is 780 x 170, a screenshot of a 4K screen
// 3840 x 2160 (a little under the 36 MiB of RGBA the limits allow). A
// damaged 74-byte file claiming 60000 x 60000 would otherwise ask for
// gigabytes.
class PngImage {
public:
    static constexpr std::uint32_t kMaxSide = 4096;
    static constexpr std::uint64_t kMaxPixels = std::uint64_t{4096} * 2304;
    // The bytes a PNG file may have: the largest picture stored uncompressed, and room for its chunks.
    static constexpr std::size_t kMaxFileBytes =
        static_cast<std::size_t>(kMaxPixels) * 4 + (std::size_t{1} << 20);

    // Throws std::invalid_argument for an image with no pixels or a buffer
    // that does not match, std::runtime_error when libpng fails.
    [[nodiscard]] static std::vector<std::uint8_t> encode(const RgbImage& image);
    // Any PNG as 8-bit RGBA; throws std::runtime_error on bad data or a
    // picture beyond the limits.
    [[nodiscard]] static RgbaImage decodeRgba(const std::vector<std::uint8_t>& png);
    // Decodes to RGB (alpha dropped over black); throws as decodeRgba.
    [[nodiscard]] static RgbImage decode(const std::vector<std::uint8_t>& png);
};

} // namespace engine
