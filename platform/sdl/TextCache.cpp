/*
 * Turns a text request into a texture, drawing it only when no earlier request had the same key. A
 * request is reduced to a normalised key and looked up; a hit moves to the front of the recency
 * list, while a miss is rasterized, perhaps outlined, uploaded and stored. The map owns the keys
 * and nodes, the list holds pointers to those keys, and each node holds its place in the list, so
 * all three must change together. Eviction runs only after a miss, so a cache over its bounds
 * stays so until then.
 */
#include "platform/sdl/TextCache.hpp"

#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/TextOutline.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

TextCache::Texture uploadR8(const AlphaBitmap& bitmap) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Rows are passed without padding: at GL's default alignment of 4, a one-channel row 5 pixels
    // wide would be read as 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool two = bitmap.channels == 2;
    glTexImage2D(GL_TEXTURE_2D, 0, two ? GL_RG8 : GL_R8, bitmap.width, bitmap.height, 0, two ? GL_RG : GL_RED,
                 GL_UNSIGNED_BYTE, bitmap.pixels.data());
    // Only level 0 exists, and GL's default minifying filter needs mipmaps, without which the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return tex;
}

void deleteTexture(TextCache::Texture tex) {
    const GLuint t = tex;
    glDeleteTextures(1, &t);
}

std::size_t mix(std::size_t h, std::size_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

} // namespace

std::size_t TextCache::Hash::operator()(const KeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.text);
    // A field may be hashed here only if Equal compares it too, or equal keys could get different
    // hashes.
    for (int v : {k.pixelSize, static_cast<int>(k.bold), k.wrapWidth, k.align, k.minPixelSize, k.fitW, k.fitH,
                  k.outlineX, k.outlineY, k.outlineAlpha}) {
        h = mix(h, static_cast<std::size_t>(v));
    }
    return h;
}

// Goes through the view so a stored key and a borrowed one hash alike, which lookup by KeyView
// relies on.
std::size_t TextCache::Hash::operator()(const Key& k) const {
    return (*this)(Equal::view(k));
}

TextCache::TextCache(TextRasterizer& rasterizer, std::size_t maxEntries, std::size_t maxBytes, Upload upload,
                     Release release)
    : rasterizer_(rasterizer), maxEntries_(std::max<std::size_t>(maxEntries, 1)), maxBytes_(maxBytes),
      upload_(upload ? std::move(upload) : Upload(uploadR8)),
      release_(release ? std::move(release) : Release(deleteTexture)) {}

TextCache::~TextCache() {
    clear();
}

void TextCache::clear() {
    for (auto& [key, node] : map_) {
        if (node.entry.texture != 0) {
            release_(node.entry.texture);
        }
    }
    // Entry references handed out by get() end here.
    map_.clear();
    lru_.clear();
    bytes_ = 0;
}

void TextCache::evict() {
    // The newest entry (at the front) always stays, and so does everything
    // this frame drew: the least recent one used now means all are.
    while (lru_.size() > 1 && (map_.size() > maxEntries_ || bytes_ > maxBytes_)) {
        const Key* oldest = lru_.back();
        auto it = map_.find(*oldest);
        if (it->second.usedFrame == frame_) {
            return;
        }
        // The list node goes before the map entry, since it points at the key that erase()
        // destroys.
        lru_.pop_back();
        if (it->second.entry.texture != 0) {
            release_(it->second.entry.texture);
        }
        bytes_ -= it->second.bytes;
        map_.erase(it);
    }
}

const TextCache::Entry& TextCache::get(const Params& p) {
    const bool fit = p.minPixelSize > 0;
    // Rounded to whole 64ths so near-equal distances share an entry: 1.3 gives 83, baked as 83/64
    // = 1.296875.
    const int outlineX = static_cast<int>(std::lround(std::abs(p.outline.x) * 64.0f));
    const int outlineY = static_cast<int>(std::lround(std::abs(p.outline.y) * 64.0f));
    const int outlineAlpha = static_cast<int>(std::lround(std::clamp(p.outlineAlpha, 0.0f, 1.0f) * 255.0f));
    // An outline with no distance or no alpha is zeroed in the key, so it shares the plain text's
    // entry.
    const bool outlined = (outlineX != 0 || outlineY != 0) && outlineAlpha != 0;
    const KeyView view{p.text,
                       p.pixelSize,
                       p.bold,
                       p.wrapWidth,
                       static_cast<int>(p.align),
                       fit ? p.minPixelSize : 0,
                       fit ? p.fitBox.x : 0,
                       fit ? p.fitBox.y : 0,
                       outlined ? outlineX : 0,
                       outlined ? outlineY : 0,
                       outlined ? outlineAlpha : 0};
    if (auto it = map_.find(view); it != map_.end()) {
        // splice() relinks the node without allocating, and the stored iterator stays valid.
        lru_.splice(lru_.begin(), lru_, it->second.use);
        it->second.usedFrame = frame_;
        return it->second.entry;
    }
    ++misses_;
    Node node;
    node.usedFrame = frame_;
    node.entry.pixelSize =
        fit ? rasterizer_.bestFitSize(p.text, p.pixelSize, p.minPixelSize, p.bold, p.wrapWidth, p.fitBox)
            : p.pixelSize;
    AlphaBitmap bitmap =
        rasterizer_.render(p.text, node.entry.pixelSize, p.bold, p.wrapWidth, p.align, &node.entry.lines);
    if (outlined && !bitmap.empty()) {
        // The key's rounded distance and alpha, so equal keys bake equal pictures.
        const glm::vec2 distance(static_cast<float>(outlineX) / 64.0f, static_cast<float>(outlineY) / 64.0f);
        node.entry.padding = TextOutline::padding(distance);
        bitmap = TextOutline::bake(bitmap, distance, static_cast<float>(outlineAlpha) / 255.0f);
    }
    // An empty picture is still cached, with texture 0 and no bytes, so it isn't rasterized again
    // at each request.
    if (!bitmap.empty()) {
        node.entry.texture = upload_(bitmap);
        node.entry.size = {bitmap.width, bitmap.height};
        node.bytes = bitmap.pixels.size();
    }
    Key key{std::string(p.text), view.pixelSize,    view.bold,        view.wrapWidth,
            view.align,          view.minPixelSize, view.fitW,        view.fitH,
            view.outlineX,       view.outlineY,     view.outlineAlpha};
    auto [it, inserted] = map_.emplace(std::move(key), node);
    // Map elements keep their address through a rehash, so this pointer holds until the entry is
    // erased.
    lru_.push_front(&it->first);
    it->second.use = lru_.begin();
    bytes_ += it->second.bytes;
    evict();
    return it->second.entry;
}

} // namespace engine
