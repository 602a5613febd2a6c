#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"

namespace glintway {

class CameraManager;
class GameManager;
class PlayerManager;
class ScoreManager;
class SoundManager;
class WallManager;

// Base of the gameplay components that reach each other without wiring in the
// scene: each accessor searches the scene once and keeps the answer until the
// component it found is destroyed. The caches are per instance.
class ManagerBase : public engine::Component {
public:
    [[nodiscard]] CameraManager* cameraManager();
    [[nodiscard]] GameManager* gameManager();
    [[nodiscard]] PlayerManager* playerManager();
    [[nodiscard]] ScoreManager* scoreManager();
    [[nodiscard]] SoundManager* soundManager();
    // One per tile: whichever the scene search finds first.
    [[nodiscard]] WallManager* wallManager();

private:
    engine::Ref<CameraManager> _cameraManager;
    engine::Ref<GameManager> _gameManager;
    engine::Ref<PlayerManager> _playerManager;
    engine::Ref<ScoreManager> _scoreManager;
    engine::Ref<SoundManager> _soundManager;
    engine::Ref<WallManager> _wallManager;
};

} // namespace glintway
