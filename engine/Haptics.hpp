#pragma once

#include <memory>
#include <utility>

namespace engine {

// A short vibration: a controller's rumble on the desktop, the phone's motor
// in the browser. The platform installs its own; without one nothing
// vibrates and supported() is false.
class Haptics {
public:
    virtual ~Haptics() = default;
    // Whether this device can vibrate at all (a controller may come later).
    [[nodiscard]] virtual bool supported() const = 0;
    // One pulse: `strength` 0..1, `milliseconds` long.
    virtual void pulse(float strength, int milliseconds) = 0;

    // The process's haptics (main thread only).
    static void install(std::shared_ptr<Haptics> haptics) { slot() = std::move(haptics); }
    [[nodiscard]] static Haptics* current() { return slot().get(); }

private:
    static std::shared_ptr<Haptics>& slot() {
        static std::shared_ptr<Haptics> installed;
        return installed;
    }
};

} // namespace engine
