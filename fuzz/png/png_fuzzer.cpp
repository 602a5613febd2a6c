// Sprite files through the reader the game uses (PngReader::readFile, over
// PngImage::decodeRgba), and the same bytes through PngImage::decode.
//
// The input is the file, carried by an in-memory file (memfd) to the path
// the reader takes. Checks besides the sanitizers: only std::runtime_error
// escapes; a picture read is within PngImage's limits and its pixel buffer
// matches its size; decode gives the same picture over black; and a small
// picture read encodes and decodes back to itself.

#include "engine/PngImage.hpp"
#include "platform/sdl/PngReader.hpp"

#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::PngImage;
using engine::PngReader;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "png invariant broken: %s\n", what);
        std::abort();
    }
}

struct File {
    int fd = -1;
    std::string path;
    File() {
        fd = memfd_create("glintway-sprite", 0);
        check(fd >= 0, "memfd_create failed");
        path = fmt::format("/proc/self/fd/{}", fd);
    }
    void write(const uint8_t* data, size_t size) {
        check(ftruncate(fd, 0) == 0 && (size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)),
              "the input could not be written");
    }
};

File& file() {
    static File f;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    file().write(data, size);
    PngReader::Rgba sprite;
    bool read = false;
    try {
        sprite = PngReader::readFile(file().path);
        read = true;
    } catch (const std::runtime_error&) {
    }
    const std::vector<std::uint8_t> bytes(data, data + size);
    engine::RgbImage rgb;
    bool decoded = false;
    try {
        rgb = PngImage::decode(bytes);
        decoded = true;
    } catch (const std::runtime_error&) {
    }
    check(read == decoded, "the reader and decode disagree on whether the bytes are a picture");
    if (!read) {
        return 0;
    }
    check(sprite.width > 0 && sprite.height > 0, "a picture without pixels");
    check(static_cast<std::uint32_t>(sprite.width) <= PngImage::kMaxSide &&
              static_cast<std::uint32_t>(sprite.height) <= PngImage::kMaxSide &&
              static_cast<std::uint64_t>(sprite.width) * static_cast<std::uint64_t>(sprite.height) <=
                  PngImage::kMaxPixels,
          "a picture beyond the limits was read");
    const std::size_t pixels =
        static_cast<std::size_t>(sprite.width) * static_cast<std::size_t>(sprite.height);
    check(sprite.pixels.size() == pixels * 4, "the RGBA buffer does not match the size");
    check(rgb.width == sprite.width && rgb.height == sprite.height && rgb.pixels.size() == pixels * 3,
          "decode gives another size");
    for (std::size_t p = 0; p < pixels; ++p) {
        const unsigned a = sprite.pixels[p * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            check(rgb.pixels[p * 3 + c] == (sprite.pixels[p * 4 + c] * a + 127u) / 255u,
                  "decode is not the picture over black");
        }
    }
    if (pixels <= 64 * 64) {
        check(PngImage::decode(PngImage::encode(rgb)).pixels == rgb.pixels,
              "encode and decode do not round-trip");
    }
    return 0;
}
