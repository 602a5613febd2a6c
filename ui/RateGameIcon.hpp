#pragma once

#include "engine/Component.hpp"

namespace glintway {

// The badge beside the rate-game link: it hides, for good, once the link has
// been used ("rate_game_icon" is 1), at its next frame or at any later launch.
class RateGameIcon : public engine::Component {
public:
    // Set when the link's flag has just been stored; the first badge of this
    // kind to see it clears it.
    inline static bool shouldUpdate = false;

    void onFirstFrame() override;
    void onFrame() override;

private:
    // Hides the badge when the link was used; never shows it.
    void Check();
};

} // namespace glintway
