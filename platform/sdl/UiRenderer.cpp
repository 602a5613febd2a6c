/*
 * Turns a frame's text meshes and UI items into textured, coloured triangles and draws them in
 * paint order with alpha blending. The work has two halves: prepare fills vertices_ and batches_
 * on the CPU, uploads the vertices and builds the programs needed, and draw then replays the
 * batches without changing them. In between, addTextMeshes, addImage and addText choose a program
 * for an item and pass Quads to add, which merges neighbours that need the same GL state.
 * Positions are in view pixels with y growing upwards, and the fragment stages output
 * premultiplied colour. A GL context must be current from construction to destruction, and prepare
 * must run before draw with the same view size.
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

// One vertex stage for every program; each passes on only what its
// fragment stage reads.
const char* const kVertex = R"(
layout(location = 0) in vec4 aPositionUv;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec4 aShape;
layout(location = 3) in vec2 aParams;
layout(location = 4) in vec4 aOutline;
layout(location = 5) in vec2 aOffset;
uniform vec2 uScreen;
out vec4 vColor;
#if defined(TEXTURED) || defined(OUTLINED_TEXT) || defined(GENERAL)
out vec2 vUv;
#endif
#if defined(SHAPE) || defined(OUTLINED_SHAPE)
out vec4 vShape;
out float vRadius;
#endif
#if defined(OUTLINED_SHAPE) || defined(OUTLINED_TEXT)
out vec4 vOutline;
#endif
#ifdef OUTLINED_SHAPE
out vec2 vOffset;
#endif
#ifdef GENERAL
out vec4 vShape;
out vec2 vParams;
#endif
void main() {
    vColor = aColor;
#if defined(TEXTURED) || defined(OUTLINED_TEXT) || defined(GENERAL)
    vUv = aPositionUv.zw;
#endif
#if defined(SHAPE) || defined(OUTLINED_SHAPE)
    vShape = aShape;
    vRadius = aParams.x;
#endif
#if defined(OUTLINED_SHAPE) || defined(OUTLINED_TEXT)
    vOutline = aOutline;
#endif
#ifdef OUTLINED_SHAPE
    vOffset = aOffset;
#endif
#ifdef GENERAL
    vShape = aShape;
    vParams = aParams;
#endif
    gl_Position = vec4(aPositionUv.xy / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Signed distance in pixels from p to the edge of a rounded rectangle centred on the origin,
// negative inside. The radius is held to half the shorter side, so a large one gives a capsule.
// With halfSize (50, 20) and r 8, the point (50, 0) has q = (8, -12) and distance 8 + 0 - 8 = 0,
// on the edge; the corner (50, 20) has q = (8, 8) and distance 11.3 - 8 = 3.3, outside.
const char* const kRoundedBox = R"(
float roundedBox(vec2 p, vec2 halfSize, float r) {
    r = min(r, min(halfSize.x, halfSize.y));
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
)";

// The mode is a uniform here and not a vertex value, so quads of different modes cannot share a
// batch of this program. The tint is premultiplied to suit the blend function set in draw.
const char* const kTexturedFragment = R"(
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTexture;
uniform int uMode;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    vec4 tint = vec4(vColor.rgb * vColor.a, vColor.a);
    // A premultiplied sprite (or the white texel of a solid), a text's
    // coverage, or a sprite's shape in one colour.
    oColor = uMode == 0 ? t * tint : (uMode == 1 ? tint * t.r : tint * t.a);
}
)";

// Since vShape is in pixels, 0.5 - distance is a ramp one pixel wide: full cover half a pixel
// inside the edge, 0.5 on it and none half a pixel outside.
const char* const kShapeFragment = R"(
in vec4 vColor;
in vec4 vShape;
in float vRadius;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 tint = vec4(vColor.rgb * vColor.a, vColor.a);
    oColor = tint * clamp(0.5 - roundedBox(vShape.xy, vShape.zw, vRadius), 0.0, 1.0);
}
)";

// The shape over four copies of itself offset by (+-x, +-y) in the outline's
// colour, blended as four quads of their own would be: each covers nothing
// beyond its own rectangle (its left and bottom edges in, as a quad's are;
// a 512th of a pixel allows for the interpolation's rounding), and together
// they cover 1 - (1 - a c1)...(1 - a c4).
const char* const kOutlinedShapeFragment = R"(
in vec4 vColor;
in vec4 vShape;
in float vRadius;
in vec4 vOutline;
in vec2 vOffset;
layout(location = 0) out vec4 oColor;
float cover(vec2 p) {
    vec2 e = vec2(1.0 / 512.0);
    if (any(lessThan(p, -vShape.zw - e)) || any(greaterThanEqual(p, vShape.zw - e))) {
        return 0.0;
    }
    return clamp(0.5 - roundedBox(p, vShape.zw, vRadius), 0.0, 1.0);
}
void main() {
    vec2 p = vShape.xy;
    vec2 o = vOffset;
    vec2 m = vec2(o.x, -o.y);
    float keep = (1.0 - vOutline.a * cover(p - o)) * (1.0 - vOutline.a * cover(p - m)) *
                 (1.0 - vOutline.a * cover(p + m)) * (1.0 - vOutline.a * cover(p + o));
    float edge = 1.0 - keep;
    float a = vColor.a * cover(p);
    oColor = vec4(vColor.rgb * a, a) + (1.0 - a) * vec4(vOutline.rgb * edge, edge);
}
)";

// A text over its outline, both from the texture (TextOutline): red the
// text's coverage, green the outline's at the outline colour's own alpha;
// the outline colour's alpha here is the groups' around it.
const char* const kOutlinedTextFragment = R"(
in vec4 vColor;
in vec2 vUv;
in vec4 vOutline;
uniform sampler2D uTexture;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    float a = vColor.a * t.r;
    float edge = vOutline.a * t.g;
    oColor = vec4(vColor.rgb * a, a) + (1.0 - a) * vec4(vOutline.rgb * edge, edge);
}
)";

// Mode and radius come with the vertices, so quads that differ in them can share a batch. The mode
// arrives as a float and is compared halfway between the enum's values, which leaves room for
// interpolation error. A negative radius skips the rounding, and with it the softened edge.
const char* const kGeneralFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
in vec2 vParams;
uniform sampler2D uTexture;
layout(location = 0) out vec4 oColor;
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

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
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

// Signs of the four diagonal copies: a distance of (2, 1) gives the offsets (2, 1), (2, -1), (-2,
// 1) and (-2, -1).
const glm::vec2 kOutlineSigns[4] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}};

} // namespace

// Builds a program once; a slot whose program id is not 0 is already built, so repeated calls cost
// little.
void UiRenderer::make(Program program) {
    ProgramSlot& slot = programs_[program];
    if (slot.program.id() != 0) {
        return;
    }
    struct Source {
        const char* define;
        const char* fragment;
        bool rounded;
    };
    // Indexed by Program, so the rows must stay in the enum's order. The define has to be one that
    // kVertex tests, or the vertex stage will not pass on the inputs the fragment stage reads.
    const Source sources[kPrograms] = {{"TEXTURED", kTexturedFragment, false},
                                       {"SHAPE", kShapeFragment, true},
                                       {"OUTLINED_SHAPE", kOutlinedShapeFragment, true},
                                       {"OUTLINED_TEXT", kOutlinedTextFragment, false},
                                       {"GENERAL", kGeneralFragment, true}};
    const Source& src = sources[program];
    const std::string define = std::string("#define ") + src.define + "\n";
    // GLSL needs a function declared before its use, so roundedBox goes ahead of the fragment
    // source.
    const std::string fragment = define + (src.rounded ? kRoundedBox : "") + src.fragment;
    slot.program = GlProgram((define + kVertex).c_str(), fragment.c_str(), gles_, cache_);
    slot.screen = slot.program.uniform("uScreen");
    slot.texture = slot.program.uniform("uTexture");
    slot.mode = slot.program.uniform("uMode");
}

// Makes the buffers and the white texel but no program. The text cache is given rasterizer_, which
// is therefore declared before it in the class. The fonts and the program cache are held by
// reference and pointer, so both must outlive the renderer.
UiRenderer::UiRenderer(bool gles, FontSet& fonts, std::string assetsPath, ProgramCache* programs)
    : gles_(gles), cache_(programs), rasterizer_(fonts), textCache_(rasterizer_),
      sprites_(std::move(assetsPath)) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    auto attribute = [](GLuint index, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(Vertex)),
                              reinterpret_cast<const void*>(offset));
    };
    // Index and size must match the layout locations in kVertex, and each attribute covers
    // neighbouring floats of Vertex: location 3 reads radius and mode, for example. Reordering
    // Vertex's fields breaks that pairing. The vertex array remembers vbo_ with each pointer, so
    // draw only has to bind vao_.
    attribute(0, 4, offsetof(Vertex, x));
    attribute(1, 4, offsetof(Vertex, r));
    attribute(2, 4, offsetof(Vertex, lx));
    attribute(3, 2, offsetof(Vertex, radius));
    attribute(4, 4, offsetof(Vertex, outline));
    attribute(5, 2, offsetof(Vertex, ox));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // A solid samples this single white texel, so the textured programs give the plain tint. The
    // filters are set because GL's default minifying filter expects mipmaps, without which the
    // texture would be incomplete.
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

// Appends a quad as six vertices and extends the last batch or opens a new one. Quads that are
// fully transparent or have no area are dropped here, so callers need not test for them.
void UiRenderer::add(const Quad& q) {
    const Color c = q.color;
    if (c.a <= 0.0f || q.max.x <= q.min.x || q.max.y <= q.min.y) {
        return;
    }
    // An unset shape rectangle falls back to the quad itself; only its x extent is tested. The two
    // differ for an outlined shape: a shape from x 100 to 200 with a reach of 2 has a quad from 98
    // to 202, so centre 150, half 50 and local x from -52 to 52.
    const glm::vec2 shapeMin = q.shapeMax.x > q.shapeMin.x ? q.shapeMin : q.min;
    const glm::vec2 shapeMax = q.shapeMax.x > q.shapeMin.x ? q.shapeMax : q.max;
    const glm::vec2 centre = (shapeMin + shapeMax) * 0.5f;
    const glm::vec2 half = (shapeMax - shapeMin) * 0.5f;
    const Color o = q.outline;
    // Images are uploaded top row first, so the top of a quad samples v = 0.
    auto vertex = [&](float x, float y, float u, float v) {
        // lx and ly stay in pixels from the shape's centre, so the interpolated value is the
        // fragment's own place in the shape. Alpha is capped at 1 because more would make the
        // blend's 1 - alpha negative.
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
                      q.radius,
                      static_cast<float>(q.mode),
                      {o.r, o.g, o.b, std::clamp(o.a, 0.0f, 1.0f)},
                      q.offset.x,
                      q.offset.y};
    };
    const Vertex bl = vertex(q.min.x, q.min.y, 0.0f, 1.0f);
    const Vertex br = vertex(q.max.x, q.min.y, 1.0f, 1.0f);
    const Vertex tl = vertex(q.min.x, q.max.y, 0.0f, 0.0f);
    const Vertex tr = vertex(q.max.x, q.max.y, 1.0f, 0.0f);
    // Shapes sample no texture: they join any run of their program.
    const bool sampled = q.program != Shape && q.program != OutlinedShape;
    const GLuint texture = sampled ? q.texture : 0;
    // Only Textured reads the mode from the batch. For the others it is set to Rgba, so that a
    // difference in mode does not split a run.
    const Mode mode = q.program == Textured ? q.mode : Rgba;
    // Only the last batch is considered, since joining an earlier one would change the paint
    // order. Sprites A, B, A therefore make three batches.
    if (batches_.empty() || batches_.back().program != q.program || batches_.back().texture != texture ||
        batches_.back().mode != mode) {
        batches_.push_back({q.program, texture, mode, vertices_.size(), 0});
    }
    // Two triangles sharing the diagonal from bottom left to top right. There is no index buffer,
    // so count is in vertices, six a quad.
    vertices_.insert(vertices_.end(), {bl, br, tr, bl, tr, tl});
    batches_.back().count += 6;
}

void UiRenderer::addGeneral(GLuint texture, glm::vec2 min, glm::vec2 max, const UiDrawItem& item,
                            float radius, bool sprite) {
    Quad q;
    q.program = General;
    q.texture = texture;
    q.radius = radius;
    if (item.outline) {
        // A sprite's copies use only its alpha, so they come out in the flat outline colour. A
        // solid samples the white texel, where Rgba already gives that.
        q.mode = sprite ? Silhouette : Rgba;
        q.color = item.outlineColor;
        for (const glm::vec2& sign : kOutlineSigns) {
            const glm::vec2 o = sign * item.outlineDistance;
            // The shape moves with the quad, so each copy is rounded about its own centre.
            q.min = q.shapeMin = min + o;
            q.max = q.shapeMax = max + o;
            add(q);
        }
    }
    q.mode = Rgba;
    q.color = item.color;
    q.min = q.shapeMin = min;
    q.max = q.shapeMax = max;
    add(q);
}

// Picks the simplest program that can show the item: Textured for a plain sprite or solid, Shape
// or OutlinedShape for a rounded solid, and General for the rest.
void UiRenderer::addImage(const UiDrawItem& item) {
    GLuint texture = white_;
    glm::vec2 min = item.min;
    glm::vec2 max = item.max;
    bool sprite = false;
    if (item.sprite != nullptr && !item.sprite->empty()) {
        const SpriteCache::Sprite& s = sprites_.get(*item.sprite);
        // When the sprite has no texture the item keeps the white texel and is drawn as a solid in
        // its colour, over the full box.
        if (s.texture != 0) {
            texture = s.texture;
            sprite = true;
            if (item.preserveAspect && s.size.x > 0 && s.size.y > 0) {
                const glm::vec2 box = max - min;
                // The smaller ratio fits the sprite inside the box, which then centres it. A 50 x
                // 50 sprite in a 200 x 100 box at the origin has k = min(4, 2) = 2 and covers (50,
                // 0) to (150, 100).
                const float k =
                    std::min(box.x / static_cast<float>(s.size.x), box.y / static_cast<float>(s.size.y));
                const glm::vec2 size = glm::vec2(s.size) * k;
                min = (item.min + item.max - size) * 0.5f;
                max = min + size;
            }
        }
    }
    const float radius = item.cornerRadius > 0.0f ? item.cornerRadius : -1.0f;
    const bool rounded = radius >= 0.0f;
    Quad q;
    q.min = min;
    q.max = max;
    q.color = item.color;
    if (!item.outline && !rounded) {
        q.texture = texture;
        add(q);
    } else if (!sprite && rounded && !item.outline) {
        q.program = Shape;
        q.radius = radius;
        add(q);
    } else if (!sprite && rounded) {
        // The copies reach past the shape: the quad covers them all.
        const glm::vec2 reach = glm::abs(item.outlineDistance);
        q.program = OutlinedShape;
        q.radius = radius;
        q.min = min - reach;
        q.max = max + reach;
        q.shapeMin = min;
        q.shapeMax = max;
        q.outline = item.outlineColor;
        q.offset = reach;
        add(q);
    } else {
        // Reached by a sprite that is outlined, rounded or both, and by a square solid with an
        // outline.
        addGeneral(texture, min, max, item, radius, sprite);
    }
}

void UiRenderer::addText(const UiDrawItem& item) {
    if (item.text == nullptr || item.text->empty()) {
        return;
    }
    const glm::vec2 box = item.max - item.min;
    TextCache::Params p;
    p.text = *item.text;
    p.pixelSize = std::max(1, rounded(item.fontSize));
    p.bold = item.bold;
    // A width of 0 turns wrapping off, which also applies to a box narrower than one pixel.
    p.wrapWidth = item.wrap && box.x >= 1.0f ? rounded(box.x) : 0;
    p.align = horizontal(item.alignment);
    if (item.bestFit) {
        // With best fit the font size is the upper limit. The lower one is held between 1 and
        // that, so the range is never reversed.
        p.minPixelSize = std::clamp(rounded(item.minFontSize), 1, p.pixelSize);
        p.fitBox = {rounded(box.x), rounded(box.y)};
    }
    // The outline is baked at its colour's own alpha; the groups' alpha
    // around it fades it as a whole.
    const bool outlined = item.outline && item.outlineColor.a > 0.0f && item.groupAlpha > 0.0f;
    if (outlined) {
        p.outline = item.outlineDistance;
        // outlineColor.a is taken to include the groups' alpha, and dividing takes it out again.
        // With 0.25 here and a group alpha of 0.5, the outline is baked at 0.5, and the shader's
        // factor of 0.5 brings it back to 0.25. The baked value thus does not follow a group's
        // fade.
        p.outlineAlpha = std::min(item.outlineColor.a / item.groupAlpha, 1.0f);
    }
    const TextCache::Entry entry = textCache_.get(p);
    if (entry.texture == 0) {
        return;
    }
    const glm::vec2 pad(entry.padding);
    // The texture includes the outline's padding on both sides. Alignment uses the text's own
    // size, so an outline does not shift the text: a 104 x 24 texture with padding 2 is aligned as
    // 100 x 20.
    const glm::vec2 size = glm::vec2(entry.size) - 2.0f * pad;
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
        // y grows upwards, so the top of the box is max.y.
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
    Quad q;
    q.texture = entry.texture;
    q.mode = TextMask;
    q.color = item.color;
    // The padding is put back around the rounded position, so the quad has the texture's size and
    // one texel falls on one pixel.
    q.min = min - pad;
    q.max = min + size + pad;
    // An outline with no padding has no distance to show, and the text is drawn from its coverage
    // alone.
    if (outlined && entry.padding != glm::ivec2(0)) {
        q.program = OutlinedText;
        // The outline's own alpha is already in the texture's green channel, so only the groups'
        // alpha is passed on.
        q.outline = item.outlineColor.withAlpha(item.groupAlpha);
    }
    add(q);
}

// Draws each world text as a quad facing the viewer, centred on its projected position. Nothing
// here tests it against the scene's depth.
void UiRenderer::addTextMeshes(const RenderFrame& frame, glm::ivec2 viewSize) {
    if (!frame.camera.valid || frame.texts.empty()) {
        return;
    }
    // The clamp keeps the tangent finite and above 0, as it is a divisor below. At 60 degrees it
    // is 0.577, so in a view 720 pixels high a text at depth 10 gets 720 / (2 * 10 * 0.577) = 62.4
    // pixels per unit, and a characterSize of 0.5 gives lines of 31.2 pixels.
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
        const float linePixels = t.characterSize * pixelsPerUnit;
        if (linePixels < 2.0f) {
            continue;
        }
        // Rasterise near the size shown, in steps so a moving text does not
        // make a texture every frame.
        const int step = linePixels < 48.0f ? 4 : 16;
        // A line of 31.2 pixels gives 26.5 / 4, rounded to 7 steps, so size 28; one of 100 gives
        // 85 / 16, rounded to 5 steps, so 80. Beyond 256 the texture is stretched instead.
        const int raster = std::clamp(
            static_cast<int>(std::lround(linePixels * 0.85f / static_cast<float>(step))) * step, step, 256);
        TextCache::Params p;
        p.text = *t.text;
        p.pixelSize = raster;
        const TextCache::Entry entry = textCache_.get(p);
        if (entry.texture == 0 || entry.lines == 0) {
            continue;
        }
        // Scales the block to exactly linePixels per line, whichever raster size was chosen, so a
        // change of step does not make the text jump in size. Two lines of 31.2 pixels in a
        // texture 70 high give 62.4 / 70 = 0.89.
        const float scale = linePixels * static_cast<float>(entry.lines) / static_cast<float>(entry.size.y);
        const glm::vec2 size = glm::vec2(entry.size) * scale;
        Quad q;
        q.texture = entry.texture;
        q.mode = TextMask;
        q.color = t.color;
        q.min = projected->pixel - size * 0.5f;
        q.max = q.min + size;
        add(q);
    }
}

void UiRenderer::prepare(const RenderFrame& frame, glm::ivec2 viewSize) {
    textCache_.beginFrame();
    vertices_.clear();
    batches_.clear();
    // The meshes go in first so that the UI is painted over them.
    addTextMeshes(frame, viewSize);
    for (const UiDrawItem& item : frame.ui.items) {
        if (item.kind == UiDrawItem::Kind::Image) {
            addImage(item);
        } else {
            addText(item);
        }
    }
    // With no vertices the buffer is left alone, and draw returns early by the same test.
    if (vertices_.empty()) {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (vertices_.size() > capacity_) {
        // capacity_ counts vertices, not bytes, and never shrinks. Half as much again is reserved
        // so that slow growth does not reallocate each frame: 1200 vertices reserve 1800, and 600
        // reserve the minimum of 1024.
        capacity_ = std::max<std::size_t>(vertices_.size() * 3 / 2, 1024);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * sizeof(Vertex)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                    vertices_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Each program when a frame first needs it.
    for (const Batch& b : batches_) {
        // draw uses the slots as they are and builds nothing, so each batch's program has to exist
        // by the end of prepare.
        make(b.program);
    }
}

// Replays the batches in order. It sets neither viewport nor target, so the caller must have both
// in place.
void UiRenderer::draw(glm::ivec2 viewSize) {
    if (vertices_.empty()) {
        return;
    }
    glBindVertexArray(vao_);
    // Paint order alone decides what is in front.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The colours are already multiplied by their alpha, so the source factor is 1; GL_SRC_ALPHA
    // would apply it twice and darken soft edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    int current = -1;
    GLuint bound = 0;
    for (const Batch& b : batches_) {
        const ProgramSlot& slot = programs_[b.program];
        if (b.program != current) {
            current = b.program;
            glUseProgram(slot.program.id());
            glUniform2f(slot.screen, static_cast<float>(viewSize.x), static_cast<float>(viewSize.y));
            // The shape programs have no uTexture. GL gives -1 as the location of a missing
            // uniform and ignores values set there.
            glUniform1i(slot.texture, 0);
        }
        // Shape batches carry texture 0 and leave the binding alone, so sprite A, a shape and
        // sprite A again bind A once.
        if (b.texture != 0 && b.texture != bound) {
            bound = b.texture;
            glBindTexture(GL_TEXTURE_2D, b.texture);
        }
        if (b.program == Textured) {
            glUniform1i(slot.mode, b.mode);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    }
    // Depth testing and culling stay off, so a later pass that needs them must enable them itself.
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

} // namespace engine
