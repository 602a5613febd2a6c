#pragma once

#include "engine/Component.hpp"

namespace glintway {

// Removes its object one second after the object first becomes active
// (one-off particle effects).
class particleScript : public engine::Component {
public:
    static constexpr float kLifetime = 1.0f;

    void onFirstFrame() override;
};

} // namespace glintway
