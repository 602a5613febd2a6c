#pragma once

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Image.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include <array>
#include <cstdint>

namespace engine {
class PreferencesStore;
}

namespace glintway {

class GameManager;

// Help in the run's HUD. On a player's first runs of a mode the cycle order
// shows (red -> green -> blue; cube -> sphere -> tetrahedron in shape mode),
// the runner's own step lit, until a run has passed three gates; that is
// remembered per mode ("HelpColours", "HelpShapes"). In every run a small
// "Next" badge shows what a tap turns the runner into. With the colour-blind
// aid on, each colour carries its symbol here as on the gates.
class RunHelp : public engine::Component {
public:
    static constexpr const char* kColoursKey = "HelpColours";
    static constexpr const char* kShapesKey = "HelpShapes";
    static constexpr std::int32_t kGatesToLearn = 3;

    struct Swatch {
        engine::Ref<engine::Image> image;
        engine::Ref<engine::Text> symbol;
    };

    engine::Ref<engine::GameObject> order;
    std::array<Swatch, 3> orderSwatches;
    engine::Ref<engine::GameObject> next;
    Swatch nextSwatch;

    void onFrame() override;

    // Whether the cycle order of a mode has been learnt.
    [[nodiscard]] static bool learnt(const engine::PreferencesStore& preferences, bool colorMode);
    // What the runner is now, and what the next tap makes it: a palette index
    // in colour mode, a shape index in shape mode.
    [[nodiscard]] static std::int32_t current(const GameManager& game);
    [[nodiscard]] static std::int32_t upcoming(const GameManager& game);

private:
    void paint(const Swatch& swatch, const GameManager& game, std::int32_t index, bool lit) const;
};

} // namespace glintway
