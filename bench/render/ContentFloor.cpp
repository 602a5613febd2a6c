/*
 * Turns a render frame into GPU buffers and uniform values once, then draws them as many times as
 * asked. The constructor builds what stays the same: shape vertices, array layouts and a white
 * texture. load() rewrites the instance and quad buffers and stores the colours, light and matrix
 * that draw() passes on. The two share shape_, instances_ and quads_, whose offsets must match the
 * buffers uploaded with them. Both frame() and capture() go through draw(), which paints gradient,
 * meshes and interface in that order. The GL context must be current throughout, in the destructor
 * too.
 */
#include "bench/render/ContentFloor.hpp"

#include "platform/sdl/CameraMath.hpp"
#include "platform/sdl/FontSet.hpp"
#include "platform/sdl/MeshBuilder.hpp"
#include "platform/sdl/TextRasterizer.hpp"

#include <SDL.h>
#include <fmt/format.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace bench {

namespace {

// Needs no vertex buffer: the corners come from the bits of gl_VertexID. Vertices 0, 1, 2 and 3
// give (-1,-1), (1,-1), (-1,1) and (1,1), a triangle strip over the whole viewport.
const char* const kGradientVertex = R"(
uniform vec3 uTop;
uniform vec3 uBottom;
out vec3 vColor;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1) * 2.0 - 1.0, float(gl_VertexID & 2) - 1.0);
    vColor = p.y > 0.0 ? uTop : uBottom;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kColorFragment = R"(
in vec3 vColor;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = vec4(vColor, 1.0);
}
)";

// Locations 2 to 5 are the model matrix's columns and 6 the colour, matching the five vec4s of
// Instance. The cross products form the cofactor matrix, which keeps normals perpendicular under
// uneven scaling without an inverse: a scale of (2,1,1) gives diag(1,2,2), so normal (1,1,0)
// becomes (1,2,0) before normalising. uLightDirection points the way the light travels, hence the
// minus sign.
const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec3 vColor;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    mat3 m = mat3(model);
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vec3 n = normalize(cof * aNormal);
    vColor = aColor.rgb * (uAmbient + uLightColor * max(dot(n, -uLightDirection), 0.0));
    gl_Position = uViewProjection * (model * vec4(aPosition, 1.0));
}
)";

// Positions are in pixels with y up from the bottom left: at a screen width of 540, x = 270 lands
// on 0 in clip space.
const char* const kQuadVertex = R"(
layout(location = 0) in vec4 aPositionUv;
layout(location = 1) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aPositionUv.zw;
    vColor = aColor;
    gl_Position = vec4(aPositionUv.xy / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A text's R8 texture holds its coverage in red and samples as alpha 1, so reading t.a there would
// give a solid block. Scaling all four channels is right because vColor is premultiplied.
const char* const kQuadFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMask;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    oColor = vColor * (uMask != 0 ? t.r : t.a);
}
)";

// A plain box: six faces, two triangles each, wound as the game's meshes
// are (counter-clockwise seen from outside; the view mirrors Z, so front
// faces are clockwise on screen, as CameraMath says).
std::vector<engine::MeshVertex> box() {
    std::vector<engine::MeshVertex> out;
    for (int axis = 0; axis < 3; ++axis) {
        for (float s : {-1.0f, 1.0f}) {
            glm::vec3 n(0.0f);
            n[axis] = s;
            glm::vec3 u(0.0f);
            glm::vec3 v(0.0f);
            u[(axis + 1) % 3] = 0.5f;
            v[(axis + 2) % 3] = 0.5f;
            // The face centre lies half a unit out, so the box spans -0.5 to 0.5. For axis 0 and s
            // = 1, c is (0.5,0,0) and the corners run from (0.5,-0.5,-0.5) to (0.5,0.5,0.5).
            const glm::vec3 c = n * 0.5f;
            glm::vec3 corners[4] = {c - u - v, c + u - v, c + u + v, c - u + v};
            // u x v points along +n: counter-clockwise from outside for s > 0.
            if (s < 0.0f) {
                // Swapping two opposite corners reverses the winding, so the negative faces also
                // count as front faces and survive culling.
                std::swap(corners[1], corners[3]);
            }
            for (int i : {0, 1, 2, 0, 2, 3}) {
                out.push_back({corners[i], n});
            }
        }
    }
    return out;
}

