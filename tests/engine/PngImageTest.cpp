/*
 * Checks PNG encoding and decoding with round trips, with files libpng writes in kinds the encoder
 * does not make, and with files damaged or assembled by hand. The round trips compare pixels
 * exactly, since PNG loses nothing. Refusals are told apart by type: data that cannot be decoded
 * gives a runtime_error, an image that cannot be encoded an invalid_argument. Where several faults
 * would give the same type, the message is checked as well.
 */
#include "engine/PngImage.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using engine::PngImage;
using engine::RgbImage;

namespace {

// Red grows to the right and green downwards, so a picture that comes back mirrored, upside down
// or with swapped channels does not compare equal. In a width of 7, x = 3 gives red 3 * 255 / 6 =
// 127.
RgbImage gradient(int width, int height) {
    RgbImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 makes the last column exactly 255; a width of 1 divides by 1
            // instead of by zero.
            image.pixels.push_back(static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)));
            image.pixels.push_back(static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)));
            image.pixels.push_back(static_cast<std::uint8_t>((x * 31 + y * 17) & 0xff));
        }
    }
    return image;
}

// A PNG written by libpng's simplified API, for the kinds encode never makes.
std::vector<std::uint8_t> writeWithLibpng(png_uint_32 format, int width, int height, const void* pixels,
                                          const void* colormap = nullptr, png_uint_32 colors = 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    image.colormap_entries = colors;
    png_alloc_size_t size = 0;
    // The first call only works out how many bytes are needed, so the buffer can be made before
    // the second one fills it. This one is a macro that takes the image itself, not its address.
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels, 0, colormap));
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap));
    // The write sets size to the bytes really used, and the buffer is cut to that.
    out.resize(size);
    return out;
}

TEST(PngImageTest, EncodeThenDecodeGivesTheSamePixelsTopRowFirst) {
    // The sizes run from a single pixel, through a row of 21 bytes, to a picture higher than it is
    // wide.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{64, 129}}) {
        const RgbImage original = gradient(w, h);
        const std::vector<std::uint8_t> png = PngImage::encode(original);
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(png_sig_cmp(png.data(), 0, 8), 0);
        const RgbImage back = PngImage::decode(png);
        EXPECT_EQ(back.width, w);
        EXPECT_EQ(back.height, h);
        EXPECT_EQ(back.pixels, original.pixels) << w << "x" << h;
    }
}

TEST(PngImageTest, OtherKindsOfPngDecodeToRgb) {
    using Bytes = std::vector<std::uint8_t>;
    // Grey: each value copied to all three channels.
    const Bytes grey = {0, 200};
    EXPECT_EQ(PngImage::decode(writeWithLibpng(PNG_FORMAT_GRAY, 2, 1, grey.data())).pixels,
              (Bytes{0, 0, 0, 200, 200, 200}));
    // RGBA: alpha dropped over black.
    const Bytes rgba = {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128};
    // Each channel is scaled by alpha / 255: at 128, 200 becomes 100, 100 becomes 50 and 50
    // becomes 25. At 0 the pixel turns black whatever its colour was.
    EXPECT_EQ(PngImage::decode(writeWithLibpng(PNG_FORMAT_RGBA, 3, 1, rgba.data())).pixels,
              (Bytes{200, 100, 50, 0, 0, 0, 100, 50, 25}));
    // 16 bits per channel come down to 8.
    const std::uint16_t deep[] = {0, 65535};
    // Both values are ends of the range, which stay black and white whatever gamma curve is
    // applied between them.
    EXPECT_EQ(PngImage::decode(writeWithLibpng(PNG_FORMAT_LINEAR_Y, 2, 1, deep)).pixels,
              (Bytes{0, 0, 0, 255, 255, 255}));
    // A palette picture gives its colours.
    const Bytes palette = {10, 20, 30, 40, 50, 60};
    // Index 1 is the second colour, so the first pixel comes out as 40, 50, 60.
    const Bytes indices = {1, 0, 1};
    EXPECT_EQ(
        PngImage::decode(writeWithLibpng(PNG_FORMAT_RGB_COLORMAP, 3, 1, indices.data(), palette.data(), 2))
            .pixels,
        (Bytes{40, 50, 60, 10, 20, 30, 40, 50, 60}));
}

