/*
 * Keeps the avatar's colour and shape and compares them with a gate on contact. resetPlayer and
 * Activate put both back to red and cube, the two setters change one each, and onTriggerBegin
 * checks whichever one the controller's mode plays by. Shapes are looked up by name on every call,
 * and a missing child or renderer is skipped.
 */
#include "game/PlayerManager.hpp"

#include "engine/GameObject.hpp"
#include "engine/MeshRenderer.hpp"
#include "game/GameManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/SoundManager.hpp"
#include "game/WallManager.hpp"

namespace glintway {

namespace {

engine::MeshRenderer* rendererOf(const engine::GameObject& avatar, const char* name) {
    const engine::GameObject* child = avatar.findChild(name);
    return child != nullptr ? child->getComponent<engine::MeshRenderer>() : nullptr;
}

} // namespace

void PlayerManager::onCreate() {
    resetPlayer();
}

void PlayerManager::setChildActive(const char* name, bool active) {
    if (engine::GameObject* child = gameObject().findChild(name)) {
        child->setActive(active);
    }
}

void PlayerManager::paintForMode() {
    GameManager* gm = gameManager();
    if (gm == nullptr) {
        return;
    }
    // Only the cube is painted, in red to agree with the playerColor both callers have just set.
    if (gm->colorMode) {
        if (auto* cube = rendererOf(gameObject(), kCubeName)) {
            cube->color = gm->getColor(static_cast<std::int32_t>(COLOR::red));
        }
    } else {
        for (const char* name : {kCubeName, kSphereName, kTetraName}) {
            if (auto* r = rendererOf(gameObject(), name)) {
                r->color = gm->playerFormColor;
            }
        }
    }
}

void PlayerManager::resetPlayer() {
    for (const char* name : {kCubeName, kSphereName, kTetraName}) {
        setChildActive(name, false);
    }
    transform().setPosition(startPosition);
    playerColor = COLOR::red;
    playerForm = FORM::cube;
    paintForMode();
}

// Shows the cube without hiding the other shapes, so resetPlayer must run first if setPlayerForm
// has shown one of them. The start height of 0.7 becomes 3.7 here.
void PlayerManager::Activate() {
    playerColor = COLOR::red;
    playerForm = FORM::cube;
    paintForMode();
    transform().setPosition(startPosition + glm::vec3(0.0f, 3.0f, 0.0f));
    setChildActive(kCubeName, true);
}

void PlayerManager::setPlayerColor(COLOR color) {
    if (GameManager* gm = gameManager()) {
        if (auto* cube = rendererOf(gameObject(), kCubeName)) {
            cube->color = gm->getColor(static_cast<std::int32_t>(color));
        }
    }
    // Stored even when no controller or cube was found, because the gate check reads this field
    // and not the renderer.
    playerColor = color;
}

void PlayerManager::setPlayerForm(FORM form) {
    for (const char* name : {kCubeName, kSphereName, kTetraName}) {
        setChildActive(name, false);
    }
    switch (form) {
    case FORM::cube:
        setChildActive(kCubeName, true);
        break;
    case FORM::sphere:
        setChildActive(kSphereName, true);
        break;
    case FORM::tetra:
        setChildActive(kTetraName, true);
        break;
    }
    playerForm = form;
}

void PlayerManager::onTriggerBegin(engine::GameObject& other) {
    // The trigger sits on the gate, a child of the tile that holds the WallManager, hence the
    // search through the parents.
    WallManager* wall = other.getComponentInParent<WallManager>();
    GameManager* gm = gameManager();
    if (wall == nullptr || gm == nullptr) {
        return;
    }
    const bool match = gm->colorMode ? wall->getColor() == playerColor : wall->getForm() == playerForm;
    // A miss ends here, so it earns no point, plays no move sound and leaves the gate's colour
    // alone.
    if (!match) {
        gm->gameOver(*wall);
        return;
    }
    if (SoundManager* sound = soundManager()) {
        sound->playSound2(sound->moveSound, 0.4f);
    }
    if (ScoreManager* score = scoreManager()) {
        score->addScore();
    }
    wall->ColorizeGate();
}

} // namespace glintway
