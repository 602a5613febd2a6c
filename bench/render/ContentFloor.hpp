#pragma once

#include "engine/RenderFrame.hpp"
#include "engine/RgbImage.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/GlProgram.hpp"
#include "platform/sdl/RenderTarget.hpp"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Window;

namespace bench {

// The floor a frame of the game stands on: what one of its frames shows,
// drawn the cheapest reasonable way in the same window at the same size and
// multisampling. A gradient quad of per-vertex colours, every mesh of the
// frame as a box lit per vertex in one instanced draw, and one blended
// textured quad per user-interface item (each text rasterised once into a
// texture of its own size; images as solid quads). No sorting, no outlines,
// no shader detail: the frame rate of this loop is what the content costs
// at least, where an empty clear says nothing of a frame that fills every
// pixel.
class ContentFloor {
public:
    // A snapshot of `frame`, drawn at `view` pixels with `samples`
    // multisamples (0: straight into the window's back buffer).
    ContentFloor(const engine::RenderFrame& frame, glm::ivec2 view, int samples, bool gles);
    ~ContentFloor();
    ContentFloor(const ContentFloor&) = delete;
    ContentFloor& operator=(const ContentFloor&) = delete;

    // One frame: the window's events, the drawing, the swap.
    void frame(SDL_Window* window);
    // A frame as frame() draws it, read back before the swap (to look at).
    [[nodiscard]] engine::RgbImage capture(SDL_Window* window);

    [[nodiscard]] std::size_t meshes() const { return instances_.size(); }
    [[nodiscard]] std::size_t quads() const { return quads_.size(); }

private:
    void draw(SDL_Window* window);

    struct Instance {
        float model[16];
        float color[4];
    };
    struct Quad {
        GLuint texture;
        bool mask; // a text's coverage (R8), else an RGBA texture
        GLint first;
    };

    bool gles_;
    glm::ivec2 view_;
    engine::RenderTarget target_;
    engine::GlProgram gradient_;
    engine::GlProgram mesh_;
    engine::GlProgram quad_;
    GLuint emptyVao_ = 0;
    GLuint boxVao_ = 0;
    GLuint boxVbo_ = 0;
    GLuint instanceVbo_ = 0;
    GLuint quadVao_ = 0;
    GLuint quadVbo_ = 0;
    GLuint white_ = 0;
    std::vector<GLuint> textTextures_;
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
