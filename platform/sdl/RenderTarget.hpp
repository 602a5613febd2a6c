#pragma once

#include "platform/sdl/GlApi.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

namespace engine {

// The frame is drawn into an offscreen target of the game view's size: a
// multisampled colour and depth buffer, resolved straight into the window's
// letterbox, and into a plain colour buffer only when a screen capture asks.
// Buffers are made again only when the view size changes.
class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // `samples` 0 or 1: no multisampling. Returns the samples in use.
    int resize(glm::ivec2 size, int samples);
    [[nodiscard]] glm::ivec2 size() const { return size_; }
    [[nodiscard]] int samples() const { return samples_; }

    void bindForDrawing();
    // The frame into the default framebuffer at `origin`, the bars cleared.
    // GLES resolves a multisampled buffer only onto the same rectangle, so
    // there a letterboxed frame is resolved first and then copied.
    void present(glm::ivec2 origin, glm::ivec2 drawableSize, bool gles);
    // The last frame as RGBA, rows from the bottom.
    void readRgba(std::vector<std::uint8_t>& out);

private:
    void release();
    // Multisampled buffer into the plain one, once per frame.
    void resolve();

    glm::ivec2 size_{0};
    int samples_ = 0;
    GLuint msFbo_ = 0;
    GLuint msColor_ = 0;
    GLuint msDepth_ = 0;
    GLuint fbo_ = 0;
    GLuint color_ = 0;
    GLuint depth_ = 0; // only without multisampling
    bool resolved_ = false;
};

} // namespace engine
