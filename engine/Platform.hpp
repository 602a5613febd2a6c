#pragma once

#include "engine/RgbImage.hpp"
#include "engine/RuntimePlatform.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AudioBackend;
class Input;
struct RenderFrame;

// Pixels along each edge of the screen that something of the device covers
// (a notch, rounded corners, a home bar).
struct EdgeInsets {
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// How far an address got when it was handed to the platform.
enum class UrlHandoff : std::int32_t {
    opened,  // shown (as far as the platform can tell: a browser tab)
    started, // an opener is at work; finishedUrls() tells later whether it took it
    failed,  // nothing could take it
};

// An opener that has ended, and whether a browser took its address.
struct UrlResult {
    std::string url;
    bool opened = false;
};

// What the world needs from the machine it runs on: the real SDL backend, or
// the headless one for tests and tools.
class Platform {
public:
    virtual ~Platform() = default;

    // Once per display frame: deliver the frame's events (the world clears
    // the edges once a step has seen them).
    virtual void pollInput(Input& input) = 0;
    // Real seconds since the previous display frame, before the world caps
    // it and turns it into fixed steps.
    virtual double frameSeconds() = 0;
    // Monotonic seconds since launch.
    virtual double realtimeSeconds() = 0;
    // Size of the game's screen in pixels: the view, which fills the window.
    [[nodiscard]] virtual glm::ivec2 screenSize() const = 0;
    // What of the screen the device covers; controls stay clear of it.
    [[nodiscard]] virtual EdgeInsets safeAreaInsets() const { return {}; }

    // Whether render() wants a RenderFrame built (a backend that draws nothing
    // spares the world the work).
    [[nodiscard]] virtual bool wantsRenderFrame() const = 0;
    virtual void render(const RenderFrame& frame) = 0;
    // The frame rendered last, as 24-bit RGB, rows from the top.
    [[nodiscard]] virtual std::optional<RgbImage> readScreen() = 0;

    [[nodiscard]] virtual AudioBackend& audio() = 0;

    // Shows an address outside the game; the world has already checked it.
    virtual UrlHandoff openUrl(const std::string& url) = 0;
    // The openers started earlier that have ended since the last call, in the
    // order they ended. Never waits; the world asks once a step.
    [[nodiscard]] virtual std::vector<UrlResult> finishedUrls() { return {}; }
    // The player closed the window (or the test said so).
    [[nodiscard]] virtual bool closeRequested() const = 0;

    [[nodiscard]] virtual RuntimePlatform runtimePlatform() const = 0;
};

} // namespace engine
