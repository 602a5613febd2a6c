#pragma once

#include "engine/Component.hpp"

namespace engine {

// Opacity and input switch for an element and everything below it; alphas of
// nested groups multiply.
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

} // namespace engine
