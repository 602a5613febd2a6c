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
// camera) and then the UI draw list, back to front, in view pixels. Solid and
// rounded rectangles are shaped in the fragment shader; sprites and texts are
// textures from their caches. All quads of a frame go into one reused vertex
// buffer and are drawn in runs that share a texture.
class UiRenderer {
public:
    UiRenderer(bool gles, FontSet& fonts, std::string assetsPath, ProgramCache* programs = nullptr);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    void draw(const RenderFrame& frame, glm::ivec2 viewSize);

    [[nodiscard]] TextCache& textCache() { return textCache_; }
    [[nodiscard]] SpriteCache& sprites() { return sprites_; }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float lx, ly, hx, hy; // position from the rectangle's centre; half size
        float radius, mode;
    };
    struct Batch {
        GLuint texture;
        std::size_t first;
        std::size_t count;
    };
    enum Mode { Rgba = 0, TextMask = 1, Silhouette = 2 };

    void addQuad(GLuint texture, glm::vec2 min, glm::vec2 max, Color color, float radius, Mode mode,
                 glm::vec2 shapeMin, glm::vec2 shapeMax);
    void addImage(const UiDrawItem& item);
    void addText(const UiDrawItem& item);
    void addTextMeshes(const RenderFrame& frame, glm::ivec2 viewSize);

    GlProgram program_;
    GLint uScreen_ = -1;
    GLint uTexture_ = -1;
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
