#pragma once

#include <optional>
#include <string>

namespace engine {

// Asset names ("sprites/button.png", "sounds/move.wav") to files under the
// assets folder. A name may not be absolute nor climb out with "..".
class AssetPath {
public:
    [[nodiscard]] static bool isSafe(const std::string& name);
    // The file's path, or nothing for an unsafe name.
    [[nodiscard]] static std::optional<std::string> resolve(const std::string& assetsPath,
                                                            const std::string& name);
};

} // namespace engine
