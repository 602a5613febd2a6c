/*
 * Turns a rise of the score during a run into a ring of small cubes flying out from the avatar.
 * onFrame finds the rise by comparing with lastScore_, then Burst builds the cubes under one
 * parent object. Tweens move and shrink them from there, so no later frame here touches them.
 */
#include "app/GateSparks.hpp"

#include "engine/GameObject.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/particleScript.hpp"
#include "tween/swayLine.hpp"

#include <cmath>

namespace glintway {

void GateSparks::onFrame() {
    GameManager* game = GameManager::instance.get();
    const ScoreManager* score = game != nullptr ? game->scoreManager() : nullptr;
    if (score == nullptr) {
        return;
    }
    const std::int32_t now = score->getScore();
    if (game->gameState == GameManager::GameState::game && now > lastScore_) {
        if (const PlayerManager* player = game->playerManager()) {
            Burst(player->transform().position());
        }
    }
    // Updated outside a run too, so a score set back to 0 lowers the mark and the next point
    // counts.
    lastScore_ = now;
}

void GateSparks::Burst(glm::vec3 position) {
    const GameManager* game = GameManager::instance.get();
    const engine::Color colour = game != nullptr ? game->checkGateColor : engine::Color::white;
    engine::GameObject& burst = world().createObject("GateSparks");
    burst.transform().setPosition(position);
    burst.addComponent<particleScript>();
    for (int i = 0; i < kSparks; ++i) {
        // The half step turns the ring: six sparks sit at 30, 90, 150 degrees and so on.
        const float angle = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(kSparks);
        engine::GameObject& chip = world().createObject("Spark", &burst);
        chip.transform().setLocalScale(glm::vec3(0.1f));
        auto& mesh = chip.addComponent<engine::MeshRenderer>();
        mesh.mesh = engine::MeshKind::Cube;
        mesh.color = colour;
        mesh.emission = 0.8f;
        const glm::vec3 away{std::cos(angle) * 0.7f, 0.35f + 0.15f * static_cast<float>(i % 2),
                             std::sin(angle) * 0.7f};
        swayLine::MoveTo(chip, swayLine::Params({"easeType", "easeOutQuad", "position", position + away,
                                                 "duration", 0.45f}));
        // Ends 0.05 s after the move, so a chip still has some size on arrival.
        swayLine::ScaleTo(
            chip, swayLine::Params({"easeType", "easeInQuad", "scale", glm::vec3(0.0f), "duration", 0.5f}));
    }
}

} // namespace glintway