GLuint texture(GLenum internal, GLenum format, int w, int h, const void* pixels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are tightly packed. With GL's default alignment of 4, a one-byte-per-pixel bitmap 5
    // wide would be read as 8 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    // There is only mip level 0, and the default minifying filter expects a full chain; without
    // this the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// Blends c over the clear colour by c's alpha, so the gradient itself can be drawn opaque: clear
// 0.2 and c 0.6 at alpha 0.5 give 0.4.
void mix3(float* out, engine::Color clear, engine::Color c) {
    out[0] = clear.r + (c.r - clear.r) * c.a;
    out[1] = clear.g + (c.g - clear.g) * c.a;
    out[2] = clear.b + (c.b - clear.b) * c.a;
}

} // namespace

// Members are initialised in the order the class declares them, so fonts_ must stay declared
// before rasterizer_, which is built from it.
ContentFloor::ContentFloor(glm::ivec2 view, int samples, bool gles, Shapes shapes)
    : gles_(gles), view_(view), shapes_(shapes), gradient_(kGradientVertex, kColorFragment, gles),
      mesh_(kMeshVertex, kColorFragment, gles), quad_(kQuadVertex, kQuadFragment, gles),
      fonts_(std::make_unique<engine::FontSet>(engine::FontSet::locate())),
      rasterizer_(std::make_unique<engine::TextRasterizer>(*fonts_)) {
    target_.resize(view, samples);

    glGenVertexArrays(1, &emptyVao_);
    glGenBuffers(1, &instanceVbo_);
    for (int k = 0; k < kShapes; ++k) {
        const std::vector<engine::MeshVertex> vertices =
            shapes_ == Shapes::Boxes ? box() : engine::MeshBuilder::build(static_cast<engine::MeshKind>(k));
        Shape& shape = shape_[static_cast<std::size_t>(k)];
        shape.vertices = static_cast<GLsizei>(vertices.size());
        glGenVertexArrays(1, &shape.vao);
        glGenBuffers(1, &shape.vbo);
        glBindVertexArray(shape.vao);
        glBindBuffer(GL_ARRAY_BUFFER, shape.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(engine::MeshVertex)),
                     vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(engine::MeshVertex),
                              reinterpret_cast<const void*>(offsetof(engine::MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(engine::MeshVertex),
                              reinterpret_cast<const void*>(offsetof(engine::MeshVertex, normal)));
        // Attributes 2 to 6 advance once per instance. Their pointers are left to draw(), because
        // a shape's offset in the instance buffer changes with each load().
        for (GLuint c = 0; c < 5; ++c) {
            glEnableVertexAttribArray(2 + c);
            glVertexAttribDivisor(2 + c, 1);
        }
    }
    glGenVertexArrays(1, &quadVao_);
    glGenBuffers(1, &quadVbo_);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glEnableVertexAttribArray(0);
    // A quad vertex is eight floats: position, texture coordinates, then a premultiplied RGBA
    // colour starting at byte 16. load() must write the same layout.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                          reinterpret_cast<const void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const unsigned char white[4] = {255, 255, 255, 255};
    white_ = texture(GL_RGBA8, GL_RGBA, 1, 1, white);
}

void ContentFloor::load(const engine::RenderFrame& frame) {
    const engine::Color clear = frame.camera.valid ? frame.camera.clearColor : engine::Color::black;
    mix3(top_, clear, frame.scene.backgroundTop);
    mix3(bottom_, clear, frame.scene.backgroundBottom);
    const engine::SceneSettings& s = frame.scene;
    glm::vec3 light(s.lightDirection);
    // Normalising a near-zero vector would divide by zero and spread NaN through the lighting, so
    // such a light shines straight down instead.
    light = glm::length(light) > 1e-6f ? glm::normalize(light) : glm::vec3(0.0f, -1.0f, 0.0f);
    std::memcpy(light_, glm::value_ptr(light), sizeof light_);
    lightColor_[0] = s.lightColor.r * s.lightIntensity;
    lightColor_[1] = s.lightColor.g * s.lightIntensity;
    lightColor_[2] = s.lightColor.b * s.lightIntensity;
    ambient_[0] = s.ambientColor.r;
    ambient_[1] = s.ambientColor.g;
    ambient_[2] = s.ambientColor.b;
    instances_.clear();
    for (Shape& shape : shape_) {
        // The counts are built up with ++ below; left over from an earlier load, they would make
        // draw() read past this frame's instances.
        shape.count = 0;
    }
    if (frame.camera.valid) {
        const glm::mat4 vp = engine::CameraMath::viewProjection(frame.camera, view_);
        std::memcpy(viewProjection_, glm::value_ptr(vp), sizeof viewProjection_);
        // By shape, in the frame's order; boxes all in one.
        for (int k = 0; k < kShapes; ++k) {
            Shape& shape = shape_[static_cast<std::size_t>(k)];
            shape.first = instances_.size();
            for (const engine::MeshDraw& d : frame.meshes) {
                const int kind = static_cast<int>(d.mesh);
                // Kinds outside the table are dropped in both modes. With Boxes, pass 0 takes all
                // remaining meshes and the later passes none.
                if (kind < 0 || kind >= kShapes || (shapes_ == Shapes::Game && kind != k) ||
                    (shapes_ == Shapes::Boxes && k != 0)) {
                    continue;
                }
                Instance in{};
                std::memcpy(in.model, glm::value_ptr(d.model), sizeof in.model);
                in.color[0] = d.color.r;
                in.color[1] = d.color.g;
                in.color[2] = d.color.b;
                in.color[3] = 1.0f;
                instances_.push_back(in);
                ++shape.count;
            }
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)),
                 instances_.data(), GL_STATIC_DRAW);

    // The user interface: each item once, back to front.
    quads_.clear();
    std::vector<float> quadVertices;
    for (const engine::UiDrawItem& item : frame.ui.items) {
        glm::vec2 min = item.min;
        glm::vec2 max = item.max;
        // The first vertex is the float count over 8, so the third quad starts at 96 / 8 = 12.
        // Items are skipped before anything is appended, which keeps quads_ and the vertices in
        // step.
        Quad q{white_, false, static_cast<GLint>(quadVertices.size() / 8)};
        if (item.kind == engine::UiDrawItem::Kind::Text) {
            if (item.text == nullptr || item.text->empty()) {
                continue;
            }
            const Text& text = textTexture(*item.text, item.fontSize, item.bold,
                                           item.wrap ? static_cast<int>(std::lround(max.x - min.x)) : 0);
            if (text.texture == 0) {
                continue;
            }
            q.texture = text.texture;
            q.mask = true;
            const glm::vec2 size(text.size);
            // Centres the text in its box at its own size. Rounding to whole pixels lines texels
            // up with pixels, so linear filtering doesn't blur it: a box from 100.2 to 200 with
            // text 50 wide starts at 125.1, rounded to 125, and ends at 175.
            min = glm::round((item.min + item.max - size) * 0.5f);
            max = min + size;
        }
        const engine::Color c = item.color;
        const float a = std::clamp(c.a, 0.0f, 1.0f);
        // The v coordinate runs against y: the first row uploaded is at v = 0 and belongs on the
        // upper edge, max.y.
        const float corners[6][4] = {{min.x, min.y, 0, 1}, {max.x, min.y, 1, 1}, {max.x, max.y, 1, 0},
                                     {min.x, min.y, 0, 1}, {max.x, max.y, 1, 0}, {min.x, max.y, 0, 0}};
        for (const auto& v : corners) {
            quadVertices.insert(quadVertices.end(), {v[0], v[1], v[2], v[3], c.r * a, c.g * a, c.b * a, a});
        }
        quads_.push_back(q);
    }
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVertices.size() * sizeof(float)),
                 quadVertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

