/*
 * Checks PngReader by writing files to the temporary folder and reading them back, with
 * PngImage::encode making the valid ones. It covers the widening of RGB to RGBA, the errors thrown
 * for files that are missing, broken or too large, and premultiplying, which works on pixels in
 * memory. The file names are fixed, so two runs at the same time would share them.
 */
#include "platform/sdl/PngReader.hpp"

#include "engine/PngImage.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {
namespace {

TEST(PngReader, ReadsRgbAsOpaqueRgba) {
    RgbImage rgb;
    rgb.width = 3;
    rgb.height = 2;
    rgb.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const auto png = PngImage::encode(rgb);
    const auto path = std::filesystem::temp_directory_path() / "glintway-pngreader-test.png";
    {
        // The inner block closes the stream, so that all bytes are in the file before it is read.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    const PngReader::Rgba image = PngReader::readFile(path.string());
    // Removed before the checks, because a failing ASSERT leaves the test at once.
    std::filesystem::remove(path);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    ASSERT_EQ(image.pixels.size(), 24u);
    for (int p = 0; p < 6; ++p) {
        for (int c = 0; c < 3; ++c) {
            // Four bytes a pixel on the left, three on the right: for p = 4 and c = 1, byte 17 is
            // compared with byte 13, which is 50.
            EXPECT_EQ(image.pixels[p * 4 + c], rgb.pixels[p * 3 + c]) << "pixel " << p;
        }
        EXPECT_EQ(image.pixels[p * 4 + 3], 255);
    }
}

TEST(PngReader, MissingOrBrokenFilesThrow) {
    EXPECT_THROW((void)PngReader::readFile("/nonexistent/glintway.png"), std::runtime_error);
    const auto path = std::filesystem::temp_directory_path() / "glintway-pngreader-broken.png";
    {
        std::ofstream out(path, std::ios::binary);
        out << "not a png at all";
    }
    EXPECT_THROW((void)PngReader::readFile(path.string()), std::runtime_error);
    std::filesystem::remove(path);
}

TEST(PngReader, ASpriteBeyondTheLimitsIsRefusedNamingTheFile) {
    const auto dir = std::filesystem::temp_directory_path() / "glintway-pngreader-limits";
    std::filesystem::create_directories(dir);
    // A valid picture one pixel wider than taken.
    RgbImage wide;
    wide.width = static_cast<int>(PngImage::kMaxSide) + 1;
    wide.height = 1;
    wide.pixels.assign(static_cast<std::size_t>(wide.width) * 3, 128);
    const auto png = PngImage::encode(wide);
    const auto widePath = dir / "wide.png";
    {
        std::ofstream out(widePath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // A file larger than any picture the game takes (sparse: nothing is written).
    const auto hugePath = dir / "huge.png";
    {
        std::ofstream out(hugePath, std::ios::binary);
        // The first eight bytes are the PNG signature, so the file does begin like a picture and
        // its size is what is left to refuse.
        out.write(reinterpret_cast<const char*>(png.data()), 8);
    }
    std::filesystem::resize_file(hugePath, PngImage::kMaxFileBytes + 1);
    for (const auto& [path, says] : {std::pair{widePath, "beyond the largest taken"},
                                     std::pair{hugePath, "more than a picture the game takes"}}) {
        try {
            (void)PngReader::readFile(path.string());
            ADD_FAILURE() << path << " was read";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            // Both files throw the same type, so the wording is what tells which limit refused the
            // file.
            EXPECT_NE(message.find(says), std::string::npos) << message;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(PngReader, PremultipliesColourByAlpha) {
    PngReader::Rgba image;
    image.width = 3;
    image.height = 1;
    image.pixels = {255, 255, 255, 255, 200, 100, 50, 128, 255, 255, 255, 0};
    PngReader::premultiply(image);
    // Colour is scaled by alpha / 255: 200 * 128 / 255 is about 100.4 and gives 100. Full alpha
    // changes nothing, zero alpha clears the colour, and alpha itself is kept.
    const std::vector<std::uint8_t> expected = {255, 255, 255, 255, 100, 50, 25, 128, 0, 0, 0, 0};
    EXPECT_EQ(image.pixels, expected);
}

} // namespace
} // namespace engine
