/*
 * Converts between raw pixel buffers and PNG bytes in memory, throwing on failure instead of
 * returning a status. Encoding checks the image's size against its buffer, then asks libpng for
 * the output size and has it fill a buffer of that size. Decoding goes from cheap checks to costly
 * ones: signature, chunk lengths, header dimensions, and only then pixel memory. The RGB decode
 * runs the RGBA one and flattens its result, so both share the same limits and errors.
 */
#include "engine/PngImage.hpp"

#include <fmt/format.h>
#include <png.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

// Frees what libpng holds for the image on every way out.
struct ImageHandle {
    png_image image{};
    ImageHandle() { image.version = PNG_IMAGE_VERSION; }
    ~ImageHandle() { png_image_free(&image); }
    // The image holds a pointer that the destructor frees, so a copy would free it twice.
    ImageHandle(const ImageHandle&) = delete;
    ImageHandle& operator=(const ImageHandle&) = delete;
};

// Needs four readable bytes at p. Each is widened before its shift, so a first byte of 0x80 or
// more never reaches an int's sign bit; 00 00 01 02 gives 258.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// Every chunk up to IEND must lie within the bytes there are. libpng gives
// a text chunk a buffer of its stated length before it reads it, so a
// damaged 51-byte file stating a 2 GB chunk got 2 GB.
void checkChunksFit(const std::vector<std::uint8_t>& png) {
    // The chunks start after the 8-byte signature, which the caller has matched already.
    std::size_t at = 8;
    while (at < png.size()) {
        // A chunk has 12 bytes besides its data: length, type and CRC, 4 each.
        if (png.size() - at < 12) {
            throw std::runtime_error("PNG decode: the PNG data ends inside a chunk header");
        }
        const std::uint32_t length = bigEndian32(png.data() + at);
        // Subtracting from what is left, rather than adding to the offset, cannot overflow. In a
        // 51-byte file the first chunk may state at most 51 - 8 - 12 = 31 bytes.
        if (length > png.size() - at - 12) {
            throw std::runtime_error(
                fmt::format("PNG decode: a chunk of {} bytes runs past the end of the data", length));
        }
        const bool end = std::equal(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                    png.begin() + static_cast<std::ptrdiff_t>(at + 8), "IEND");
        at += 12 + std::size_t{length};
        if (end) {
            return;
        }
    }
}

} // namespace

std::vector<std::uint8_t> PngImage::encode(const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 || static_cast<png_uint_32>(image.width) > PNG_USER_WIDTH_MAX ||
        static_cast<png_uint_32>(image.height) > PNG_USER_HEIGHT_MAX) {
        throw std::invalid_argument("PNG encode: the image has no pixels or is too large");
    }
    if (image.pixels.size() !=
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
        throw std::invalid_argument("PNG encode: the pixel buffer does not match width * height * 3");
    }
    ImageHandle h;
    h.image.width = static_cast<png_uint_32>(image.width);
    h.image.height = static_cast<png_uint_32>(image.height);
    h.image.format = PNG_FORMAT_RGB;
    // Screenshots are taken mid-game: fast compression keeps the stall short.
    h.image.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports the size needed. The row stride of 0 means rows
    // without padding, as the size check above requires.
    if (png_image_write_to_memory(&h.image, nullptr, &size, 0, image.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error(std::string("PNG encode: ") + h.image.message);
    }
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&h.image, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error(std::string("PNG encode: ") + h.image.message);
    }
    bytes.resize(size);
    return bytes;
}

RgbaImage PngImage::decodeRgba(const std::vector<std::uint8_t>& png) {
    if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) {
        throw std::runtime_error("PNG decode: not PNG data");
    }
    checkChunksFit(png);
    ImageHandle h;
    if (png_image_begin_read_from_memory(&h.image, png.data(), png.size()) == 0) {
        throw std::runtime_error(std::string("PNG decode: ") + h.image.message);
    }
    // Judged on the header, before the pixels are given any memory.
    const std::uint64_t pixels = std::uint64_t{h.image.width} * h.image.height;
    if (h.image.width > kMaxSide || h.image.height > kMaxSide || pixels > kMaxPixels) {
        throw std::runtime_error(fmt::format("PNG decode: the picture is {} x {}, beyond the largest taken "
                                             "({} pixels a side, {} in all)",
                                             h.image.width, h.image.height, kMaxSide, kMaxPixels));
    }
    // Set after the header is read, which stores the file's own format here, and before
    // PNG_IMAGE_SIZE, which depends on it.
    h.image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(h.image.width);
    out.height = static_cast<int>(h.image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(h.image));
    if (png_image_finish_read(&h.image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error(std::string("PNG decode: ") + h.image.message);
    }
    return out;
}

RgbImage PngImage::decode(const std::vector<std::uint8_t>& png) {
    const RgbaImage rgba = decodeRgba(png);
    RgbImage image;
    image.width = rgba.width;
    image.height = rgba.height;
    const std::size_t n = static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height);
    image.pixels.resize(n * 3);
    // Alpha is dropped over black: each channel scaled by its coverage.
    for (std::size_t p = 0; p < n; ++p) {
        const unsigned a = rgba.pixels[p * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding 127 rounds to the nearest value: 100 at alpha 129 gives 13027 / 255 = 51,
            // where plain division gives 50.
            image.pixels[p * 3 + c] = static_cast<std::uint8_t>((rgba.pixels[p * 4 + c] * a + 127u) / 255u);
        }
    }
    return image;
}

} // namespace engine
