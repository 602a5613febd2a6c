/*
 * Finds the other managers for a gameplay component by searching the world, and remembers each
 * answer. The six accessors share one template, which returns the cached component while its
 * reference still yields one and otherwise searches and stores the result. An accessor gives null
 * when the search finds nothing, so callers must check before using it.
 */
#include "game/ManagerBase.hpp"

#include "engine/World.hpp"
#include "game/CameraManager.hpp"
#include "game/GameManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/SoundManager.hpp"
#include "game/WallManager.hpp"

namespace glintway {

namespace {

// An empty answer is cached too; an empty cache simply searches again.
template <class T>
T* lookUp(engine::Ref<T>& cache, const engine::World& world) {
    if (T* cached = cache.get()) {
        return cached;
    }
    T* found = world.findObjectOfType<T>();
    cache = found;
    return found;
}

} // namespace

CameraManager* ManagerBase::cameraManager() {
    return lookUp(_cameraManager, world());
}
GameManager* ManagerBase::gameManager() {
    return lookUp(_gameManager, world());
}
PlayerManager* ManagerBase::playerManager() {
    return lookUp(_playerManager, world());
}
ScoreManager* ManagerBase::scoreManager() {
    return lookUp(_scoreManager, world());
}
SoundManager* ManagerBase::soundManager() {
    return lookUp(_soundManager, world());
}
WallManager* ManagerBase::wallManager() {
    return lookUp(_wallManager, world());
}

} // namespace glintway