const ContentFloor::Text& ContentFloor::textTexture(const std::string& text, float fontSize, bool bold,
                                                    int wrapWidth) {
    // The last three fields cannot contain the separator, so different requests don't share a key
    // even if the text has one. The size goes in unrounded: 31.9 and 32.1 both rasterise at 32 but
    // get separate textures.
    const std::string key = fmt::format("{}|{}|{}|{}", text, fontSize, bold, wrapWidth);
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        return it->second;
    }
    const engine::AlphaBitmap bitmap =
        rasterizer_->render(text, std::max(1, static_cast<int>(std::lround(fontSize))), bold, wrapWidth,
                            engine::TextRasterizer::Align::Centre);
    Text t;
    if (!bitmap.empty()) {
        t.texture = texture(GL_R8, GL_RED, bitmap.width, bitmap.height, bitmap.pixels.data());
        t.size = {bitmap.width, bitmap.height};
    }
    // An empty bitmap is stored too, as texture 0, so it isn't rasterised again and load() skips
    // the item. References into a std::map survive later insertions, so the returned one stays
    // valid.
    return texts_.emplace(key, t).first->second;
}

ContentFloor::~ContentFloor() {
    for (const auto& [key, text] : texts_) {
        glDeleteTextures(1, &text.texture);
    }
    glDeleteTextures(1, &white_);
    for (const Shape& shape : shape_) {
        glDeleteBuffers(1, &shape.vbo);
        glDeleteVertexArrays(1, &shape.vao);
    }
    const GLuint buffers[] = {instanceVbo_, quadVbo_};
    glDeleteBuffers(2, buffers);
    const GLuint arrays[] = {emptyVao_, quadVao_};
    glDeleteVertexArrays(2, arrays);
}

