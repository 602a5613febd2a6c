#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Reads PNG files as 8-bit RGBA through libpng, for sprites.
class PngReader {
public:
    struct Rgba {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels; // width * height * 4, rows from the top
    };

    // Throws std::runtime_error naming the file when it is missing, not a
    // PNG, or a picture beyond PngImage's limits.
    [[nodiscard]] static Rgba readFile(const std::string& path);
    // Each colour channel multiplied by alpha, for blending with ONE, ONE_MINUS_SRC_ALPHA.
    static void premultiply(Rgba& image);
};

} // namespace engine
