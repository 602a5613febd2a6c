#pragma once

#include "services/Sys.hpp"
#include "ui/StoreBadge.hpp"

namespace glintway {

// The badge beside the more-games link ("more_game_icon").
class MoreGameIcon final : public StoreBadge {
public:
    // Set when the link's flag has just been stored; the first badge of this
    // kind to see it clears it.
    inline static bool& shouldUpdate = Sys::moreGameIconShouldUpdate;

private:
    [[nodiscard]] const char* preferenceKey() const override { return "more_game_icon"; }
    [[nodiscard]] bool& updateFlag() const override { return shouldUpdate; }
};

} // namespace glintway
