#include "ui/RateGameIcon.hpp"

#include "engine/World.hpp"
#include "services/Sys.hpp"

namespace glintway {

namespace {

void flagStored() {
    RateGameIcon::shouldUpdate = true;
}

// Sys stores the flag but cannot see the menus; it reaches this class through the hook.
[[maybe_unused]] const bool kHookInstalled = [] {
    Sys::rateGameIconUpdate = &flagStored;
    return true;
}();

} // namespace

void RateGameIcon::Check() {
    if (world().preferences().getInt("rate_game_icon", 0) == 1) {
        gameObject().setActive(false);
    }
}

void RateGameIcon::onFirstFrame() {
    Check();
}

void RateGameIcon::onFrame() {
    if (shouldUpdate) {
        shouldUpdate = false;
        Check();
    }
}

} // namespace glintway
