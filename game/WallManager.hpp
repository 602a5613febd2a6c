#pragma once

#include "game/COLOR.hpp"
#include "game/FORM.hpp"
#include "game/ManagerBase.hpp"

#include <cstddef>

namespace engine {
class MessageTable;
}

namespace glintway {

// One per track tile: flies the tile in and out, and on a stretch's gate tile
// draws the gate, remembers its colour or shape for the avatar's check and
// recolours it once passed.
class WallManager : public ManagerBase {
public:
    static constexpr const char* kStraightTileName = "wallObject";
    static constexpr const char* kGateNames[3] = {"cubeGate", "sphereGate", "tetraGate"};

    static void declareMessages(engine::MessageTable& table);

    void onFirstFrame() override;

    // Draws and shows the gate; only straight tiles carry one.
    void Activate();
    // Shows the drawn gate as the mode shows it: the cube gate in its colour
    // (colours), or its shape (shapes).
    void showGate(bool colorMode);
    void AnimateWallIn();
    // Sinks and shrinks the tile, then destroys it.
    void AnimateWallOut();
    void ColorizeGate();
    // Called by name when the fly-out tween ends.
    static constexpr const char* kOnMoveComplete = "OnMoveComplete";
    void OnMoveComplete();

    [[nodiscard]] COLOR getColor() const { return wallColor; }
    [[nodiscard]] FORM getForm() const { return wallForm; }
    // Whether Activate drew a gate on this tile.
    [[nodiscard]] bool hasGate() const { return gateShown; }

private:
    COLOR wallColor = COLOR::red;
    FORM wallForm = FORM::cube;
    bool gateShown = false;
    std::size_t drawn_ = 0;
};

} // namespace glintway
