#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// 24-bit RGB pixels, rows from the top of the picture down.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 3
};

} // namespace engine