TEST(PngImageTest, BadDataIsRejected) {
    const std::vector<std::uint8_t> good = PngImage::encode(gradient(16, 16));
    std::vector<std::uint8_t> corrupt = good;
    // The signature and IHDR take the first 33 bytes and IEND the last 12, so the header still
    // reads well and the damage lies between them.
    for (std::size_t i = 40; i < corrupt.size() - 12; ++i) {
        corrupt[i] ^= 0x5a;
    }
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {1, 2, 3},
        std::vector<std::uint8_t>(1000, 0xab),
        std::vector<std::uint8_t>(good.begin(), good.begin() + 8),               // signature only
        std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), // cut short
        corrupt,
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_THROW((void)PngImage::decode(cases[i]), std::runtime_error) << "case " << i;
    }
}

// A PNG of just a header saying `width` x `height` and one empty IDAT: what
// a damaged sprite looks like (65 bytes for 60000 x 60000).
std::vector<std::uint8_t> claimedSize(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG stores its numbers with the highest byte first: 60000 is written as 00 00 EA 60.
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        be32(static_cast<std::uint32_t>(data.size()));
        // Taken after the length is written, because a chunk's CRC covers its type and data but
        // not its length.
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        be32(static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
    };
    std::vector<std::uint8_t> ihdr;
    for (const std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return out;
}

TEST(PngImageTest, APictureBeyondTheLimitsIsRefusedFromItsHeader) {
    EXPECT_LT(claimedSize(60000, 60000).size(), 80u);
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    // The last case has both sides within kMaxSide, as the 3840 wide picture below shows, so it is
    // refused for its number of pixels and not for a side.
    for (const Case c : {Case{60000, 60000}, Case{20000, 20000}, Case{PngImage::kMaxSide + 1, 1},
                         Case{1, PngImage::kMaxSide + 1}, Case{PngImage::kMaxSide, 2305}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        try {
            (void)PngImage::decodeRgba(claimedSize(c.width, c.height));
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            // Missing pixel data would give a runtime_error too; the text shows that the size was
            // the reason.
            EXPECT_NE(std::string(e.what()).find("beyond the largest taken"), std::string::npos) << e.what();
        }
    }
    // At the limits a real picture decodes: a row as wide as allowed, and
    // a 4K screenshot.
    const std::vector<std::uint8_t> wide(PngImage::kMaxSide, 90);
    EXPECT_EQ(
        PngImage::decodeRgba(writeWithLibpng(PNG_FORMAT_GRAY, PngImage::kMaxSide, 1, wide.data())).width,
        static_cast<int>(PngImage::kMaxSide));
    const RgbImage screen = gradient(3840, 2160);
    EXPECT_EQ(PngImage::decode(PngImage::encode(screen)).pixels, screen.pixels);
}

TEST(PngImageTest, AChunkStatedLargerThanTheDataIsRefusedBeforeLibpngSizesABufferForIt) {
    // A 16 x 16 header, then a text chunk stating 2 GB in a file of 60
    // bytes: libpng gave the chunk its buffer before reading it.
    std::vector<std::uint8_t> png = claimedSize(16, 16);
    png.resize(33); // signature and IHDR
    // The first four bytes are the chunk's length, 0x7a545874 = 2052348020, the number the message
    // has to name. Only six bytes follow the chunk's type.
    const std::uint8_t tail[] = {0x7a, 0x54, 0x58, 0x74, 'i', 'T', 'X', 't', 0, 0, 0, 8, 'I', 'D'};
    png.insert(png.end(), std::begin(tail), std::end(tail));
    try {
        (void)PngImage::decodeRgba(png);
        FAIL() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("a chunk of 2052348020 bytes runs past the end"),
                  std::string::npos)
            << e.what();
    }
    // A chunk header cut short is refused too; a complete small picture is not.
    std::vector<std::uint8_t> cut = claimedSize(16, 16);
    // IEND is 12 bytes, so this leaves its length and three letters of its type.
    cut.resize(cut.size() - 5);
    EXPECT_THROW((void)PngImage::decodeRgba(cut), std::runtime_error);
    EXPECT_EQ(PngImage::decodeRgba(PngImage::encode(gradient(3, 2))).width, 3);
}

TEST(PngImageTest, AnImageThatDoesNotAddUpIsRefused) {
    EXPECT_THROW((void)PngImage::encode(RgbImage{0, 0, {}}), std::invalid_argument);
    // 2 x 2 pixels of three bytes need 12 bytes; 11 is one short.
    EXPECT_THROW((void)PngImage::encode(RgbImage{2, 2, std::vector<std::uint8_t>(11)}),
                 std::invalid_argument);
    EXPECT_THROW((void)PngImage::encode(RgbImage{-1, 4, {}}), std::invalid_argument);
}

} // namespace
