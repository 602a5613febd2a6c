#include "engine/PngImage.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

// libpng reports errors by longjmp. Every function here that calls setjmp
// keeps C++ objects with destructors out of its own body (they live in the
// caller), so a jump never skips a destructor; the callbacks never let an
// exception cross libpng's C frames.

namespace engine {

namespace {

// Larger pictures than this are refused rather than allocated.
constexpr png_uint_32 kMaxSide = 16384;

struct ErrorState {
    char message[256] = "libpng failed";
};

void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s",
                  message != nullptr ? message : "libpng failed");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// --- Encoding -----------------------------------------------------------------------

struct Sink {
    std::vector<std::uint8_t>* bytes;
};

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + length);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        png_error(png, "out of memory while writing the PNG");
    }
}

void onFlush(png_structp) {}

struct WriteHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteHandles() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

bool writePng(WriteHandles& h, const RgbImage& image, Sink* sink) {
    if (setjmp(png_jmpbuf(h.png))) {
        return false;
    }
    png_set_write_fn(h.png, sink, onWrite, onFlush);
    png_set_IHDR(h.png, h.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Screenshots are taken mid-game: fast compression keeps the stall short.
    png_set_compression_level(h.png, 3);
    png_set_filter(h.png, 0, PNG_FILTER_SUB);
    png_write_info(h.png, h.info);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) {
        // libpng does not change the row without transforms; the cast is its API's.
        png_write_row(h.png,
                      const_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * stride));
    }
    png_write_end(h.png, nullptr);
    return true;
}

// --- Decoding -----------------------------------------------------------------------

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

void onRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) {
        png_error(png, "the PNG data ends early");
    }
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

struct ReadHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadHandles() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::size_t rowBytes = 0;
    int channels = 0;
};

// Reads the header and sets the transforms that turn any PNG into 8-bit RGBA.
bool readHeader(ReadHandles& h, Source* source, Header* header) {
    if (setjmp(png_jmpbuf(h.png))) {
        return false;
    }
    png_set_read_fn(h.png, source, onRead);
    png_set_user_limits(h.png, kMaxSide, kMaxSide);
    png_read_info(h.png, h.info);
    const png_byte colorType = png_get_color_type(h.png, h.info);
    const png_byte bitDepth = png_get_bit_depth(h.png, h.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(h.png);
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        if (bitDepth < 8) {
            png_set_expand_gray_1_2_4_to_8(h.png);
        }
        png_set_gray_to_rgb(h.png);
    }
    const bool transparency = png_get_valid(h.png, h.info, PNG_INFO_tRNS) != 0;
    if (transparency) {
        png_set_tRNS_to_alpha(h.png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(h.png);
    }
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
        png_set_filler(h.png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(h.png);
    png_read_update_info(h.png, h.info);
    header->width = png_get_image_width(h.png, h.info);
    header->height = png_get_image_height(h.png, h.info);
    header->rowBytes = png_get_rowbytes(h.png, h.info);
    header->channels = png_get_channels(h.png, h.info);
    return true;
}

bool readRows(ReadHandles& h, png_bytepp rows) {
    if (setjmp(png_jmpbuf(h.png))) {
        return false;
    }
    png_read_image(h.png, rows);
    png_read_end(h.png, nullptr);
    return true;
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
    ErrorState errors;
    WriteHandles h;
    h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
    if (h.png == nullptr) {
        throw std::runtime_error("PNG encode: cannot create the libpng writer");
    }
    h.info = png_create_info_struct(h.png);
    if (h.info == nullptr) {
        throw std::runtime_error("PNG encode: cannot create the libpng info");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.pixels.size() / 4 + 1024);
    Sink sink{&bytes};
    if (!writePng(h, image, &sink)) {
        throw std::runtime_error(std::string("PNG encode: ") + errors.message);
    }
    return bytes;
}

RgbImage PngImage::decode(const std::vector<std::uint8_t>& png) {
    if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) {
        throw std::runtime_error("PNG decode: not PNG data");
    }
    ErrorState errors;
    ReadHandles h;
    h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
    if (h.png == nullptr) {
        throw std::runtime_error("PNG decode: cannot create the libpng reader");
    }
    h.info = png_create_info_struct(h.png);
    if (h.info == nullptr) {
        throw std::runtime_error("PNG decode: cannot create the libpng info");
    }
    Source source{png.data(), png.size(), 0};
    Header header;
    if (!readHeader(h, &source, &header)) {
        throw std::runtime_error(std::string("PNG decode: ") + errors.message);
    }
    if (header.channels != 4 || header.rowBytes != static_cast<std::size_t>(header.width) * 4) {
        throw std::runtime_error("PNG decode: unexpected pixel layout after conversion");
    }

    std::vector<std::uint8_t> rgba(header.rowBytes * header.height);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y) {
        rows[y] = rgba.data() + static_cast<std::size_t>(y) * header.rowBytes;
    }
    if (!readRows(h, rows.data())) {
        throw std::runtime_error(std::string("PNG decode: ") + errors.message);
    }

    RgbImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.pixels.resize(static_cast<std::size_t>(header.width) * header.height * 3);
    // Alpha is dropped over black: each channel scaled by its coverage.
    for (std::size_t p = 0, n = static_cast<std::size_t>(header.width) * header.height; p < n; ++p) {
        const unsigned a = rgba[p * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            image.pixels[p * 3 + c] = static_cast<std::uint8_t>((rgba[p * 4 + c] * a + 127u) / 255u);
        }
    }
    return image;
}

} // namespace engine
