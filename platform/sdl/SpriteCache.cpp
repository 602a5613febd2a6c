#include "platform/sdl/SpriteCache.hpp"

#include "engine/Log.hpp"
#include "platform/sdl/AssetPath.hpp"
#include "platform/sdl/PngReader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

namespace engine {

namespace {

// Mipmaps made here by halving with a box filter: asking the GL to make them
// costs a software driver a shader compile on the first sprite.
void upload(const PngReader::Rgba& image, GLuint& texture) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> level = image.pixels;
    std::vector<std::uint8_t> next;
    int w = image.width;
    int h = image.height;
    for (GLint lod = 0;; ++lod) {
        glTexImage2D(GL_TEXTURE_2D, lod, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        if (w == 1 && h == 1) {
            break;
        }
        const int nw = std::max(1, w / 2);
        const int nh = std::max(1, h / 2);
        next.assign(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh) * 4u, 0);
        for (int y = 0; y < nh; ++y) {
            for (int x = 0; x < nw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx) {
                            const int sx = std::min(x * 2 + dx, w - 1);
                            const int sy = std::min(y * 2 + dy, h - 1);
                            sum += level[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                                          static_cast<std::size_t>(sx)) *
                                             4u +
                                         static_cast<std::size_t>(c)];
                        }
                    }
                    next[(static_cast<std::size_t>(y) * static_cast<std::size_t>(nw) +
                          static_cast<std::size_t>(x)) *
                             4u +
                         static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum + 2) / 4);
                }
            }
        }
        level.swap(next);
        w = nw;
        h = nh;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

SpriteCache::~SpriteCache() {
    for (auto& [path, sprite] : sprites_) {
        if (sprite.texture != 0) {
            glDeleteTextures(1, &sprite.texture);
        }
    }
}

const SpriteCache::Sprite& SpriteCache::get(const std::string& path) {
    if (auto it = sprites_.find(path); it != sprites_.end()) {
        return it->second;
    }
    Sprite sprite;
    const auto file = AssetPath::resolve(assetsPath_, path);
    if (!file) {
        logError(fmt::format("Sprite '{}' refused: not a path inside the assets folder", path));
    } else {
        try {
            PngReader::Rgba image = PngReader::readFile(*file);
            PngReader::premultiply(image);
            upload(image, sprite.texture);
            sprite.size = {image.width, image.height};
        } catch (const std::exception& e) {
            logError(fmt::format("Sprite '{}' not loaded: {}", path, e.what()));
        }
    }
    return sprites_.emplace(path, sprite).first->second;
}

} // namespace engine
