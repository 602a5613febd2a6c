/*
 * Asks the leaderboard client for tickets while no run is being played, and hands one to the
 * GameManager when play is asked for. The frame check only states which boards are wanted; the
 * taking happens in the playAsked handler, so a ticket must have arrived by then for the run to be
 * ranked.
 */
#include "app/RunTickets.hpp"

#include "contract/RunRecord.hpp"
#include "engine/World.hpp"

#include <fmt/format.h>

namespace glintway {

namespace {

// The wanted boards are looked at again this often (the day may turn).
constexpr float kWantEverySeconds = 1.0f;

} // namespace

void RunTickets::onFirstFrame() {
    if (GameManager* game = GameManager::instance.get()) {
        // Nothing later retries this, so the GameManager must exist by the first frame.
        game->playAsked.subscribe(*this, &RunTickets::OnPlayAsked);
    }
}

std::vector<std::string> RunTickets::boardsAhead() const {
    std::vector<std::string> boards{RunRecord::modeName(RunRecord::Mode::colours),
                                    RunRecord::modeName(RunRecord::Mode::shapes)};
    if (const DailyRun* d = daily.get()) {
        boards.push_back(d->boardOfToday());
    }
    return boards;
}

void RunTickets::onFrame() {
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    const GameManager* game = GameManager::instance.get();
    if (client == nullptr || game == nullptr) {
        return;
    }
    // Fetched between runs, not while one is played.
    const GameManager::GameState state = game->gameState;
    const float now = world().realtimeSinceStartup();
    // A change of state asks at once, otherwise the interval decides. wantedAt_ starts at -1, so a
    // first look at time 0 is already due: 0 - (-1) = 1 second.
    if (state != lastState_ || now - wantedAt_ >= kWantEverySeconds) {
        lastState_ = state;
        wantedAt_ = now;
        client->wantTickets(state == GameManager::GameState::game ? std::vector<std::string>{}
                                                                  : boardsAhead());
    }
}

void RunTickets::OnPlayAsked() {
    GameManager* game = GameManager::instance.get();
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    // The daily run comes with its own seed and ticket.
    if (game == nullptr || client == nullptr || game->hasNextRunTicket() || (daily && daily->armed())) {
        // A ticket already set for the next run stays too, so a second one is not spent on it.
        return;
    }
    const std::string board =
        RunRecord::modeName(game->colorMode ? RunRecord::Mode::colours : RunRecord::Mode::shapes);
    if (auto ticket = client->takeTicket(board)) {
        // The track and the record must share one seed, so both setters get the ticket's.
        game->setNextTrackSeed(ticket->seed);
        game->setNextRunTicket(ticket->id, ticket->seed);
        return;
    }
    const std::string why = client->ticketFailure(board);
    world().log().log(fmt::format("Leaderboard: no run ticket in hand for {} ({}); this run is unranked",
                                  board, why.empty() ? "not fetched yet" : why));
}

} // namespace glintway
