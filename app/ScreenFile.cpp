/*
 * Reads back the last rendered screen, encodes it as a PNG in memory, and writes it to disk. The
 * disk is touched after the image exists, so a missing frame leaves no folder or file behind.
 * Making the folder and writing the file share one status, and a failure of either ends in the
 * same logged message.
 */
#include "app/ScreenFile.hpp"

#include "engine/PngImage.hpp"
#include "engine/SafeFile.hpp"
#include "engine/World.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <string_view>
#include <vector>

namespace glintway {

bool ScreenFile::save(engine::World& world, const std::string& path) {
    const auto image = world.application().readScreen();
    if (!image) {
        world.log().logError("Screen capture: no frame has been rendered");
        return false;
    }
    const std::vector<std::uint8_t> png = engine::PngImage::encode(*image);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    glintway::Status written;
    // A bare name such as "shot.png" has an empty parent path, so there is no folder to make.
    if (!folder.empty()) {
        written = engine::SafeFile::makeFolder(folder.string());
    }
    // Whole or not at all, never through a link planted in its place.
    if (written) {
        written = engine::SafeFile::write(
            path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), 0644);
    }
    if (!written) {
        world.log().logError(fmt::format("Screen capture: {}", written.error().message));
        return false;
    }
    return true;
}

} // namespace glintway
