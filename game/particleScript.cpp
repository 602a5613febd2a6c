/*
 * Hands the delay to the world, so no per-frame countdown is needed.
 */
#include "game/particleScript.hpp"

#include "engine/World.hpp"

namespace glintway {

void particleScript::onFirstFrame() {
    world().destroy(gameObject(), kLifetime);
}

} // namespace glintway
