#include "platform/sdl/SdlHaptics.hpp"

#include <SDL.h>

#include <algorithm>

namespace engine {

namespace {

// The controllers the platform opened, by their joystick's device index.
template <typename F>
void eachController(F&& f) {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        return;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) {
            continue;
        }
        if (SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i))) {
            f(c);
        }
    }
}

} // namespace

bool SdlHaptics::supported() const {
    bool any = false;
    eachController([&](SDL_GameController* c) { any = any || SDL_GameControllerHasRumble(c) == SDL_TRUE; });
    return any;
}

void SdlHaptics::pulse(float strength, int milliseconds) {
    const auto level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 0xFFFF);
    const auto ms = static_cast<Uint32>(std::max(milliseconds, 0));
    // A controller without a motor says so, and nothing happens.
    eachController([&](SDL_GameController* c) { (void)SDL_GameControllerRumble(c, level, level, ms); });
}

} // namespace engine
