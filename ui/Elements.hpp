#pragma once

#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"

#include <vector>

namespace glintway {

// A set of scene objects hidden together and later restored, each to the
// active flag it had of its own when the set was hidden.
class Elements {
public:
    std::vector<engine::Ref<engine::GameObject>> element;
    bool isShowed = true;
    std::vector<bool> oldState;

    // false hides the set, true restores it; the same state again does nothing.
    void Show(bool state);
};

} // namespace glintway
