#pragma once

namespace engine {
class World;
}

namespace glintway {

// A small scene that shows everything the renderer draws: one of every mesh
// kind on a bit of track, a text in the 3D view, a rounded panel with Latin
// and Chinese text, and a sprite button. Rendered by glintway_render_check
// (main.cpp beside this file) for the smoke test and for a person to look at;
// the platform tests and benchmarks use it too. No part of the game.
class RenderCheck {
public:
    static void build(engine::World& world);

    // Names of the objects the smoke test's checker looks for.
    static constexpr const char* kProbeCube = "CheckCube";
    static constexpr const char* kTitleText = "CheckTitle";
    static constexpr const char* kChineseText = "CheckChinese";
    static constexpr const char* kButton = "CheckButton";
};

} // namespace glintway
