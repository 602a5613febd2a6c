/*
 * Turns PNG sprites into mipmapped OpenGL textures and keeps them by path until the cache is
 * destroyed. Decoding makes no GL calls, so a whole folder can be decoded ahead of the first draw;
 * the upload and the destructor need the GL context to be current. A lookup tries the finished
 * sprites first, then the images decoded ahead, and reads the file only as a last resort.
 */
#include "platform/sdl/SpriteCache.hpp"

#include "engine/Log.hpp"
#include "platform/sdl/AssetPath.hpp"
#include "platform/sdl/PngReader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <vector>

namespace engine {

namespace {

void upload(const SpriteCache::Decoded& image, GLuint& texture) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int w = image.size.x;
    int h = image.size.y;
    // Sizes are not stored per level, so this halving must stay the same as the one in decode(),
    // or glTexImage2D would read past a level's pixels.
    for (std::size_t lod = 0; lod < image.levels.size(); ++lod) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(lod), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.levels[lod].data());
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // This filter needs the full chain down to 1x1; with a level absent the texture would be
    // incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

// Mipmaps made here by halving with a box filter: asking the GL to make them
// costs a software driver a shader compile on the first sprite.
SpriteCache::Decoded SpriteCache::decode(const std::string& file) {
    PngReader::Rgba image = PngReader::readFile(file);
    // Must come before the halving, so that the colour of transparent pixels does not bleed into
    // edges: two opaque red and two clear green pixels average to red 128, alpha 128, with no
    // green.
    PngReader::premultiply(image);
    Decoded out;
    out.size = {image.width, image.height};
    int w = image.width;
    int h = image.height;
    out.levels.push_back(std::move(image.pixels));
    // Runs until both sides are 1: 8x2 gives 4x1, 2x1 and 1x1, four levels in all.
    while (w > 1 || h > 1) {
        // A reference into out.levels, not to be used after the push_back below, which may move
        // the elements.
        const std::vector<std::uint8_t>& level = out.levels.back();
        const int nw = std::max(1, w / 2);
        const int nh = std::max(1, h / 2);
        std::vector<std::uint8_t> next(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh) * 4u, 0);
        for (int y = 0; y < nh; ++y) {
            for (int x = 0; x < nw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx) {
                            // The clamp matters once a side is down to 1: its single column or row
                            // is then counted twice, and the divisor stays 4.
                            const int sx = std::min(x * 2 + dx, w - 1);
                            const int sy = std::min(y * 2 + dy, h - 1);
                            sum += level[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                                          static_cast<std::size_t>(sx)) *
                                             4u +
                                         static_cast<std::size_t>(c)];
                        }
                    }
                    // Adding 2 rounds to nearest; four times 255 gives 1022 / 4 = 255, so nothing
                    // overflows.
                    next[(static_cast<std::size_t>(y) * static_cast<std::size_t>(nw) +
                          static_cast<std::size_t>(x)) *
                             4u +
                         static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum + 2) / 4);
                }
            }
        }
        out.levels.push_back(std::move(next));
        w = nw;
        h = nh;
    }
    return out;
}

// Keys are built as "sprites/" plus the file name, and get() must be asked for exactly that text
// to find them. Subfolders are not entered, and a folder that can't be opened gives an empty
// result.
SpriteCache::Preloaded SpriteCache::decodeFolder(const std::string& assetsPath) {
    Preloaded out;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(assetsPath) / "sprites", ec)) {
        std::error_code fileError;
        if (!entry.is_regular_file(fileError) || entry.path().extension() != ".png") {
            continue;
        }
        try {
            out.emplace("sprites/" + entry.path().filename().string(), decode(entry.path().string()));
        } catch (const std::exception&) {
            // get() reads it again and says why.
        }
    }
    return out;
}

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
    } else if (auto ready = preloaded_.find(path); ready != preloaded_.end()) {
        upload(ready->second, sprite.texture);
        sprite.size = ready->second.size;
        // The pixels are on the GPU now, so the decoded copy is dropped.
        preloaded_.erase(ready);
    } else {
        try {
            const Decoded image = decode(*file);
            upload(image, sprite.texture);
            sprite.size = image.size;
        } catch (const std::exception& e) {
            logError(fmt::format("Sprite '{}' not loaded: {}", path, e.what()));
        }
    }
    // Refused and failed paths are stored too, so each is logged once and not tried again.
    return sprites_.emplace(path, sprite).first->second;
}

} // namespace engine
