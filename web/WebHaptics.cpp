#include "web/WebHaptics.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>

// The page's side; each pulse is also noted for the page's tests.
// clang-format off
EM_JS(int, glintway_web_can_vibrate, (), { return typeof navigator.vibrate === 'function' ? 1 : 0; });
EM_JS(void, glintway_web_vibrate, (int ms), {
    (Module.glintway.vibrations = Module.glintway.vibrations || []).push(ms);
    if (typeof navigator.vibrate === 'function') navigator.vibrate(ms);
});
// clang-format on

namespace engine {

bool WebHaptics::supported() const {
    return glintway_web_can_vibrate() != 0;
}

void WebHaptics::pulse(float strength, int milliseconds) {
    // A phone's motor has one strength: a weaker pulse is a shorter one.
    const int ms =
        std::max(1, static_cast<int>(static_cast<float>(milliseconds) * std::clamp(strength, 0.2f, 1.0f)));
    glintway_web_vibrate(ms);
}

} // namespace engine
