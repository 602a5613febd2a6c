/*
 * Turns one frame's text meshes and UI items into textured quads and draws them with a single
 * shader program. draw() empties the shared vertex and batch lists, lets addTextMeshes, addImage
 * and addText fill them through addQuad, then uploads the vertices once and draws batch by batch.
 * Depth testing is off, so overlap is decided by the order in which quads are added. Coordinates
 * are view pixels with y up, and colours are premultiplied in the fragment shader, which the blend
 * function relies on. A GL context must be current for construction, drawing and destruction.
 */
#include "platform/sdl/UiRenderer.hpp"

#include "platform/sdl/CameraMath.hpp"

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine {

namespace {

// Maps view pixels straight to clip space, with y = 0 at the bottom: in a view 800 wide, x = 200
// becomes 200 / 800 * 2 - 1 = -0.5.
const char* const kVertex = R"(
layout(location = 0) in vec4 aPositionUv;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec4 aShape;
layout(location = 3) in vec2 aParams;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vShape;
out vec2 vParams;
void main() {
    vUv = aPositionUv.zw;
    vColor = aColor;
    vShape = aShape;
    vParams = aParams;
    gl_Position = vec4(aPositionUv.xy / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The mode arrives as a float, so it is told apart by thresholds halfway between 0, 1 and 2.
// roundedBox gives the signed distance in pixels to the rounded edge, negative inside; 0.5 - d
// then fades over one pixel, from full half a pixel inside to nothing half a pixel outside. A
// radius above the shorter half side is cut to it, which gives a pill or a circle.
const char* const kFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
in vec2 vParams;
uniform sampler2D uTexture;
layout(location = 0) out vec4 oColor;
float roundedBox(vec2 p, vec2 halfSize, float r) {
    r = min(r, min(halfSize.x, halfSize.y));
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    vec4 t = texture(uTexture, vUv);
    vec4 tint = vec4(vColor.rgb * vColor.a, vColor.a);
    vec4 c;
    if (vParams.y < 0.5) {
        c = t * tint;       // premultiplied sprite, or the white texel of a solid
    } else if (vParams.y < 1.5) {
        c = tint * t.r;     // text coverage
    } else {
        c = tint * t.a;     // a sprite's shape in one colour (its outline)
    }
    if (vParams.x >= 0.0) {
        float d = roundedBox(vShape.xy, vShape.zw, vParams.x);
        c *= clamp(0.5 - d, 0.0, 1.0);
    }
    oColor = c;
}
)";

int rounded(float v) {
    return static_cast<int>(std::lround(v));
}

TextRasterizer::Align horizontal(TextAnchor a) {
    switch (a) {
    case TextAnchor::UpperLeft:
    case TextAnchor::MiddleLeft:
    case TextAnchor::LowerLeft:
        return TextRasterizer::Align::Left;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight:
        return TextRasterizer::Align::Right;
    default:
        return TextRasterizer::Align::Centre;
    }
}

// 0 top, 1 middle, 2 bottom.
int vertical(TextAnchor a) {
    switch (a) {
    case TextAnchor::UpperLeft:
    case TextAnchor::UpperCenter:
    case TextAnchor::UpperRight:
        return 0;
    case TextAnchor::LowerLeft:
    case TextAnchor::LowerCenter:
    case TextAnchor::LowerRight:
        return 2;
    default:
        return 1;
    }
}

// An outline is the same quad drawn four times, shifted along the diagonals, underneath the item:
// a distance of 2 both ways gives shifts of (2, 2), (2, -2), (-2, 2) and (-2, -2).
const glm::vec2 kOutlineSigns[4] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}};

} // namespace

// textCache_ is built from rasterizer_, so rasterizer_ has to stay declared before it in the
// class.
UiRenderer::UiRenderer(bool gles, FontSet& fonts, std::string assetsPath, ProgramCache* programs)
    : program_(kVertex, kFragment, gles, programs), rasterizer_(fonts), textCache_(rasterizer_),
      sprites_(std::move(assetsPath)) {
    uScreen_ = program_.uniform("uScreen");
    uTexture_ = program_.uniform("uTexture");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The four attributes follow the groups of floats in Vertex and the locations in kVertex. Each
    // pointer reads its group from the first member on, so members of a group must stay next to
    // each other and in order.
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, lx)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, radius)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Solid rectangles sample this one white texel, so they go through the same shader branch as
    // sprites and white * tint leaves the plain tint. The filter has to be set: GL's default
    // minifying filter expects mipmaps, and without them the texture would be incomplete.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

