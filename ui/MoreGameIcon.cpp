#include "ui/MoreGameIcon.hpp"

#include "engine/World.hpp"
#include "services/Sys.hpp"

namespace glintway {

namespace {

void flagStored() {
    MoreGameIcon::shouldUpdate = true;
}

// Sys stores the flag but cannot see the menus; it reaches this class through the hook.
[[maybe_unused]] const bool kHookInstalled = [] {
    Sys::moreGameIconUpdate = &flagStored;
    return true;
}();

} // namespace

void MoreGameIcon::Check() {
    if (world().preferences().getInt("more_game_icon", 0) == 1) {
        gameObject().setActive(false);
    }
}

void MoreGameIcon::onFirstFrame() {
    Check();
}

void MoreGameIcon::onFrame() {
    if (shouldUpdate) {
        shouldUpdate = false;
        Check();
    }
}

} // namespace glintway
