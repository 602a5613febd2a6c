#pragma once

#include "platform/sdl/GlApi.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

namespace engine {

// Where a frame is drawn. Without multisampling, straight into the window's
// back buffer at the letterbox (no copy of the frame: on a software renderer
// that copy costs as much as drawing the scene). With it, into an offscreen
// multisampled colour and depth buffer of the view's size, resolved into the
// window's letterbox, and into a plain colour buffer only when a capture
// asks. Buffers are made again only when the view size or the samples change.
class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // `samples` 0 or 1: no multisampling. Returns the samples in use (0 when
    // the driver refuses a multisampled buffer of this size).
    int resize(glm::ivec2 size, int samples);
    // A window made without a depth buffer: frames without multisampling are
    // then drawn offscreen too (a plain colour and depth buffer) and copied.
    void setWindowHasDepth(bool hasDepth) { windowHasDepth_ = hasDepth; }
    [[nodiscard]] bool offscreen() const { return samples_ > 0 || !windowHasDepth_; }
    [[nodiscard]] glm::ivec2 size() const { return size_; }
    [[nodiscard]] int samples() const { return samples_; }

    // Binds what the frame is drawn into, its viewport the view, cleared
    // (colour and depth; the window's bars too when drawing into it).
    void beginFrame(glm::ivec2 origin, glm::ivec2 drawableSize);
    // The frame into the window's back buffer at `origin`, the bars cleared,
    // when it was drawn offscreen. GLES resolves a multisampled buffer only
    // onto the same rectangle, so there a letterboxed frame is resolved first
    // and then copied.
    void present(bool gles);
    // The last frame drawn, as RGBA with rows from the bottom. A frame drawn
    // into the window is read from its back buffer, so this must come before
    // the buffers are swapped.
    void readRgba(std::vector<std::uint8_t>& out);

private:
    void release();
    // Multisampled buffer into the plain one, once per frame.
    void resolve();

    glm::ivec2 size_{0};
    glm::ivec2 origin_{0};
    glm::ivec2 drawable_{0};
    int samples_ = 0;
    GLuint msFbo_ = 0;
    GLuint msColor_ = 0;
    GLuint msDepth_ = 0;
    GLuint fbo_ = 0; // the resolved frame, for captures (or the frame itself)
    GLuint color_ = 0;
    GLuint depth_ = 0; // only offscreen without multisampling
    bool windowHasDepth_ = true;
    bool resolved_ = false;
};

} // namespace engine
