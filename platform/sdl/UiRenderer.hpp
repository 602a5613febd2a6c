#pragma once

#include "engine/RenderFrame.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/GlProgram.hpp"
#include "platform/sdl/SpriteCache.hpp"
#include "platform/sdl/TextCache.hpp"
#include "platform/sdl/TextRasterizer.hpp"

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace engine {

class FontSet;

// Draws the flat layer over the 3D view: the scene's text meshes (facing the
// camera) and then the UI draw list, back to front, in view pixels. Sprites
// and texts are textures from their caches; rounded rectangles are shaped in
// the fragment shader. Each item is one quad: an outlined text samples its
// outline baked into its texture (TextOutline), an outlined rounded
// rectangle works out its four offset copies in the shader; only a sprite
// with an outline or rounded corners is still drawn as five quads, by the
// general program. Each kind of quad has a program that interpolates only
// what it reads, which a software renderer pays for per pixel. All quads of
// a frame go into one reused vertex buffer and are drawn in runs that share
// a program and a texture.
class UiRenderer {
public:
    UiRenderer(bool gles, FontSet& fonts, std::string assetsPath, ProgramCache* programs = nullptr);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // The frame's quads, their new text and sprite textures and the vertex
    // buffer, before the frame's target is bound (SceneRenderer::prepare).
    void prepare(const RenderFrame& frame, glm::ivec2 viewSize);
    void draw(glm::ivec2 viewSize);

    // Linked programs it may make, each when first drawn.
    static constexpr int kProgramCount = 5;

    [[nodiscard]] TextCache& textCache() { return textCache_; }
    [[nodiscard]] SpriteCache& sprites() { return sprites_; }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float lx, ly, hx, hy; // position from the rectangle's centre; half size
        float radius, mode;
        float outline[4]; // the outline's colour
        float ox, oy;     // the outline's distance (a shape's)
    };
    enum Mode { Rgba = 0, TextMask = 1, Silhouette = 2 };
    enum Program {
        Textured,      // a texture times the colour (a sprite, a text, a solid's white texel)
        Shape,         // a rounded rectangle of one colour
        OutlinedShape, // the same over its four offset copies
        OutlinedText,  // a text over its baked outline
        General,       // anything: texture, mode and rounding per vertex
        kPrograms
    };
    static_assert(kProgramCount == kPrograms);
    struct Batch {
        Program program;
        GLuint texture;
        Mode mode;
        std::size_t first;
        std::size_t count;
    };
    struct Quad {
        Program program = Textured;
        GLuint texture = 0;
        Mode mode = Rgba;
        glm::vec2 min{0.0f};
        glm::vec2 max{0.0f};
        Color color = Color::white;
        float radius = -1.0f;
        glm::vec2 shapeMin{0.0f}; // the rectangle shaped (default: the quad)
        glm::vec2 shapeMax{0.0f};
        Color outline = Color::clear;
        glm::vec2 offset{0.0f};
    };
    struct ProgramSlot {
        GlProgram program;
        GLint screen = -1;
        GLint texture = -1;
        GLint mode = -1;
    };

    void make(Program program);
    void add(const Quad& q);
    // The five quads of the general program: four copies in the outline's
    // colour, then the item.
    void addGeneral(GLuint texture, glm::vec2 min, glm::vec2 max, const UiDrawItem& item, float radius,
                    bool sprite);
    void addImage(const UiDrawItem& item);
    void addText(const UiDrawItem& item);
    void addTextMeshes(const RenderFrame& frame, glm::ivec2 viewSize);

    bool gles_;
    ProgramCache* cache_;
    ProgramSlot programs_[kPrograms]; // each made when first drawn
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
    std::size_t capacity_ = 0;
    GLuint white_ = 0;

    TextRasterizer rasterizer_;
    TextCache textCache_;
    SpriteCache sprites_;

    std::vector<Vertex> vertices_;
    std::vector<Batch> batches_;
};

} // namespace engine
