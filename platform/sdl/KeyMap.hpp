#pragma once

#include "engine/Key.hpp"

#include <SDL_keycode.h>

namespace engine {

// SDL key codes to the engine's keys. Key codes (not scan codes) so letters
// follow the player's keyboard layout.
class KeyMap {
public:
    [[nodiscard]] static Key fromKeycode(SDL_Keycode code);
};

} // namespace engine
