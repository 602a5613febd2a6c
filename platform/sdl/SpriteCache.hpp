#pragma once

#include "platform/sdl/GlApi.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Sprite textures by asset path ("sprites/button.png"), loaded from the assets
// folder on first use and kept. A sprite that cannot be loaded is logged once
// and then drawn as a plain rectangle. Sprites decoded ahead (on a thread
// while the window opens) are only uploaded when first used.
class SpriteCache {
public:
    struct Sprite {
        GLuint texture = 0; // 0: not loaded
        glm::ivec2 size{0};
    };
    // A sprite read and premultiplied, with its mipmaps down to 1x1.
    struct Decoded {
        glm::ivec2 size{0};
        std::vector<std::vector<std::uint8_t>> levels; // RGBA, rows from the top
    };
    using Preloaded = std::map<std::string, Decoded, std::less<>>; // by asset path

    explicit SpriteCache(std::string assetsPath) : assetsPath_(std::move(assetsPath)) {}
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    const Sprite& get(const std::string& path);

    // Throws std::runtime_error for a missing or broken file. Needs no GL.
    [[nodiscard]] static Decoded decode(const std::string& file);
    // Every PNG of <assets>/sprites, decoded; what fails is left to get(),
    // which logs it.
    [[nodiscard]] static Preloaded decodeFolder(const std::string& assetsPath);
    void preload(Preloaded sprites) { preloaded_ = std::move(sprites); }
    // What was decoded ahead and not used yet goes (a later get() reads the file).
    void dropPreloaded() { preloaded_.clear(); }

private:
    std::string assetsPath_;
    std::map<std::string, Sprite, std::less<>> sprites_;
    Preloaded preloaded_;
};

} // namespace engine
