#pragma once

// The real backend, on SDL2: the desktop game and, through emscripten, the
// browser page.
//
// Implemented:
//  - a resizable window (F11 or Alt+Enter: full screen), high-DPI drawing,
//    the game's view filling it; the window icon; the first window fitted
//    to the display, later ones where the player left them
//    (the preferences remember size, position and full screen)
//  - OpenGL 3.3 core, or OpenGL ES 3.0 / WebGL2, multisampled where offered;
//    vsync, else a frame cap; no drawing while the drawable has no area
//  - input: the left mouse button and the pointer, fingers as touches,
//    keys and committed text, game controllers (A: Space and Return,
//    B: Escape), focus and close
//  - SDL2_mixer audio (silent, with a warning, when no device opens),
//    capture of the last frame, SDL2_ttf text through TextCache
//  - addresses: xdg-open on the desktop (BrowserOpener: whether a browser
//    took one is known when it ends), a new tab in the browser
// Missing:
//  - the other mouse buttons and the wheel, controller sticks and the other
//    buttons, rumble
//  - text still being composed by an input method (only committed text
//    arrives), the clipboard
//  - a choice of display, more than one window

#include "engine/Platform.hpp"
#include "platform/sdl/BrowserOpener.hpp"
#include "platform/sdl/FrameClock.hpp"
#include "platform/sdl/Letterbox.hpp"
#include "platform/sdl/PngReader.hpp"
#include "platform/sdl/ProgramCache.hpp"
#include "platform/sdl/TouchTracker.hpp"
#include "platform/sdl/WindowFit.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;
struct _SDL_GameController;

namespace engine {

class GlRenderer;
class Log;
class SdlAudio;

struct SdlPlatformOptions {
    std::string title = "Glintway";
    // Window size in screen coordinates (--size); none: the remembered
    // placement where it still fits a display, else one fitted to the display.
    std::optional<glm::ivec2> windowSize;
    // The view fills the window; with an aspect (width / height) above 0 it
    // keeps that aspect inside it, with bars.
    float aspect = 0.0f;
    bool fullscreen = false;
    // Where the player left the window (read from the preferences before it
    // opens), and whether moves, resizes and full screen are written back to
    // the world's preferences.
    std::optional<WindowFit::Placement> remembered;
    bool rememberPlacement = false;
    bool hidden = false;
    bool vsync = true;
    // Frames per second when vsync is off or does not pace; 0: the display's
    // rate (120 when unknown). `uncapped` drops the cap (benchmarks).
    double frameCap = 0.0;
    bool uncapped = false;
    // Frames a second that drive the loop (--frame-rate): each frame counts
    // as exactly 1/rate seconds and the loop is capped to it; 0: real time.
    double drivenRate = 0.0;
    // Multisamples (0, 2, 4), or AntiAliasing::kAuto (-1): chosen by the
    // renderer and the view's size.
    int antiAliasing = -1;
    // Ask for OpenGL ES 3.0 before desktop GL (as a browser build gets).
    bool preferGles = false;
    bool audio = true;
    // Sprites and sounds are loaded from here.
    std::string assetsPath;
    // The window's icon (a PNG with alpha); none when empty.
    std::string iconFile;
    // Linked shader programs are kept here between runs ("": not kept).
    std::string programCache = ProgramCache::userFolder();
};

// The real backend: an SDL2 window with an OpenGL 3.3 core (or GLES 3.0)
// context, input from mouse, touch, keyboard and game controllers, SDL2_mixer
// audio, screen capture and opening addresses in the desktop's browser.
// Throws std::runtime_error when no window or GL context can be made.
class SdlPlatform final : public Platform {
public:
    explicit SdlPlatform(SdlPlatformOptions options = {});
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    void pollInput(Input& input) override;
    double frameSeconds() override;
    // Under a driven rate (--frame-rate) real time is the frames driven so
    // far, like the game's time: the same frames show the same thing
    // however fast the machine is (screenshots, tests).
    double realtimeSeconds() override;
    [[nodiscard]] glm::ivec2 screenSize() const override { return letterbox_.viewSize(); }
    // In the browser, what the page's notch and home bar cover; none on a desktop.
    [[nodiscard]] EdgeInsets safeAreaInsets() const override { return safeArea_; }
    [[nodiscard]] bool wantsRenderFrame() const override { return true; }
    void render(const RenderFrame& frame) override;
    [[nodiscard]] std::optional<RgbImage> readScreen() override;
    [[nodiscard]] AudioBackend& audio() override;
    // The desktop's xdg-open, started without a shell (started, or failed
    // when there is none); in the browser a new tab (opened: whether a
    // blocker stopped it cannot be told).
    UrlHandoff openUrl(const std::string& url) override;
    // The xdg-opens that ended since, by their exit status.
    [[nodiscard]] std::vector<UrlResult> finishedUrls() override;
    [[nodiscard]] bool closeRequested() const override { return closeRequested_; }
    [[nodiscard]] RuntimePlatform runtimePlatform() const override;

    void toggleFullscreen();
    // From the next frame on (an AntiAliasing setting).
    void setAntiAliasing(int setting);
    [[nodiscard]] bool isGles() const { return gles_; }
    [[nodiscard]] SDL_Window* window() const { return window_; }
    // The multisamples of the last frame drawn (0 before the first).
    [[nodiscard]] int samples() const;
    [[nodiscard]] bool vsyncActive() const { return vsync_; }
    [[nodiscard]] const Letterbox& letterbox() const { return letterbox_; }
    [[nodiscard]] const std::string& glDescription() const { return glDescription_; }
    [[nodiscard]] const ProgramCache& programCache() const;

private:
    void createWindowAndContext();
    // The window's first rectangle; no position: centred by SDL.
    [[nodiscard]] WindowFit::Rect firstRect(bool& positioned) const;
    // Full screen on or off, the window's rectangle set by hand both ways.
    void setFullscreen(bool on);
    // The windowed rectangle, placed as its frame is (what to set back).
    [[nodiscard]] WindowFit::Rect windowedPlace() const;
    // Keeps the window's place in the preferences, once it has settled.
    void notePlacement();
    void savePlacement();
    void setWindowIcon(PngReader::Rgba* icon);
    void updateLetterbox();
    void updateSafeArea();
    void handle(const SDL_Event& e, Input& input);
    void handleKey(const SDL_Event& e, Input& input);
    // Swaps a frame drawn by render(); the swap waits for the next frame's
    // input, so a capture at the end of the frame reads the window's back
    // buffer before it is shown.
    void presentPendingFrame();

    SdlPlatformOptions options_;
    FrameClock clock_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = false;
    bool vsync_ = false;
    double displayHertz_ = 0.0;
    std::string rendererName_;
    std::string glDescription_;
    Letterbox letterbox_;
    EdgeInsets safeArea_;
    int framesSinceSafeArea_ = 0;
    TouchTracker touch_;
    std::map<int, _SDL_GameController*> controllers_;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<SdlAudio> audio_;
#ifndef __EMSCRIPTEN__
    BrowserOpener opener_;
#endif
    std::int64_t drivenFrames_ = 0;
    bool closeRequested_ = false;
    bool framePending_ = false;
    bool presented_ = false;
    // Where the window goes back to out of full screen.
    WindowFit::Rect windowed_;
    // Real time of the last move or resize not yet written; negative: none.
    double placementChangedAt_ = -1.0;
};

} // namespace engine
