#pragma once

#include "engine/RenderFrame.hpp"
#include "engine/RgbImage.hpp"
#include "platform/sdl/FontSet.hpp"
#include "platform/sdl/Letterbox.hpp"
#include "platform/sdl/ProgramCache.hpp"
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
// window's letterbox, or with multisampling into an offscreen target of the
// view's size that is resolved into it. Reads the last frame for captures.
class GlRenderer {
public:
    // `gles`: the context is OpenGL ES 3.0 (or WebGL2) rather than desktop 3.3
    // core. `antiAliasing`: an AntiAliasing setting (samples, or kAuto to
    // choose by `rendererName` and the view's size).
    // `programCache`: the folder linked programs are kept in ("" for none).
    GlRenderer(bool gles, std::string assetsPath, int antiAliasing, std::string rendererName,
               FontSet::Files fonts, std::string programCache = {});

    // Linked programs it makes (each kept by the program cache).
    static constexpr int kProgramCount = SceneRenderer::kProgramCount + UiRenderer::kProgramCount;

    void render(const RenderFrame& frame, const Letterbox& letterbox);
    // The last frame, 24-bit RGB, rows from the top; nothing before the
    // first. A frame drawn into the window must be read before it is swapped.
    [[nodiscard]] std::optional<RgbImage> readScreen();

    void setAntiAliasing(int setting) { antiAliasing_ = setting; }
    void setWindowHasDepth(bool hasDepth) { target_.setWindowHasDepth(hasDepth); }
    // Whether the last frame went straight into the window's back buffer.
    [[nodiscard]] bool drawsIntoWindow() const { return hasFrame_ && !target_.offscreen(); }
    [[nodiscard]] int antiAliasing() const { return antiAliasing_; }
    [[nodiscard]] int samples() const { return target_.samples(); }
    [[nodiscard]] FontSet& fonts() { return fonts_; }
    [[nodiscard]] UiRenderer& ui() { return *ui_; }
    [[nodiscard]] const ProgramCache& programs() const { return programs_; }

private:
    bool gles_;
    int antiAliasing_;
    std::string rendererName_;
    int maxSamples_ = 0;
    bool multisamplingRefused_ = false;
    FontSet fonts_;
    ProgramCache programs_;
    RenderTarget target_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    std::vector<std::uint8_t> rgba_;
    bool hasFrame_ = false;
};

} // namespace engine
