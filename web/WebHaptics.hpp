#pragma once

#include "engine/Haptics.hpp"

namespace engine {

// Vibration in the browser: navigator.vibrate, where the phone's browser has it.
class WebHaptics final : public Haptics {
public:
    [[nodiscard]] bool supported() const override;
    void pulse(float strength, int milliseconds) override;
};

} // namespace engine
