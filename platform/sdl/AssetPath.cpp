/*
 * Turns an asset name into a path under the assets folder by its text alone; the disk is not
 * consulted, so a resolved path may name no file.
 */
#include "platform/sdl/AssetPath.hpp"

#include <filesystem>

namespace engine {

bool AssetPath::isSafe(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos) {
        return false;
    }
    // Whole parts are compared: "a..b.png" passes, "a/../b.png" does not.
    for (const auto& part : std::filesystem::path(name)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

std::optional<std::string> AssetPath::resolve(const std::string& assetsPath, const std::string& name) {
    if (!isSafe(name)) {
        return std::nullopt;
    }
    return (std::filesystem::path(assetsPath) / name).string();
}

} // namespace engine
