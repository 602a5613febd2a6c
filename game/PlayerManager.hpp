#pragma once

#include "game/COLOR.hpp"
#include "game/FORM.hpp"
#include "game/ManagerBase.hpp"

#include <glm/vec3.hpp>

namespace glintway {

// The avatar: three shape children of which at most one shows, a colour or a
// shape the player changes, and the gate check on every trigger contact.
class PlayerManager : public ManagerBase {
public:
    static constexpr const char* kCubeName = "PlayerAvatarCube";
    static constexpr const char* kSphereName = "PlayerAvatarSphere";
    static constexpr const char* kTetraName = "PlayerAvatarTetra";

    void onCreate() override;
    // The gate check.
    void onTriggerBegin(engine::GameObject& other) override;

    // Hidden at the start position (the menu).
    void resetPlayer();
    // Shown as the cube, three units above the start, ready to drop.
    void Activate();
    void setPlayerColor(COLOR color);
    void setPlayerForm(FORM form);
    [[nodiscard]] glm::vec3 getStartPosition() const { return startPosition; }

    [[nodiscard]] COLOR getPlayerColor() const { return playerColor; }
    [[nodiscard]] FORM getPlayerForm() const { return playerForm; }

private:
    // Colour mode: the cube in colors[red]; shape mode: every shape in playerFormColor.
    void paintForMode();
    void setChildActive(const char* name, bool active);

    COLOR playerColor = COLOR::red;
    FORM playerForm = FORM::cube;
    glm::vec3 startPosition{0.0f, 0.7f, 0.0f};
};

} // namespace glintway
