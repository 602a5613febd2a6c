#pragma once

#include "engine/Component.hpp"

#include <glm/vec3.hpp>

#include <cstdint>

namespace glintway {

// A burst of sparks where the avatar passes a gate correctly: a few glowing
// chips fly apart and shrink; the burst's particleScript removes it a second
// later.
class GateSparks : public engine::Component {
public:
    static constexpr int kSparks = 6;

    void onFrame() override;
    // The burst at `position` (world).
    void Burst(glm::vec3 position);

private:
    std::int32_t lastScore_ = 0;
};

} // namespace glintway
