#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// 32-bit RGBA pixels (straight alpha), rows from the top of the picture down.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4
};

} // namespace engine