void ContentFloor::frame(SDL_Window* window) {
    draw(window);
    SDL_GL_SwapWindow(window);
}

engine::RgbImage ContentFloor::capture(SDL_Window* window) {
    draw(window);
    std::vector<std::uint8_t> rgba;
    target_.readRgba(rgba);
    // A swap leaves the back buffer's contents undefined, so it has to follow the read.
    SDL_GL_SwapWindow(window);
    const glm::ivec2 size = target_.size();
    engine::RgbImage image;
    image.width = size.x;
    image.height = size.y;
    image.pixels.resize(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 3u);
    for (int y = 0; y < size.y; ++y) {
        // GL rows start at the bottom and image rows at the top: for a height of 960, y = 0 copies
        // row 959. The copy takes three bytes of each four, dropping alpha.
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(size.y - 1 - y) * size.x * 4u;
        std::uint8_t* dst = image.pixels.data() + static_cast<std::size_t>(y) * size.x * 3u;
        for (int x = 0; x < size.x; ++x) {
            std::memcpy(dst + x * 3, src + x * 4, 3);
        }
    }
    return image;
}

void ContentFloor::draw(SDL_Window* window) {
    SDL_Event e;
    // Events are taken off the queue and discarded, so it doesn't fill up while the loop runs.
    while (SDL_PollEvent(&e) != 0) {
    }
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    target_.beginFrame({0, 0}, {dw, dh});

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glUseProgram(gradient_.id());
    glUniform3fv(gradient_.uniform("uTop"), 1, top_);
    glUniform3fv(gradient_.uniform("uBottom"), 1, bottom_);
    // A core profile draws nothing without a bound vertex array, even when the shader reads no
    // attributes.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (!instances_.empty()) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        // The view's mirrored Z makes outward faces clockwise on screen; under GL's default the
        // near sides would be culled and the insides shown.
        glFrontFace(GL_CW);
        glUseProgram(mesh_.id());
        glUniformMatrix4fv(mesh_.uniform("uViewProjection"), 1, GL_FALSE, viewProjection_);
        glUniform3fv(mesh_.uniform("uLightDirection"), 1, light_);
        glUniform3fv(mesh_.uniform("uLightColor"), 1, lightColor_);
        glUniform3fv(mesh_.uniform("uAmbient"), 1, ambient_);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        for (const Shape& shape : shape_) {
            if (shape.count == 0) {
                continue;
            }
            glBindVertexArray(shape.vao);
            for (GLuint c = 0; c < 5; ++c) {
                // The byte offset picks the shape's first instance, so no base-instance draw call
                // is needed. An Instance is 80 bytes: with first = 3, the colour (c = 4) starts at
                // 240 + 64 = 304.
                glVertexAttribPointer(
                    2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                    reinterpret_cast<const void*>(shape.first * sizeof(Instance) + c * 4 * sizeof(float)));
            }
            glDrawArraysInstanced(GL_TRIANGLES, 0, shape.vertices, static_cast<GLsizei>(shape.count));
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // The interface quads are counter-clockwise on screen, so they would vanish if culling
        // stayed on with clockwise fronts.
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glDisable(GL_DEPTH_TEST);
    }

    glEnable(GL_BLEND);
    // Colours are already multiplied by alpha, so the source is added whole: white at 0.25 over
    // 0.4 gives 0.25 + 0.4 * 0.75 = 0.55.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(quad_.id());
    glUniform2f(quad_.uniform("uScreen"), static_cast<float>(view_.x), static_cast<float>(view_.y));
    glUniform1i(quad_.uniform("uTexture"), 0);
    const GLint mask = quad_.uniform("uMask");
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(quadVao_);
    // With no depth test, order alone decides what is on top, so the quads must keep the order
    // load() stored them in.
    for (const Quad& q : quads_) {
        glBindTexture(GL_TEXTURE_2D, q.texture);
        glUniform1i(mask, q.mask ? 1 : 0);
        glDrawArrays(GL_TRIANGLES, q.first, 6);
    }
    glDisable(GL_BLEND);
    // Clearing depth obeys this mask; left off, a later depth clear would do nothing.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);

    target_.present(gles_);
}

} // namespace bench
