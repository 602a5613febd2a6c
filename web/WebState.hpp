#pragma once

#include <glm/vec2.hpp>

#include <string>

namespace engine {
class World;
}

namespace glintway {

// What the browser build tells its page about the running game, as JSON: the
// run's state and counters, the avatar and the next gate, and where the
// buttons are on the page. Read-only: the page's tests look, they never steer.
class WebState {
public:
    // How the game's view sits on the page: its lower-left corner in the
    // drawable (pixels, y up), the drawable's size in pixels, and the canvas's
    // size in CSS pixels (which may be a fraction of the drawable's).
    struct Page {
        glm::vec2 viewOrigin{0.0f};
        glm::vec2 drawableSize{1.0f};
        glm::vec2 canvasSize{1.0f};
    };

    // A view point (pixels, y up) in CSS pixels from the canvas's top-left corner.
    [[nodiscard]] static glm::vec2 toPage(const Page& page, glm::vec2 viewPoint);

    // {"frame", "state": "menu"|"game"|"over"|"exit"|"none", "colorMode", "paused", "canStart", "score",
    //  "best", "gamesPlayed", "player": {"color", "form"},
    //  "nextGate": {"color", "form", "tilesAhead"}|null,
    //  "buttons": [{"name", "label", "x", "y", "width", "height", "interactable"}],
    //  "board": {"tab", "status": "local"|"loading"|"ready"|"failed", "name", "of",
    //            "rows": [{"rank", "name", "score", "own"}], "online"}|null,
    //  "upload": {"open", "sending", "type": -1|0|1|2, "message"}|null}
    [[nodiscard]] static std::string toJson(engine::World& world, const Page& page);
};

} // namespace glintway
