#pragma once

#include "engine/RenderFrame.hpp"

#include <glm/vec2.hpp>

#include <string>

namespace glintway {

// What a frame of the game shows, as JSON, for the page that draws the same
// content the cheapest way a page can (web/content-floor.html, the floor
// scripts/web measure sets the game's frame rate beside): the meshes with
// their shapes, the camera, light and background, and the user interface's
// items. Read-only, like WebState.
class WebFrame {
public:
    // {"view": [w, h], "viewProjection": [16], "top": [3], "bottom": [3],
    //  "light": [3], "lightColor": [3], "ambient": [3],
    //  "meshes": [{"kind", "model": [16], "color": [4]}],
    //  "shapes": {"<kind>": [x, y, z, nx, ny, nz, ...]},
    //  "ui": [{"text"|null, "min": [2], "max": [2], "color": [4], "fontSize", "bold"}]}
    [[nodiscard]] static std::string toJson(const engine::RenderFrame& frame, glm::ivec2 view);
};

} // namespace glintway
