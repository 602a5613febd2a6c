/*
 * Draws each frame in two passes, the 3D scene and then the UI over it, and reads the finished
 * picture back for captures. render() settles the target's size and sample count, lets both
 * renderers prepare, then draws and presents. readScreen() depends on the target render() left
 * behind, so it yields nothing until one frame is complete.
 */
#include "platform/sdl/GlRenderer.hpp"

#include "engine/Log.hpp"
#include "platform/sdl/AntiAliasing.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

// Needs the GL context current, since the initializers already query GL. Members initialize in
// declaration order: rendererName_ is read after its parameter was moved from, and programs_ and
// fonts_ exist before the renderers that receive them.
GlRenderer::GlRenderer(bool gles, std::string assetsPath, int antiAliasing, std::string rendererName,
                       FontSet::Files fonts, std::string programCache)
    : gles_(gles), antiAliasing_(antiAliasing), rendererName_(std::move(rendererName)),
      fonts_(std::move(fonts)),
      programs_(std::move(programCache),
                rendererName_ + " " + reinterpret_cast<const char*>(glGetString(GL_VERSION))),
      scene_(
          std::make_unique<SceneRenderer>(gles, &programs_, AntiAliasing::softwareRenderer(rendererName_))),
      ui_(std::make_unique<UiRenderer>(gles, fonts_, std::move(assetsPath), &programs_)) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    maxSamples_ = static_cast<int>(maxSamples);
}

void GlRenderer::render(const RenderFrame& frame, const Letterbox& letterbox) {
    const glm::ivec2 view = letterbox.viewSize();
    // After one refusal this stays 0, even if setAntiAliasing() later asks for samples.
    const int wanted =
        multisamplingRefused_ ? 0 : AntiAliasing::samplesFor(antiAliasing_, rendererName_, view, maxSamples_);
    // Read before resize() can change it; a differing count logs again below, while a plain size
    // change does not.
    const int before = target_.samples();
    const int got = target_.resize(view, wanted);
    if (got != wanted) {
        log(fmt::format("Renderer: {}x multisampling not available here", wanted));
        multisamplingRefused_ = true; // not tried again at every resize
    }
    if (!hasFrame_ || got != before) {
        log(fmt::format("Renderer: view {}x{}, {}x multisampling ({}), drawn {}", view.x, view.y, got,
                        antiAliasing_ == AntiAliasing::kAuto ? "chosen for this renderer and size" : "as set",
                        target_.offscreen() ? "offscreen and copied into the window" : "into the window"));
    }
    // Buffers are written before the frame's drawing starts (SceneRenderer::prepare).
    scene_->prepare(frame, view);
    ui_->prepare(frame, view);
    target_.beginFrame(letterbox.viewOrigin(), letterbox.drawableSize());
    scene_->draw(frame);
    ui_->draw(view);
    target_.present(gles_);
    hasFrame_ = true;
}

std::optional<RgbImage> GlRenderer::readScreen() {
    if (!hasFrame_) {
        return std::nullopt;
    }
    target_.readRgba(rgba_);
    const glm::ivec2 size = target_.size();
    RgbImage image;
    image.width = size.x;
    image.height = size.y;
    image.pixels.resize(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 3u);
    // GL rows run bottom to top; the image's run top to bottom.
    for (int y = 0; y < size.y; ++y) {
        // For a 4x3 view, y = 0 reads GL row 2 at byte 32 and writes at byte 0; y = 2 reads byte 0
        // and writes at byte 24.
        const std::uint8_t* src = rgba_.data() + static_cast<std::size_t>(size.y - 1 - y) * size.x * 4u;
        std::uint8_t* dst = image.pixels.data() + static_cast<std::size_t>(y) * size.x * 3u;
        for (int x = 0; x < size.x; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return image;
}

} // namespace engine
