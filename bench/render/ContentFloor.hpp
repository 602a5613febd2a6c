#pragma once

#include "engine/RenderFrame.hpp"
#include "engine/RgbImage.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/GlProgram.hpp"
#include "platform/sdl/RenderTarget.hpp"

#include <glm/vec2.hpp>

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace engine {
class FontSet;
class TextRasterizer;
} // namespace engine

namespace bench {

// The floor a frame of the game stands on: what one of its frames shows,
// drawn the cheapest reasonable way in the same window at the same size and
// multisampling. A gradient quad of per-vertex colours; the frame's meshes
// lit per vertex, one instanced draw per shape (or, with Shapes::Boxes,
// every mesh as a plain box in a single draw); one blended textured quad
// per user-interface item (each text rasterised once into a texture of its
// own size, images as solid quads). No sorting, no outlines, no shader
// detail: the frame rate of this loop is what the content costs at least,
// where an empty clear says nothing of a frame that fills every pixel.
class ContentFloor {
public:
    enum class Shapes {
        Game,  // the game's own meshes: chamfered cubes, bevelled tiles
        Boxes, // a plain box for each
    };

    // Drawn at `view` pixels with `samples` multisamples (0: straight into
    // the window's back buffer), on the current GL context.
    ContentFloor(glm::ivec2 view, int samples, bool gles, Shapes shapes = Shapes::Game);
    ~ContentFloor();
    ContentFloor(const ContentFloor&) = delete;
    ContentFloor& operator=(const ContentFloor&) = delete;

    // What a frame of the game shows, from now on (texts are rasterised
    // once, at their first load).
    void load(const engine::RenderFrame& frame);
    // One frame: the window's events, the drawing, the swap.
    void frame(SDL_Window* window);
    // A frame as frame() draws it, read back before the swap (to look at).
    [[nodiscard]] engine::RgbImage capture(SDL_Window* window);

    [[nodiscard]] std::size_t meshes() const { return instances_.size(); }
    [[nodiscard]] std::size_t quads() const { return quads_.size(); }

private:
    static constexpr int kShapes = 5; // one per MeshKind

    struct Instance {
        float model[16];
        float color[4];
    };
    struct Shape {
        GLuint vao = 0;
        GLuint vbo = 0;
        GLsizei vertices = 0;
        std::size_t first = 0; // its instances in this frame
        std::size_t count = 0;
    };
    struct Quad {
        GLuint texture;
        bool mask; // a text's coverage (R8), else an RGBA texture
        GLint first;
    };
    struct Text {
        GLuint texture = 0;
        glm::ivec2 size{0};
    };

    void draw(SDL_Window* window);
    const Text& textTexture(const std::string& text, float fontSize, bool bold, int wrapWidth);

    bool gles_;
    glm::ivec2 view_;
    Shapes shapes_;
    engine::RenderTarget target_;
    engine::GlProgram gradient_;
    engine::GlProgram mesh_;
    engine::GlProgram quad_;
    GLuint emptyVao_ = 0;
    std::array<Shape, kShapes> shape_{};
    GLuint instanceVbo_ = 0;
    GLuint quadVao_ = 0;
    GLuint quadVbo_ = 0;
    GLuint white_ = 0;
    std::unique_ptr<engine::FontSet> fonts_;
    std::unique_ptr<engine::TextRasterizer> rasterizer_;
    std::map<std::string, Text> texts_;
    std::vector<Instance> instances_;
    std::vector<Quad> quads_;
    float top_[3] = {0, 0, 0};
    float bottom_[3] = {0, 0, 0};
    float viewProjection_[16] = {};
    float light_[3] = {0, -1, 0};
    float lightColor_[3] = {1, 1, 1};
    float ambient_[3] = {0, 0, 0};
};

} // namespace bench
