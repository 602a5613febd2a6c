#include "game/WallManager.hpp"

#include "engine/GameObject.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/MessageTable.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "tween/swayLine.hpp"

#include <string>

namespace glintway {

namespace {

engine::MeshRenderer* gateRenderer(const engine::GameObject& tile, std::size_t index) {
    const engine::GameObject* gate = tile.findChild(WallManager::kGateNames[index]);
    return gate != nullptr ? gate->getComponent<engine::MeshRenderer>() : nullptr;
}

} // namespace

void WallManager::declareMessages(engine::MessageTable& table) {
    table.handle("OnMoveComplete", &WallManager::OnMoveComplete);
}

void WallManager::onFirstFrame() {
    AnimateWallIn();
}

void WallManager::Activate() {
    if (gameObject().name().find(kStraightTileName) == std::string::npos) {
        return;
    }
    const std::int32_t r = world().random().range(0, 300);
    const std::size_t i = r < 100 ? 0 : r < 200 ? 1 : 2;
    GameManager* gm = gameManager();
    const bool colorMode = gm == nullptr || gm->colorMode;
    // Colour mode always shows the cube gate, in the drawn colour.
    const std::size_t shown = colorMode ? 0 : i;
    if (colorMode) {
        wallColor = static_cast<COLOR>(i);
    } else {
        wallForm = static_cast<FORM>(i);
    }
    if (engine::GameObject* gate = gameObject().findChild(kGateNames[shown])) {
        gate->setActive(true);
        if (auto* renderer = gate->getComponent<engine::MeshRenderer>();
            renderer != nullptr && gm != nullptr) {
            renderer->color = gm->getColor(static_cast<std::int32_t>(i));
        }
    }
    gateShown = true;
}

void WallManager::AnimateWallIn() {
    transform().setLocalScale(glm::vec3(0.0f));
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
    swayLine::ScaleTo(gameObject(),
                      swayLine::Params({"easeType", "easeInExpo", "scale", glm::vec3(0.1f), "duration", 0.3f,
                                        "onComplete", "OnMoveComplete", "onCompleteTarget", gameObject()}));
}

void WallManager::ColorizeGate() {
    GameManager* gm = gameManager();
    if (gm == nullptr) {
        return;
    }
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
