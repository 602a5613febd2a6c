#pragma once

// The backend of tests and tools: no window, no sound device, no clock of
// its own.
//
// Implemented:
//  - a fixed frame time by which both clocks advance (changeable; one frame
//    may stall), a screen size (and safe-area insets) to lay the UI out in
//  - scripted input, delivered on the next frame: pointer, taps, keys,
//    typed text, touches, focus, close
//  - recorded audio (HeadlessAudio: what played, how loud, whether it still
//    plays), recorded addresses instead of a browser (opened at once, or by
//    an opener that ends when the test says)
//  - RenderFrames built and counted when asked (setRenderFrames)
// Missing:
//  - pixels: readScreen gives a plain grey picture of the screen's size
//  - the real time of the machine: a test decides how time passes

#include "engine/Key.hpp"
#include "engine/Platform.hpp"
#include "engine/Touch.hpp"
#include "platform/headless/HeadlessAudio.hpp"

#include <glm/vec2.hpp>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// The backend for tests and tools: a fixed frame time (both clocks advance by
// it), scripted input delivered on the next frame, recorded audio, recorded
// addresses, and no window. Renders nothing unless asked to keep frames.
class HeadlessPlatform final : public Platform {
public:
    explicit HeadlessPlatform(double frameSeconds = 1.0 / 60.0, glm::ivec2 screen = {1080, 1920});

    // --- Script (each takes effect on the next frame) ------------------------
    void pressPointer(glm::vec2 position);
    void releasePointer(glm::vec2 position);
    void movePointer(glm::vec2 position);
    // A press and a release in the same frame.
    void tap(glm::vec2 position);
    void pressKey(Key key);
    void releaseKey(Key key);
    void typeText(const std::string& utf8);
    // The touches the next frame reports (phases as given).
    void setTouches(std::vector<Touch> touches);
    void setFocus(bool focused);
    void requestClose() { closeRequested_ = true; }

    void setFrameSeconds(double seconds) { frameSeconds_ = seconds; }
    // The next frame alone takes this long (a stall).
    void stallNextFrame(double seconds) { stall_ = seconds; }
    void setScreenSize(glm::ivec2 size) { screen_ = size; }
    void setSafeAreaInsets(EdgeInsets insets) { safeArea_ = insets; }
    // Without a browser no address opens (as on a desktop without one).
    void setBrowser(bool available) { browser_ = available; }
    // Addresses go to an opener that ends only when the test says
    // (endOpener), as the desktop's does, instead of opening at once.
    void setOpenerAnswersLater(bool later) { openerLater_ = later; }
    // The oldest opener still at work ends: whether a browser took its address.
    void endOpener(bool opened);
    // Build and keep a RenderFrame every frame (for checks of what would be drawn).
    void setRenderFrames(bool on) { renderFrames_ = on; }

    // --- Records ------------------------------------------------------------
    [[nodiscard]] const std::vector<std::string>& openedUrls() const { return openedUrls_; }
    [[nodiscard]] HeadlessAudio& headlessAudio() { return audio_; }
    [[nodiscard]] std::size_t renderedFrames() const { return rendered_; }

    // --- Platform -------------------------------------------------------------
    void pollInput(Input& input) override;
    double frameSeconds() override;
    double realtimeSeconds() override { return realtime_; }
    [[nodiscard]] glm::ivec2 screenSize() const override { return screen_; }
    [[nodiscard]] EdgeInsets safeAreaInsets() const override { return safeArea_; }
    [[nodiscard]] bool wantsRenderFrame() const override { return renderFrames_; }
    void render(const RenderFrame& frame) override;
    [[nodiscard]] std::optional<RgbImage> readScreen() override;
    [[nodiscard]] AudioBackend& audio() override { return audio_; }
    UrlHandoff openUrl(const std::string& url) override;
    [[nodiscard]] std::vector<UrlResult> finishedUrls() override;
    [[nodiscard]] bool closeRequested() const override { return closeRequested_; }
    [[nodiscard]] RuntimePlatform runtimePlatform() const override { return RuntimePlatform::LinuxPlayer; }

private:
    double frameSeconds_;
    double stall_ = -1.0;
    double realtime_ = 0.0;
    glm::ivec2 screen_;
    EdgeInsets safeArea_;
    bool browser_ = true;
    bool openerLater_ = false;
    std::deque<std::string> openersAtWork_;
    std::vector<UrlResult> openersEnded_;
    bool renderFrames_ = false;
    bool closeRequested_ = false;
    std::size_t rendered_ = 0;
    HeadlessAudio audio_;
    std::vector<std::string> openedUrls_;
    std::deque<std::function<void(Input&)>> script_;
    std::vector<Touch> touches_;
    bool touchesSet_ = false;
};

} // namespace engine
