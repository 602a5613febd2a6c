/*
 * Waits for the game to reach its menu, then fetches one run by its id and hands it to the
 * ReplayController. The state moves from waiting to fetching and then to watching or failed;
 * onFrame() acts only while waiting, so a run is asked for once. The answer arrives in a callback,
 * which parses the record before playback starts.
 */
#include "app/RunLink.hpp"

#include "app/Texts.hpp"
#include "app/Toasts.hpp"
#include "contract/BoardName.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"

#include <fmt/format.h>

namespace glintway {

namespace {

// A board's name as the Scores screen's tabs say it.
std::string boardShown(const std::string& name) {
    const auto board = BoardName::parse(name);
    if (!board) {
        // A name that does not parse is shown as it came.
        return name;
    }
    switch (board->kind()) {
    case BoardName::Kind::colours:
        return Texts::get("tab_colours");
    case BoardName::Kind::shapes:
        return Texts::get("tab_shapes");
    case BoardName::Kind::weekly:
        // A week of an all-time board: its tab's name and the week.
        return Texts::get(board->mode() == RunRecord::Mode::shapes ? "tab_shapes" : "tab_colours") + " " +
               board->week();
    case BoardName::Kind::daily:
        break;
    }
    return Texts::get("tab_daily") + " " + board->date();
}

} // namespace

void RunLink::fail(const std::string& why) {
    // Nothing sets the state back to waiting, so a failed link is not tried again.
    state_ = State::failed;
    world().log().logWarning(fmt::format("Run link: the run {} cannot be watched: {}", runId, why));
    if (Toasts* toasts = world().findObjectOfType<Toasts>()) {
        toasts->show(Texts::get("watch_failed"));
    }
}

void RunLink::onFrame() {
    if (state_ != State::waiting || runId.empty()) {
        return;
    }
    const GameManager* game = GameManager::instance.get();
    // After start-up, from the menu.
    if (game == nullptr || !game->getGameCanStart() || game->gameState != GameManager::GameState::menu) {
        return;
    }
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    if (client == nullptr) {
        fail("no leaderboard is set");
        return;
    }
    // Set before the request, so that an answer given at once is not overwritten and the next
    // frame sends no second request.
    state_ = State::fetching;
    client->run(runId, [self = engine::Ref<RunLink>(this)](
                           const LeaderboardClient::Answer<LeaderboardClient::Run>& a) {
        // The answer may come after this component is gone; the Ref then gives null, where a
        // captured pointer would dangle.
        RunLink* link = self.get();
        if (link == nullptr) {
            return;
        }
        if (!a.ok()) {
            link->fail(a.failure.reason);
            return;
        }
        Result<RunRecord> record = RunRecord::fromText(a.value->record);
        if (!record) {
            link->fail(record.error().message);
            return;
        }
        ReplayController* r = link->replay.get();
        if (r == nullptr) {
            return;
        }
        ReplayController::WatchInfo info;
        info.name = a.value->name;
        info.score = a.value->score;
        // The id asked for stands in when the answer carries none, since an empty id means a run
        // of this device.
        info.runId = a.value->runId.empty() ? link->runId : a.value->runId;
        info.board = boardShown(a.value->board);
        link->state_ = State::watching;
        r->Watch(std::move(record).value(), std::move(info));
    });
}

} // namespace glintway
