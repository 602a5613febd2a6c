#pragma once

#include <string>

namespace engine {
class World;
}

namespace glintway {

// The last rendered frame as a PNG file (--screenshot, the render check).
class ScreenFile {
public:
    // Makes the file's folder when missing. False, and logged, when no frame
    // has been rendered or the file cannot be written.
    [[nodiscard]] static bool save(engine::World& world, const std::string& path);
};

} // namespace glintway
