/*
 * Works out after each frame which palette colour, if any, its TextMesh should mark, and rewrites
 * the text and its size. The parent decides the source: a wall tile gives its gate's colour, the
 * avatar gives the player's. No state is kept between frames, so toggling the aid or passing a
 * gate shows at the next update.
 */
#include "app/ColorSymbol.hpp"

#include "app/ColorBlindAid.hpp"
#include "engine/GameObject.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/TextMesh.hpp"
#include "engine/Transform.hpp"
#include "game/GameManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/WallManager.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace glintway {

namespace {

// The palette index the gate is compared by, or none once it is passed (it
// then shows the checked colour) or when the tile has no gate.
std::optional<std::int32_t> gateColour(const WallManager& wall, const GameManager& game) {
    if (!wall.hasGate()) {
        return std::nullopt;
    }
    for (const char* name : WallManager::kGateNames) {
        const engine::GameObject* gate = wall.gameObject().findChild(name);
        // Only an active gate object says anything about the tile's state; hidden ones are
        // skipped.
        if (gate == nullptr || !gate->activeSelf()) {
            continue;
        }
        const auto* renderer = gate->getComponent<engine::MeshRenderer>();
        // The renderer's colour is the only sign of a passed gate here, and the comparison is
        // exact, so whatever paints passed gates must use this very colour.
        if (renderer != nullptr && renderer->color == game.checkGateColor) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(wall.getColor());
}

std::optional<std::int32_t> avatarColour(const PlayerManager& player) {
    const engine::GameObject* cube = player.gameObject().findChild(PlayerManager::kCubeName);
    if (cube == nullptr || !cube->activeSelf()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(player.getPlayerColor());
}

} // namespace

void ColorSymbol::onAfterFrame() {
    auto* mesh = gameObject().getComponent<engine::TextMesh>();
    if (mesh == nullptr) {
        return;
    }
    std::optional<std::int32_t> colour;
    const GameManager* game = GameManager::instance.get();
    if (game != nullptr && game->colorMode && ColorBlindAid::active()) {
        // A wall above this object wins; the avatar is looked for only when there is none.
        if (const auto* wall = gameObject().getComponentInParent<WallManager>()) {
            colour = gateColour(*wall, *game);
        } else if (const auto* player = gameObject().getComponentInParent<PlayerManager>()) {
            colour = avatarColour(*player);
        }
    }
    // Without a colour the text is emptied, which clears a symbol left from an earlier frame.
    mesh->text = colour ? std::string(ColorBlindAid::symbol(*colour)) : std::string();
    // Scales with the parents: 0.42 at a world scale of 0.5 gives 0.21.
    mesh->characterSize = size * transform().lossyScale().y;
}

} // namespace glintway
