#pragma once

#include "engine/Component.hpp"

namespace glintway {

// The colour-blind aid's mark on one gate tile or on the avatar: the symbol
// of the palette colour that the gate check compares (the gate's colour, the
// avatar's colour), shown in colour mode while the aid is on. It sits on an
// object with a TextMesh below the tile or the avatar, and follows the
// tile's fly-in scale.
class ColorSymbol : public engine::Component {
public:
    // Line height at full scale, in world units.
    float size = 0.42f;

    void onAfterFrame() override;
};

} // namespace glintway
