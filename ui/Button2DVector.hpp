#pragma once

#include "engine/Component.hpp"

namespace glintway {

// Development aid for placing button markers: it would draw a line from its
// object to the object's parent. The engine has no debug-line drawing, so it
// draws nothing; it stays so scenes may carry it. Nothing depends on it.
class Button2DVector : public engine::Component {
public:
    void onFrame() override;
};

} // namespace glintway