UiRenderer::~UiRenderer() {
    textCache_.clear();
    glDeleteTextures(1, &white_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

// Appends one quad. min and max are the corners drawn, while shapeMin and shapeMax are the
// rectangle whose corners get rounded. A negative radius switches the rounding off. Fully
// transparent or empty quads are dropped here, so callers need not test for them.
void UiRenderer::addQuad(GLuint texture, glm::vec2 min, glm::vec2 max, Color c, float radius, Mode mode,
                         glm::vec2 shapeMin, glm::vec2 shapeMax) {
    if (c.a <= 0.0f || max.x <= min.x || max.y <= min.y) {
        return;
    }
    // The shader measures the rounded edge from the rectangle's centre: for a shape from x = 10 to
    // 30 the centre is 20 and the half size 10, so its side vertices carry -10 and 10.
    const glm::vec2 centre = (shapeMin + shapeMax) * 0.5f;
    const glm::vec2 half = (shapeMax - shapeMin) * 0.5f;
    // Images are uploaded top row first, so the top of a quad samples v = 0.
    auto vertex = [&](float x, float y, float u, float v) {
        return Vertex{x,
                      y,
                      u,
                      v,
                      c.r,
                      c.g,
                      c.b,
                      std::min(c.a, 1.0f),
                      x - centre.x,
                      y - centre.y,
                      half.x,
                      half.y,
                      radius,
                      static_cast<float>(mode)};
    };
    const Vertex bl = vertex(min.x, min.y, 0.0f, 1.0f);
    const Vertex br = vertex(max.x, min.y, 1.0f, 1.0f);
    const Vertex tl = vertex(min.x, max.y, 0.0f, 0.0f);
    const Vertex tr = vertex(max.x, max.y, 1.0f, 0.0f);
    // Only the last batch may be extended. Textures A, B, A give three batches, since joining the
    // two A runs would draw the last quad below B.
    if (batches_.empty() || batches_.back().texture != texture) {
        batches_.push_back({texture, vertices_.size(), 0});
    }
    vertices_.insert(vertices_.end(), {bl, br, tr, bl, tr, tl});
    batches_.back().count += 6;
}

// Without a sprite, or when the cache has no texture for it, the item becomes a solid rectangle in
// its own colour.
void UiRenderer::addImage(const UiDrawItem& item) {
    GLuint texture = white_;
    glm::vec2 min = item.min;
    glm::vec2 max = item.max;
    bool sprite = false;
    if (item.sprite != nullptr && !item.sprite->empty()) {
        const SpriteCache::Sprite& s = sprites_.get(*item.sprite);
        if (s.texture != 0) {
            texture = s.texture;
            sprite = true;
            if (item.preserveAspect && s.size.x > 0 && s.size.y > 0) {
                const glm::vec2 box = max - min;
                // The smaller ratio fits the whole sprite into the box: a 50x50 sprite in a
                // 200x100 box has ratios 4 and 2, so it is drawn 100x100 and centred.
                const float k =
                    std::min(box.x / static_cast<float>(s.size.x), box.y / static_cast<float>(s.size.y));
                const glm::vec2 size = glm::vec2(s.size) * k;
                min = (item.min + item.max - size) * 0.5f;
                max = min + size;
            }
        }
    }
    // The shader rounds from radius 0 upwards, so "no rounding" has to be a negative number; a
    // plain 0 would still soften the edges.
    const float radius = item.cornerRadius > 0.0f ? item.cornerRadius : -1.0f;
    if (item.outline) {
        for (const glm::vec2& sign : kOutlineSigns) {
            const glm::vec2 o = sign * item.outlineDistance;
            // Silhouette takes just the sprite's alpha, so a colourful sprite still gets an
            // outline in one colour. The white texel needs no such mode.
            addQuad(texture, min + o, max + o, item.outlineColor, radius, sprite ? Silhouette : Rgba, min + o,
                    max + o);
        }
    }
    addQuad(texture, min, max, item.color, radius, Rgba, min, max);
}

// Gets a texture of the laid-out text from the cache and places it at its own size. Text larger
// than the box is not clipped; it runs over on the side away from its anchor.
void UiRenderer::addText(const UiDrawItem& item) {
    if (item.text == nullptr || item.text->empty()) {
        return;
    }
    const glm::vec2 box = item.max - item.min;
    TextCache::Params p;
    p.text = *item.text;
    p.pixelSize = std::max(1, rounded(item.fontSize));
    p.bold = item.bold;
    p.wrapWidth = item.wrap && box.x >= 1.0f ? rounded(box.x) : 0;
    p.align = horizontal(item.alignment);
    if (item.bestFit) {
        // pixelSize is at least 1 by now, which keeps the clamp's bounds in order, and the minimum
        // cannot exceed the size the fit starts from.
        p.minPixelSize = std::clamp(rounded(item.minFontSize), 1, p.pixelSize);
        p.fitBox = {rounded(box.x), rounded(box.y)};
    }
    const TextCache::Entry entry = textCache_.get(p);
    if (entry.texture == 0) {
        return;
    }
    const glm::vec2 size(entry.size);
    glm::vec2 min;
    switch (p.align) {
    case TextRasterizer::Align::Left:
        min.x = item.min.x;
        break;
    case TextRasterizer::Align::Right:
        min.x = item.max.x - size.x;
        break;
    default:
        min.x = (item.min.x + item.max.x - size.x) * 0.5f;
        break;
    }
    switch (vertical(item.alignment)) {
    case 0:
        // y points up, so the top of the box is max.y.
        min.y = item.max.y - size.y;
        break;
    case 2:
        min.y = item.min.y;
        break;
    default:
        min.y = (item.min.y + item.max.y - size.y) * 0.5f;
        break;
    }
    // Whole pixels keep the glyphs sharp.
    min = glm::round(min);
    // Taken after the rounding: size is a whole number of pixels, so one texel covers exactly one
    // pixel.
    const glm::vec2 max = min + size;
    if (item.outline) {
        for (const glm::vec2& sign : kOutlineSigns) {
            const glm::vec2 o = sign * item.outlineDistance;
            addQuad(entry.texture, min + o, max + o, item.outlineColor, -1.0f, TextMask, min + o, max + o);
        }
    }
    addQuad(entry.texture, min, max, item.color, -1.0f, TextMask, min, max);
}

void UiRenderer::addTextMeshes(const RenderFrame& frame, glm::ivec2 viewSize) {
    if (!frame.camera.valid || frame.texts.empty()) {
        return;
    }
    // The clamp keeps the tangent positive and finite, as it is divided by below.
    const float tanHalf = std::tan(glm::radians(std::clamp(frame.camera.fieldOfView, 0.01f, 179.0f)) * 0.5f);
    for (const TextMeshDraw& t : frame.texts) {
        if (t.text == nullptr || t.text->empty()) {
            continue;
        }
        const auto projected = CameraMath::project(frame.camera, viewSize, t.position);
        if (!projected) {
            continue;
        }
        // Pixels per world unit at the text's distance; a line is characterSize tall.
        const float pixelsPerUnit = static_cast<float>(viewSize.y) / (2.0f * projected->depth * tanHalf);
        // In a view 1000 high with a 60 degree field of view, a text at depth 10 has 1000 / (2 *
        // 10 * 0.577), about 86.6 pixels per unit, so a characterSize of 0.5 gives lines of about
        // 43 pixels.
        const float linePixels = t.characterSize * pixelsPerUnit;
        if (linePixels < 2.0f) {
            continue;
        }
        // Rasterise near the size shown, in steps so a moving text does not
        // make a texture every frame.
        const int step = linePixels < 48.0f ? 4 : 16;
        // A 43 pixel line gives 43 * 0.85 / 4 = 9.1, rounded to 9 steps, so size 36; a 100 pixel
        // line gives 5 steps of 16, so 80. The lower bound matters for tiny text, which would
        // otherwise round to size 0.
        const int raster = std::clamp(
            static_cast<int>(std::lround(linePixels * 0.85f / static_cast<float>(step))) * step, step, 256);
        TextCache::Params p;
        p.text = *t.text;
        p.pixelSize = raster;
        const TextCache::Entry entry = textCache_.get(p);
        if (entry.texture == 0 || entry.lines == 0) {
            continue;
        }
        // Stretches the texture so that each line gets linePixels: three lines of 40 pixels from a
        // texture 96 high give 120 / 96 = 1.25.
        const float scale = linePixels * static_cast<float>(entry.lines) / static_cast<float>(entry.size.y);
        const glm::vec2 size = glm::vec2(entry.size) * scale;
        const glm::vec2 min = projected->pixel - size * 0.5f;
        addQuad(entry.texture, min, min + size, t.color, -1.0f, TextMask, min, min + size);
    }
}

// Batches keep just texture names, so a texture fetched while the lists are filled has to live
// until the loop at the end has drawn it.
void UiRenderer::draw(const RenderFrame& frame, glm::ivec2 viewSize) {
    textCache_.beginFrame();
    vertices_.clear();
    batches_.clear();
    addTextMeshes(frame, viewSize);
    for (const UiDrawItem& item : frame.ui.items) {
        if (item.kind == UiDrawItem::Kind::Image) {
            addImage(item);
        } else {
            addText(item);
        }
    }
    if (vertices_.empty()) {
        return;
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The buffer only grows, with half as much again to spare: 2000 vertices reserve 3000, and 600
    // reserve the minimum of 1024. Frames that fit reuse the storage.
    if (vertices_.size() > capacity_) {
        capacity_ = std::max<std::size_t>(vertices_.size() * 3 / 2, 1024);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * sizeof(Vertex)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                    vertices_.data());

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Source colours are already multiplied by their alpha, so the source factor is one;
    // GL_SRC_ALPHA would apply alpha twice and darken soft edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_.id());
    glUniform2f(uScreen_, static_cast<float>(viewSize.x), static_cast<float>(viewSize.y));
    glUniform1i(uTexture_, 0);
    glActiveTexture(GL_TEXTURE0);
    for (const Batch& b : batches_) {
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    }
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

} // namespace engine
