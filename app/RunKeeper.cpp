/*
 * Listens for the end of a run and files its record in the archive, as a daily run or an ordinary
 * one. A failed write is logged and play goes on.
 */
#include "app/RunKeeper.hpp"

#include "app/RunArchive.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"

#include <fmt/format.h>

namespace glintway {

void RunKeeper::onFirstFrame() {
    if (GameManager* game = GameManager::instance.get(); game != nullptr && !folder.empty()) {
        game->runEnded.subscribe(*this, &RunKeeper::keep);
    }
}

void RunKeeper::keep(const RunRecord& record) {
    std::string error;
    if (const DailyRun* d = daily.get(); d != nullptr && d->claims(record)) {
        if (!RunArchive(folder).keepDaily(record, d->day()->date, d->day()->ranked, error)) {
            world().log().logError(fmt::format("Runs: the daily run was not kept: {}", error));
        }
        // Returns even when the write failed, so a daily run never lands among the mode's runs.
        return;
    }
    if (!RunArchive(folder).keep(record, error)) {
        world().log().logError(fmt::format("Runs: the run was not kept: {}", error));
    }
}

} // namespace glintway
