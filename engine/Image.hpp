#pragma once

#include "engine/Color.hpp"
#include "engine/Component.hpp"

#include <string>

namespace engine {

// A user-interface picture filling its RectTransform's rectangle: a sprite
// (an asset path such as "sprites/button.png", tinted by `color`), or, with no
// sprite, a solid rectangle with optionally rounded corners.
class Image : public Component {
public:
    std::string sprite;
    Color color = Color::white;
    float cornerRadius = 0.0f; // canvas units
    bool preserveAspect = false;
    bool raycastTarget = true;
};

} // namespace engine
