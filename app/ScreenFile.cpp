/*
 * Encodes the last rendered frame as PNG in memory, then writes it to the path in one go,
 * replacing a file already there.
 */
#include "app/ScreenFile.hpp"

#include "engine/PngImage.hpp"
#include "engine/World.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace glintway {

bool ScreenFile::save(engine::World& world, const std::string& path) {
    const auto image = world.application().readScreen();
    if (!image) {
        world.log().logError("Screen capture: no frame has been rendered");
        return false;
    }
    const std::vector<std::uint8_t> png = engine::PngImage::encode(*image);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "shot.png" has no parent folder, so there is nothing to create.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Flushing brings out write errors while they can still be reported. A file that did not open
    // ends here too, and a folder error, if there was one, is logged as the reason before errno.
    if (!out.flush()) {
        world.log().logError(
            fmt::format("Screen capture: cannot write {}{}", path,
                        ec ? ": " + ec.message() : std::string(": ") + std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace glintway
