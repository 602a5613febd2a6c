/*
 * Flies a track tile in and out and runs the gate on it. The first frame starts the fly-in.
 * Activate makes one draw and keeps it as index, colour and form, from which showGate and
 * ColorizeGate later pick the gate child to work on. The fly-out ends in a callback, bound by name
 * in declareMessages, that destroys the tile.
 */
#include "game/WallManager.hpp"

#include "engine/GameObject.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/MessageTable.hpp"
#include "engine/Random.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "tween/swayLine.hpp"

#include <string>

namespace glintway {

namespace {

// Null when the tile has no such child, so callers test the result before colouring. The index
// must stay below 3, the length of kGateNames.
engine::MeshRenderer* gateRenderer(const engine::GameObject& tile, std::size_t index) {
    const engine::GameObject* gate = tile.findChild(WallManager::kGateNames[index]);
    return gate != nullptr ? gate->getComponent<engine::MeshRenderer>() : nullptr;
}

} // namespace

void WallManager::declareMessages(engine::MessageTable& table) {
    table.handle(kOnMoveComplete, &WallManager::OnMoveComplete);
}

void WallManager::onFirstFrame() {
    AnimateWallIn();
}

void WallManager::Activate() {
    // A match anywhere in the name is enough, so text added before or after it does no harm.
    if (gameObject().name().find(kStraightTileName) == std::string::npos) {
        return;
    }
    GameManager* gm = gameManager();
    // Without a manager the world's generator stands in, so the tile can still draw a gate.
    engine::Random& random = gm != nullptr ? gm->trackRandom() : world().random();
    const std::int32_t r = random.range(0, 300);
    // Three bands of a hundred: 99 gives 0, 100 gives 1 and 250 gives 2.
    drawn_ = r < 100 ? 0 : r < 200 ? 1 : 2;
    // One draw is both the colour and the shape: the gate accepts what it
    // shows in whichever mode the run is played, not the mode that built it.
    wallColor = static_cast<COLOR>(drawn_);
    wallForm = static_cast<FORM>(drawn_);
    // Must be set before the call below, because showGate returns at once while it is false.
    gateShown = true;
    showGate(gm == nullptr || gm->colorMode);
}

void WallManager::showGate(bool colorMode) {
    if (!gateShown) {
        return;
    }
    // Colour mode always shows the cube gate, in the drawn colour.
    const std::size_t shown = colorMode ? 0 : drawn_;
    for (std::size_t k = 0; k < 3; ++k) {
        if (engine::GameObject* gate = gameObject().findChild(kGateNames[k])) {
            gate->setActive(k == shown);
        }
    }
    // The draw picks the colour in both modes, even where it does not pick the mesh: a draw of 2
    // in colour mode tints the cube gate with colour 2.
    if (auto* renderer = gateRenderer(gameObject(), shown)) {
        if (GameManager* gm = gameManager()) {
            renderer->color = gm->getColor(static_cast<std::int32_t>(drawn_));
        }
    }
}

void WallManager::AnimateWallIn() {
    transform().setLocalScale(glm::vec3(0.0f));
    // The tile starts two units above its resting place and the tween brings it back: placed at y
    // 0, it jumps to 2 and lands on 0.
    const glm::vec3 raised = transform().position() + glm::vec3(0.0f, 2.0f, 0.0f);
    transform().setPosition(raised);
    swayLine::MoveTo(gameObject(),
                     swayLine::Params({"easeType", "easeInExpo", "position",
                                       raised + glm::vec3(0.0f, -2.0f, 0.0f), "duration", 0.3f}));
    swayLine::ScaleTo(gameObject(), swayLine::Params({"easeType", "easeInExpo", "scale", glm::vec3(1.0f),
                                                      "duration", 0.3f}));
}

void WallManager::AnimateWallOut() {
    swayLine::MoveTo(gameObject(), swayLine::Params({"easeType", "easeInExpo", "position",
                                                     transform().position() + glm::vec3(0.0f, -2.0f, 0.0f),
                                                     "duration", 0.3f}));
    // Only this tween carries the callback, so the two tweens of equal length lead to a single
    // destroy.
    swayLine::ScaleTo(gameObject(),
                      swayLine::Params({"easeType", "easeInExpo", "scale", glm::vec3(0.1f), "duration", 0.3f,
                                        "onComplete", kOnMoveComplete, "onCompleteTarget", gameObject()}));
}

void WallManager::ColorizeGate() {
    GameManager* gm = gameManager();
    if (gm == nullptr) {
        return;
    }
    // wallForm was cast from the draw, so its number is also the gate's place in kGateNames;
    // colour mode takes 0, the cube, as showGate does.
    const auto index = gm->colorMode ? 0 : static_cast<std::int32_t>(wallForm);
    if (index < 0 || index > 2) {
        return;
    }
    if (auto* renderer = gateRenderer(gameObject(), static_cast<std::size_t>(index))) {
        renderer->color = gm->checkGateColor;
    }
}

void WallManager::OnMoveComplete() {
    world().destroy(gameObject());
}

} // namespace glintway
