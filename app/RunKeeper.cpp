#include "app/RunKeeper.hpp"

#include "app/RunArchive.hpp"
#include "engine/World.hpp"

#include <fmt/format.h>

namespace glintway {

void RunKeeper::onFrame() {
    const GameManager* game = GameManager::instance.get();
    if (game == nullptr) {
        return;
    }
    const GameManager::GameState now = game->gameState;
    if (now == GameManager::GameState::over && last_ == GameManager::GameState::game && !game->isReplaying() &&
        !folder.empty()) {
        std::string error;
        if (!RunArchive(folder).keep(game->runRecord(), error)) {
            world().log().logError(fmt::format("Runs: the run was not kept: {}", error));
        }
    }
    last_ = now;
}

} // namespace glintway
