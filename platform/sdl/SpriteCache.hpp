#pragma once

#include "platform/sdl/GlApi.hpp"

#include <glm/vec2.hpp>

#include <map>
#include <string>

namespace engine {

// Sprite textures by asset path ("sprites/button.png"), loaded from the assets
// folder on first use and kept. A sprite that cannot be loaded is logged once
// and then drawn as a plain rectangle.
class SpriteCache {
public:
    struct Sprite {
        GLuint texture = 0; // 0: not loaded
        glm::ivec2 size{0};
    };

    explicit SpriteCache(std::string assetsPath) : assetsPath_(std::move(assetsPath)) {}
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    const Sprite& get(const std::string& path);

private:
    std::string assetsPath_;
    std::map<std::string, Sprite, std::less<>> sprites_;
};

} // namespace engine
