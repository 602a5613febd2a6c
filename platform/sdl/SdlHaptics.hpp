#pragma once

#include "engine/Haptics.hpp"

namespace engine {

// Vibration on the desktop: the rumble of every game controller the platform
// has opened (SDL's game controllers); supported while one can rumble.
class SdlHaptics final : public Haptics {
public:
    [[nodiscard]] bool supported() const override;
    void pulse(float strength, int milliseconds) override;
};

} // namespace engine
