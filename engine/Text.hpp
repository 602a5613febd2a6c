#pragma once

#include "engine/Color.hpp"
#include "engine/Component.hpp"
#include "engine/TextAnchor.hpp"

#include <string>

namespace engine {

// A user-interface label drawn in its RectTransform's rectangle. Lines wrap
// at the rectangle's width; `bestFit` shrinks the font (down to
// `minFontSize`) until the text fits.
class Text : public Component {
public:
    std::string text;
    float fontSize = 40.0f; // canvas units
    Color color = Color::white;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;
    bool bestFit = false;
    float minFontSize = 16.0f;
    bool raycastTarget = false;

    void setText(std::string t) { text = std::move(t); }
};

} // namespace engine
