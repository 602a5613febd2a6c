/*
 * Loads a PNG from disk into RGBA pixels and can scale its colours by alpha as a separate step.
 * Reading and decoding failures surface as runtime_error with the path in the message.
 */
#include "platform/sdl/PngReader.hpp"

#include "engine/PngImage.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace engine {

PngReader::Rgba PngReader::readFile(const std::string& path) {
    std::error_code ec;
    // A missing path or a failed query also yields false here, so it ends in the same error.
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw std::runtime_error("cannot read PNG " + path + ": not a file");
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        throw std::runtime_error("cannot read PNG " + path + ": " + ec.message());
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > PngImage::kMaxFileBytes) {
        throw std::runtime_error(
            fmt::format("cannot read PNG {}: {} bytes, more than a picture the game takes", path, size));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("cannot read PNG " + path);
    }
    try {
        RgbaImage image = PngImage::decodeRgba(bytes);
        return Rgba{image.width, image.height, std::move(image.pixels)};
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot decode PNG " + path + ": " + e.what());
    }
}

void PngReader::premultiply(Rgba& image) {
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const unsigned a = image.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding 127 rounds to nearest: colour 100 at alpha 129 gives 13027 / 255 = 51, where
            // plain truncation gives 50. Alpha 255 leaves the colour unchanged.
            image.pixels[i + c] = static_cast<std::uint8_t>((image.pixels[i + c] * a + 127) / 255);
        }
    }
}

} // namespace engine
