#include "app/RunKeeper.hpp"

#include "app/RunArchive.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"

#include <fmt/format.h>

#include <optional>

namespace glintway {

void RunKeeper::onFirstFrame() {
    if (GameManager* game = GameManager::instance.get(); game != nullptr && !folder.empty()) {
        game->runEnded.subscribe(*this, &RunKeeper::keep);
    }
}

void RunKeeper::onFrame() {
    // From the first step of a run of the player's (a point takes longer to
    // come than that), whatever raises the best raises it in memory only.
    const GameManager* game = GameManager::instance.get();
    if (!holding_ && !folder.empty() && game != nullptr && game->gameState == GameManager::GameState::game &&
        !game->isReplaying()) {
        hold(true);
    }
}

void RunKeeper::onDestroy() {
    // The game ends mid-run: its best stays the player's (the last commit
    // writes it), though no record of the run can be made.
    hold(false);
}

void RunKeeper::hold(bool on) {
    engine::PreferencesStore& prefs = world().preferences();
    for (const char* key : kBestKeys) {
        if (on) {
            prefs.holdBack(key);
        } else {
            prefs.release(key);
        }
    }
    holding_ = on;
}

void RunKeeper::keep(const RunRecord& record) {
    struct Daily {
        std::string date;
        bool ranked = false;
    };
    std::optional<Daily> day;
    if (const DailyRun* d = daily.get(); d != nullptr && d->claims(record)) {
        day = Daily{d->day()->date, d->day()->ranked};
    }
    // Written off the frame; then, in the same order, the best it made.
    world().preferences().writeInOrder([folder = folder, record, day]() -> engine::PreferencesStore::Done {
        std::string error;
        RunArchive archive(folder);
        const bool kept =
            day ? archive.keepDaily(record, day->date, day->ranked, error) : archive.keep(record, error);
        if (kept) {
            return {};
        }
        return [error, isDaily = day.has_value()] {
            if (engine::World* w = engine::World::currentOrNull()) {
                w->log().logError(
                    fmt::format("Runs: the {}run was not kept: {}", isDaily ? "daily " : "", error));
            }
        };
    });
    hold(false);
}

} // namespace glintway
