#include "ui/StoreBadge.hpp"

#include "engine/World.hpp"

namespace glintway {

void StoreBadge::Check() {
    if (world().preferences().getInt(preferenceKey(), 0) == 1) {
        gameObject().setActive(false);
    }
}

void StoreBadge::onFirstFrame() {
    Check();
}

void StoreBadge::onFrame() {
    // With several badges of one kind, the first to run takes the flag.
    bool& flag = updateFlag();
    if (flag) {
        flag = false;
        Check();
    }
}

} // namespace glintway
