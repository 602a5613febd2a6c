#pragma once

#include "platform/sdl/AlphaBitmap.hpp"
#include "platform/sdl/TextRasterizer.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

// Textures of rendered texts, keyed by what changes the picture (text, pixel
// size, weight, wrap width, line alignment, the box when the size is fitted,
// and an outline's distance and alpha), so an unchanged label costs one
// look-up a frame and no allocation. An outlined text's texture has two
// channels, its coverage and its outline's (TextOutline), and is padded.
// The least recently used textures go once the count or byte bound is passed,
// never one the current frame has drawn.
class TextCache {
public:
    using Texture = std::uint32_t; // a GL texture name; 0 = nothing to draw
    using Upload = std::function<Texture(const AlphaBitmap&)>;
    using Release = std::function<void(Texture)>;

    struct Params {
        std::string_view text;
        int pixelSize = 16;
        bool bold = false;
        int wrapWidth = 0; // 0: no wrapping
        TextRasterizer::Align align = TextRasterizer::Align::Centre;
        int minPixelSize = 0; // > 0: shrink to fit `fitBox`
        glm::ivec2 fitBox{0};
        // An outline baked in: its distance in pixels and its colour's own
        // alpha (both kept to a 64th of a pixel and a 255th).
        glm::vec2 outline{0.0f};
        float outlineAlpha = 0.0f;
    };
    struct Entry {
        Texture texture = 0;
        glm::ivec2 size{0}; // with the padding
        int pixelSize = 0;  // after fitting
        int lines = 0;
        glm::ivec2 padding{0}; // pixels each side around the text for its outline
    };

    static constexpr std::size_t kDefaultMaxEntries = 384;
    static constexpr std::size_t kDefaultMaxBytes = 48u << 20;

    // Without upload/release functions, GL R8 (RG8 when outlined) textures
    // are made and deleted.
    explicit TextCache(TextRasterizer& rasterizer, std::size_t maxEntries = kDefaultMaxEntries,
                       std::size_t maxBytes = kDefaultMaxBytes, Upload upload = {}, Release release = {});
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // Starts a frame: what is drawn in it is kept until the next one, even
    // past the bounds (its textures are queued for the frame's draw).
    void beginFrame() { ++frame_; }
    const Entry& get(const Params& params);

    [[nodiscard]] std::size_t size() const { return map_.size(); }
    [[nodiscard]] std::size_t bytes() const { return bytes_; }
    [[nodiscard]] std::size_t misses() const { return misses_; }
    void clear();

private:
    struct Key {
        std::string text;
        int pixelSize;
        bool bold;
        int wrapWidth;
        int align;
        int minPixelSize;
        int fitW;
        int fitH;
        int outlineX;
        int outlineY;
        int outlineAlpha;
    };
    struct KeyView {
        std::string_view text;
        int pixelSize;
        bool bold;
        int wrapWidth;
        int align;
        int minPixelSize;
        int fitW;
        int fitH;
        int outlineX;
        int outlineY;
        int outlineAlpha;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& k) const;
        std::size_t operator()(const Key& k) const;
    };
    struct Equal {
        using is_transparent = void;
        static KeyView view(const Key& k) {
            return {k.text, k.pixelSize, k.bold,     k.wrapWidth, k.align,       k.minPixelSize,
                    k.fitW, k.fitH,      k.outlineX, k.outlineY,  k.outlineAlpha};
        }
        static const KeyView& view(const KeyView& k) { return k; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const KeyView x = view(a);
            const KeyView y = view(b);
            return x.text == y.text && x.pixelSize == y.pixelSize && x.bold == y.bold &&
                   x.wrapWidth == y.wrapWidth && x.align == y.align && x.minPixelSize == y.minPixelSize &&
                   x.fitW == y.fitW && x.fitH == y.fitH && x.outlineX == y.outlineX &&
                   x.outlineY == y.outlineY && x.outlineAlpha == y.outlineAlpha;
        }
    };
    struct Node {
        Entry entry;
        std::size_t bytes = 0;
        std::list<const Key*>::iterator use;
        std::uint64_t usedFrame = 0;
    };

    void evict();

    TextRasterizer& rasterizer_;
    std::size_t maxEntries_;
    std::size_t maxBytes_;
    Upload upload_;
    Release release_;
    std::unordered_map<Key, Node, Hash, Equal> map_;
    std::list<const Key*> lru_; // most recent first
    std::size_t bytes_ = 0;
    std::size_t misses_ = 0;
    std::uint64_t frame_ = 0;
};

} // namespace engine
