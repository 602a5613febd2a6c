#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// One byte of coverage per pixel, rows from the top; with two channels, a
// text's coverage and then its outline's (TextOutline).
struct AlphaBitmap {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] std::uint8_t at(int x, int y, int channel = 0) const {
        return pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)) *
                          static_cast<std::size_t>(channels) +
                      static_cast<std::size_t>(channel)];
    }
};

} // namespace engine
