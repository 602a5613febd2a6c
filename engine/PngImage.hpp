#pragma once

#include "engine/RgbImage.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// PNG encoding and decoding through libpng.
class PngImage {
public:
    // Throws std::runtime_error when libpng fails.
    [[nodiscard]] static std::vector<std::uint8_t> encode(const RgbImage& image);
    // Decodes to RGB (alpha dropped over black); throws std::runtime_error on bad data.
    [[nodiscard]] static RgbImage decode(const std::vector<std::uint8_t>& png);
};

} // namespace engine
