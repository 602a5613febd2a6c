#pragma once

#include "engine/RenderFrame.hpp"
#include "engine/RgbImage.hpp"
#include "platform/sdl/FontSet.hpp"
#include "platform/sdl/Letterbox.hpp"
#include "platform/sdl/RenderTarget.hpp"
#include "platform/sdl/SceneRenderer.hpp"
#include "platform/sdl/UiRenderer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The whole frame on the current GL context: 3D scene and UI into the
// offscreen target of the view's size, resolved, then copied into the
// window's letterbox. Keeps the last frame for screen captures.
class GlRenderer {
public:
    // `gles`: the context is OpenGL ES 3.0 (or WebGL2) rather than desktop 3.3 core.
    GlRenderer(bool gles, std::string assetsPath, int samples, FontSet::Files fonts);

    void render(const RenderFrame& frame, const Letterbox& letterbox);
    // The last frame, 24-bit RGB, rows from the top; nothing before the first.
    [[nodiscard]] std::optional<RgbImage> readScreen();

    [[nodiscard]] int samples() const { return target_.samples(); }
    [[nodiscard]] FontSet& fonts() { return fonts_; }
    [[nodiscard]] UiRenderer& ui() { return *ui_; }

private:
    bool gles_;
    int wantedSamples_;
    FontSet fonts_;
    RenderTarget target_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    std::vector<std::uint8_t> rgba_;
    bool hasFrame_ = false;
};

} // namespace engine
